// The engines of today through the real browser, offscreen, against the engine simulator: their
// pagers as links (Bing's arrow without text, 360 Search's hidden pager, Baidu's previous-page
// link of the same class, the last page's control without an address), pages of a changed layout
// and keywords without results, Baidu's verification redirect; and probe on saved pages.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "harvest/engine_profiles.h"
#include "tests/e2e/simulated_harvest.h"
#include "tests/support/engine_simulator.h"
#include "tests/support/simulated_engines.h"
#include "tests/support/simulated_pages.h"

using velmofax::testing::EngineSimulator;
using velmofax::testing::HarvestResult;
using velmofax::testing::ResponseKind;

namespace {

class CliTodaysEnginesTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void WalksThePagesByTheirLinks_data();
    void WalksThePagesByTheirLinks();
    void AChangedLayoutIsToldOnceAndNoResultsIsNot();
    void BaiduVerificationRedirectEndsTheRun();
    void ProbeReadsSavedPagesOffline();
    void OnlyAUsableLinkOffersANextPage();

private:
    HarvestResult Harvest(const QString& engine, const QStringList& keywords,
                          const QStringList& extra_args = {});
    struct ProbeResult {
        int exit_code = -1;  // -1: a page could not be written, or probe did not end
        QString out;
        QStringList parts;  // one for each page, in order
    };
    // `probe --engine ENGINE` on the pages, each written to a file of its name in the directory.
    ProbeResult Probe(const QString& engine, const QList<std::pair<QString, QByteArray>>& pages);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<EngineSimulator> simulator_;
};

void CliTodaysEnginesTest::init() {
    QVERIFY(velmofax::testing::StartSimulatedDirectory(dir_, simulator_));
}

void CliTodaysEnginesTest::cleanup() {
    velmofax::testing::StopSimulatedDirectory(dir_, simulator_);
}

CliTodaysEnginesTest::ProbeResult CliTodaysEnginesTest::Probe(
    const QString& engine, const QList<std::pair<QString, QByteArray>>& pages) {
    ProbeResult result;
    QStringList arguments = {QStringLiteral("probe"), QStringLiteral("--dir"), dir_->path(),
                             QStringLiteral("--engine"), engine};
    for (const auto& [name, body] : pages) {
        QFile file(dir_->filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size()) {
            result.out = QStringLiteral("cannot write ") + file.fileName();
            return result;
        }
        arguments << file.fileName();
    }
    QProcess probe;
    probe.start(QStringLiteral(VELMOFAX_CLI_PATH), arguments);
    if (!probe.waitForFinished(120'000)) {
        probe.kill();
        probe.waitForFinished();
        result.out = QStringLiteral("probe did not end");
        return result;
    }
    result.exit_code = probe.exitCode();
    result.out = QString::fromUtf8(probe.readAllStandardOutput());
    result.parts = result.out.split(QStringLiteral("== "), Qt::SkipEmptyParts);
    return result;
}

HarvestResult CliTodaysEnginesTest::Harvest(const QString& engine, const QStringList& keywords,
                                            const QStringList& extra_args) {
    velmofax::testing::WriteKeywordFile(dir_->path(), keywords);
    return velmofax::testing::RunHarvest(
        dir_->path(), *simulator_, QStringList{QStringLiteral("--engine"), engine} + extra_args);
}

void CliTodaysEnginesTest::WalksThePagesByTheirLinks_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("keyword");
    QTest::newRow("Baidu: previous and next links of one class")
        << "BaiduHttps" << QStringLiteral("深圳 机械 传真: pages=3");
    QTest::newRow("Sogou") << "SogouHttps" << QStringLiteral("深圳 机械 传真: pages=2");
    QTest::newRow("Bing: an arrow without text, the last one without an address")
        << "Bing" << QStringLiteral("深圳 机械 传真: pages=3");
    QTest::newRow("360 Search: pager and count on one line")
        << "So360" << QStringLiteral("深圳 机械 传真: pages=2");
    QTest::newRow("360 Search: the pager hidden by the page's style")
        << "So360" << QStringLiteral("深圳 机械 传真: hiddenpager pages=3");
}

// Every page of the keyword, and not one past its last.
void CliTodaysEnginesTest::WalksThePagesByTheirLinks() {
    QFETCH(QString, engine);
    QFETCH(QString, keyword);
    const HarvestResult result = Harvest(engine, {keyword});
    QCOMPARE(result.exit_code, 0);
    QList<int> ordinals;
    QStringList expected_numbers;
    for (const EngineSimulator::Request& request : simulator_->Requests()) {
        QCOMPARE(request.engine, engine);
        QVERIFY2(request.kind == ResponseKind::kResults, qPrintable(request.target));
        ordinals << request.page_ordinal;
        expected_numbers << EngineSimulator::ExpectedNumbers(request.keyword, request.page_ordinal);
    }
    QList<int> all;
    for (int i = 1; i <= EngineSimulator::PageCount(keyword); ++i) {
        all << i;
    }
    QCOMPARE(ordinals, all);
    QCOMPARE(result.numbers, expected_numbers);
}

void CliTodaysEnginesTest::AChangedLayoutIsToldOnceAndNoResultsIsNot() {
    // Three keywords the engine found nothing for, then four pages it no longer lays out as the
    // profile knows.
    const HarvestResult result = Harvest(
        QStringLiteral("Bing"), {QStringLiteral("a noresults"), QStringLiteral("b noresults"),
                                 QStringLiteral("c noresults"), QStringLiteral("d newlayout"),
                                 QStringLiteral("e newlayout"), QStringLiteral("f newlayout"),
                                 QStringLiteral("g newlayout")});
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(simulator_->Requests().size(), 7);
    const QString told = QStringLiteral("连续 3 页没有可识别的搜索结果");
    QCOMPARE(result.errors.count(told), 1);
    QVERIFY2(
        result.errors.contains(QStringLiteral("velmofax-cli engines --profile http://127.0.0.1:")),
        qPrintable(result.errors));
    QVERIFY2(result.errors.contains(QStringLiteral("velmofaxengines.ini")),
             qPrintable(result.errors));
    QVERIFY2(result.errors.contains(QStringLiteral("无号码 3")), qPrintable(result.errors));
    QVERIFY2(result.errors.contains(QStringLiteral("页面未识别 4")), qPrintable(result.errors));
}

void CliTodaysEnginesTest::BaiduVerificationRedirectEndsTheRun() {
    // At the first verification page, without the backed-off tries.
    const HarvestResult result =
        Harvest(QStringLiteral("BaiduHttps"), {QStringLiteral("深圳 captcha 传真:")},
                {QStringLiteral("--block-tries"), QStringLiteral("0")});
    QCOMPARE(result.exit_code, 3);
    QVERIFY(!simulator_->Requests().isEmpty());
    QCOMPARE(simulator_->Requests().front().kind, ResponseKind::kCaptchaRedirect);
    QVERIFY2(result.errors.contains(QStringLiteral("验证 1")), qPrintable(result.errors));
}

void CliTodaysEnginesTest::ProbeReadsSavedPagesOffline() {
    using velmofax::testing::ResultResponse;
    using velmofax::testing::SimulatedEngines;
    const auto engine_named = [](const char* name) {
        for (const auto& engine : SimulatedEngines()) {
            if (QByteArray(engine.name) == name) {
                return engine;
            }
        }
        return SimulatedEngines().front();
    };
    // Saved pages: Bing's first of two (its arrow), its last (the control without an address),
    // a page of a changed layout; the first with a script and a picture from the web added, as
    // saved pages have them.
    const QString keyword = QStringLiteral("深圳 机械 传真: pages=2");
    const QByteArray port = QByteArray::number(simulator_->Port(QStringLiteral("Bing")));
    QByteArray first = ResultResponse(engine_named("Bing"), keyword, 1).body;
    first.replace("</body>", "<script src=\"http://127.0.0.1:" + port +
                                 "/tracker.js\"></script><img src=\"http://127.0.0.1:" + port +
                                 "/logo.png\"></body>");
    const QList<std::pair<QString, QByteArray>> pages = {
        {QStringLiteral("first.html"), first},
        {QStringLiteral("last.html"), ResultResponse(engine_named("Bing"), keyword, 2).body},
        {QStringLiteral("changed.html"),
         ResultResponse(engine_named("Bing"), QStringLiteral("newlayout"), 1).body},
    };
    simulator_->ClearRequests();
    const ProbeResult probe = Probe(QStringLiteral("Bing"), pages);
    const QString& out = probe.out;
    const QStringList& parts = probe.parts;
    QVERIFY2(probe.exit_code == 0, qPrintable(out));
    QCOMPARE(parts.size(), 3);
    QVERIFY2(parts[0].contains(QStringLiteral("结果：有号码页")), qPrintable(out));
    QVERIFY2(parts[0].contains(QStringLiteral("下一页：有（链接选择器 a.sb_pagN）")),
             qPrintable(out));
    QVERIFY2(parts[0].contains(QStringLiteral("结果条目：4\n")), qPrintable(out));
    QVERIFY2(parts[0].contains(QStringLiteral("号码：4\n")), qPrintable(out));
    QVERIFY2(parts[1].contains(QStringLiteral("下一页：无")), qPrintable(out));
    QVERIFY2(parts[2].contains(QStringLiteral("结果：页面未识别")), qPrintable(out));
    QVERIFY2(parts[2].contains(QStringLiteral("结果条目：0\n")), qPrintable(out));
    // Nothing went to the network, the page's own script and picture neither.
    QTest::qWait(200);
    QCOMPARE(simulator_->Requests().size(), 0);

    // A file that is not there: said, the others still probed, exit 1.
    QProcess missing;
    missing.start(QStringLiteral(VELMOFAX_CLI_PATH),
                  {QStringLiteral("probe"), QStringLiteral("--dir"), dir_->path(),
                   QStringLiteral("--engine"), QStringLiteral("Bing"), dir_->filePath("none.html"),
                   dir_->filePath(QStringLiteral("last.html"))});
    QVERIFY(missing.waitForFinished(120'000));
    QCOMPARE(missing.exitCode(), 1);
    const QString missing_out = QString::fromUtf8(missing.readAllStandardOutput());
    QVERIFY2(missing_out.contains(QStringLiteral("无法打开文件")), qPrintable(missing_out));
    QVERIFY2(missing_out.contains(QStringLiteral("下一页：无")), qPrintable(missing_out));
}

// An engine of the file whose next page is found by selectors alone, on a page of controls that
// are no usable link, and on the same page with one that is.
void CliTodaysEnginesTest::OnlyAUsableLinkOffersANextPage() {
    QFile engines_file(dir_->filePath(QStringLiteral("velmofaxengines.ini")));
    QVERIFY(engines_file.open(QIODevice::Append));
    engines_file.write(
        "\n[Links]\nSelector = http://links.test\nQuery = http://links.test/s?q=\n"
        "PageParameter = &p=\nPageLimit = 9\n"
        "NextPageLink = a[\nNextPageLink = #none\nNextPageLink = #empty\nNextPageLink = #hash\n"
        "NextPageLink = #script\nNextPageLink = #off\nNextPageLink = .inside\n"
        "NextPageLink = #go\nResultItem = .hit\n");
    engines_file.close();
    const QByteArray controls =
        "<a id=\"none\">next</a><a id=\"empty\" href=\"\">next</a>"
        "<a id=\"hash\" href=\" # \">next</a><a id=\"script\" href=\"JavaScript:go()\">next</a>"
        "<button id=\"off\" disabled>next</button>"
        "<a href=\"?p=2\"><span class=\"inside\">next</span></a>";
    // Without the link around it, .inside would count: the first page leaves it out.
    const QByteArray no_inside =
        QByteArray(controls).replace("<a href=\"?p=2\"><span class=\"inside\">next</span></a>", "");
    const QList<std::pair<QString, QByteArray>> pages = {
        {QStringLiteral("none.html"), "<html><body>" + no_inside + "</body></html>"},
        {QStringLiteral("button.html"),
         "<html><body>" + controls + "<div class=\"hit\">r</div><button id=\"go\">next</button>" +
             "</body></html>"},
    };
    const ProbeResult probe = Probe(QStringLiteral("Links"), pages);
    const QString& out = probe.out;
    const QStringList& parts = probe.parts;
    QVERIFY2(probe.exit_code == 0, qPrintable(out));
    QCOMPARE(parts.size(), 2);
    QVERIFY2(parts[0].contains(QStringLiteral("下一页：无")), qPrintable(out));
    QVERIFY2(parts[0].contains(QStringLiteral("NextPageLink 不是有效的 CSS 选择器：a[")),
             qPrintable(out));
    QVERIFY2(parts[0].contains(QStringLiteral("结果：页面未识别")), qPrintable(out));
    // The first usable one is named: the span inside a link.
    QVERIFY2(parts[1].contains(QStringLiteral("下一页：有（链接选择器 .inside）")),
             qPrintable(out));
    QVERIFY2(parts[1].contains(QStringLiteral("结果条目：1\n")), qPrintable(out));
}

}  // namespace

QTEST_GUILESS_MAIN(CliTodaysEnginesTest)
#include "cli_todays_engines_test.moc"
