// The tray icon and its menu: showing and hiding the main window, the minimise box, the menu's
// commands and access keys, the exit from the tray, and the fallback where the desktop has no
// notification area. The offscreen platform has no tray, so its presence is injected.

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "app/about_box.h"
#include "app/main_window.h"
#include "app/status_bar.h"
#include "app/tray_icon.h"
#include "harvest/run_controller.h"
#include "tests/gui/window_fixture.h"

using velmofax::app::AboutBox;
using velmofax::app::MainWindow;
using velmofax::gui_test::G;
using velmofax::gui_test::ListedNumbers;
using velmofax::gui_test::U;
using velmofax::gui_test::WindowFixture;

namespace {

constexpr int kLoopStillRunning = 77;

// A main window on fakes whose desktop has a tray or not, as the test says.
struct TrayWindow {
    WindowFixture f;
    bool tray = true;
    std::unique_ptr<MainWindow> window;

    explicit TrayWindow(bool tray_available = true,
                        std::function<void(MainWindow::Collaborators&)> adjust = {})
        : tray(tray_available) {
        MainWindow::Collaborators parts = f.Parts();
        parts.tray_available = [this] { return tray; };
        if (adjust) {
            adjust(parts);
        }
        window = std::make_unique<MainWindow>(parts);
    }
};

// Counts the window's own show() calls; the spontaneous ones come from un-minimising.
class ShowCounter : public QObject {
public:
    int shows = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            ++shows;
        }
        return QObject::eventFilter(watched, event);
    }
};

void Click(MainWindow& window, QSystemTrayIcon::ActivationReason reason) {
    emit window.tray_->icon_->activated(reason);
}

// Lets the minimise hook, which runs after the minimise, do its part.
void Settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void Step(MainWindow& window, const QString& step) {
    if (step == "menu show") {
        window.tray_->show_action_->trigger();
    } else if (step == "menu hide") {
        window.tray_->hide_action_->trigger();
    } else if (step == "minimise box") {
        window.showMinimized();
    } else if (step == "click") {
        Click(window, QSystemTrayIcon::Trigger);
    } else if (step == "double click") {
        // How the platforms report a double click on the icon.
        Click(window, QSystemTrayIcon::Trigger);
        Click(window, QSystemTrayIcon::DoubleClick);
    } else if (step == "right click") {
        Click(window, QSystemTrayIcon::Context);
    } else if (step == "middle click") {
        Click(window, QSystemTrayIcon::MiddleClick);
    } else if (step == "taskbar restore") {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    } else {
        QFAIL(qPrintable("unknown step " + step));
    }
    Settle();
}

QStringList MenuCaptions(const QMenu& menu) {
    QStringList captions;
    for (const QAction* item : menu.actions()) {
        captions << (item->isSeparator() ? QString("-") : item->text());
    }
    return captions;
}

// A page's DocumentComplete and the poll tick that takes it, as the event loop delivers them.
void CompletePageLater(MainWindow& window) {
    QTimer::singleShot(0, &window, [&window] {
        window.DocumentCompleted();
        window.PagePollTick();
    });
}

// Runs the application's event loop around `action`, as the program does; returns the loop's
// exit code, kLoopStillRunning when nothing ended it.
int RunEventLoopAround(const std::function<void()>& action) {
    QTimer still_running;
    still_running.setSingleShot(true);
    QObject::connect(&still_running, &QTimer::timeout,
                     [] { QCoreApplication::exit(kLoopStillRunning); });
    QTimer::singleShot(0, &still_running, [&] {
        action();
        // An end the action asked for has ended the loop long before this fires; a zero
        // interval can still fire in the loop's last pass and overwrite its exit code.
        still_running.start(100);
    });
    return QCoreApplication::exec();
}

}  // namespace

class MainWindowTrayTest : public QObject {
    Q_OBJECT

private slots:
    void iconCarriesTheProgramIconTipAndMenu() {
        TrayWindow t;
        MainWindow& window = *t.window;
        QSystemTrayIcon* icon = window.tray_->icon_;
        QVERIFY(icon != nullptr);
        QCOMPARE(icon->toolTip(), U("『铂鸥传真搜索』V2.1"));
        QVERIFY(!icon->icon().isNull());
        QCOMPARE(icon->icon().pixmap(32).toImage(), window.windowIcon().pixmap(32).toImage());
        QCOMPARE(icon->contextMenu(), window.tray_->menu_);
        QVERIFY(icon->isVisible());
        // It stays while the window is hidden.
        window.tray_->HideWindow();
        QVERIFY(window.isHidden());
        QVERIFY(icon->isVisible());
    }

    void menuHasItsItemsInOrder() {
        TrayWindow t;
        const MainWindow& window = *t.window;
        QCOMPARE(MenuCaptions(*window.tray_->menu_),
                 QStringList({U("显示主程序(&S)"), U("最小化显示(&M)"), U("与我们联系(&L)"),
                              U("访问澜拓主页(&V)"), U("关于本软件(&A)"), "-", U("退 出(&Exit)")}));
        QCOMPARE(window.tray_->menu_->actions(),
                 QList<QAction*>({window.tray_->show_action_, window.tray_->hide_action_,
                                  window.tray_->contact_action_, window.tray_->home_page_action_,
                                  window.tray_->about_action_, window.tray_->separator_,
                                  window.tray_->exit_action_}));
        QVERIFY(window.tray_->separator_->isSeparator());
        // At start the window is shown: only the hide item is offered of the two.
        QVERIFY(!window.tray_->show_action_->isEnabled());
        QVERIFY(window.tray_->hide_action_->isEnabled());
        for (QAction* item : {window.tray_->contact_action_, window.tray_->home_page_action_,
                              window.tray_->about_action_, window.tray_->exit_action_}) {
            QVERIFY(item->isEnabled());
        }
    }

    // Showing and hiding through the menu, the minimise box and the icon. Exactly one of the
    // show and hide items is enabled at any time; a window comes back where it was.
    void showAndHide_data() {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<int>("shows");  // show() calls on the window after the start
        const QStringList none;
        QTest::newRow("start") << true << none << true << false << 0;
        QTest::newRow("menu hide") << true << QStringList{"menu hide"} << false << false << 0;
        QTest::newRow("menu hide, menu show")
            << true << QStringList{"menu hide", "menu show"} << true << false << 1;
        QTest::newRow("minimise box") << true << QStringList{"minimise box"} << false << true << 0;
        QTest::newRow("minimise box, click")
            << true << QStringList{"minimise box", "click"} << true << false << 1;
        QTest::newRow("minimise box, menu show")
            << true << QStringList{"minimise box", "menu show"} << true << false << 1;
        QTest::newRow("menu hide, click")
            << true << QStringList{"menu hide", "click"} << true << false << 1;
        QTest::newRow("click while shown") << true << QStringList{"click"} << true << false << 0;
        QTest::newRow("menu show while shown is greyed out")
            << true << QStringList{"menu show"} << true << false << 0;
        QTest::newRow("menu hide, double click")
            << true << QStringList{"menu hide", "double click"} << true << false << 1;
        QTest::newRow("minimise box, double click")
            << true << QStringList{"minimise box", "double click"} << true << false << 1;
        QTest::newRow("double click while shown")
            << true << QStringList{"double click"} << true << false << 0;
        QTest::newRow("right and middle click show nothing")
            << true << QStringList{"menu hide", "right click", "middle click"} << false << false
            << 0;
        QTest::newRow("hidden twice, shown twice")
            << true << QStringList{"minimise box", "click", "menu hide", "click"} << true << false
            << 2;
        // No notification area: the window minimises into the taskbar and is never hidden.
        QTest::newRow("no tray: minimise box")
            << false << QStringList{"minimise box"} << true << true << 0;
        QTest::newRow("no tray: hide minimises")
            << false << QStringList{"menu hide"} << true << true << 0;
        QTest::newRow("no tray: restored from the taskbar")
            << false << QStringList{"minimise box", "taskbar restore"} << true << false << 0;
        QTest::newRow("no tray: restored by the show command")
            << false << QStringList{"menu hide", "click"} << true << false << 0;
    }
    void showAndHide() {
        QFETCH(bool, tray);
        QFETCH(QStringList, steps);
        QFETCH(bool, visible);
        QFETCH(bool, minimised);
        QFETCH(int, shows);
        TrayWindow t(tray);
        MainWindow& window = *t.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect place = window.geometry();
        ShowCounter counter;
        window.installEventFilter(&counter);

        for (const QString& step : steps) {
            Step(window, step);
        }

        QCOMPARE(window.isVisible(), visible);
        QCOMPARE(window.windowState().testFlag(Qt::WindowMinimized), minimised);
        QCOMPARE(window.tray_->show_action_->isEnabled(), !visible);
        QCOMPARE(window.tray_->hide_action_->isEnabled(), visible);
        QCOMPARE(counter.shows, shows);
        if (visible && !minimised) {
            QCOMPARE(window.geometry(), place);
        }
    }

    // A maximised window minimised into the tray comes back maximised.
    void maximisedWindowComesBackMaximised() {
        TrayWindow t;
        MainWindow& window = *t.window;
        window.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.windowState().testFlag(Qt::WindowMaximized));
        Step(window, "minimise box");
        QVERIFY(window.isHidden());
        Step(window, "click");
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized),
                 Qt::WindowStates(Qt::WindowMaximized));
    }

    // The menu's access keys reach their commands, from a shown or a hidden window.
    void accessKeysRunTheirCommands_data() {
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("hidden_after");
        QTest::addColumn<QString>("opened");  // the address handed to the desktop, if any
        QTest::addColumn<int>("about_shown");
        QTest::addColumn<int>("exit_questions");
        QTest::newRow("S shows") << true << int(Qt::Key_S) << false << QString() << 0 << 0;
        QTest::newRow("S while shown is greyed out")
            << false << int(Qt::Key_S) << false << QString() << 0 << 0;
        QTest::newRow("M hides") << false << int(Qt::Key_M) << true << QString() << 0 << 0;
        QTest::newRow("L writes to the maker")
            << true << int(Qt::Key_L) << true << QString("mailto:support@velmofax.example") << 0
            << 0;
        QTest::newRow("V opens the home page")
            << true << int(Qt::Key_V) << true << QString("http://www.velmofax.example") << 0 << 0;
        QTest::newRow("A opens the About box")
            << true << int(Qt::Key_A) << true << QString() << 1 << 0;
        QTest::newRow("E asks the exit question")
            << true << int(Qt::Key_E) << true << QString() << 0 << 1;
    }
    void accessKeysRunTheirCommands() {
        QFETCH(bool, hidden);
        QFETCH(int, key);
        QFETCH(bool, hidden_after);
        QFETCH(QString, opened);
        QFETCH(int, about_shown);
        QFETCH(int, exit_questions);
        TrayWindow t;
        MainWindow& window = *t.window;
        t.f.dialogs.exit_answers = {false};
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (hidden) {
            window.tray_->HideWindow();
        }
        window.tray_->menu_->popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(window.tray_->menu_));

        QTest::keyClick(window.tray_->menu_, static_cast<Qt::Key>(key));
        Settle();

        QCOMPARE(window.isHidden(), hidden_after);
        QCOMPARE(window.tray_->show_action_->isEnabled(), hidden_after);
        QCOMPARE(window.tray_->hide_action_->isEnabled(), !hidden_after);
        QCOMPARE(t.f.opened,
                 opened.isEmpty() ? std::vector<QUrl>{} : std::vector<QUrl>{QUrl(opened)});
        QCOMPARE(t.f.about_shown, about_shown);
        QCOMPARE(t.f.dialogs.exit_questions, exit_questions);
        QVERIFY(t.f.dialogs.errors.isEmpty());
    }

    // The exit item asks as the close box does. "(&N)否" leaves everything as it was, hidden or
    // shown; otherwise the program ends, also from a hidden window.
    void exitItem_data() {
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("answer");
        QTest::newRow("hidden, no") << true << false;
        QTest::newRow("shown, no") << false << false;
        QTest::newRow("hidden, yes") << true << true;
        QTest::newRow("shown, yes") << false << true;
    }
    void exitItem() {
        QFETCH(bool, hidden);
        QFETCH(bool, answer);
        TrayWindow t;
        MainWindow& window = *t.window;
        t.f.dialogs.exit_answers = {answer};
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (hidden) {
            Step(window, "minimise box");
            QVERIFY(window.isHidden());
        }

        const int loop_end = RunEventLoopAround([&] { window.tray_->exit_action_->trigger(); });

        QCOMPARE(t.f.dialogs.exit_questions, 1);
        if (answer) {
            QCOMPARE(loop_end, 0);
            QVERIFY(!window.isVisible());
            return;
        }
        QCOMPARE(loop_end, kLoopStillRunning);
        QCOMPARE(window.isHidden(), hidden);
        QCOMPARE(window.tray_->show_action_->isEnabled(), hidden);
        QCOMPARE(window.tray_->hide_action_->isEnabled(), !hidden);
        QCOMPARE(window.windowState().testFlag(Qt::WindowMinimized), hidden);
        // And it comes back from the tray as before.
        Step(window, "click");
        QVERIFY(window.isVisible());
        QVERIFY(!window.windowState().testFlag(Qt::WindowMinimized));
    }

    // A search run goes on while the window is hidden, while the tray menu is open and while
    // the About box is open: ticks and page loads arrive through the event loop all the time.
    void runGoesOnWhileHiddenMenuOpenOrAboutBoxOpen() {
        QStringList listed_while_about_open;
        bool about_was_open = false;
        MainWindow* made = nullptr;
        TrayWindow t(true, [&](MainWindow::Collaborators& parts) {
            parts.show_about = [&] {
                AboutBox box([](const QUrl&) {}, made);
                QTimer::singleShot(0, &box, [&] {
                    made->DocumentCompleted();
                    made->PagePollTick();
                    about_was_open = box.isVisible();
                    listed_while_about_open = ListedNumbers(*made);
                    box.Ok();
                });
                box.exec();
            };
        });
        MainWindow& window = *t.window;
        made = &window;
        window.keyword_list_->setPlainText(U("kwa\nkwb\nkwc"));
        t.f.browser.page_for = [](const std::string& address) {
            const char* number = address.find("kwa") != std::string::npos   ? "0755-11111111"
                                 : address.find("kwb") != std::string::npos ? "0755-22222222"
                                                                            : "0755-33333333";
            return velmofax::harvest::fakes::FakePage{G("传真：") + number + "\r\n"};
        };
        t.f.dialogs.input_answers = {QString("0")};
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Search();
        QVERIFY(t.f.poll_timer.IsActive());

        Step(window, "minimise box");
        QVERIFY(window.isHidden());
        QVERIFY(t.f.poll_timer.IsActive());
        CompletePageLater(window);
        QTRY_COMPARE(ListedNumbers(window), QStringList({"0755-11111111"}));
        QCOMPARE(window.status_bar_->Text(3), QString("2"));

        window.tray_->menu_->popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(window.tray_->menu_));
        CompletePageLater(window);
        QTRY_COMPARE(ListedNumbers(window), QStringList({"0755-11111111", "0755-22222222"}));
        QVERIFY(window.tray_->menu_->isVisible());

        // The About item of the open menu: the box is modal, the run still goes on.
        QTest::keyClick(window.tray_->menu_, Qt::Key_A);
        QVERIFY(about_was_open);
        QCOMPARE(listed_while_about_open,
                 QStringList({"0755-11111111", "0755-22222222", "0755-33333333"}));
        QCOMPARE(window.status_bar_->Text(6), U("搜索已经结束！"));
        QVERIFY(window.isHidden());
        QVERIFY(t.f.dialogs.errors.isEmpty());
    }

    // The engine asks for a verification while the window is in the tray: the window comes up
    // for the user to pass it in the browser, and the run waits.
    void verificationBringsTheWindowUpFromTheTray_data() {
        QTest::addColumn<bool>("tray");
        QTest::newRow("hidden in the tray") << true;
        QTest::newRow("minimised, no tray") << false;
    }
    void verificationBringsTheWindowUpFromTheTray() {
        QFETCH(bool, tray);
        TrayWindow t(tray);
        MainWindow& window = *t.window;
        window.keyword_list_->setPlainText(U("kwa\nkwb"));
        velmofax::harvest::fakes::FakePage check{G("百度安全验证\r\n网络不给力，请稍后重试\r\n")};
        check.final_address = "https://wappass.baidu.com/static/captcha/tuxing.html";
        t.f.browser.default_page = check;
        t.f.dialogs.input_answers = {QString("0")};
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Step(window, "menu hide");
        Settle();
        QVERIFY(tray ? window.isHidden() : window.isMinimized());
        window.Search();
        window.DocumentCompleted();
        window.PagePollTick();

        QVERIFY(window.Controller().PausedAtVerification());
        QTRY_VERIFY(window.isVisible() && !window.isMinimized());
        QVERIFY(!window.tray_->show_action_->isEnabled());
        QCOMPARE(window.status_bar_->Text(6), U("引擎要求验证，请在浏览器中完成，完成后自动继续"));
        QVERIFY(!t.f.poll_timer.IsActive());
        QVERIFY(!t.f.watchdog_timer.IsActive());
        QVERIFY(window.stop_button_->isEnabled());
        QVERIFY(t.f.dialogs.errors.isEmpty());
    }
};

QTEST_MAIN(MainWindowTrayTest)
#include "main_window_tray_test.moc"
