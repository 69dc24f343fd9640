// velmofax-cli harvest against the engine simulator, through the real browser, offscreen: the
// addresses asked for, in order, and the numbers printed, for well-behaved and hostile pages.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "harvest/engine_profiles.h"
#include "harvest/keyword_encoding.h"
#include "tests/support/engine_simulator.h"
#include "text/gbk_codec.h"

using velmofax::testing::EngineSimulator;
using velmofax::testing::ResponseKind;

namespace {

constexpr int kRunTimeoutMs = 180'000;

struct HarvestResult {
    int exit_code = -1;
    QStringList numbers;
    QString errors;
};

std::string Utf8(const QString& text) {
    return text.toStdString();
}

QByteArray GbkBytes(const QString& text) {
    const std::string gbk = velmofax::text::GbkFromUtf8(Utf8(text));
    return QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size()));
}

class CliHarvestTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void WalksPagesAndKeywordsInOrder_data();
    void WalksPagesAndKeywordsInOrder();
    void RunsAnEngineTheUserDefined();
    void SurvivesHostilePages();
    void SurvivesARefusedConnection();
    void InterruptStopsAfterTheAwaitedPage();
    void RefusesToStart_data();
    void RefusesToStart();

private:
    void WriteKeywords(const QStringList& lines);
    HarvestResult Harvest(const QStringList& extra_args, std::optional<int> interrupt_after = {});
    // The address the run should ask for, as the simulator logs it (path and query).
    QString ExpectedTarget(const QString& engine, const QString& keyword_line, int page_index,
                           velmofax::harvest::PageKind kind) const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<EngineSimulator> simulator_;
};

void CliHarvestTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    simulator_ = std::make_unique<EngineSimulator>();
    QVERIFY(simulator_->Start());
    QVERIFY(simulator_->WriteEnginesFile(dir_->path()));
}

void CliHarvestTest::cleanup() {
    simulator_->Stop();
    simulator_.reset();
    dir_.reset();
}

void CliHarvestTest::WriteKeywords(const QStringList& lines) {
    QFile file(dir_->filePath(QStringLiteral("keywords.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const QString& line : lines) {
        file.write(GbkBytes(line) + "\r\n");
    }
}

HarvestResult CliHarvestTest::Harvest(const QStringList& extra_args,
                                      std::optional<int> interrupt_after) {
    QProcess process;
    process.setProgram(QStringLiteral(VELMOFAX_CLI_PATH));
    QStringList args = {QStringLiteral("harvest"),
                        QStringLiteral("--dir"),
                        dir_->path(),
                        QStringLiteral("--keywords"),
                        dir_->filePath(QStringLiteral("keywords.txt")),
                        QStringLiteral("--interval"),
                        QStringLiteral("1"),
                        QStringLiteral("--no-connectivity-check")};
    process.setArguments(args + extra_args);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start();
    HarvestResult result;
    if (!process.waitForStarted()) {
        return result;
    }
    if (interrupt_after) {
        // Interrupt once the run has asked for that many pages.
        QSignalSpy requests(simulator_.get(), &EngineSimulator::RequestReceived);
        while (simulator_->Requests().size() < *interrupt_after && requests.wait(30'000)) {
        }
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    }
    // The simulator answers from this thread's event loop, so wait by spinning it.
    if (!finished.wait(kRunTimeoutMs)) {
        process.kill();
        finished.wait(5'000);
        return result;
    }
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    result.numbers = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString CliHarvestTest::ExpectedTarget(const QString& engine, const QString& keyword_line,
                                       int page_index, velmofax::harvest::PageKind kind) const {
    using namespace velmofax;
    const harvest::EngineTable engines =
        harvest::EngineTable::FromProgramDirectory(dir_->path().toStdString());
    const harvest::Engine* profile = engines.FindByName(Utf8(engine));
    const std::string keyword = harvest::KeywordText(text::GbkFromUtf8(Utf8(keyword_line)),
                                                     profile->SelectorKey(), engines);
    const std::string address = profile->Base(keyword) + profile->PageSuffix(page_index, kind);
    // The browser takes addresses as URLs, which write percent-encoded letters and digits
    // plainly and encode "|" (equivalent forms of the same address); then drop the scheme and
    // host.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::TolerantMode);
    return QString::fromLatin1(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
}

void CliHarvestTest::WalksPagesAndKeywordsInOrder_data() {
    QTest::addColumn<QString>("engine");
    // Baidu starts at page 0; Gougou starts the run at page 1 with its first-page suffix and
    // every following keyword at page 0 with the later one; Live takes UTF-8.
    QTest::newRow("Baidu") << QStringLiteral("Baidu");
    QTest::newRow("Gougou") << QStringLiteral("Gougou");
    QTest::newRow("Live") << QStringLiteral("Live");
}

void CliHarvestTest::WalksPagesAndKeywordsInOrder() {
    QFETCH(QString, engine);
    using velmofax::harvest::PageKind;
    const QStringList keywords = {QStringLiteral("深圳 机械 传真: pages=2"),
                                  QStringLiteral("上海 出口 FAX: pages=1")};
    WriteKeywords(keywords);
    const velmofax::harvest::EngineTable engines =
        velmofax::harvest::EngineTable::FromProgramDirectory(dir_->path().toStdString());
    const QString selector =
        QString::fromStdString(engines.FindByName(Utf8(engine))->SelectorKey());

    const HarvestResult result = Harvest({QStringLiteral("--engine"), selector});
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

void CliHarvestTest::RunsAnEngineTheUserDefined() {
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

void CliHarvestTest::SurvivesHostilePages() {
    // Every hostile answer between two good keywords; the numbers of the good pages are all
    // printed, and the run finishes.
    const QStringList keywords = {
        QStringLiteral("好 pages=1"), QStringLiteral("status404"), QStringLiteral("status500"),
        QStringLiteral("emptybody"),  QStringLiteral("bigline"),   QStringLiteral("badgbk"),
        QStringLiteral("binary"),     QStringLiteral("hang"),      QStringLiteral("末 pages=1"),
    };
    WriteKeywords(keywords);
    const HarvestResult result = Harvest({QStringLiteral("--dedupe")});
    QCOMPARE(result.exit_code, 0);
    QVERIFY2(result.errors.contains(QStringLiteral("搜索已经结束！")), qPrintable(result.errors));

    QStringList asked;
    for (const EngineSimulator::Request& request : simulator_->Requests()) {
        asked << request.keyword;
    }
    for (const QString& keyword : keywords) {
        QVERIFY2(asked.contains(keyword), qPrintable(keyword));
    }
    // Every number of the good pages, and of the hostile pages that carry labels, is listed.
    for (const EngineSimulator::Request& request : simulator_->Requests()) {
        if (request.kind == ResponseKind::kBinary) {
            continue;  // the browser keeps the page before it
        }
        for (const QString& number :
             EngineSimulator::ExpectedNumbers(request.keyword, request.page_ordinal)) {
            QVERIFY2(result.numbers.contains(number),
                     qPrintable(request.keyword + QLatin1Char(' ') + number));
        }
    }
    QCOMPARE(result.numbers.size(),
             QSet<QString>(result.numbers.begin(), result.numbers.end()).size());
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
    const HarvestResult result = Harvest({}, 2);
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
