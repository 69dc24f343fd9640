// Several velmofax-cli harvest workers on one keyword queue, through the real browser
// (offscreen), against the engine simulator, with the record on the tests' PostgreSQL server:
// every line searched once, every number of the simulator's pages in the record, no number
// printed twice with --dedupe, and a worker killed in the middle of a line loses nothing. And a
// harvest of several engines side by side that keeps its record there, and resumes from it.

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "harvest/run_journal.h"
#include "server/keyword_queue.h"
#include "tests/server/postgres_test_server.h"
#include "tests/support/engine_simulator.h"
#include "text/gbk_codec.h"

namespace {

using velmofax::server::KeywordQueue;
using velmofax::server::QueueStatus;
using velmofax::server_test::ScratchSchema;
using velmofax::testing::EngineSimulator;

// Generous: three browsers start on a shared, busy machine.
constexpr qint64 kWorkersDeadlineMs = 20 * 60 * 1000;

// Spins the event loop (the simulator answers from it) until `done` holds or the deadline.
template <typename Done>
bool SpinUntil(Done done, qint64 deadline_ms) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > deadline_ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    return true;
}

// One velmofax-cli harvest worker with a program directory of its own.
struct Worker {
    QString name;
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QByteArray out;
    QByteArray errors;

    void Collect() {
        out += process->readAllStandardOutput();
        errors += process->readAllStandardError();
    }
    bool Running() const { return process->state() != QProcess::NotRunning; }
    std::vector<std::string> Printed() const {
        std::vector<std::string> numbers;
        for (const QByteArray& line : out.split('\n')) {
            if (!line.trimmed().isEmpty()) {
                numbers.push_back(line.trimmed().toStdString());
            }
        }
        return numbers;
    }
};

class QueueHarvestTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(schema_.Ready());
        ASSERT_TRUE(simulator_.Start());
    }
    void TearDown() override {
        for (Worker& worker : workers_) {
            if (worker.Running()) {
                worker.process->kill();
                worker.process->waitForFinished(5000);
            }
        }
        simulator_.Stop();
    }

    // Lines whose pages the simulator fills with different numbers, except the first two, which
    // share theirs: each line's numbers are found once more by whoever searches the other.
    static std::vector<std::string> Lines(int count, const std::string& words) {
        std::map<QString, QString> first_number_of;
        QString twin_a;
        QString twin_b;
        for (int i = 0; twin_a.isEmpty() && i < 5000; ++i) {
            const QString line =
                QStringLiteral("城市%1 机械 传真").arg(i) + QString::fromStdString(words);
            const QString number = EngineSimulator::ExpectedNumbers(line, 1).value(0);
            if (first_number_of.count(number) != 0) {
                twin_a = first_number_of[number];
                twin_b = line;
            }
            first_number_of[number] = line;
        }
        std::vector<std::string> lines;
        if (!twin_a.isEmpty()) {
            lines.push_back(twin_a.toStdString());
            lines.push_back(twin_b.toStdString());
        }
        for (int i = 0; static_cast<int>(lines.size()) < count; ++i) {
            lines.push_back(QStringLiteral("行业%1 厂家 传真%2")
                                .arg(i)
                                .arg(QString::fromStdString(words))
                                .toStdString());
        }
        return lines;
    }

    // Every number the simulator shows for the lines, on every result page.
    static std::set<std::string> ExpectedNumbers(const std::vector<std::string>& lines) {
        std::set<std::string> numbers;
        for (const std::string& line : lines) {
            const QString keyword = QString::fromStdString(line);
            for (int page = 1; page <= EngineSimulator::PageCount(keyword); ++page) {
                for (const QString& number : EngineSimulator::ExpectedNumbers(keyword, page)) {
                    numbers.insert(number.toStdString());
                }
            }
        }
        return numbers;
    }

    // velmofax-cli with the arguments and the record's server; its standard output.
    std::string Tool(QStringList args) const {
        args << QStringLiteral("--record") << QString::fromStdString(schema_.Url());
        QProcess process;
        process.start(QStringLiteral(VELMOFAX_CLI_PATH), args);
        if (!process.waitForFinished(120'000) || process.exitCode() != 0) {
            return "(failed: " + process.readAllStandardError().toStdString() + ")";
        }
        return process.readAllStandardOutput().toStdString();
    }

    // velmofax-cli harvest with the record on the server, in `dir` or a program directory of
    // its own.
    void StartHarvest(const QString& name, const QStringList& args, const QString& dir = {}) {
        Worker& worker = workers_.emplace_back();
        worker.name = name;
        ASSERT_TRUE(worker.dir->isValid());
        const QString program_directory = dir.isEmpty() ? worker.dir->path() : dir;
        ASSERT_TRUE(simulator_.WriteEnginesFile(program_directory));
        worker.process->setProgram(QStringLiteral(VELMOFAX_CLI_PATH));
        worker.process->setArguments(QStringList{QStringLiteral("harvest"), QStringLiteral("--dir"),
                                                 program_directory, QStringLiteral("--record"),
                                                 QString::fromStdString(schema_.Url()),
                                                 QStringLiteral("--interval"), QStringLiteral("1"),
                                                 QStringLiteral("--no-connectivity-check")} +
                                     args);
        worker.process->start();
        ASSERT_TRUE(worker.process->waitForStarted());
    }
    void StartWorker(const QString& name, const QStringList& extra) {
        StartHarvest(name, QStringList{QStringLiteral("--queue"), QStringLiteral("team"),
                                       QStringLiteral("--worker"), name} +
                               extra);
    }

    // Waits for every worker to end, collecting what they print.
    void WaitForWorkers() {
        const bool ended = SpinUntil(
            [&] {
                bool running = false;
                for (Worker& worker : workers_) {
                    worker.Collect();
                    running = running || worker.Running();
                }
                return !running;
            },
            kWorkersDeadlineMs);
        for (Worker& worker : workers_) {
            worker.Collect();
        }
        ASSERT_TRUE(ended) << "the workers did not end in time";
    }

    std::set<std::string> RecordedNumbers() const {
        std::set<std::string> numbers;
        const QString all = QString::fromStdString(
            schema_.Query("SELECT string_agg(DISTINCT number, ',') FROM finds"));
        for (const QString& number : all.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            numbers.insert(number.toStdString());
        }
        return numbers;
    }

    // Numbers printed by the workers, each worker's in order; those printed more than once.
    std::vector<std::string> PrintedTwice(std::set<std::string>& printed) const {
        std::vector<std::string> twice;
        for (const Worker& worker : workers_) {
            for (const std::string& number : worker.Printed()) {
                if (!printed.insert(number).second) {
                    twice.push_back(number);
                }
            }
        }
        return twice;
    }

    std::string Diagnostics() const {
        std::string text;
        for (const Worker& worker : workers_) {
            text += "--- " + worker.name.toStdString() + " (exit " +
                    std::to_string(worker.process->exitCode()) + "):\n" +
                    worker.errors.right(4000).toStdString() + "\n";
        }
        return text;
    }

    ScratchSchema schema_;
    EngineSimulator simulator_;
    std::vector<Worker> workers_;
};

TEST_F(QueueHarvestTest, ThreeWorkersSearchEveryLineOnceAndPrintEachNumberOnce) {
    const std::vector<std::string> lines = Lines(30, "");
    // Through the command line, as a user fills a queue: a keyword file in GBK.
    QTemporaryDir list_dir;
    const QString list = list_dir.filePath(QStringLiteral("keywords.txt"));
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const std::string& line : lines) {
            const std::string gbk = velmofax::text::GbkFromUtf8(line);
            file.write(gbk.data(), static_cast<qint64>(gbk.size()));
            file.write("\r\n");
        }
    }
    EXPECT_EQ(Tool({QStringLiteral("queue"), QStringLiteral("add"), QStringLiteral("--queue"),
                    QStringLiteral("team"), list}),
              "queue team: added 30, already queued 0, blank 0\n");
    KeywordQueue queue(schema_.Url());

    for (const char* name : {"w1", "w2", "w3"}) {
        StartWorker(QString::fromLatin1(name), {QStringLiteral("--dedupe")});
    }
    // The work is shared, however fast the first worker is and however slowly the others'
    // browsers start: the first to take a line is held until another has taken one too.
    const auto workers_with_lines_now = [&] {
        std::vector<std::string> names;
        for (const auto& worker : queue.Status("team").workers) {
            if (worker.taken + worker.done > 0) {
                names.push_back(worker.worker);
            }
        }
        return names;
    };
    ASSERT_TRUE(SpinUntil([&] { return !workers_with_lines_now().empty(); }, kWorkersDeadlineMs))
        << Diagnostics();
    const std::string first = workers_with_lines_now().front();
    pid_t held = 0;
    for (Worker& worker : workers_) {
        if (worker.name.toStdString() == first) {
            held = static_cast<pid_t>(worker.process->processId());
        }
    }
    ASSERT_NE(held, 0);
    ::kill(held, SIGSTOP);
    const bool shared =
        SpinUntil([&] { return workers_with_lines_now().size() >= 2; }, kWorkersDeadlineMs);
    ::kill(held, SIGCONT);
    ASSERT_TRUE(shared) << Diagnostics();
    WaitForWorkers();
    for (const Worker& worker : workers_) {
        EXPECT_EQ(worker.process->exitStatus(), QProcess::NormalExit) << Diagnostics();
        EXPECT_EQ(worker.process->exitCode(), 0) << Diagnostics();
    }

    const QueueStatus status = queue.Status("team");
    EXPECT_EQ(status.done, 30) << Diagnostics();
    const QString shown =
        QString::fromStdString(Tool({QStringLiteral("queue"), QStringLiteral("status"),
                                     QStringLiteral("--queue"), QStringLiteral("team")}));
    EXPECT_TRUE(shown.contains(QStringLiteral("\ndone\t30\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\nwaiting\t0\t"))) << shown.toStdString();
    EXPECT_EQ(status.waiting + status.taken + status.failed, 0);
    // Each line searched by one run of one worker, each of its pages once.
    EXPECT_EQ(schema_.Query("SELECT count(DISTINCT keyword) FROM pages"), "30");
    EXPECT_EQ(schema_.Query("SELECT count(*) FROM (SELECT keyword FROM pages GROUP BY keyword "
                            "HAVING count(DISTINCT run_id) > 1 OR count(*) > 2) AS again"),
              "0");
    // The work was shared.
    int workers_with_lines = 0;
    for (const auto& worker : status.workers) {
        workers_with_lines += worker.done > 0 ? 1 : 0;
    }
    EXPECT_GE(workers_with_lines, 2) << Diagnostics();

    const std::set<std::string> expected = ExpectedNumbers(lines);
    EXPECT_EQ(RecordedNumbers(), expected);
    std::set<std::string> printed;
    EXPECT_EQ(PrintedTwice(printed), std::vector<std::string>{});
    EXPECT_EQ(printed, expected);
    // The twin lines' numbers were found twice: once listed, once recorded as duplicates.
    EXPECT_NE(schema_.Query("SELECT count(*) FROM finds WHERE NOT appended"), "0");
}

TEST_F(QueueHarvestTest, LineOfAWorkerKilledMidwayIsSearchedByAnotherAfterItsLease) {
    // Four pages a line: a line takes a while, so the kill comes in the middle of one.
    const std::vector<std::string> lines = Lines(6, " pages=4");
    KeywordQueue queue(schema_.Url());
    ASSERT_EQ(queue.Add("team", lines).added, 6);

    const QStringList options = {QStringLiteral("--dedupe"), QStringLiteral("--lease"),
                                 QStringLiteral("6")};
    StartWorker(QStringLiteral("doomed"), options);
    // Killed once it has printed the numbers of a page: its line is half done.
    Worker& doomed = workers_.back();
    ASSERT_TRUE(SpinUntil(
        [&] {
            doomed.Collect();
            return !doomed.out.isEmpty() || !doomed.Running();
        },
        kWorkersDeadlineMs))
        << Diagnostics();
    ASSERT_TRUE(doomed.Running()) << Diagnostics();
    ::kill(static_cast<pid_t>(doomed.process->processId()), SIGKILL);
    ASSERT_TRUE(SpinUntil([&] { return !doomed.Running(); }, 60'000));
    doomed.Collect();
    ASSERT_EQ(queue.Status("team").taken, 1);

    StartWorker(QStringLiteral("w2"), options);
    StartWorker(QStringLiteral("w3"), options);
    WaitForWorkers();
    for (std::size_t i = 1; i < workers_.size(); ++i) {
        EXPECT_EQ(workers_[i].process->exitCode(), 0) << Diagnostics();
    }

    const QueueStatus status = queue.Status("team");
    EXPECT_EQ(status.done, 6) << Diagnostics();
    for (const auto& worker : status.workers) {
        EXPECT_TRUE(worker.worker != "doomed" || worker.done == 0) << worker.worker;
    }
    // The doomed worker's line: its pages from its run and, all of them, from another's.
    EXPECT_EQ(schema_.Query("SELECT count(*) FROM (SELECT keyword FROM pages GROUP BY keyword "
                            "HAVING count(DISTINCT run_id) = 2) AS twice"),
              "1");

    const std::set<std::string> expected = ExpectedNumbers(lines);
    EXPECT_EQ(RecordedNumbers(), expected);
    std::set<std::string> printed;
    EXPECT_EQ(PrintedTwice(printed), std::vector<std::string>{}) << Diagnostics();
    EXPECT_EQ(printed, expected);
}

TEST_F(QueueHarvestTest, LineOfAPausedWorkerWhoseLeaseRanOutChangesHandsAndPrintsNothingTwice) {
    // Four pages a line: the pause comes in the middle of the first.
    const std::vector<std::string> lines = Lines(2, " pages=4");
    KeywordQueue queue(schema_.Url());
    ASSERT_EQ(queue.Add("team", lines).added, 2);
    const QStringList options = {QStringLiteral("--dedupe"), QStringLiteral("--lease"),
                                 QStringLiteral("3")};
    StartWorker(QStringLiteral("paused"), options);
    workers_.reserve(2);  // `paused` stays valid when the taker starts
    Worker& paused = workers_.back();
    ASSERT_TRUE(SpinUntil(
        [&] {
            paused.Collect();
            return !paused.out.isEmpty() || !paused.Running();
        },
        kWorkersDeadlineMs))
        << Diagnostics();
    ASSERT_TRUE(paused.Running()) << Diagnostics();
    // A machine paused (or a process stalled) past its lease, alive all the while.
    const auto pid = static_cast<pid_t>(paused.process->processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const std::string first_line_worker =
        "SELECT worker FROM queue_lines WHERE queue = 'team' ORDER BY id LIMIT 1";
    const bool lease_ended =
        SpinUntil([&] { return queue.Status("team").lease_ended == 1; }, kWorkersDeadlineMs);
    if (lease_ended) {
        StartWorker(QStringLiteral("taker"), options);
    }
    const bool taken_over =
        lease_ended &&
        SpinUntil([&] { return schema_.Query(first_line_worker) == "taker"; }, kWorkersDeadlineMs);
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(lease_ended) << Diagnostics();
    ASSERT_TRUE(taken_over) << Diagnostics();
    WaitForWorkers();
    for (const Worker& worker : workers_) {
        EXPECT_EQ(worker.process->exitCode(), 0) << Diagnostics();
    }

    // The paused worker knew: it stopped the line and said so, leaving it to the taker.
    const QString said = QString::fromUtf8(paused.errors);
    EXPECT_TRUE(said.contains(QStringLiteral("租约已过期"))) << Diagnostics();
    EXPECT_TRUE(said.contains(QStringLiteral("部分结果"))) << Diagnostics();
    const QueueStatus status = queue.Status("team");
    EXPECT_EQ(status.done, 2) << Diagnostics();
    EXPECT_EQ(status.handed_over, 1);
    ASSERT_EQ(status.handovers.size(), 1u);
    EXPECT_EQ(status.handovers[0].line, lines[0]);
    EXPECT_EQ(status.handovers[0].from, "paused");
    EXPECT_EQ(status.handovers[0].to, "taker");
    EXPECT_EQ(status.handovers[0].state, "done");
    EXPECT_GE(status.handovers[0].pages.Total(), 1);
    EXPECT_LT(status.handovers[0].pages.Total(), 4) << "it walked the line to its end";
    const QString shown =
        QString::fromStdString(Tool({QStringLiteral("queue"), QStringLiteral("status"),
                                     QStringLiteral("--queue"), QStringLiteral("team")}));
    EXPECT_TRUE(shown.contains(QStringLiteral("\nhanded over\t1\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\tpaused\t"))) << shown.toStdString();

    // Every number in the record, none printed twice.
    const std::set<std::string> expected = ExpectedNumbers(lines);
    EXPECT_EQ(RecordedNumbers(), expected);
    std::set<std::string> printed;
    EXPECT_EQ(PrintedTwice(printed), std::vector<std::string>{}) << Diagnostics();
    EXPECT_EQ(printed, expected);
}

TEST_F(QueueHarvestTest, LineBlockedByAVerificationPageGoesBackWithANote) {
    KeywordQueue queue(schema_.Url());
    ASSERT_EQ(queue.Add("team", {"深圳 verify 传真"}).added, 1);
    // Given back at the first verification page, without the tries of the backed-off pace.
    StartWorker(QStringLiteral("w1"), {QStringLiteral("--block-tries"), QStringLiteral("0")});
    WaitForWorkers();
    EXPECT_EQ(workers_[0].process->exitCode(), 3) << Diagnostics();
    const QueueStatus status = queue.Status("team");
    EXPECT_EQ(status.waiting, 1);
    EXPECT_EQ(status.given_back, 1);
    EXPECT_EQ(status.done, 0);
    ASSERT_EQ(status.notes.size(), 1u);
    EXPECT_EQ(status.notes[0].worker, "w1");
    EXPECT_EQ(status.notes[0].note, "搜索引擎要求验证");
    EXPECT_FALSE(status.notes[0].failed);
    // Left for another machine: this one does not get it again.
    EXPECT_FALSE(queue.Take("team", "w1", std::chrono::seconds(60)).has_value());
}

TEST_F(QueueHarvestTest, SeveralEnginesKeepOneRunOnTheServerAndResumeFromIt) {
    const std::vector<std::string> lines = {"甲 机械 传真 pages=1", "乙 五金 传真 pages=2"};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString keywords = dir.filePath(QStringLiteral("keywords.txt"));
    {
        QFile file(keywords);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const std::string& line : lines) {
            const std::string gbk = velmofax::text::GbkFromUtf8(line);
            file.write(gbk.data(), static_cast<qint64>(gbk.size()));
            file.write("\r\n");
        }
    }
    const QStringList engines = {QStringLiteral("--engine"), QStringLiteral("Baidu"),
                                 QStringLiteral("--engine"), QStringLiteral("Google"),
                                 QStringLiteral("--engine"), QStringLiteral("Yahoo")};
    StartHarvest(
        QStringLiteral("engines"),
        engines + QStringList{QStringLiteral("--keywords"), keywords, QStringLiteral("--dedupe")},
        dir.path());
    WaitForWorkers();
    ASSERT_EQ(workers_[0].process->exitCode(), 0) << Diagnostics();

    // One run naming every engine, each page with its engine, every line on each.
    const std::string run = schema_.Query("SELECT string_agg(id::text, ',') FROM runs");
    ASSERT_EQ(run, schema_.Query("SELECT max(id)::text FROM runs"));
    EXPECT_EQ(schema_.Query("SELECT string_agg(engine_name, ',' ORDER BY position) FROM "
                            "run_engines"),
              "Google,Yahoo");
    EXPECT_EQ(schema_.Query("SELECT string_agg(engine_name || ' ' || lines, ',' ORDER BY "
                            "engine_name) FROM (SELECT engine_name, count(DISTINCT keyword) AS "
                            "lines FROM pages GROUP BY engine_name) AS each_engine"),
              "Baidu 2,Google 2,Yahoo 2");
    EXPECT_NE(Tool({QStringLiteral("runs")}).find("Baidu+Google+Yahoo"), std::string::npos);
    const std::set<std::string> expected = ExpectedNumbers(lines);
    EXPECT_EQ(RecordedNumbers(), expected);
    std::set<std::string> printed;
    EXPECT_EQ(PrintedTwice(printed), std::vector<std::string>{}) << Diagnostics();
    EXPECT_EQ(printed, expected);

    // Resumed from the server: each engine from the keyword of its own last page, the last line.
    StartHarvest(QStringLiteral("resumed"),
                 {QStringLiteral("--resume"), QString::fromStdString(run),
                  QStringLiteral("--keywords"), keywords, QStringLiteral("--dedupe")},
                 dir.path());
    WaitForWorkers();
    ASSERT_EQ(workers_[1].process->exitCode(), 0) << Diagnostics();
    EXPECT_EQ(schema_.Query("SELECT string_agg(DISTINCT engine_name || ' ' || keyword_line, ',' "
                            "ORDER BY engine_name || ' ' || keyword_line) FROM pages "
                            "WHERE run_id > " +
                            run),
              "Baidu 1,Google 1,Yahoo 1");
    EXPECT_EQ(schema_.Query("SELECT string_agg(engine_name, ',' ORDER BY position) FROM "
                            "run_engines WHERE run_id > " +
                            run),
              "Google,Yahoo");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
