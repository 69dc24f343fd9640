// velmofax-cli harvest with several engines side by side, through the real browser (offscreen)
// against the engine simulator: every line on every engine with each number listed once, a
// verification page on one engine that leaves the others going, and a run killed outright that
// --resume carries on, each engine from its own line.

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>

#include "tests/e2e/simulated_harvest.h"
#include "tests/support/engine_simulator.h"

using velmofax::testing::EngineSimulator;
using velmofax::testing::HarvestResult;

namespace {

const QStringList kEngines = {QStringLiteral("Baidu"), QStringLiteral("Google"),
                              QStringLiteral("Yahoo")};

QStringList EngineOptions() {
    QStringList options;
    for (const QString& engine : kEngines) {
        options << QStringLiteral("--engine") << engine;
    }
    return options;
}

// Every number the simulator puts on the lines' pages, each once.
QSet<QString> ExpectedNumbers(const QStringList& lines) {
    QSet<QString> numbers;
    for (const QString& line : lines) {
        for (int page = 1; page <= EngineSimulator::PageCount(line); ++page) {
            for (const QString& number : EngineSimulator::ExpectedNumbers(line, page)) {
                numbers.insert(number);
            }
        }
    }
    return numbers;
}

class CliMultiEngineTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ThreeEnginesSearchEveryLineAndListEachNumberOnce();
    void AVerificationPageStopsOnlyItsOwnEngine();
    void ResumeAfterAKillGoesOnFromEachEnginesOwnLine();

private:
    HarvestResult Harvest(const QStringList& extra_args) {
        return velmofax::testing::RunHarvest(dir_->path(), *simulator_, extra_args);
    }
    // The keyword lines each engine was asked for, in order, a line once.
    QMap<QString, QStringList> AskedLines() const {
        QMap<QString, QStringList> asked;
        for (const EngineSimulator::Request& request : simulator_->Requests()) {
            QStringList& lines = asked[request.engine];
            if (!request.keyword.isEmpty() &&
                (lines.isEmpty() || lines.last() != request.keyword)) {
                lines << request.keyword;
            }
        }
        return asked;
    }
    QString Runs() const {
        QProcess runs;
        runs.start(QStringLiteral(VELMOFAX_CLI_PATH),
                   {QStringLiteral("runs"), QStringLiteral("--dir"), dir_->path()});
        runs.waitForFinished(60'000);
        return QString::fromUtf8(runs.readAllStandardOutput());
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<EngineSimulator> simulator_;
};

void CliMultiEngineTest::init() {
    QVERIFY(velmofax::testing::StartSimulatedDirectory(dir_, simulator_));
}

void CliMultiEngineTest::cleanup() {
    velmofax::testing::StopSimulatedDirectory(dir_, simulator_);
}

void CliMultiEngineTest::ThreeEnginesSearchEveryLineAndListEachNumberOnce() {
    const QStringList lines = {QStringLiteral("深圳 机械 pages=2"), QStringLiteral("广州 五金"),
                               QStringLiteral("上海 电子 pages=3")};
    velmofax::testing::WriteKeywordFile(dir_->path(), lines);
    const QString summary_file = dir_->filePath(QStringLiteral("summary.json"));
    // The run's end is told with every engine's pages added up.
    const QString events = dir_->filePath(QStringLiteral("events.log"));
    const QString script = dir_->filePath(QStringLiteral("on-event.sh"));
    QFile script_file(script);
    QVERIFY(script_file.open(QIODevice::WriteOnly));
    script_file.write(
        QStringLiteral("#!/bin/sh\necho \"$VELMOFAX_EVENT $VELMOFAX_PAGES\" >> '%1'\n")
            .arg(events)
            .toUtf8());
    script_file.close();
    QVERIFY(script_file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const HarvestResult result = Harvest(EngineOptions() + QStringList{
                                                               QStringLiteral("--on-event"),
                                                               script,
                                                               QStringLiteral("--dedupe"),
                                                               QStringLiteral("--summary"),
                                                               summary_file,
                                                               QStringLiteral("--progress"),
                                                           });
    QVERIFY2(result.exit_code == 0, qPrintable(result.errors));
    QFile told(events);
    QVERIFY2(told.open(QIODevice::ReadOnly), qPrintable(result.errors));
    QCOMPARE(told.readAll(), QByteArray("run-ended 21\n"));
    // At the end, a status line for each engine with its pages.
    for (const QString& engine : kEngines) {
        const QString line = engine + QStringLiteral("：每分钟 ");
        QVERIFY2(result.errors.contains(line), qPrintable(result.errors));
        const QString tail = result.errors.mid(result.errors.indexOf(line)).section('\n', 0, 0);
        QVERIFY2(
            tail.contains(QStringLiteral("页面 7，")) && tail.endsWith(QStringLiteral("已结束")),
            qPrintable(tail));
    }

    const QMap<QString, QStringList> asked = AskedLines();
    for (const QString& engine : kEngines) {
        QCOMPARE(asked.value(engine), lines);
    }
    // The same numbers on every engine: each printed once.
    const QSet<QString> printed(result.numbers.begin(), result.numbers.end());
    QCOMPARE(result.numbers.size(), printed.size());
    QCOMPARE(printed, ExpectedNumbers(lines));

    // The progress file names the first engine and the last line, which they all reached.
    const QList<QByteArray> progress =
        velmofax::testing::ReadProgressFile(dir_->path()).split('\n');
    QVERIFY(progress.size() >= 4);
    QVERIFY(progress[0].contains(QByteArray::number(simulator_->Port(QStringLiteral("Baidu")))));
    QCOMPARE(progress[1].trimmed(), QByteArray("2"));
    // One record run names every engine.
    QVERIFY2(Runs().contains(QStringLiteral("Baidu+Google+Yahoo")), qPrintable(Runs()));

    QFile file(summary_file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject summary = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(summary.value(QStringLiteral("ending")).toString(), QStringLiteral("finished"));
    QCOMPARE(summary.value(QStringLiteral("listed_numbers")).toInt(), printed.size());
    const QJsonArray engines = summary.value(QStringLiteral("engines")).toArray();
    QCOMPARE(engines.size(), kEngines.size());
    int new_numbers = 0;
    for (int i = 0; i < engines.size(); ++i) {
        const QJsonObject engine = engines[i].toObject();
        QCOMPARE(engine.value(QStringLiteral("engine")).toString(), kEngines[i]);
        // Two, two (the default) and three result pages, each with numbers.
        QCOMPARE(engine.value(QStringLiteral("outcomes"))
                     .toObject()
                     .value(QStringLiteral("numbers"))
                     .toInt(),
                 7);
        new_numbers += engine.value(QStringLiteral("new_numbers")).toInt();
    }
    QCOMPARE(new_numbers, printed.size());
}

void CliMultiEngineTest::AVerificationPageStopsOnlyItsOwnEngine() {
    const QStringList lines = {QStringLiteral("深圳 机械 pages=1"),
                               QStringLiteral("广州 五金 pages=1 verifyon=Google"),
                               QStringLiteral("上海 电子 pages=1")};
    velmofax::testing::WriteKeywordFile(dir_->path(), lines);
    const HarvestResult result = Harvest(EngineOptions() + QStringList{QStringLiteral("--dedupe")});

    // The others finished their lists; the run tells of the block once they all have.
    QCOMPARE(result.exit_code, 3);
    const QMap<QString, QStringList> asked = AskedLines();
    QCOMPARE(asked.value(QStringLiteral("Baidu")), lines);
    QCOMPARE(asked.value(QStringLiteral("Yahoo")), lines);
    QCOMPARE(asked.value(QStringLiteral("Google")), lines.mid(0, 2));
    const QSet<QString> printed(result.numbers.begin(), result.numbers.end());
    QCOMPARE(printed, ExpectedNumbers(lines));
    QVERIFY2(result.errors.contains(QStringLiteral("[Google]")), qPrintable(result.errors));
    // The next run starts at the blocked keyword, so Google skips nothing.
    const QList<QByteArray> progress =
        velmofax::testing::ReadProgressFile(dir_->path()).split('\n');
    QVERIFY(progress.size() >= 2);
    QCOMPARE(progress[1].trimmed(), QByteArray("1"));
}

void CliMultiEngineTest::ResumeAfterAKillGoesOnFromEachEnginesOwnLine() {
    const QStringList lines = {QStringLiteral("甲 机械"), QStringLiteral("乙 五金"),
                               QStringLiteral("丙 电子"), QStringLiteral("丁 化工"),
                               QStringLiteral("戊 纺织")};
    velmofax::testing::WriteKeywordFile(dir_->path(), lines);

    // The first run is killed outright, browser and all, a few pages in.
    QProcess first;
    first.setProgram(QStringLiteral(VELMOFAX_CLI_PATH));
    first.setChildProcessModifier([] { ::setpgid(0, 0); });
    first.setArguments(
        QStringList{QStringLiteral("harvest"), QStringLiteral("--dir"), dir_->path(),
                    QStringLiteral("--keywords"), dir_->filePath(QStringLiteral("keywords.txt")),
                    QStringLiteral("--interval"), QStringLiteral("1"),
                    QStringLiteral("--no-connectivity-check"), QStringLiteral("--dedupe")} +
        EngineOptions());
    QSignalSpy finished(&first, &QProcess::finished);
    first.start();
    QVERIFY(first.waitForStarted());
    QSignalSpy requests(simulator_.get(), &EngineSimulator::RequestReceived);
    while (simulator_->Requests().size() < 10 && requests.wait(60'000)) {
    }
    QVERIFY(simulator_->Requests().size() >= 10);
    ::kill(-static_cast<pid_t>(first.processId()), SIGKILL);
    QVERIFY(finished.wait(30'000));
    QStringList numbers = QString::fromUtf8(first.readAllStandardOutput())
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QMap<QString, QStringList> before = AskedLines();
    simulator_->ClearRequests();

    const HarvestResult resumed =
        Harvest({QStringLiteral("--dedupe"), QStringLiteral("--resume"), QStringLiteral("1")});
    QVERIFY2(resumed.exit_code == 0, qPrintable(resumed.errors));
    const QMap<QString, QStringList> after = AskedLines();
    for (const QString& engine : kEngines) {
        // Each engine goes on with the keyword of its last page in the record: the last one it
        // asked for, or the one before when that page never came back.
        const QStringList& asked = before.value(engine);
        QVERIFY2(!asked.isEmpty(), qPrintable(engine));
        const QString first_again = after.value(engine).value(0);
        QVERIFY2(first_again == asked.last() ||
                     (asked.size() > 1 && first_again == asked[asked.size() - 2]),
                 qPrintable(engine + QStringLiteral(": ") + first_again));
        // And walks on to the end: with the lines before, every line.
        QCOMPARE(after.value(engine).last(), lines.last());
        const int from = static_cast<int>(lines.indexOf(first_again));
        QCOMPARE(after.value(engine), lines.mid(from));
    }
    numbers += resumed.numbers;
    const QSet<QString> found(numbers.begin(), numbers.end());
    QCOMPARE(found, ExpectedNumbers(lines));
    // The killed run is closed as broken off; the resumed one names every engine too.
    const QString runs = Runs();
    QVERIFY2(runs.contains(QStringLiteral("interrupted")), qPrintable(runs));
    QCOMPARE(runs.count(QStringLiteral("Baidu+Google+Yahoo")), 2);
}

}  // namespace

QTEST_MAIN(CliMultiEngineTest)
#include "cli_multi_engine_test.moc"
