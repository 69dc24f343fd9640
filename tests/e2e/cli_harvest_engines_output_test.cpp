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
#include "tests/support/engine_simulator.h"
#include "text/gbk_codec.h"

using velmofax::testing::EngineSimulator;
using velmofax::testing::ResponseKind;

namespace {

constexpr int kRunTimeoutMs = 420'000;

struct HarvestResult {
    int exit_code = -1;
    QStringList numbers;
    QString errors;
};

std::string Utf8(const QString& text) {
    return text.toStdString();
}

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
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    simulator_ = std::make_unique<EngineSimulator>();
    QVERIFY(simulator_->Start());
    QVERIFY(simulator_->WriteEnginesFile(dir_->path()));
}

void CliHarvestEnginesOutputTest::cleanup() {
    simulator_->Stop();
    simulator_.reset();
    dir_.reset();
}

void CliHarvestEnginesOutputTest::WriteKeywords(const QStringList& lines) {
    QFile file(dir_->filePath(QStringLiteral("keywords.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const QString& line : lines) {
        const std::string gbk = velmofax::text::GbkFromUtf8(Utf8(line));
        file.write(QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size())) + "\r\n");
    }
}

HarvestResult CliHarvestEnginesOutputTest::Harvest(const QStringList& extra_args,
                                                   const QString& output_file) {
    QProcess process;
    process.setProgram(QStringLiteral(VELMOFAX_CLI_PATH));
    process.setArguments(QStringList{QStringLiteral("harvest"), QStringLiteral("--dir"),
                                     dir_->path(), QStringLiteral("--keywords"),
                                     dir_->filePath(QStringLiteral("keywords.txt")),
                                     QStringLiteral("--interval"), QStringLiteral("1"),
                                     QStringLiteral("--no-connectivity-check")} +
                         extra_args);
    if (!output_file.isEmpty()) {
        process.setStandardOutputFile(output_file);
    }
    QSignalSpy finished(&process, &QProcess::finished);
    process.start();
    HarvestResult result;
    if (!process.waitForStarted()) {
        return result;
    }
    // The simulator answers from this thread's event loop, so wait by spinning it.
    if (!finished.wait(kRunTimeoutMs)) {
        process.kill();
        finished.wait(5'000);
        return result;
    }
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.numbers = QString::fromUtf8(process.readAllStandardOutput())
                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QByteArray CliHarvestEnginesOutputTest::ProgressFile() const {
    QFile progress(dir_->filePath(QStringLiteral("velmofaxscan.ini")));
    if (!progress.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return progress.readAll();
}

QString CliHarvestEnginesOutputTest::ExpectedTarget(const QString& engine,
                                                    const QString& keyword_line, int page_index,
                                                    velmofax::harvest::PageKind kind) const {
    using namespace velmofax;
    const harvest::EngineTable engines =
        harvest::EngineTable::FromProgramDirectory(dir_->path().toStdString());
    const harvest::Engine* profile = engines.FindByName(Utf8(engine));
    const std::string keyword = harvest::KeywordText(text::GbkFromUtf8(Utf8(keyword_line)),
                                                     profile->SelectorKey(), engines);
    const std::string address = profile->Base(keyword) + profile->PageSuffix(page_index, kind);
    // The browser takes addresses as URLs, which write percent-encoded letters and digits
    // plainly (equivalent forms of the same address); then drop the scheme and host.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::TolerantMode);
    return QString::fromLatin1(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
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
