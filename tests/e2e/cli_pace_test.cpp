// The harvest's pace and its kept browser session, through the real browser against the engine
// simulator: the wait an engine's 429 asks for, a verification page asked for again after the
// backed-off wait, and a passed check's cookie that a later run sends again.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "tests/e2e/simulated_harvest.h"
#include "tests/support/engine_simulator.h"

using velmofax::testing::EngineSimulator;
using velmofax::testing::HarvestResult;

namespace {

class CliPaceTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void RetryAfterHoldsTheEnginesNextRequest();
    void VerificationPageAskedAgainAfterTheBackedOffWait();
    void PassedChecksCookieIsSentByALaterRun();
    void RetryAfterIsAskedWithTheCookieOfACheckPassedInTheRun();
    void OnEventRunsTheProgramWithTheEventInItsEnvironment();
    void OnEventProgramThatCannotRunLeavesTheRunAlone();

private:
    HarvestResult Harvest(const QStringList& keywords, const QStringList& extra_args = {});
    int Clear(const QStringList& args);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<EngineSimulator> simulator_;
};

void CliPaceTest::init() {
    QVERIFY(velmofax::testing::StartSimulatedDirectory(dir_, simulator_));
}

void CliPaceTest::cleanup() {
    velmofax::testing::StopSimulatedDirectory(dir_, simulator_);
}

HarvestResult CliPaceTest::Harvest(const QStringList& keywords, const QStringList& extra_args) {
    velmofax::testing::WriteKeywordFile(dir_->path(), keywords);
    return velmofax::testing::RunHarvest(dir_->path(), *simulator_, extra_args);
}

int CliPaceTest::Clear(const QStringList& args) {
    QProcess process;
    process.setProgram(QStringLiteral(VELMOFAX_CLI_PATH));
    process.setArguments(QStringList{QStringLiteral("clear")} + args);
    process.start();
    if (!process.waitForFinished(60'000)) {
        process.kill();
        return -1;
    }
    return process.exitCode();
}

// Baidu answers one result page a minute; the next gets 429 with "Retry-After: SECONDS" for
// that long.
void OnePageAMinuteThenBusy(EngineSimulator& simulator, int seconds) {
    EngineSimulator::Allowance allowance;
    allowance.pages_per_minute = 1;
    allowance.block_seconds = seconds;
    allowance.block = EngineSimulator::Allowance::Block::kTooManyRequests;
    allowance.retry_after_seconds = seconds;
    simulator.SetAllowance(QStringLiteral("Baidu"), allowance);
}

void CliPaceTest::RetryAfterHoldsTheEnginesNextRequest() {
    OnePageAMinuteThenBusy(*simulator_, 3);
    const HarvestResult result = Harvest(
        {QStringLiteral("甲 pages=1"), QStringLiteral("乙 pages=1"), QStringLiteral("丙 pages=1")});
    QCOMPARE(result.exit_code, 0);
    const QList<EngineSimulator::Request>& requests = simulator_->Requests();
    QCOMPARE(requests.size(), 3);
    QVERIFY(!requests[0].over_allowance);
    QVERIFY(requests[1].over_allowance);
    QVERIFY(!requests[2].over_allowance);
    // At least the three seconds asked for; how much longer depends on the machine.
    QVERIFY2(requests[2].received_ms - requests[1].received_ms >= 3000,
             qPrintable(QString::number(requests[2].received_ms - requests[1].received_ms)));
    QVERIFY(!simulator_->HeadRequests().isEmpty());
    QVERIFY2(result.errors.contains(QStringLiteral("搜索引擎 Baidu 繁忙（HTTP 429），3 秒后再试")),
             qPrintable(result.errors));
    // The interval doubled at the 429 and is shown on the next progress line.
    QVERIFY2(result.errors.contains(QStringLiteral(" 间隔 2 秒 ")), qPrintable(result.errors));
    QCOMPARE(result.numbers, EngineSimulator::ExpectedNumbers(QStringLiteral("甲 pages=1"), 1) +
                                 EngineSimulator::ExpectedNumbers(QStringLiteral("丙 pages=1"), 1));
}

void CliPaceTest::VerificationPageAskedAgainAfterTheBackedOffWait() {
    const HarvestResult result = Harvest({QStringLiteral("乙 blockedonce pages=1")});
    QCOMPARE(result.exit_code, 0);
    const QList<EngineSimulator::Request>& requests = simulator_->Requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].target, requests[1].target);
    // The interval of 1 s doubled, spread by a fifth at most: the same page again after at
    // least 1.6 s.
    QVERIFY(requests[1].received_ms - requests[0].received_ms >= 1600);
    QVERIFY2(result.errors.contains(QStringLiteral(" 秒后再试（第 1/5 次）")),
             qPrintable(result.errors));
    QCOMPARE(result.numbers,
             EngineSimulator::ExpectedNumbers(QStringLiteral("乙 blockedonce pages=1"), 1));
}

void CliPaceTest::PassedChecksCookieIsSentByALaterRun() {
    // The first run passes the check (its page sends the browser through /solve, which sets
    // the cookie); the second, a new process on the same directory, sends the cookie along.
    QCOMPARE(Harvest({QStringLiteral("甲 passcheck pages=1")}).exit_code, 0);
    QVERIFY(simulator_->Requests().first().cookie.isEmpty());
    simulator_->ClearRequests();
    QCOMPARE(Harvest({QStringLiteral("乙 pages=1")}).exit_code, 0);
    QCOMPARE(simulator_->Requests().size(), 1);
    QVERIFY2(simulator_->Requests()[0].cookie.contains(EngineSimulator::kCheckCookie),
             simulator_->Requests()[0].cookie.constData());

    // clear --cookies forgets it.
    // Without saying what to clear: bad usage.
    QCOMPARE(Clear({QStringLiteral("--dir"), dir_->path()}), 2);
    QCOMPARE(Clear({QStringLiteral("--cookies"), QStringLiteral("--dir"), dir_->path()}), 0);
    simulator_->ClearRequests();
    QCOMPARE(Harvest({QStringLiteral("丙 pages=1")}).exit_code, 0);
    QCOMPARE(simulator_->Requests().size(), 1);
    QVERIFY(simulator_->Requests()[0].cookie.isEmpty());
}

void CliPaceTest::RetryAfterIsAskedWithTheCookieOfACheckPassedInTheRun() {
    // The first line passes the check and gets its result page, the one page a minute; the
    // second gets 429, whose Retry-After is asked for with the browser's cookie.
    OnePageAMinuteThenBusy(*simulator_, 1);
    const HarvestResult result =
        Harvest({QStringLiteral("甲 passcheck pages=1"), QStringLiteral("乙 pages=1")});
    QCOMPARE(result.exit_code, 0);
    QVERIFY2(!simulator_->HeadRequests().isEmpty(), qPrintable(result.errors));
    QVERIFY2(simulator_->HeadRequests().first().cookie.contains(EngineSimulator::kCheckCookie),
             simulator_->HeadRequests().first().cookie.constData());
}

void CliPaceTest::OnEventRunsTheProgramWithTheEventInItsEnvironment() {
    // The program writes what it was given: its arguments (none) and the event's variables.
    const QString log = dir_->filePath(QStringLiteral("events.log"));
    const QString script = dir_->filePath(QStringLiteral("on event.sh"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\n"
                              "printf '%s|%s|%s|%s|%s|%s\\n' \"$#\" \"$VELMOFAX_EVENT\" "
                              "\"$VELMOFAX_ENGINE\" \"$VELMOFAX_KEYWORD\" \"$VELMOFAX_PAGES\" "
                              "\"$VELMOFAX_EXIT_STATUS\" >> '%1'\n")
                   .arg(log)
                   .toUtf8());
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // A keyword a shell would act on: it must reach the program only as a value.
    const QString keyword = QStringLiteral("乙 verify pages=1 $(touch x) ;");
    const HarvestResult result =
        Harvest({keyword}, {QStringLiteral("--block-tries"), QStringLiteral("0"),
                            QStringLiteral("--on-event"), script});
    QCOMPARE(result.exit_code, 3);
    QFile written(log);
    QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(result.errors));
    const QStringList lines =
        QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines, QStringList({QStringLiteral("0|verification|Baidu|") + keyword + "|1|",
                                 QStringLiteral("0|run-ended|||1|3")}));
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("x"))));
}

void CliPaceTest::OnEventProgramThatCannotRunLeavesTheRunAlone() {
    const HarvestResult result =
        Harvest({QStringLiteral("甲 pages=1")},
                {QStringLiteral("--on-event"), dir_->filePath(QStringLiteral("no such program"))});
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.numbers, EngineSimulator::ExpectedNumbers(QStringLiteral("甲 pages=1"), 1));
    QVERIFY2(result.errors.contains(QStringLiteral("--on-event ")) &&
                 result.errors.contains(QStringLiteral("no such program: cannot start")),
             qPrintable(result.errors));
}

}  // namespace

QTEST_GUILESS_MAIN(CliPaceTest)
#include "cli_pace_test.moc"
