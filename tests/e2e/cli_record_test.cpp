// The harvest record as velmofax-cli keeps it, through the real browser (offscreen) against the
// engine simulator: a whole run, a run killed outright mid-way, two runs on one directory at the
// same time (two headless ones, and the window's beside a headless one), readers beside a
// harvest and beside the window with a file dialog open, and a run beside a file that is no
// record.

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/status_bar.h"
#include "host/process_identity.h"
#include "record/harvest_store.h"
#include "record/run_owner.h"
#include "server/open_record.h"
#include "tests/gui/file_dialog_closer.h"
#include "tests/gui/window_fixture.h"
#include "tests/support/engine_simulator.h"
#include "text/gbk_codec.h"

using velmofax::testing::EngineSimulator;

namespace {

constexpr int kRunTimeoutMs = 420'000;
constexpr int kRequestWaitMs = 120'000;

QByteArray GbkBytes(const QString& text) {
    const std::string gbk = velmofax::text::GbkFromUtf8(text.toStdString());
    return QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size()));
}

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// A velmofax-cli harvest in a process group of its own, so that the browser engine's processes
// go with it when it is killed.
class Harvest {
public:
    Harvest(const QString& dir, const QString& keywords_file) {
        process_.setProgram(QStringLiteral(VELMOFAX_CLI_PATH));
        process_.setChildProcessModifier([] { ::setpgid(0, 0); });
        process_.setArguments({QStringLiteral("harvest"), QStringLiteral("--dir"), dir,
                               QStringLiteral("--keywords"), keywords_file,
                               QStringLiteral("--interval"), QStringLiteral("1"),
                               QStringLiteral("--no-connectivity-check")});
    }
    ~Harvest() {
        if (process_.state() != QProcess::NotRunning) {
            KillGroup();
            process_.waitForFinished(10'000);
        }
    }

    bool Start() {
        process_.start();
        return process_.waitForStarted();
    }
    // Spins the event loop (the simulator answers from it) until the run ends.
    bool Finish() {
        QSignalSpy finished(&process_, &QProcess::finished);
        if (process_.state() == QProcess::NotRunning) {
            return true;
        }
        return finished.wait(kRunTimeoutMs);
    }
    void KillGroup() { ::kill(-static_cast<pid_t>(process_.processId()), SIGKILL); }
    // Ctrl-C: the run stops after the page it awaits.
    void Interrupt() { ::kill(static_cast<pid_t>(process_.processId()), SIGINT); }
    qint64 ProcessId() const { return process_.processId(); }
    bool Running() const { return process_.state() != QProcess::NotRunning; }

    int ExitCode() const {
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
    }
    QStringList Numbers() {
        return QString::fromUtf8(process_.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString Errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QProcess process_;
};

// Runs velmofax-cli with these arguments: exit status and standard output.
std::pair<int, QByteArray> RunCli(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(VELMOFAX_CLI_PATH), args);
    if (!process.waitForFinished(60'000)) {
        process.kill();
        return {-1, {}};
    }
    return {process.exitCode(), process.readAllStandardOutput()};
}

// The same, spinning the event loop meanwhile, so that the engine simulator (which answers from
// it) goes on serving a harvest beside.
std::pair<int, QByteArray> RunCliSpinning(const QStringList& args) {
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(VELMOFAX_CLI_PATH), args);
    if (!process.waitForStarted() || !finished.wait(60'000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            process.readAllStandardOutput()};
}

// The files of the record that the process holds open although they were removed: what a
// process sees when another one took itself for the record's last user and removed its WAL.
QStringList RemovedRecordFilesHeldBy(qint64 pid) {
    QStringList removed;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // Every entry: a descriptor of a removed file still stats as a file through /proc.
    for (const QString& fd :
         QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n =
            ::readlink(QFile::encodeName(fds + u'/' + fd).constData(), target, sizeof target - 1);
        if (n <= 0) {
            continue;
        }
        const QString path = QFile::decodeName(QByteArray(target, static_cast<int>(n)));
        if (path.contains(QLatin1String("velmofax.db")) &&
            path.endsWith(QLatin1String(" (deleted)"))) {
            removed << path;
        }
    }
    return removed;
}

// The numbers a run listed, in the order found, with the keyword of each.
struct Listed {
    QStringList numbers;
    QStringList keywords;
};

Listed ListedNumbers(velmofax::record::HarvestStore& store, velmofax::record::RunId run) {
    velmofax::record::FindFilter filter;
    filter.runs = {run};
    filter.listed_only = true;
    Listed listed;
    store.ForEachFind(filter, [&](const velmofax::record::FoundNumber& find) {
        listed.numbers << Q(find.number);
        listed.keywords << Q(find.keyword);
    });
    return listed;
}

class CliRecordTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        simulator_ = std::make_unique<EngineSimulator>();
        QVERIFY(simulator_->Start());
        QVERIFY(simulator_->WriteEnginesFile(dir_->path()));
    }
    void cleanup() {
        simulator_->Stop();
        simulator_.reset();
        dir_.reset();
    }

    void headlessRunFillsTheRecord() {
        const QStringList keywords = {QStringLiteral("深圳 机械 传真: pages=2"),
                                      QStringLiteral("上海 出口 FAX: pages=1")};
        WriteKeywords("keywords.txt", keywords);
        Harvest harvest(dir_->path(), dir_->filePath("keywords.txt"));
        QVERIFY(harvest.Start());
        QVERIFY(harvest.Finish());
        QCOMPARE(harvest.ExitCode(), 0);
        const QStringList printed = harvest.Numbers();
        QVERIFY(!printed.isEmpty());

        auto store = velmofax::server::OpenRecord(dir_->path().toStdString()).store;
        const std::vector<velmofax::record::RunSummary> runs = store->ListRuns();
        QCOMPARE(runs.size(), 1u);
        QCOMPARE(runs[0].state, velmofax::record::RunState::kFinished);
        QCOMPARE(runs[0].Pages(), 3);
        QCOMPARE(runs[0].engine_name, std::string("Baidu"));
        const Listed listed = ListedNumbers(*store, runs[0].id);
        QCOMPARE(listed.numbers, printed);
        QVERIFY(listed.keywords.contains(keywords[0]));
        QVERIFY(listed.keywords.contains(keywords[1]));

        // The commands read the same record.
        const auto [runs_status, runs_out] = RunCli({"runs", "--dir", dir_->path()});
        QCOMPARE(runs_status, 0);
        const QList<QByteArray> lines = runs_out.split('\n');
        QVERIFY2(lines.size() >= 2 && lines[1].startsWith("1\t") &&
                     lines[1].endsWith("\t3\t" + QByteArray::number(printed.size()) + "\tfinished"),
                 runs_out.constData());
        const QString text_file = dir_->filePath("numbers.txt");
        const auto [export_status, export_out] =
            RunCli({"export", "--dir", dir_->path(), "-o", text_file});
        QCOMPARE(export_status, 0);
        QFile exported(text_file);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(exported.readAll(), (printed.join("\r\n") + "\r\n").toLatin1());
    }

    // Killed with SIGKILL while it waits for a page: every number it printed for the pages
    // before is in the record, and the run stays open for the window to offer back.
    void killedRunKeepsEveryNumberOfThePagesBefore() {
        WriteKeywords("keywords.txt", {QStringLiteral("广州 传真 pages=8")});
        Harvest harvest(dir_->path(), dir_->filePath("keywords.txt"));
        QSignalSpy requests(simulator_.get(), &EngineSimulator::RequestReceived);
        QVERIFY(harvest.Start());
        constexpr int kPagesAsked = 4;
        while (simulator_->Requests().size() < kPagesAsked && requests.wait(kRequestWaitMs)) {
        }
        QCOMPARE(simulator_->Requests().size(), kPagesAsked);
        harvest.KillGroup();
        QVERIFY(harvest.Finish());
        QCOMPARE(harvest.ExitCode(), -2);

        // The pages before the one asked for last were processed before it was asked for.
        QStringList done_pages;
        const QList<EngineSimulator::Request> asked = simulator_->Requests();
        for (int i = 0; i + 1 < asked.size(); ++i) {
            done_pages << EngineSimulator::ExpectedNumbers(asked[i].keyword, asked[i].page_ordinal);
        }
        QVERIFY(!done_pages.isEmpty());
        const QStringList printed = harvest.Numbers();
        QCOMPARE(printed.mid(0, done_pages.size()), done_pages);

        auto store = velmofax::server::OpenRecord(dir_->path().toStdString()).store;
        const std::vector<velmofax::record::RunSummary> runs = store->ListRuns();
        QCOMPARE(runs.size(), 1u);
        QCOMPARE(runs[0].state, velmofax::record::RunState::kOpen);
        const QStringList recorded = ListedNumbers(*store, runs[0].id).numbers;
        // Everything of the pages before; of the page in hand, all of it or nothing.
        QCOMPARE(recorded.mid(0, done_pages.size()), done_pages);
        QVERIFY2(recorded.size() == done_pages.size() || recorded == printed,
                 qPrintable(recorded.join(' ')));
        const auto unfinished = store->LastOpenRun(velmofax::record::ThisProcess().host);
        QVERIFY(unfinished.has_value());
        QCOMPARE(unfinished->resume_line, 0);
    }

    // Two programs on one directory at once: each run keeps all it found.
    void twoRunsOnOneDirectoryKeepAllTheirFinds() {
        WriteKeywords("a.txt", {QStringLiteral("杭州 pages=3"), QStringLiteral("宁波 pages=2")});
        WriteKeywords("b.txt", {QStringLiteral("成都 pages=3"), QStringLiteral("重庆 pages=2")});
        Harvest first(dir_->path(), dir_->filePath("a.txt"));
        Harvest second(dir_->path(), dir_->filePath("b.txt"));
        QVERIFY(first.Start());
        QVERIFY(second.Start());
        QVERIFY(first.Finish());
        QVERIFY(second.Finish());
        QCOMPARE(first.ExitCode(), 0);
        QCOMPARE(second.ExitCode(), 0);
        const QString first_errors = first.Errors();
        const QString second_errors = second.Errors();
        QVERIFY2(!first_errors.contains(QStringLiteral("搜索记录已停用")),
                 qPrintable(first_errors));
        QVERIFY2(!second_errors.contains(QStringLiteral("搜索记录已停用")),
                 qPrintable(second_errors));
        QStringList printed[2] = {first.Numbers(), second.Numbers()};

        auto store = velmofax::server::OpenRecord(dir_->path().toStdString()).store;
        const std::vector<velmofax::record::RunSummary> runs = store->ListRuns();
        QCOMPARE(runs.size(), 2u);
        QStringList recorded[2];
        for (const velmofax::record::RunSummary& run : runs) {
            QCOMPARE(run.state, velmofax::record::RunState::kFinished);
            QCOMPARE(run.Pages(), 5);
            const Listed listed = ListedNumbers(*store, run.id);
            const int which = listed.keywords.value(0).startsWith(QStringLiteral("杭州")) ? 0 : 1;
            recorded[which] = listed.numbers;
        }
        QCOMPARE(recorded[0], printed[0]);
        QCOMPARE(recorded[1], printed[1]);
    }

    // The window and the command line on one directory at once: the window's run (on its fake
    // browser, a page whenever the test says) records between the pages of a real headless
    // run, and each keeps all it found.
    void windowAndCommandLineAtOnceKeepAllTheirFinds() {
        velmofax::gui_test::WindowFixture f;
        QVERIFY(simulator_->WriteEnginesFile(f.dir.path()));
        QFile keywords(f.PathOf("cli.txt"));
        QVERIFY(keywords.open(QIODevice::WriteOnly));
        keywords.write(GbkBytes(QStringLiteral("成都 pages=4")) + "\r\n" +
                       GbkBytes(QStringLiteral("重庆 pages=4")) + "\r\n");
        keywords.close();

        auto window = f.Make();
        QVERIFY(window->Record() != nullptr);
        QStringList lines;
        for (int i = 0; i < 12; ++i) {
            lines << QStringLiteral("杭州 %1 传真:").arg(i);
        }
        window->keyword_list_->setPlainText(lines.join(QLatin1Char('\n')));
        int served = 0;
        f.browser.page_for = [&served](const std::string&) {
            ++served;
            std::string page;
            for (int i = 0; i < 3; ++i) {
                page += velmofax::text::Gbk("传真：") + "0571-88" +
                        std::to_string(100000 + served * 10 + i) + "\r\n";
            }
            return velmofax::harvest::fakes::FakePage{page};
        };
        f.dialogs.input_answers.push_back(QStringLiteral("0"));
        window->Search();

        Harvest harvest(f.dir.path(), f.PathOf("cli.txt"));
        QVERIFY(harvest.Start());
        // The window's pages go in step with the headless run's: two more for each page the
        // record holds of it, so that their pages take turns in the record, however fast either
        // goes. Bounded in time.
        const auto headless_pages = [&] {
            std::int64_t pages = 0;
            for (const velmofax::record::RunSummary& run : window->Record()->ListRuns()) {
                if (run.owner.process_id != velmofax::host::CurrentProcessId()) {
                    pages = run.Pages();
                }
            }
            return static_cast<int>(pages);
        };
        int window_pages = 0;
        QElapsedTimer waited;
        waited.start();
        while ((harvest.Running() || !window->search_button_->isEnabled()) &&
               waited.elapsed() < kRunTimeoutMs) {
            const int allowed = harvest.Running() ? 2 * (headless_pages() + 1) : 12;
            if (!window->search_button_->isEnabled() && window_pages < allowed) {
                window->DocumentCompleted();
                window->PagePollTick();
                ++window_pages;
            } else {
                QTest::qWait(100);
            }
        }
        QVERIFY(harvest.Finish());
        QCOMPARE(harvest.ExitCode(), 0);
        QVERIFY(window->search_button_->isEnabled());
        const QString errors = harvest.Errors();
        QVERIFY2(!errors.contains(QStringLiteral("搜索记录已停用")), qPrintable(errors));
        QVERIFY2(!window->status_bar_->Text(6).contains(QStringLiteral("搜索记录已停用")),
                 qPrintable(window->status_bar_->Text(6)));
        const QStringList printed = harvest.Numbers();
        const QStringList listed = velmofax::gui_test::ListedNumbers(*window);
        QCOMPARE(listed.size(), 36);

        auto store = velmofax::server::OpenRecord(f.dir.path().toStdString()).store;
        const std::vector<velmofax::record::RunSummary> runs = store->ListRuns();
        QCOMPARE(runs.size(), 2u);
        // The two runs' finds, in the order they went in, took turns more than once.
        int turns = 0;
        velmofax::record::RunId last = 0;
        store->ForEachFind({}, [&](const velmofax::record::FoundNumber& find) {
            turns += last != 0 && find.run != last ? 1 : 0;
            last = find.run;
        });
        QVERIFY2(turns >= 2, qPrintable(QString::number(turns)));
        for (const velmofax::record::RunSummary& run : runs) {
            QCOMPARE(run.state, velmofax::record::RunState::kFinished);
            const QStringList recorded = ListedNumbers(*store, run.id).numbers;
            if (run.owner.process_id == velmofax::host::CurrentProcessId()) {
                QCOMPARE(run.Pages(), 12);
                QCOMPARE(recorded, listed);
            } else {
                QCOMPARE(run.Pages(), 8);
                QCOMPARE(recorded, printed);
            }
        }
    }

    // Readers beside a writer: `runs` and `export` take turns a hundred times while a harvest
    // writes the record. Each sees the pages committed so far, never fewer than the one before;
    // every number exported is in the record at the end, in the order found; and the writer never
    // holds the WAL or the shared-memory file as removed (a reader that took itself for the
    // record's last user would checkpoint and remove them under it).
    void readersBesideAWriterSeeWhatIsCommittedAndLeaveTheWal() {
        WriteKeywords("keywords.txt",
                      {QStringLiteral("杭州 pages=30"), QStringLiteral("宁波 pages=30"),
                       QStringLiteral("温州 pages=30"), QStringLiteral("嘉兴 pages=30")});
        Harvest harvest(dir_->path(), dir_->filePath("keywords.txt"));
        QVERIFY(harvest.Start());
        // The run is in the record once its first page was asked for and the second one is.
        QTRY_VERIFY_WITH_TIMEOUT(simulator_->Requests().size() >= 2, kRequestWaitMs);

        constexpr int kRounds = 100;
        int rounds_beside_writer = 0;
        qint64 pages_seen = 0;
        QList<QStringList> exports;
        QStringList removed;
        const QString exported_file = dir_->filePath("exported.txt");
        for (int round = 0; round < kRounds; ++round) {
            rounds_beside_writer += harvest.Running() ? 1 : 0;
            if (round % 2 == 0) {
                const auto [status, out] = RunCliSpinning({"runs", "--dir", dir_->path()});
                QCOMPARE(status, 0);
                const QList<QByteArray> lines = out.split('\n');
                QVERIFY2(lines.size() >= 2 && lines[1].startsWith("1\t"), out.constData());
                const qint64 pages = lines[1].split('\t').value(5).toLongLong();
                QVERIFY2(pages >= pages_seen, out.constData());
                pages_seen = pages;
            } else {
                const auto [status, out] =
                    RunCliSpinning({"export", "--dir", dir_->path(), "-o", exported_file});
                QCOMPARE(status, 0);
                QFile file(exported_file);
                QVERIFY(file.open(QIODevice::ReadOnly));
                exports << QString::fromLatin1(file.readAll())
                               .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            }
            if (harvest.Running()) {
                removed << RemovedRecordFilesHeldBy(harvest.ProcessId());
            }
        }
        const bool still_running = harvest.Running();
        harvest.Interrupt();
        QVERIFY(harvest.Finish());
        QCOMPARE(harvest.ExitCode(), 0);
        QVERIFY2(removed.isEmpty(), qPrintable(removed.join(u'\n')));
        // The harvest is long enough to outlast the readers on any machine but a stalled one.
        QVERIFY2(still_running || rounds_beside_writer >= kRounds / 4,
                 qPrintable(QString::number(rounds_beside_writer)));
        const QString errors = harvest.Errors();
        QVERIFY2(!errors.contains(QStringLiteral("搜索记录已停用")), qPrintable(errors));

        auto store = velmofax::server::OpenRecord(dir_->path().toStdString()).store;
        const std::vector<velmofax::record::RunSummary> runs = store->ListRuns();
        QCOMPARE(runs.size(), 1u);
        QVERIFY(runs[0].Pages() >= pages_seen);
        const QStringList recorded = ListedNumbers(*store, runs[0].id).numbers;
        QCOMPARE(recorded, harvest.Numbers());
        for (const QStringList& exported : exports) {
            QCOMPARE(recorded.mid(0, exported.size()), exported);
        }
        QVERIFY(!exports.isEmpty() && !exports.constLast().isEmpty());
    }

    // What was seen once: the window writing the record, one of its file dialogs showing the
    // program directory, and `runs` beside it. The dialog must not take the window's locks on
    // the record (by opening and closing its files), or the reader takes itself for the record's
    // last user and removes the WAL under the window, whose later pages then go nowhere a
    // reader looks.
    void windowsFileDialogBesideAReaderLeavesTheWindowItsWal() {
        velmofax::gui_test::WindowFixture f;
        auto window = f.Make();
        QVERIFY(window->Record() != nullptr);
        window->keyword_list_->setPlainText(
            QStringLiteral("杭州 1 传真:\n杭州 2 传真:\n杭州 3 传真:"));
        int served = 0;
        f.browser.page_for = [&served](const std::string&) {
            ++served;
            return velmofax::harvest::fakes::FakePage{velmofax::text::Gbk("传真：") + "0571-88" +
                                                      std::to_string(100000 + served) + "\r\n"};
        };
        f.dialogs.input_answers.push_back(QStringLiteral("0"));
        window->Search();
        window->DocumentCompleted();
        window->PagePollTick();
        QVERIFY(QFile::exists(f.PathOf("velmofax.db-shm")));

        // The program's own open dialog (as 合并 opens it) on the program directory, closed once
        // it lists the record's files with their kinds.
        velmofax::gui_test::FileDialogCloser closer(
            f.dir.path(), {QStringLiteral("velmofax.db"), QStringLiteral("velmofax.db-shm"),
                           QStringLiteral("velmofax.db-wal")});
        velmofax::app::QtDialogs dialogs;
        dialogs.OpenFileNames(window.get(), {QStringLiteral("选择待合并的数据文件"),
                                             QStringLiteral("所有文件(*.*)|*.*"),
                                             QStringLiteral("txt"), f.dir.path(), QString()});
        QVERIFY(closer.Closed());

        const auto [status, out] = RunCliSpinning({"runs", "--dir", f.dir.path()});
        QCOMPARE(status, 0);
        window->DocumentCompleted();
        window->PagePollTick();
        QCOMPARE(RemovedRecordFilesHeldBy(QCoreApplication::applicationPid()), QStringList());
        // The page after the reader left is where readers look.
        const auto [status_after, out_after] = RunCliSpinning({"runs", "--dir", f.dir.path()});
        QCOMPARE(status_after, 0);
        QVERIFY2(out_after.split('\n').value(1).split('\t').value(5) == "2", out_after.constData());
    }

    // A file in the record's place that is no record: the run goes on, standard error says
    // once that the record is off and names the file, and the file stays as it was.
    void runGoesOnWithoutARecordItCannotOpen() {
        const QByteArray junk = "0755-12345678\r\nnot a record\r\n";
        QFile file(dir_->filePath("velmofax.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(junk);
        file.close();
        WriteKeywords("keywords.txt", {QStringLiteral("深圳 pages=2")});
        Harvest harvest(dir_->path(), dir_->filePath("keywords.txt"));
        QVERIFY(harvest.Start());
        QVERIFY(harvest.Finish());
        QCOMPARE(harvest.ExitCode(), 0);
        QCOMPARE(simulator_->Requests().size(), 2);
        QVERIFY(!harvest.Numbers().isEmpty());
        const QString errors = harvest.Errors();
        QCOMPARE(errors.count(QStringLiteral("搜索记录已停用")), 1);
        QVERIFY2(errors.contains(dir_->filePath("velmofax.db")), qPrintable(errors));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), junk);
    }

private:
    void WriteKeywords(const QString& name, const QStringList& lines) {
        QFile file(dir_->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (const QString& line : lines) {
            file.write(GbkBytes(line) + "\r\n");
        }
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<EngineSimulator> simulator_;
};

}  // namespace

int main(int argc, char** argv) {
    // The window shares OpenGL contexts with a browser engine it may make; this must precede
    // the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    CliRecordTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "cli_record_test.moc"
