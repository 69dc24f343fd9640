// A window killed outright in the middle of a run, and the next start on the same folder: the
// keyword list the run searched, the numbers it had listed and the line where it broke off come
// back together, so the starting line offered is one the list has.

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "app/status_bar.h"
#include "tests/gui/window_fixture.h"

using velmofax::app::MainWindow;
using velmofax::gui_test::FakeDialogs;
using velmofax::gui_test::G;
using velmofax::gui_test::ListedNumbers;
using velmofax::gui_test::U;
using velmofax::gui_test::WindowFixture;
using velmofax::harvest::fakes::Answer;
using velmofax::harvest::fakes::FakeBrowser;
using velmofax::harvest::fakes::FakePage;
using velmofax::harvest::fakes::FakeTimer;

namespace {

constexpr char kChildOption[] = "--run-until-killed";
constexpr char kReady[] = "run under way";

constexpr char kNumberA[] = "0755-12345678";
constexpr char kNumberB[] = "0755-87654321";
// "深圳" as the URL-encoded keyword holds it.
constexpr char kShenzhen[] = "%C9%EE%DB%DA";

// The keyword file as the last normal exit left it: two lines.
constexpr char kListAtLastExit[] = "a\r\nb\r\n";
// The list as typed before the run: the run starts at line 3, beyond the old file's end.
constexpr char kTypedList[] = "a\nb\nc\n深圳 机械 传真:\n上海 食品 FAX:\n北京";
constexpr int kStartLine = 3;

// The child: a window on the folder, a run from line 3 whose first page lists two numbers and
// whose second is awaited when the parent kills it.
int RunUntilKilled(const char* directory) {
    FakeDialogs dialogs;
    FakeBrowser browser;
    FakeTimer poll_timer{"poll_timer"};
    FakeTimer watchdog_timer{"watchdog_timer"};
    MainWindow::Collaborators parts;
    parts.dialogs = &dialogs;
    parts.program_directory = directory;
    parts.browser = &browser;
    parts.poll_timer = &poll_timer;
    parts.watchdog_timer = &watchdog_timer;
    parts.local_address = [] { return std::string("192.0.2.10"); };
    parts.pause = [](int) {};
    MainWindow window(parts);
    browser.page_for = [](const std::string& address) {
        if (address.find(kShenzhen) != std::string::npos) {
            return FakePage{G("传真：") + kNumberA + "\r\n" + G("传真：") + kNumberB + "\r\n"};
        }
        FakePage never;
        never.answer = Answer::kNever;
        return never;
    };
    window.keyword_list_->setPlainText(U(kTypedList));
    dialogs.input_answers = {QString::number(kStartLine)};
    window.Search();
    window.DocumentCompleted();
    window.PagePollTick();
    if (ListedNumbers(window).size() != 2 || browser.navigations.size() != 2) {
        return 1;
    }
    std::printf("%s\n", kReady);
    std::fflush(stdout);
    return QApplication::exec();
}

}  // namespace

class MainWindowCrashTest : public QObject {
    Q_OBJECT

private slots:
    void windowKilledMidRunComesBackWithItsListNumbersAndLine() {
        WindowFixture f;
        f.Write("velmofaxbody.ini", kListAtLastExit);

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {kChildOption, f.dir.path()});
        QVERIFY(child.waitForStarted(60'000));
        QByteArray said;
        QElapsedTimer waited;
        waited.start();
        while (!said.contains(kReady) && child.state() == QProcess::Running &&
               waited.elapsed() < 300'000) {
            child.waitForReadyRead(1000);
            said += child.readAllStandardOutput();
        }
        QVERIFY2(said.contains(kReady), said.constData());
        child.kill();  // SIGKILL: nothing of the window's exit runs
        QVERIFY(child.waitForFinished(60'000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // The run wrote the list it searched before its first request.
        QCOMPARE(f.Read("velmofaxbody.ini"),
                 G("a\r\nb\r\nc\r\n深圳 机械 传真:\r\n上海 食品 FAX:\r\n北京"));

        f.dialogs.question_answers = {true};
        auto window = f.Make();
        QCOMPARE(f.dialogs.yes_no_questions.size(), 1);
        const QString question = f.dialogs.yes_no_questions[0];
        QVERIFY2(question.contains(U("已找到 2 个号码")) && question.contains(U("中断处的 3")),
                 qPrintable(question));
        QCOMPARE(window->keyword_list_->toPlainText(), U(kTypedList));
        QCOMPARE(ListedNumbers(*window), QStringList({kNumberA, kNumberB}));
        QCOMPARE(window->status_bar_->Text(5), QString("2"));  // 号码

        // The starting line offered is there: the run goes on at the line it broke off at.
        f.browser.default_page = FakePage{G("传真：") + "021-55556666\r\n"};
        f.dialogs.input_answers = {QString::number(kStartLine)};
        window->Search();
        QCOMPARE(f.dialogs.questions.size(), 1u);
        QCOMPARE(f.dialogs.questions[0].value, QString::number(kStartLine));
        QVERIFY2(f.dialogs.plain_messages.isEmpty(),
                 qPrintable(f.dialogs.plain_messages.join('|')));
        QCOMPARE(f.browser.navigations.size(), 1u);
        QVERIFY(f.browser.LastAddress().find(kShenzhen) != std::string::npos);
        QVERIFY(f.dialogs.errors.isEmpty());
    }
};

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], kChildOption) == 0) {
        return RunUntilKilled(argv[2]);
    }
    MainWindowCrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_crash_test.moc"
