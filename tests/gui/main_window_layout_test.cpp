// The main window's controls, layout, interval field, exit question and the commands that only
// open something else.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "app/app_texts.h"
#include "app/contact_kinds_chooser.h"
#include "app/dialogs.h"
#include "app/interval_spin_edit.h"
#include "app/main_window.h"
#include "app/status_bar.h"
#include "app/tray_icon.h"
#include "harvest/engine_profiles.h"
#include "harvest/run_controller.h"
#include "tests/gui/window_fixture.h"

using velmofax::app::MainWindow;
using velmofax::gui_test::U;
using velmofax::gui_test::WindowFixture;

namespace {

QString SelectorKey(const char* engine) {
    const velmofax::harvest::EngineTable engines;
    return QString::fromStdString(
        velmofax::text::Utf8FromGbk(engines.FindByName(engine)->SelectorKey()));
}

}  // namespace

class MainWindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void captionSizeAndFont() {
        WindowFixture f;
        auto window = f.Make();
        QCOMPARE(window->windowTitle(), U("『铂鸥传真搜索』V2.1  —主页: ") +
                                            U(velmofax::app::kHomePageAddress) + U(" 电话: ") +
                                            U(velmofax::app::kTelephone));
        QCOMPARE(window->size(), QSize(567, 409));
        const QFontInfo font(window->font());
        QVERIFY2(QStringList({"SimSun", U("宋体"), "WenQuanYi Zen Hei"}).contains(font.family()),
                 qPrintable(font.family()));
        QCOMPARE(font.pixelSize(), 12);
        // Every tool tip of the program is bright green.
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), QColor(0, 255, 0));
    }

    void toolbarButtons_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");  // with the command's key
        QTest::newRow("search button") << 0 << U("搜索") << U("开始号码搜索 (F5)");
        QTest::newRow("stop button") << 1 << U("终止") << U("终止号码搜索 (Shift+F5)");
        QTest::newRow("save button") << 2 << U("保存") << U("保存搜索结果 (Ctrl+S)");
        QTest::newRow("progress button") << 3 << U("进程") << U("保存搜索进程 (Ctrl+P)");
        QTest::newRow("build button") << 4 << U("创建") << U("创建搜索文件 (Ctrl+N)");
        QTest::newRow("merge button") << 5 << U("合并") << U("合并号码列表 (Ctrl+M)");
        QTest::newRow("home button") << 6 << U("主页") << U("访问软件网站");
        QTest::newRow("about button") << 7 << U("关于") << U("关于本软件 (F1)");
        QTest::newRow("exit button") << 8 << U("退出") << U("退出软件系统 (Ctrl+Q)");
        QTest::newRow("record button") << 9 << U("记录") << U("查看搜索记录");
    }
    void toolbarButtons() {
        QFETCH(int, position);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        WindowFixture f;
        auto window = f.Make();
        QCOMPARE(window->tool_bar_->geometry(), QRect(0, 0, 567, 30));
        QToolButton* button = window->ToolButtons()[static_cast<std::size_t>(position)];
        QCOMPARE(button->parentWidget(), window->tool_bar_);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->toolTip(), hint);
        QCOMPARE(button->geometry(), QRect(2 + position * 56, 2, 55, 23));
        QVERIFY(button->isEnabled());
        QVERIFY(button->autoRaise());
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(button->iconSize(), QSize(16, 16));
        QVERIFY(!button->icon().isNull());
        // The flat buttons never take the focus from the field being edited.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        // Every button stands inside the band at the window's starting width.
        QVERIFY(button->geometry().right() < window->tool_bar_->width());
    }

    void toolbarHasItsButtonsInOrder() {
        WindowFixture f;
        auto window = f.Make();
        QCOMPARE(window->ToolButtons().size(), 10u);
        QCOMPARE(window->ToolButtons().back(), window->record_button_);
        QCOMPARE(window->tool_bar_->findChildren<QToolButton*>().size(), 10);
    }

    void settingsRow() {
        WindowFixture f;
        auto window = f.Make();
        QCOMPARE(window->settings_row_->geometry(), QRect(0, 30, 567, 28));
        QCOMPARE(window->interval_label_->text(), U("搜索间隔[秒]："));
        QCOMPARE(window->interval_label_->x(), 2);
        QCOMPARE(window->interval_field_->x(), 88);
        QCOMPARE(window->interval_field_->width(), 56);
        // Wide enough for its longest value, 1000, beside the arrows.
        QVERIFY2(
            window->interval_field_->width() >= window->interval_field_->minimumSizeHint().width(),
            qPrintable(QString::number(window->interval_field_->minimumSizeHint().width())));
        QCOMPARE(window->interval_field_->value(), 8);
        QCOMPARE(window->interval_field_->minimum(), 1);
        QCOMPARE(window->interval_field_->maximum(), 1000);
        QCOMPARE(window->dedupe_switch_->text(), U("去重"));
        // Right of the interval field everything moved right by as much as the field grew.
        QCOMPARE(window->dedupe_switch_->x(), 151);
        QCOMPARE(window->dedupe_switch_->width(), 41);
        QCOMPARE(window->dedupe_switch_->layoutDirection(),
                 Qt::RightToLeft);  // caption on the left
        QVERIFY(!window->dedupe_switch_->isChecked());
        // 识别 beside 去重, fax numbers only to begin with; the engine moved right by its width.
        QCOMPARE(window->kinds_chooser_->text(), U("识别"));
        QCOMPARE(window->kinds_chooser_->x(), 196);
        QVERIFY(window->kinds_chooser_->geometry().right() < window->engine_label_->x());
        QVERIFY(window->kinds_chooser_->width() >= window->kinds_chooser_->sizeHint().width());
        QVERIFY(window->KindsChosen().IsFaxOnly());
        QCOMPARE(window->engine_label_->text(), U("搜索引擎："));
        QCOMPARE(window->engine_label_->x(), 251);
        QCOMPARE(window->engine_selector_->x(), 311);
        // 多引擎 stands in the selector's last 24 pixels.
        QCOMPARE(window->engine_selector_->width(), 231);
        QCOMPARE(window->engines_button_->geometry(), QRect(542, 3, 24, 22));
        QCOMPARE(window->engines_button_->menu()->actions().size(),
                 window->engine_selector_->count());
        QVERIFY(window->engine_selector_->isEditable());
        // The four original items, then the engines of today.
        QCOMPARE(window->engine_selector_->count(), 8);
        const char* listed[] = {"Baidu",      "Google",     "Yahoo", "Soso",
                                "BaiduHttps", "SogouHttps", "Bing",  "So360"};
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(window->engine_selector_->itemText(i), SelectorKey(listed[i]));
        }
        QCOMPARE(window->engine_selector_->currentText(), SelectorKey("Baidu"));
        QCOMPARE(window->EngineText(),
                 velmofax::text::GbkFromUtf8(SelectorKey("Baidu").toStdString()));
    }

    void listsAndBrowserArea() {
        WindowFixture f;
        auto window = f.Make();
        QCOMPARE(window->number_panel_->geometry(), QRect(0, 58, 567, 139));
        QVERIFY(window->number_panel_->isAncestorOf(window->number_list_));
        // 类型 and 公司 show only for kinds beyond fax.
        QCOMPARE(window->number_list_->model()->columnCount(), 5);
        QVERIFY(window->number_list_->isColumnHidden(3));
        QVERIFY(window->number_list_->isColumnHidden(4));
        QCOMPARE(window->number_list_->model()->headerData(0, Qt::Horizontal).toString(),
                 U("传真号码"));
        QCOMPARE(window->number_list_->horizontalHeader()->sectionSize(0), 229);
        // Where each number came from stands to the right of it.
        QCOMPARE(window->number_list_->model()->headerData(1, Qt::Horizontal).toString(),
                 U("地区"));
        QCOMPARE(window->number_list_->model()->headerData(2, Qt::Horizontal).toString(),
                 U("关键字"));
        QCOMPARE(window->number_list_->horizontalHeader()->sectionPosition(1), 229);
        QCOMPARE(window->number_list_->model()->rowCount(), 0);
        // All three fit the list at the window's starting size, without a scroll bar across,
        // also beside the scroll bar of a long list.
        for (int i = 0; i < 30; ++i) {
            window->Controller().Numbers().Append("0755-1234567" + std::to_string(i % 10));
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(window->number_list_->verticalScrollBar()->isVisible());
        QCOMPARE(window->number_list_->horizontalHeader()->length(),
                 window->number_list_->viewport()->width());
        QVERIFY(!window->number_list_->horizontalScrollBar()->isVisible());
        QVERIFY(window->number_list_->horizontalHeader()->sectionSize(2) >= 60);
        QVERIFY(!window->number_list_->horizontalHeader()->sectionsMovable());
        QCOMPARE(window->number_list_->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(window->number_list_->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

        QCOMPARE(window->keyword_panel_->geometry(), QRect(0, 197, 233, 409 - 197 - 19));
        QVERIFY(window->keyword_panel_->isAncestorOf(window->keyword_list_));
        QCOMPARE(window->keyword_list_->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(window->keyword_list_->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(!window->keyword_list_->isReadOnly());
        const QStringList lines = window->keyword_list_->toPlainText().split(u'\n');
        QCOMPARE(lines.size(), 12);
        QCOMPARE(lines.front(), U("深圳 机械 传真:"));
        QCOMPARE(lines.back(), U("苏州 电子 FAX:"));
        QCOMPARE(window->KeywordLines().size(), 12u);

        QCOMPARE(window->browser_panel_->geometry(), QRect(233, 197, 567 - 233, 409 - 197 - 19));
        QVERIFY(window->browser_panel_->isAncestorOf(window->browser_bevel_));
        // The run's browser is a fake here: no web view.
        QVERIFY(window->browser_view_ == nullptr);
    }

    void statusBarPanels_data() {
        QTest::addColumn<int>("panel");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("width");  // -1: the rest of the bar
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << 0 << 39 << U("总数：");
        QTest::newRow("1") << 1 << 39 << 50 << QString();
        QTest::newRow("2") << 2 << 89 << 39 << U("进程：");
        QTest::newRow("3") << 3 << 128 << 50 << QString();
        QTest::newRow("4") << 4 << 178 << 39 << U("号码：");
        QTest::newRow("5") << 5 << 217 << 50 << QString();
        QTest::newRow("6") << 6 << 267 << -1 << U(velmofax::app::kContactsText);
    }
    void statusBarPanels() {
        QFETCH(int, panel);
        QFETCH(int, x);
        QFETCH(int, width);
        QFETCH(QString, text);
        WindowFixture f;
        auto window = f.Make();
        QCOMPARE(window->status_bar_->geometry(), QRect(0, 409 - 19, 567, 19));
        QLabel* label = window->status_bar_->Panel(panel);
        QCOMPARE(label->x(), x);
        QCOMPARE(label->width(), width == -1 ? 567 - x : width);
        QCOMPARE(label->text(), text);
    }

    void resizingKeepsHeightsAndWidths_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("larger") << QSize(900, 700);
        QTest::newRow("smaller") << QSize(420, 300);
        QTest::newRow("wide and low") << QSize(1200, 260);
    }
    void resizingKeepsHeightsAndWidths() {
        QFETCH(QSize, size);
        WindowFixture f;
        auto window = f.Make();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
        const int w = size.width();
        const int h = size.height();
        QCOMPARE(window->tool_bar_->geometry(), QRect(0, 0, w, 30));
        QCOMPARE(window->settings_row_->geometry(), QRect(0, 30, w, 28));
        QCOMPARE(window->number_panel_->geometry(), QRect(0, 58, w, 139));
        QCOMPARE(window->keyword_panel_->width(), 233);
        QCOMPARE(window->keyword_panel_->height(), std::max(0, h - 197 - 19));
        QCOMPARE(window->browser_panel_->geometry(),
                 QRect(233, 197, w - 233, std::max(0, h - 197 - 19)));
        QCOMPARE(window->status_bar_->geometry(), QRect(0, h - 19, w, 19));
        // The engine selector and 多引擎 keep their distance from the window's right edge.
        QCOMPARE(w - (window->engines_button_->x() + window->engines_button_->width()),
                 567 - (263 + 303));
        QCOMPARE(window->status_bar_->Panel(6)->width(), w - 267);
    }

    void intervalFieldClampsWhenLeft_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << "0" << 1 << "1";
        QTest::newRow("5000") << "5000" << 1000 << "1000";
        QTest::newRow("abc") << "abc" << 1 << "1";
        QTest::newRow("500") << "500" << 500 << "500";
        QTest::newRow("1000") << "1000" << 1000 << "1000";
        QTest::newRow("too large for an int") << "99999999999" << 1 << "1";
    }
    void intervalFieldClampsWhenLeft() {
        QFETCH(QString, typed);
        QFETCH(int, seconds);
        QFETCH(QString, shown);
        WindowFixture f;
        auto window = f.Make();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->interval_field_->setFocus();
        QTRY_VERIFY(window->interval_field_->hasFocus());
        window->interval_field_->selectAll();
        QTest::keyClicks(window->interval_field_, typed);
        // While typed, the text is what the user typed, and it already counts as clamped.
        QCOMPARE(window->interval_field_->text(), typed);
        QCOMPARE(window->IntervalSeconds(), seconds);
        window->keyword_list_->setFocus();
        QTRY_VERIFY(!window->interval_field_->hasFocus());
        QCOMPARE(window->interval_field_->text(), shown);
        QCOMPARE(window->IntervalSeconds(), seconds);
    }

    void intervalArrowsStepWithinTheRange() {
        WindowFixture f;
        auto window = f.Make();
        window->interval_field_->setValue(999);
        window->interval_field_->stepUp();
        window->interval_field_->stepUp();
        QCOMPARE(window->IntervalSeconds(), 1000);
        window->interval_field_->setValue(1);
        window->interval_field_->stepDown();
        QCOMPARE(window->IntervalSeconds(), 1);
    }

    // --- The exit question ---

    void exitQuestionDecidesTheClose_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("through_exit_button");
        QTest::newRow("yes, close box") << true << true << false;
        QTest::newRow("no, close box") << false << true << false;
        QTest::newRow("yes, exit button") << true << true << true;
        QTest::newRow("no, exit button") << false << true << true;
        QTest::newRow("no, window hidden in the tray") << false << false << false;
        QTest::newRow("yes, window hidden in the tray") << true << false << false;
    }
    void exitQuestionDecidesTheClose() {
        QFETCH(bool, answer);
        QFETCH(bool, shown);
        QFETCH(bool, through_exit_button);
        WindowFixture f;
        auto window = f.Make();
        if (shown) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        }
        f.dialogs.exit_answers = {answer};
        if (through_exit_button) {
            window->exit_button_->click();
        } else {
            window->close();
        }
        QCOMPARE(f.dialogs.exit_questions, 1);
        // "(&N)否" leaves the window as it was, shown or hidden.
        QCOMPARE(window->isVisible(), shown && !answer);
        if (!answer) {
            // Asked again at the next close request.
            window->close();
            QCOMPARE(f.dialogs.exit_questions, 2);
        }
    }

    // The real question box: Esc keeps the program, Enter and the question's own close box let
    // the close go on.
    void realExitQuestionAnswers_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Esc") << "esc" << false;
        QTest::newRow("Enter") << "enter" << true;
        QTest::newRow("question's close box") << "close" << true;
        QTest::newRow("(&N)否") << "no" << false;
    }
    void realExitQuestionAnswers() {
        QFETCH(QString, action);
        QFETCH(bool, closes);
        WindowFixture f;
        velmofax::app::QtDialogs real_dialogs;
        MainWindow::Collaborators parts = f.Parts();
        parts.dialogs = &real_dialogs;
        MainWindow window(parts);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QString question_text;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            answer.stop();
            question_text = box->windowTitle();
            if (action == "esc") {
                QTest::keyClick(box, Qt::Key_Escape);
            } else if (action == "enter") {
                QTest::keyClick(box, Qt::Key_Return);
            } else if (action == "close") {
                box->close();
            } else {
                for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
                    if (button->text() == U(velmofax::app::kNoButton)) {
                        button->click();
                    }
                }
            }
        });
        answer.start();
        const bool closed = window.close();
        QCOMPARE(question_text, U("确认"));
        QCOMPARE(closed, closes);
        QCOMPARE(window.isVisible(), !closes);
    }

    void sessionEndingAsksTheSameQuestion() {
        WindowFixture f;
        auto window = f.Make();
        window->keyword_list_->setPlainText(U("甲\n乙"));
        f.dialogs.exit_answers = {false, true};
        // "(&N)否" refuses the shut-down and keeps everything as it was.
        QVERIFY(!window->SessionEnding());
        QCOMPARE(f.Read("velmofaxbody.ini"), std::string("<missing>"));
        // "(&Y)是": the list is kept at once, since the session may end the process without
        // closing the window; a close request that follows is not asked again.
        QVERIFY(window->SessionEnding());
        QCOMPARE(f.Read("velmofaxbody.ini"), velmofax::gui_test::G("甲\r\n乙"));
        QCOMPARE(f.dialogs.exit_questions, 2);
        window->close();
        QCOMPARE(f.dialogs.exit_questions, 2);
    }

    // --- Commands that open something else ---

    // An address the desktop cannot open (no browser, no mail program) is reported, naming it.
    void addressTheDesktopCannotOpenIsReported_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("desktop_opens");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");  // empty: none
        const QString home = U(velmofax::app::kHomePageAddress);
        const QString mail = U(velmofax::app::kMailAddress);
        QTest::newRow("主页 opens") << "home" << true << home << QString();
        QTest::newRow("主页 without a browser")
            << "home" << false << home
            << U("无法打开网页：http://www.velmofax.example\n没有找到能打开它的网页浏览器。"
                 "请安装网页浏览器，或者在浏览器中手工打开这个网址。");
        QTest::newRow("tray home page without a browser")
            << "tray home" << false << home
            << U("无法打开网页：http://www.velmofax.example\n没有找到能打开它的网页浏览器。"
                 "请安装网页浏览器，或者在浏览器中手工打开这个网址。");
        QTest::newRow("与我们联系 opens") << "tray mail" << true << mail << QString();
        QTest::newRow("与我们联系 without a mail program")
            << "tray mail" << false << mail
            << U("无法给 support@velmofax.example 写信：\n没有找到能写邮件的程序。"
                 "请安装邮件程序，或者手工给这个地址写信。");
    }
    void addressTheDesktopCannotOpenIsReported() {
        QFETCH(QString, command);
        QFETCH(bool, desktop_opens);
        QFETCH(QString, address);
        QFETCH(QString, message);
        WindowFixture f;
        f.desktop_opens = desktop_opens;
        auto window = f.Make();
        if (command == "home") {
            window->home_button_->click();
        } else if (command == "tray home") {
            window->tray_->home_page_action_->trigger();
        } else {
            window->tray_->contact_action_->trigger();
        }
        QCOMPARE(f.opened, std::vector<QUrl>{QUrl(address)});
        // In the program's own information box ("信息"), not as an error.
        QCOMPARE(f.dialogs.informations, message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    void commandsThatOpenSomethingElse() {
        WindowFixture f;
        auto window = f.Make();
        window->home_button_->click();
        QCOMPARE(f.opened.size(), 1u);
        QCOMPARE(f.opened[0], QUrl(U(velmofax::app::kHomePageAddress)));
        window->about_button_->click();
        QCOMPARE(f.about_shown, 1);
        window->build_button_->click();
        QCOMPARE(f.builder_shown, 1);
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    void withoutAboutAndBuilderTheirButtonsDoNothing() {
        WindowFixture f;
        MainWindow::Collaborators parts = f.Parts();
        parts.show_about = nullptr;
        parts.show_builder = nullptr;
        MainWindow window(parts);
        window.about_button_->click();
        window.build_button_->click();
        QVERIFY(f.dialogs.errors.isEmpty());
    }
};

QTEST_MAIN(MainWindowLayoutTest)
#include "main_window_layout_test.moc"
