// velmofax-cli harvest against the engine simulator, through the real browser, offscreen: an
// engine the user defined in the engines file, and a run whose standard output cannot be written.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>

#include "harvest/engine_profiles.h"
#include "harvest/keyword_encoding.h"
#include "tests/e2e/simulated_harvest.h"
#include "tests/support/engine_simulator.h"
#include "text/gbk_codec.h"

using velmofax::testing::EngineSimulator;
using velmofax::testing::HarvestResult;
using velmofax::testing::HarvestSetup;
using velmofax::testing::ResponseKind;

namespace {

class CliHarvestEnginesOutputTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void RunsAnEngineTheUserDefined();
    void LostStandardOutputStopsTheRunAtItsKeyword();

private:
    void WriteKeywords(const QStringList& lines);
    // A run on the keyword file with a one-second poll; standard output to `output_file` when
    // given.
    HarvestResult Harvest(const QStringList& extra_args, const QString& output_file = QString());
    QByteArray ProgressFile() const;
    // The address the run should ask for, as the simulator logs it (path and query).
    QString ExpectedTarget(const QString& engine, const QString& keyword_line, int page_index,
                           velmofax::harvest::PageKind kind) const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<EngineSimulator> simulator_;
};

void CliHarvestEnginesOutputTest::init() {
    QVERIFY(velmofax::testing::StartSimulatedDirectory(dir_, simulator_));
}

void CliHarvestEnginesOutputTest::cleanup() {
    velmofax::testing::StopSimulatedDirectory(dir_, simulator_);
}

void CliHarvestEnginesOutputTest::WriteKeywords(const QStringList& lines) {
    velmofax::testing::WriteKeywordFile(dir_->path(), lines);
}

HarvestResult CliHarvestEnginesOutputTest::Harvest(const QStringList& extra_args,
                                                   const QString& output_file) {
    HarvestSetup setup;
    setup.output_file = output_file;
    return velmofax::testing::RunHarvest(dir_->path(), *simulator_, extra_args, setup);
}

QByteArray CliHarvestEnginesOutputTest::ProgressFile() const {
    return velmofax::testing::ReadProgressFile(dir_->path());
}

QString CliHarvestEnginesOutputTest::ExpectedTarget(const QString& engine,
                                                    const QString& keyword_line, int page_index,
                                                    velmofax::harvest::PageKind kind) const {
    return velmofax::testing::ExpectedTarget(dir_->path(), engine, keyword_line, page_index, kind);
}

void CliHarvestEnginesOutputTest::RunsAnEngineTheUserDefined() {
    // A new engine from a section of the engines file: its own selector text, its query address
    // at the simulator's Zhongsou port (which checks the path, the keys and the page numbers),
    // page numbers from 1 and its own suffixes and next-page marker.
    QFile engines_file(dir_->filePath(QStringLiteral("velmofaxengines.ini")));
    QVERIFY(engines_file.open(QIODevice::Append));
    const QByteArray port = QByteArray::number(simulator_->Port(QStringLiteral("Zhongsou")));
    engines_file.write(
        "\n[Mirror]\n"
        "Selector = http://mirror.test\n"
        "Query = http://127.0.0.1:" +
        port +
        "/p?w=\n"
        "Encoding = gbk\n"
        "PageParameter = &b=\n"
        "FirstPageSuffix = &from=start\n"
        "LaterPageSuffix = &from=pager\n"
        "StartIndex = 1\n"
        "PageLimit = 10\n"
        "NextPageContains = \"] 下一页\"\n");
    engines_file.close();
    const QStringList keywords = {QStringLiteral("深圳 机械 传真: pages=2"),
                                  QStringLiteral("上海 出口 FAX: pages=1")};
    WriteKeywords(keywords);
    const QString selector = QStringLiteral("http://mirror.test");

    const HarvestResult result = Harvest({QStringLiteral("--engine"), selector});
    QCOMPARE(result.exit_code, 0);

    using velmofax::harvest::PageKind;
    const QString mirror = QStringLiteral("Mirror");
    const QStringList expected_targets = {
        ExpectedTarget(mirror, keywords[0], 1, PageKind::kFirst),
        ExpectedTarget(mirror, keywords[0], 2, PageKind::kLater),
        ExpectedTarget(mirror, keywords[1], 0, PageKind::kLater),
    };
    QVERIFY2(expected_targets[0].endsWith(QStringLiteral("&b=1&from=start")),
             qPrintable(expected_targets[0]));
    QStringList targets;
    QStringList expected_numbers;
    for (const EngineSimulator::Request& request : simulator_->Requests()) {
        QCOMPARE(request.engine, QStringLiteral("Zhongsou"));
        QVERIFY2(request.kind != ResponseKind::kBadRequest, qPrintable(request.target));
        targets << request.target;
        expected_numbers << EngineSimulator::ExpectedNumbers(request.keyword, request.page_ordinal);
    }
    QCOMPARE(targets, expected_targets);
    QVERIFY(!expected_numbers.isEmpty());
    QCOMPARE(result.numbers, expected_numbers);

    QFile progress(dir_->filePath(QStringLiteral("velmofaxscan.ini")));
    QVERIFY(progress.open(QIODevice::ReadOnly));
    QCOMPARE(progress.readAll(), selector.toLatin1() + "\r\n1\r\nqcno\r\n1\r\n");
}

void CliHarvestEnginesOutputTest::LostStandardOutputStopsTheRunAtItsKeyword() {
    // The numbers go nowhere: the run stops as Stop does, at the keyword whose numbers were lost,
    // so that a later run asks for it again; it never goes on to the next keyword.
    const QStringList keywords = {QStringLiteral("深圳 机械 传真: pages=3"),
                                  QStringLiteral("上海 出口 FAX: pages=1")};
    WriteKeywords(keywords);
    const velmofax::harvest::EngineTable engines =
        velmofax::harvest::EngineTable::FromProgramDirectory(dir_->path().toStdString());
    const QString selector = QString::fromStdString(engines.FindByName("Baidu")->SelectorKey());
    const HarvestResult result =
        Harvest({QStringLiteral("--engine"), selector}, QStringLiteral("/dev/full"));
    QCOMPARE(result.exit_code, 1);
    QVERIFY2(result.errors.endsWith(QStringLiteral(
                 "velmofax-cli: cannot write standard output: No space left on device\n")),
             qPrintable(result.errors));
    for (const EngineSimulator::Request& request : simulator_->Requests()) {
        QVERIFY2(request.keyword != keywords[1], qPrintable(request.target));
    }
    const QList<QByteArray> progress = ProgressFile().split('\n');
    QVERIFY2(progress.size() > 1, ProgressFile().constData());
    QCOMPARE(progress[1], QByteArray("0\r"));
}

}  // namespace

QTEST_MAIN(CliHarvestEnginesOutputTest)
#include "cli_harvest_engines_output_test.moc"
