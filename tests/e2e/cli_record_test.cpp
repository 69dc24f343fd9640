// The harvest record as velmofax-cli keeps it, through the real browser (offscreen) against the
// engine simulator: a whole run, a run killed outright mid-way, two runs on one directory at the
// same time, and a run beside a file that is no record.

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "record/harvest_store.h"
#include "record/open_record.h"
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

        auto store = velmofax::record::OpenRecord(dir_->path().toStdString());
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

        auto store = velmofax::record::OpenRecord(dir_->path().toStdString());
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

        auto store = velmofax::record::OpenRecord(dir_->path().toStdString());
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

QTEST_MAIN(CliRecordTest)
#include "cli_record_test.moc"
