// The main window from the keyboard: the toolbar commands' keys and the Tab order.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "app/contact_kinds_chooser.h"
#include "app/interval_spin_edit.h"
#include "app/main_window.h"
#include "app/status_bar.h"
#include "harvest/run_controller.h"
#include "tests/gui/window_fixture.h"

using velmofax::app::MainWindow;
using velmofax::gui_test::U;
using velmofax::gui_test::WindowFixture;

namespace {

// What the window did, as the fakes recorded it.
QStringList Happened(const WindowFixture& f, const MainWindow& window) {
    // The order is that of the checks below, not of time. Callers compare the whole list, so an
    // effect that should not have happened fails a test as surely as a missing one.
    QStringList events;
    if (!f.dialogs.questions.empty()) {
        events << "starting-line question";
    }
    if (!f.dialogs.save_dialogs.empty()) {
        events << "save dialog";
    }
    if (!f.dialogs.open_dialogs.empty()) {
        events << "merge dialog";
    }
    if (!f.dialogs.plain_messages.isEmpty()) {
        // Carries the message text itself, so a row can demand the exact words.
        events << "message " + f.dialogs.plain_messages.join(u'|');
    }
    if (f.builder_shown > 0) {
        events << "builder";
    }
    if (f.about_shown > 0) {
        events << "about";
    }
    if (f.dialogs.exit_questions > 0) {
        events << "exit question";
    }
    // Stopping opens no dialog, so it is recognised by what it writes in status panel 6.
    if (window.status_bar_->Text(6) == U("终止搜索...")) {
        events << "stop";
    }
    return events;
}

// Which of the window's controls holds the focus ("" for none of them).
QString FocusedControl(const MainWindow& window) {
    const QWidget* focus = QApplication::focusWidget();
    const std::pair<const QWidget*, const char*> controls[] = {
        {window.interval_field_, "interval"}, {window.dedupe_switch_, "dedupe"},
        {window.kinds_chooser_, "kinds"},     {window.engine_selector_, "engine"},
        {window.number_list_, "numbers"},     {window.keyword_list_, "keywords"},
    };
    for (const auto& [control, name] : controls) {
        if (focus == control || (focus != nullptr && control->isAncestorOf(focus))) {
            return QString::fromLatin1(name);
        }
    }
    return QString();
}

// Qt gives keyboard focus to the active window only, so a test has to wait for activation before
// it sets the focus or sends keys.
void ShowActive(MainWindow& window) {
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

}  // namespace

class MainWindowKeysTest : public QObject {
    Q_OBJECT

private slots:
    // Each key runs its toolbar command, wherever the focus is in the window.
    void keysRunTheirCommands_data() {
        // Key and modifiers are held as int and cast back to the Qt enums when the key is sent.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("happened");
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        // No answer is set for the starting-line question, so the F5 rows end there.
        QTest::newRow("F5 搜索") << int(Qt::Key_F5) << none << "keywords"
                                 << "starting-line question";
        // Here the focus is in a field that handles keys itself; the command must still get this
        // one.
        QTest::newRow("F5 搜索 from the interval field") << int(Qt::Key_F5) << none << "interval"
                                                         << "starting-line question";
        QTest::newRow("Ctrl+S 保存") << int(Qt::Key_S) << ctrl << "keywords"
                                     << "save dialog";
        QTest::newRow("Ctrl+S 保存 from the engine selector") << int(Qt::Key_S) << ctrl << "engine"
                                                              << "save dialog";
        QTest::newRow("Ctrl+P 进程")
            << int(Qt::Key_P) << ctrl << "keywords" << U("message 已经保存当前传真号码搜索进程！");
        QTest::newRow("Ctrl+N 创建") << int(Qt::Key_N) << ctrl << "numbers"
                                     << "builder";
        QTest::newRow("Ctrl+M 合并") << int(Qt::Key_M) << ctrl << "keywords"
                                     << "merge dialog";
        QTest::newRow("F1 关于") << int(Qt::Key_F1) << none << "keywords"
                                 << "about";
        QTest::newRow("Ctrl+Q 退出 asks first") << int(Qt::Key_Q) << ctrl << "keywords"
                                                << "exit question";
        // Stop is enabled before any run, as it always was; its key is not.
        QTest::newRow("Shift+F5 终止 without a run")
            << int(Qt::Key_F5) << int(Qt::ShiftModifier) << "keywords" << QString();
    }
    void keysRunTheirCommands() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, focus);
        QFETCH(QString, happened);
        WindowFixture f;
        // Only the Ctrl+Q row uses this answer. It refuses the exit, so the window is still there
        // for the checks.
        f.dialogs.exit_answers = {false};
        auto window = f.Make();
        ShowActive(*window);
        // The names are those FocusedControl returns, so the column serves both to choose the
        // widget and to check it. Any name not listed means the keyword list.
        QWidget* target = focus == "interval"  ? static_cast<QWidget*>(window->interval_field_)
                          : focus == "engine"  ? static_cast<QWidget*>(window->engine_selector_)
                          : focus == "numbers" ? static_cast<QWidget*>(window->number_list_)
                                               : static_cast<QWidget*>(window->keyword_list_);
        target->setFocus();
        // Retries while events are processed, since the focus may not arrive at once.
        QTRY_COMPARE(FocusedControl(*window), focus);
        const QString keywords = window->keyword_list_->toPlainText();

        // Sent to the widget that really has the focus, which can be a child of the target.
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key),
                        static_cast<Qt::KeyboardModifiers>(modifiers));

        // An empty column means no event at all. For Shift+F5 it shows that the stop text did not
        // appear.
        QCOMPARE(Happened(f, *window), happened.isEmpty() ? QStringList() : QStringList{happened});
        QVERIFY(f.dialogs.errors.isEmpty());
        // The key went to the command, not into the field.
        QCOMPARE(window->keyword_list_->toPlainText(), keywords);
        // "(&N)否" keeps the window.
        QVERIFY(window->isVisible());
    }

    void ctrlQClosesThroughTheExitQuestion() {
        WindowFixture f;
        f.dialogs.exit_answers = {true};
        auto window = f.Make();
        ShowActive(*window);
        QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(f.dialogs.exit_questions, 1);
        // Closing hides the window; the object still belongs to the test, so it can be asked.
        QVERIFY(!window->isVisible());
    }

    // Shift+F5 stops a run that goes on; F5 does not start another meanwhile.
    void stopKeyWorksOnlyWhileARunGoesOn() {
        WindowFixture f;
        auto window = f.Make();
        window->keyword_list_->setPlainText(U("a\nb"));
        ShowActive(*window);
        window->keyword_list_->setFocus();
        // One answer for one question: the run starts, requests its first page and waits for it.
        f.dialogs.input_answers = {QString("0")};
        QTest::keyClick(window->keyword_list_, Qt::Key_F5);
        QCOMPARE(f.browser.navigations.size(), 1u);
        QVERIFY(!window->search_button_->isEnabled());

        QTest::keyClick(window->keyword_list_, Qt::Key_F5);
        // Still the one question from the first F5, so the second press did not reach the command.
        QCOMPARE(f.dialogs.questions.size(), 1u);

        QTest::keyClick(window->keyword_list_, Qt::Key_F5, Qt::ShiftModifier);
        QCOMPARE(window->status_bar_->Text(6), U("终止搜索..."));
        // Search is enabled and Stop disabled as soon as the stop is asked for, while the page is
        // still awaited.
        QVERIFY(window->search_button_->isEnabled());
        QVERIFY(!window->stop_button_->isEnabled());

        // The awaited page finishes the run; the key has nothing more to stop.
        window->DocumentCompleted();
        // The test plays the browser and the poll timer by hand: the page is reported complete
        // first, then the tick deals with it and ends the run.
        window->PagePollTick();
        QCOMPARE(window->status_bar_->Text(6), U("搜索已经结束！"));
        QTest::keyClick(window->keyword_list_, Qt::Key_F5, Qt::ShiftModifier);
        // Had the key still worked, it would have put the stop text back in this panel.
        QCOMPARE(window->status_bar_->Text(6), U("搜索已经结束！"));
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // Tab walks the settings row and the two lists and comes round again; it leaves the number
    // list at once instead of walking its rows. Shift+Tab goes back the same way.
    void tabOrder_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("Tab") << int(Qt::Key_Tab)
                             << QStringList{"interval", "dedupe",   "kinds",    "engine",
                                            "numbers",  "keywords", "interval", "dedupe"};
        QTest::newRow("Shift+Tab")
            << int(Qt::Key_Backtab) << QStringList{"interval", "keywords", "numbers",  "engine",
                                                   "kinds",    "dedupe",   "interval", "keywords"};
    }
    void tabOrder() {
        QFETCH(int, key);
        QFETCH(QStringList, order);
        WindowFixture f;
        auto window = f.Make();
        for (const char* number : {"0755-1", "0755-2", "0755-3"}) {
            window->Controller().Numbers().Append(number);
        }
        window->number_list_->setCurrentIndex(window->number_list_->model()->index(0, 0));
        ShowActive(*window);
        window->interval_field_->setFocus();
        QTRY_COMPARE(FocusedControl(*window), QString("interval"));

        QStringList visited{FocusedControl(*window)};
        while (visited.size() < order.size()) {
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
            visited << FocusedControl(*window);
        }
        QCOMPARE(visited, order);
        // The number list's rows were not walked.
        QCOMPARE(window->number_list_->currentIndex().row(), 0);
    }
};

// Provides main() with the QApplication that focus and key handling need.
QTEST_MAIN(MainWindowKeysTest)
#include "main_window_keys_test.moc"
