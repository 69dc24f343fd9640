// velmofax-cli harvest against the engine simulator, through the real browser, offscreen: the
// addresses asked for, in order, and the numbers printed, for well-behaved and hostile pages.

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "harvest/engine_profiles.h"
#include "harvest/keyword_encoding.h"
#include "record/sqlite_store.h"
#include "tests/e2e/simulated_harvest.h"
#include "tests/support/engine_simulator.h"
#include "tests/support/simulated_pages.h"
#include "text/gbk_codec.h"

using velmofax::testing::EngineSimulator;
using velmofax::testing::HarvestResult;
using velmofax::testing::HarvestSetup;
using velmofax::testing::ResponseKind;

namespace {

// The renderer's script heap is kept small, so that a page that eats memory has its renderer
// killed within a second instead of after gigabytes.
const QString kSmallScriptHeap = QStringLiteral("--js-flags=--max-old-space-size=64");
// The bound the SIGTERM test holds the run to, from the signal to its end: README promises "a
// few seconds" (the awaited page gets kStopGraceTicks of a second); the rest is for a busy
// machine ending a browser engine.
constexpr qint64 kSigtermBoundMs = 30000;

std::string Utf8(const QString& text) {
    return text.toStdString();
}

class CliHarvestTest : public QObject {
    Q_OBJECT

    // CTest runs these cases in groups named in tests/e2e/CMakeLists.txt: a new case goes into
    // one of them there too.
private slots:
    void init();
    void cleanup();
    void WalksPagesAndKeywordsInOrder_data();
    void WalksPagesAndKeywordsInOrder();
    void SurvivesHostilePages();
    void SurvivesARefusedConnection();
    void FindsTheKindsAskedFor();
    void InterruptStopsAfterTheAwaitedPage();
    void RefusesToStart_data();
    void RefusesToStart();
    void ADownloadNeverRepeatsThePageBefore();
    void AStuckFirstKeywordEnds_data();
    void AStuckFirstKeywordEnds();
    void SigtermToTheProcessGroupEndsAStuckRun();
    void VerificationPageEndsTheRunWithStatus3_data();
    void VerificationPageEndsTheRunWithStatus3();
    void BlockRetryAsksForTheBlockedPageAgain();
    void FailingEngineEndsTheRunWithStatus4();
    void UnreadableKeywordFileEndsWithStatus1();
    void KeywordFileEncodingsAndBlankLines_data();
    void KeywordFileEncodingsAndBlankLines();
    void UnwritableProgressFileEndsWithStatus1();
    void RootWithTheSandboxOnSaysWhatToDo();

private:
    void WriteKeywords(const QStringList& lines);
    HarvestResult Harvest(const QStringList& extra_args, const HarvestSetup& setup = {});
    QStringList AskedKeywords() const;
    QByteArray ProgressFile() const;
    // The address the run should ask for, as the simulator logs it (path and query).
    QString ExpectedTarget(const QString& engine, const QString& keyword_line, int page_index,
                           velmofax::harvest::PageKind kind) const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<EngineSimulator> simulator_;
};

void CliHarvestTest::init() {
    QVERIFY(velmofax::testing::StartSimulatedDirectory(dir_, simulator_));
}

void CliHarvestTest::cleanup() {
    velmofax::testing::StopSimulatedDirectory(dir_, simulator_);
}

void CliHarvestTest::WriteKeywords(const QStringList& lines) {
    velmofax::testing::WriteKeywordFile(dir_->path(), lines);
}

HarvestResult CliHarvestTest::Harvest(const QStringList& extra_args, const HarvestSetup& setup) {
    return velmofax::testing::RunHarvest(dir_->path(), *simulator_, extra_args, setup);
}

QStringList CliHarvestTest::AskedKeywords() const {
    QStringList asked;
    for (const EngineSimulator::Request& request : simulator_->Requests()) {
        if (!request.keyword.isEmpty()) {
            asked << request.keyword;
        }
    }
    return asked;
}

QByteArray CliHarvestTest::ProgressFile() const {
    return velmofax::testing::ReadProgressFile(dir_->path());
}

QString CliHarvestTest::ExpectedTarget(const QString& engine, const QString& keyword_line,
                                       int page_index, velmofax::harvest::PageKind kind) const {
    return velmofax::testing::ExpectedTarget(dir_->path(), engine, keyword_line, page_index, kind);
}

void CliHarvestTest::WalksPagesAndKeywordsInOrder_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("engine_option");  // empty: the selector key
    // Baidu starts at page 0; Gougou starts the run at page 1 with its first-page suffix and
    // every following keyword at page 0 with the later one; Live takes UTF-8. --engine takes the
    // name as well as the selector key; the progress file keeps the selector key either way.
    QTest::newRow("Baidu") << QStringLiteral("Baidu") << QString();
    QTest::newRow("Gougou by name") << QStringLiteral("Gougou") << QStringLiteral("Gougou");
    QTest::newRow("Live by name in lower case") << QStringLiteral("Live") << QStringLiteral("live");
}

void CliHarvestTest::WalksPagesAndKeywordsInOrder() {
    QFETCH(QString, engine);
    QFETCH(QString, engine_option);
    using velmofax::harvest::PageKind;
    const QStringList keywords = {QStringLiteral("深圳 机械 传真: pages=2"),
                                  QStringLiteral("上海 出口 FAX: pages=1")};
    WriteKeywords(keywords);
    const velmofax::harvest::EngineTable engines =
        velmofax::harvest::EngineTable::FromProgramDirectory(dir_->path().toStdString());
    const QString selector =
        QString::fromStdString(engines.FindByName(Utf8(engine))->SelectorKey());

    const HarvestResult result =
        Harvest({QStringLiteral("--engine"), engine_option.isEmpty() ? selector : engine_option});
    QCOMPARE(result.exit_code, 0);

    const int start = engines.FindByName(Utf8(engine))->StartIndex();
    const QStringList expected_targets = {
        ExpectedTarget(engine, keywords[0], start, PageKind::kFirst),
        ExpectedTarget(engine, keywords[0], start + 1, PageKind::kLater),
        ExpectedTarget(engine, keywords[1], 0, PageKind::kLater),
    };
    QStringList targets;
    for (const EngineSimulator::Request& request : simulator_->Requests()) {
        QCOMPARE(request.engine, engine);
        targets << request.target;
    }
    QCOMPARE(targets, expected_targets);

    QStringList expected_numbers;
    for (const EngineSimulator::Request& request : simulator_->Requests()) {
        expected_numbers << EngineSimulator::ExpectedNumbers(request.keyword, request.page_ordinal);
    }
    QVERIFY(!expected_numbers.isEmpty());
    QCOMPARE(result.numbers, expected_numbers);

    // The progress file points at the last keyword: a run of the whole list writes n - 1.
    QFile progress(dir_->filePath(QStringLiteral("velmofaxscan.ini")));
    QVERIFY(progress.open(QIODevice::ReadOnly));
    QCOMPARE(progress.readAll(), selector.toLatin1() + "\r\n1\r\nqcno\r\n1\r\n");
}

void CliHarvestTest::SurvivesHostilePages() {
    // Every hostile answer between good keywords (never five failures in a row, which would end
    // the run); the keyword after each is asked, the numbers of the good pages are all printed,
    // and the run finishes. The 429 and 503 answers come last: they back the pace off, which
    // would stretch the stuck pages' waits.
    const QStringList keywords = {
        QStringLiteral("好 pages=1"),     QStringLiteral("status404"), QStringLiteral("status500"),
        QStringLiteral("status403"),      QStringLiteral("emptybody"), QStringLiteral("bigline"),
        QStringLiteral("badgbk pages=1"), QStringLiteral("binary"),    QStringLiteral("loopinline"),
        QStringLiteral("中 pages=1"),     QStringLiteral("loopafter"), QStringLiteral("memhog"),
        QStringLiteral("hang"),           QStringLiteral("status429"), QStringLiteral("status503"),
        QStringLiteral("末 pages=1"),
    };
    WriteKeywords(keywords);
    HarvestSetup setup;
    setup.environment = {
        {QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
         qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS") + QLatin1Char(' ') + kSmallScriptHeap}};
    // The 20 MB line takes the browser a while to lay out on a busy machine: the watchdog's
    // 2 x 45 s leave it room, where 2 x 15 s let it give the page up before it was read.
    setup.interval = 3;
    const HarvestResult result = Harvest({QStringLiteral("--dedupe")}, setup);
    QCOMPARE(result.exit_code, 0);
    QVERIFY2(result.errors.contains(QStringLiteral("搜索已经结束！")), qPrintable(result.errors));

    const QStringList asked = AskedKeywords();
    for (const QString& keyword : keywords) {
        QVERIFY2(asked.contains(keyword), qPrintable(keyword));
    }
    // Every number of the good pages, and of the hostile pages that carry labels, is listed.
    for (const EngineSimulator::Request& request : simulator_->Requests()) {
        for (const QString& number :
             EngineSimulator::ExpectedNumbers(request.keyword, request.page_ordinal)) {
            QVERIFY2(result.numbers.contains(number),
                     qPrintable(request.keyword + QLatin1Char(' ') + number));
        }
    }
    QCOMPARE(result.numbers.size(),
             QSet<QString>(result.numbers.begin(), result.numbers.end()).size());
    // The summary counts every page: 16 keywords of one page each.
    QVERIFY2(result.errors.contains(QStringLiteral("页面 16：")), qPrintable(result.errors));
}

void CliHarvestTest::ADownloadNeverRepeatsThePageBefore() {
    // Without de-duplication a page read twice would list its numbers twice.
    WriteKeywords(
        {QStringLiteral("甲 pages=1"), QStringLiteral("binary"), QStringLiteral("乙 pages=1")});
    const HarvestResult result = Harvest({QStringLiteral("--no-dedupe")});
    QCOMPARE(result.exit_code, 0);
    QStringList expected;
    for (const EngineSimulator::Request& request : simulator_->Requests()) {
        expected << EngineSimulator::ExpectedNumbers(request.keyword, request.page_ordinal);
    }
    QCOMPARE(expected.size(), 8);
    QCOMPARE(result.numbers, expected);
    QVERIFY2(result.errors.contains(QStringLiteral("出错 1")), qPrintable(result.errors));
}

void CliHarvestTest::AStuckFirstKeywordEnds_data() {
    QTest::addColumn<QString>("stuck");
    QTest::newRow("script loop inline") << QStringLiteral("loopinline");
    QTest::newRow("script loop after load") << QStringLiteral("loopafter");
    QTest::newRow("memory hog") << QStringLiteral("memhog");
}

void CliHarvestTest::AStuckFirstKeywordEnds() {
    QFETCH(QString, stuck);
    WriteKeywords({stuck, QStringLiteral("乙 pages=1")});
    HarvestSetup setup;
    setup.environment = {
        {QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
         qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS") + QLatin1Char(' ') + kSmallScriptHeap}};
    const HarvestResult result = Harvest({}, setup);
    QCOMPARE(result.exit_code, 0);
    // The stuck keyword is asked once, never its further pages; the next keyword is searched.
    QCOMPARE(AskedKeywords(), QStringList({stuck, QStringLiteral("乙 pages=1")}));
    QCOMPARE(result.numbers, EngineSimulator::ExpectedNumbers(QStringLiteral("乙 pages=1"), 1));
    QVERIFY2(result.errors.contains(QStringLiteral("未完成 1")), qPrintable(result.errors));
    QCOMPARE(ProgressFile(), QByteArray("http://127.0.0.1:") +
                                 QByteArray::number(simulator_->Port(QStringLiteral("Baidu"))) +
                                 "\r\n1\r\nqcno\r\n1\r\n");
}

void CliHarvestTest::SigtermToTheProcessGroupEndsAStuckRun() {
    WriteKeywords(
        {QStringLiteral("甲 pages=1"), QStringLiteral("loopinline"), QStringLiteral("丙 pages=1")});
    HarvestSetup setup;
    // Once the stuck page has been asked for and its script has had a moment to take hold.
    QElapsedTimer since_stuck;
    QElapsedTimer since_signal;
    setup.terminate_when = [&] {
        if (!since_stuck.isValid() && AskedKeywords().contains(QStringLiteral("loopinline"))) {
            since_stuck.start();
        }
        const bool now = since_stuck.isValid() && since_stuck.elapsed() > 3000;
        if (now && !since_signal.isValid()) {
            since_signal.start();
        }
        return now;
    };
    const HarvestResult result = Harvest({}, setup);
    const qint64 ended_after_ms = since_signal.isValid() ? since_signal.elapsed() : -1;
    QCOMPARE(result.exit_code, 0);
    // README: SIGTERM ends such a run "within a few seconds". The stuck page alone would hold it
    // for a minute at least (fifteen poll intervals) before the run gave it up; the bound leaves
    // room for a busy machine and is still far below that.
    QVERIFY(ended_after_ms >= 0);
    QVERIFY2(ended_after_ms < kSigtermBoundMs, qPrintable(QString::number(ended_after_ms)));
    QCOMPARE(AskedKeywords(),
             QStringList({QStringLiteral("甲 pages=1"), QStringLiteral("loopinline")}));
    QCOMPARE(result.numbers, EngineSimulator::ExpectedNumbers(QStringLiteral("甲 pages=1"), 1));
    // The progress file names the stuck keyword, so a later run resumes there.
    QVERIFY2(ProgressFile().contains("\r\n1\r\nqcno\r\n"), ProgressFile().constData());
    QVERIFY2(result.errors.contains(QStringLiteral("搜索已经结束！")), qPrintable(result.errors));
}

void CliHarvestTest::VerificationPageEndsTheRunWithStatus3_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("check_path");  // where the browser ends up; empty: where it asked
    QTest::newRow("Baidu, redirect to a captcha")
        << QStringLiteral("Baidu") << QStringLiteral("captcha")
        << QStringLiteral("/wappass/static/captcha/tuxing.html");
    QTest::newRow("Google, redirect to /sorry/ with 429")
        << QStringLiteral("Google") << QStringLiteral("captcha") << QStringLiteral("/sorry/index");
    QTest::newRow("Sogou, plain") << QStringLiteral("Sogou") << QStringLiteral("verify")
                                  << QString();
    QTest::newRow("Youdao, plain")
        << QStringLiteral("Youdao") << QStringLiteral("verify") << QString();
}

void CliHarvestTest::VerificationPageEndsTheRunWithStatus3() {
    QFETCH(QString, engine);
    QFETCH(QString, word);
    QFETCH(QString, check_path);
    const QString blocked = QStringLiteral("乙 %1 pages=1").arg(word);
    WriteKeywords({QStringLiteral("甲 pages=1"), blocked, QStringLiteral("丙 pages=1")});
    const velmofax::harvest::EngineTable engines =
        velmofax::harvest::EngineTable::FromProgramDirectory(dir_->path().toStdString());
    const QString selector =
        QString::fromStdString(engines.FindByName(Utf8(engine))->SelectorKey());
    // At the first verification page, without asking again.
    const HarvestResult result = Harvest({QStringLiteral("--engine"), selector,
                                          QStringLiteral("--block-tries"), QStringLiteral("0")});

    QCOMPARE(result.exit_code, 3);
    QCOMPARE(result.numbers, EngineSimulator::ExpectedNumbers(QStringLiteral("甲 pages=1"), 1));
    QVERIFY(!AskedKeywords().contains(QStringLiteral("丙 pages=1")));
    // The blocked address is named as the run composed it, and the check's address where the
    // engine sent the browser on.
    const velmofax::harvest::Engine* profile = engines.FindByName(Utf8(engine));
    const std::string address =
        profile->Base(velmofax::harvest::KeywordText(velmofax::text::GbkFromUtf8(Utf8(blocked)),
                                                     profile->SelectorKey(), engines)) +
        profile->PageSuffix(0, velmofax::harvest::PageKind::kLater);
    const QString shown = QString::fromStdString(velmofax::text::Utf8FromGbk(address));
    QVERIFY2(result.errors.contains(QStringLiteral("搜索引擎要求验证")), qPrintable(result.errors));
    QVERIFY2(result.errors.contains(shown), qPrintable(shown + "\n" + result.errors));
    if (!check_path.isEmpty()) {
        QVERIFY2(result.errors.contains(check_path), qPrintable(result.errors));
    }
    QVERIFY2(result.errors.contains(QStringLiteral("验证 1")), qPrintable(result.errors));
    // As after Stop: the progress file names the blocked keyword.
    QCOMPARE(ProgressFile(), selector.toLatin1() + "\r\n1\r\nqcno\r\n1\r\n");
}

void CliHarvestTest::BlockRetryAsksForTheBlockedPageAgain() {
    // The engine lets the page through when it is asked again, a minute later.
    WriteKeywords({QStringLiteral("乙 blockedonce pages=1"), QStringLiteral("丙 pages=1")});
    const HarvestResult result = Harvest({QStringLiteral("--block-retry"), QStringLiteral("1")});
    QCOMPARE(result.exit_code, 0);
    QStringList kinds;
    for (const EngineSimulator::Request& request : simulator_->Requests()) {
        kinds << velmofax::testing::ResponseKindName(request.kind) + QLatin1Char(' ') +
                     request.keyword;
    }
    QCOMPARE(kinds, QStringList({QStringLiteral("verification 乙 blockedonce pages=1"),
                                 QStringLiteral("results 乙 blockedonce pages=1"),
                                 QStringLiteral("results 丙 pages=1")}));
    QStringList expected;
    for (const EngineSimulator::Request& request : simulator_->Requests()) {
        expected << EngineSimulator::ExpectedNumbers(request.keyword, request.page_ordinal);
    }
    QCOMPARE(result.numbers, expected);
    QVERIFY2(result.errors.contains(QStringLiteral("1 分钟后再试（第 1/5 次）")),
             qPrintable(result.errors));
}

void CliHarvestTest::FailingEngineEndsTheRunWithStatus4() {
    QStringList keywords;
    for (int i = 0; i < 7; ++i) {
        keywords << QStringLiteral("k%1 status503").arg(i);
    }
    WriteKeywords(keywords);
    const HarvestResult result = Harvest({});
    QCOMPARE(result.exit_code, 4);
    QCOMPARE(AskedKeywords(), keywords.mid(0, 5));
    QVERIFY2(result.errors.contains(
                 QStringLiteral("搜索引擎 Baidu 连续 5 个页面出错或未能完成，最后一次：HTTP 503")),
             qPrintable(result.errors));
    QVERIFY2(result.errors.contains(QStringLiteral("出错 5")), qPrintable(result.errors));
    QVERIFY2(ProgressFile().contains("\r\n4\r\nqcno\r\n"), ProgressFile().constData());
}

void CliHarvestTest::UnreadableKeywordFileEndsWithStatus1() {
    // A folder where the keyword file should be: there, but not readable as a file.
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("velmofaxbody.ini")));
    QProcess process;
    process.setProgram(QStringLiteral(VELMOFAX_CLI_PATH));
    process.setArguments({QStringLiteral("harvest"), QStringLiteral("--dir"), dir_->path(),
                          QStringLiteral("--no-connectivity-check")});
    process.start();
    QVERIFY(process.waitForFinished(60'000));
    QCOMPARE(process.exitCode(), 1);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("velmofaxbody.ini")), qPrintable(errors));
    QVERIFY(simulator_->Requests().isEmpty());
}

void CliHarvestTest::KeywordFileEncodingsAndBlankLines_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("asked");  // the keywords that reach the engine, in order
    QTest::addColumn<QString>("said");       // on standard error; empty: no line is named
    const QByteArray shenzhen = QStringLiteral("深圳 传真: pages=1").toUtf8();
    const std::string shenzhen_gbk = velmofax::text::Gbk(shenzhen.toStdString());
    QTest::newRow("UTF-8, blank lines passed over")
        << shenzhen + "\r\n\r\n \t \r\n" + QStringLiteral("上海 FAX: pages=1\r\n").toUtf8()
        << QStringList{}
        << QStringList{QString::fromUtf8(shenzhen), QStringLiteral("上海 FAX: pages=1")}
        << QStringLiteral("；跳过空行 2");
    QTest::newRow("UTF-8 with a byte-order mark, Korean named")
        << "\xEF\xBB\xBF" + QStringLiteral("서울 传真: pages=1\n").toUtf8() + shenzhen
        << QStringList{}
        << QStringList{QStringLiteral("?? 传真: pages=1"), QString::fromUtf8(shenzhen)}
        << QStringLiteral("关键字列表有 1 行含有 GBK 编码无法表示的字符");
    QTest::newRow("GBK as before")
        << QByteArray(shenzhen_gbk.data(), static_cast<qsizetype>(shenzhen_gbk.size()))
        << QStringList{} << QStringList{QString::fromUtf8(shenzhen)} << QString();
    // Told GBK, the UTF-8 bytes are taken as they are: what the engine gets is the mojibake.
    QTest::newRow("UTF-8 told GBK")
        << shenzhen << QStringList{QStringLiteral("--keywords-encoding"), QStringLiteral("gbk")}
        << QStringList{QString::fromStdString(velmofax::text::Utf8FromGbk(shenzhen.toStdString()))}
        << QString();
    // Not well-formed, so guessed GBK; told UTF-8, the broken byte becomes "?" and is named.
    QTest::newRow("broken UTF-8 told UTF-8")
        << shenzhen + "\nx\xE4 pages=1\n"
        << QStringList{QStringLiteral("--keywords-encoding"), QStringLiteral("utf8")}
        << QStringList{QString::fromUtf8(shenzhen), QStringLiteral("x? pages=1")}
        << QStringLiteral("第 1 行：x? pages=1");
}

void CliHarvestTest::KeywordFileEncodingsAndBlankLines() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, args);
    QFETCH(QStringList, asked);
    QFETCH(QString, said);
    QFile keywords(dir_->filePath(QStringLiteral("keywords.txt")));
    QVERIFY(keywords.open(QIODevice::WriteOnly));
    keywords.write(file);
    keywords.close();
    const HarvestResult result = Harvest(args);
    QCOMPARE(result.exit_code, 0);
    // Every request carries a keyword: a blank line never reaches the engine.
    QStringList requested;
    for (const EngineSimulator::Request& request : simulator_->Requests()) {
        requested << request.keyword;
    }
    QCOMPARE(requested, asked);
    if (said.isEmpty()) {
        QVERIFY2(!result.errors.contains(QStringLiteral("GBK 编码无法表示")) &&
                     !result.errors.contains(QStringLiteral("跳过空行")),
                 qPrintable(result.errors));
    } else {
        QVERIFY2(result.errors.contains(said), qPrintable(result.errors));
    }
}

void CliHarvestTest::UnwritableProgressFileEndsWithStatus1() {
    // A link to a folder that is not there: no progress file to read at the start, none that
    // can be written at the end, even as root.
    QVERIFY(QFile::link(QStringLiteral("missing/velmofaxscan.ini"),
                        dir_->filePath(QStringLiteral("velmofaxscan.ini"))));
    WriteKeywords({QStringLiteral("甲 pages=1")});
    const HarvestResult result = Harvest({});
    QCOMPARE(result.exit_code, 1);
    // An unattended run says why there is no point to resume from, and keeps what it found.
    QVERIFY2(result.errors.contains(QStringLiteral("velmofaxscan.ini")), qPrintable(result.errors));
    QCOMPARE(result.numbers, EngineSimulator::ExpectedNumbers(QStringLiteral("甲 pages=1"), 1));
}

void CliHarvestTest::RootWithTheSandboxOnSaysWhatToDo() {
    if (::geteuid() != 0) {
        QSKIP("only root meets the browser engine's sandbox refusal");
    }
    WriteKeywords({QStringLiteral("甲 pages=1")});
    HarvestSetup setup;
    setup.unset_environment = {QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")};
    setup.environment = {{QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QString()}};
    const HarvestResult result = Harvest({}, setup);
    QCOMPARE(result.exit_code, 1);
    QVERIFY(simulator_->Requests().isEmpty());
    const QStringList lines = result.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(QStringLiteral("root")) &&
                 lines[0].contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1")),
             qPrintable(result.errors));
}

// A page that prints its contacts as real pages do: fax numbers alone by default (one behind
// no-break spaces, one after a spaced 传 真, one in full-width digits), every kind with --kinds.
void CliHarvestTest::FindsTheKindsAskedFor() {
    const QString keyword = QStringLiteral("深圳 contacts pages=1");
    WriteKeywords({keyword});
    const HarvestResult fax = Harvest({});
    QCOMPARE(fax.exit_code, 0);
    QCOMPARE(fax.numbers, EngineSimulator::ExpectedNumbers(keyword, 1));

    const HarvestResult every = Harvest({QStringLiteral("--kinds"), QStringLiteral("all")});
    QCOMPARE(every.exit_code, 0);
    QStringList values;
    for (const QString& find : velmofax::testing::ExpectedContactsOnPage()) {
        values << find.section(QLatin1Char('\t'), 1, 1);
    }
    QCOMPARE(every.numbers, values);

    // The record keeps each find by its kind, with its extension and company; an address has
    // no phone facts.
    velmofax::record::SqliteStore record(
        velmofax::record::RecordFilePath(dir_->path().toStdString()));
    const std::vector<velmofax::record::RunSummary> runs = record.ListRuns();
    QCOMPARE(runs.size(), 2u);
    velmofax::record::FindFilter last;
    last.runs = {runs.back().id};
    QStringList recorded;
    record.ForEachFind(last, [&](const velmofax::record::FoundNumber& find) {
        recorded << QString::fromUtf8(velmofax::harvest::ContactKindName(find.kind).data()) + '\t' +
                        QString::fromStdString(find.number) + '\t' +
                        QString::fromStdString(find.extension) + '\t' +
                        QString::fromStdString(find.company);
        if (find.kind == velmofax::harvest::ContactKind::kEmail) {
            QVERIFY(find.facts.e164.empty() && find.facts.region.empty());
        }
    });
    QCOMPARE(recorded, velmofax::testing::ExpectedContactsOnPage());
}

void CliHarvestTest::SurvivesARefusedConnection() {
    QVERIFY(simulator_->WriteEnginesFile(dir_->path(), QStringLiteral("Baidu")));
    WriteKeywords({QStringLiteral("深圳 机械 传真:"), QStringLiteral("北京 酒店 传真:")});
    const HarvestResult result = Harvest({});
    QCOMPARE(result.exit_code, 0);
    QVERIFY(result.numbers.isEmpty());
    QVERIFY(result.errors.contains(QStringLiteral("搜索已经结束！")));
}

void CliHarvestTest::InterruptStopsAfterTheAwaitedPage() {
    WriteKeywords({QStringLiteral("深圳 pages=5"), QStringLiteral("北京 pages=5")});
    HarvestSetup setup;
    setup.interrupt_after = 2;
    const HarvestResult result = Harvest({}, setup);
    QCOMPARE(result.exit_code, 0);
    // The page awaited when Ctrl-C came is still read; nothing after it is asked for.
    QCOMPARE(simulator_->Requests().size(), 2);
    QStringList expected;
    for (const EngineSimulator::Request& request : simulator_->Requests()) {
        expected << EngineSimulator::ExpectedNumbers(request.keyword, request.page_ordinal);
    }
    QCOMPARE(result.numbers, expected);
    // The progress file names the keyword that was being searched.
    QFile progress(dir_->filePath(QStringLiteral("velmofaxscan.ini")));
    QVERIFY(progress.open(QIODevice::ReadOnly));
    QVERIFY(progress.readAll().contains("\r\n0\r\n"));
}

void CliHarvestTest::RefusesToStart_data() {
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QStringList one = {QStringLiteral("深圳 机械 传真:")};
    QTest::newRow("unknown engine")
        << one << QStringList{QStringLiteral("--engine"), QStringLiteral("http://www.baidu.com/")}
        << QStringLiteral("不支持的搜索引擎：http://www.baidu.com/");
    // The refusal lists what is known, by name and selector key.
    QTest::newRow("unknown engine name")
        << one << QStringList{QStringLiteral("--engine"), QStringLiteral("Yandex")}
        << QStringLiteral(
               "不支持的搜索引擎：Yandex，请重新选择搜索引擎！\n"
               "可用的搜索引擎（名称或选择地址）：\n  Baidu       http://127.0.0.1:");
    QTest::newRow("empty list") << QStringList{} << QStringList{}
                                << QStringLiteral("请先输入搜索关键字列表");
    QTest::newRow("start not a number")
        << one << QStringList{QStringLiteral("--start"), QStringLiteral("x")}
        << QStringLiteral("'x' is not a valid integer value");
}

void CliHarvestTest::RefusesToStart() {
    QFETCH(QStringList, keywords);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    WriteKeywords(keywords);
    const HarvestResult result = Harvest(args);
    QCOMPARE(result.exit_code, 2);
    QVERIFY2(result.errors.contains(message), qPrintable(result.errors));
    QVERIFY(simulator_->Requests().isEmpty());
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("velmofaxscan.ini"))));
}

}  // namespace

QTEST_MAIN(CliHarvestTest)
#include "cli_harvest_test.moc"
