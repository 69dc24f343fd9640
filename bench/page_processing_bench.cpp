// Per page, the time from the poll's decision to process a page to the next request: the body's
// text out of the browser (Qt WebEngine, offscreen), its conversion to GBK, the lines, the
// next-page rule, the extractor and the number list. The page is ~300 KB of result-page text
// with a Baidu pager, loaded once; each round the run reads it again and asks for the next page
// (the request itself is not sent, so only our side is timed). Goal: <= 20 ms per page.
//
// The same page read by two engines side by side, round after round: Baidu of old, whose text
// alone is read, and Baidu over https, whose profile has the browser gather the document's facts
// (its next-page link and its result entries by CSS selector) in the same script. Goal: the
// facts add at most 2 ms per page. The text script as it was before the facts, run by itself,
// is the baseline of both.
//
// Then the verification check alone on the same page text, as the processing step runs it: on a
// result page (it has a pager) and as on a page that shows no results, where every sign is looked
// for through the whole text. Goal: it adds under 0.2 ms per page.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/page_corpus.h"
#include "browser/browsing_session.h"
#include "browser/error_boundary.h"
#include "browser/qt_gbk.h"
#include "browser/web_browser.h"
#include "harvest/engine_profiles.h"
#include "harvest/run_controller.h"
#include "harvest/verification_detector.h"
#include "text/gbk_codec.h"

namespace {

using namespace velmofax;

constexpr int kRounds = 40;
constexpr std::size_t kPageTextBytes = 300 * 1024;

class StillTimer final : public harvest::RunTimer {
public:
    void Start() override { active_ = true; }
    void Stop() override { active_ = false; }
    void SetInterval(int ms) override { interval_ = ms; }
    int Interval() const override { return interval_; }
    bool IsActive() const override { return active_; }

private:
    bool active_ = false;
    int interval_ = 1000;
};

class BenchWindow final : public harvest::RunWindow {
public:
    explicit BenchWindow(std::string engine) : engine_(std::move(engine)) {}
    std::vector<std::string> KeywordLines() override { return {text::Gbk("深圳 机械 传真:")}; }
    std::string EngineText() override { return engine_; }
    int IntervalSeconds() override { return 1; }
    bool DedupeChecked() override { return false; }
    void SetStatusText(int, const std::string&) override {}
    void SetSearchEnabled(bool) override {}
    void SetStopEnabled(bool) override {}
    void Repaint() override {}
    void Pause(int) override {}
    std::optional<std::string> InputQuery(const std::string&, const std::string&,
                                          const std::string&) override {
        return "0";
    }
    void ShowInformation(const std::string&) override {}
    void ShowMessage(const std::string&) override {}
    void ShowNotice(const std::string&) override {}
    void WriteProgressFile(const files::ProgressRecord&) override {}
    void ShowPageOutcomes(const harvest::PageOutcomeCounts&) override {}
    harvest::VerificationResponse VerificationPageShown(const harvest::BlockedPage&) override {
        return {};
    }
    bool GoOnWithFailingEngine(const harvest::EngineFailure&) override { return true; }

private:
    std::string engine_;
};

// The real browser, but requests are only counted: the loaded page stays for the next round.
class TimingBrowser final : public harvest::Browser {
public:
    explicit TimingBrowser(harvest::Browser& inner) : inner_(inner) {}
    void Navigate(const std::string&) override {
        ++requests;
        request_ms = clock.nsecsElapsed() / 1e6;
    }
    bool HasDocument() const override { return true; }
    void ReadBodyText(std::function<void(std::optional<std::string>)> done) override {
        ReadPage({}, [done = std::move(done)](std::optional<std::string> text, harvest::PageFacts) {
            done(std::move(text));
        });
    }
    void ReadPage(
        const harvest::PageQuery& query,
        std::function<void(std::optional<std::string>, harvest::PageFacts)> done) override {
        clock.restart();
        inner_.ReadPage(query, [this, done = std::move(done)](std::optional<std::string> text,
                                                              harvest::PageFacts facts) {
            text_ms = clock.nsecsElapsed() / 1e6;
            if (text) {
                last_text = *text;
            }
            last_facts = facts;
            done(std::move(text), std::move(facts));
        });
    }
    harvest::PageLoad CurrentLoad() const override { return inner_.CurrentLoad(); }
    void ReplacePage() noexcept override {}
    std::string ClearBrowsingData() noexcept override { return {}; }

    QElapsedTimer clock;
    int requests = 0;
    double text_ms = 0;
    double request_ms = 0;
    std::string last_text;
    harvest::PageFacts last_facts;

private:
    harvest::Browser& inner_;
};

QByteArray PageHtml() {
    bench::PageCorpus corpus(20261216);
    const std::string text = corpus.Text(kPageTextBytes);
    // Result entries of ten lines each, as Baidu marks them up, and its pager as links.
    QString body = QStringLiteral("<div id=\"content_left\">");
    int line_number = 0;
    for (const QString& line :
         QString::fromStdU16String(text::Utf16FromGbk(text)).split(QLatin1Char('\n'))) {
        if (line_number % 10 == 0) {
            body += line_number == 0 ? QString() : QStringLiteral("</div>");
            body += QStringLiteral("<div class=\"result c-container\">");
        }
        ++line_number;
        body += QStringLiteral("<div>") + line.toHtmlEscaped() + QStringLiteral("</div>\n");
    }
    body += QStringLiteral("</div></div>\n<div>1 [2] [3] [4] 下一页</div>\n");
    body += QStringLiteral(
        "<div id=\"page\"><a class=\"n\" href=\"?pn=0&rsv_page=-1\">&lt; 上一页</a>"
        "<a href=\"?pn=20\">3</a><a class=\"n\" href=\"?pn=20&rsv_page=1\">下一页 "
        "&gt;</a></div>\n");
    const QString html = QStringLiteral("<html><head><meta charset=\"gbk\"></head><body>") + body +
                         QStringLiteral("</body></html>");
    const std::string gbk = text::GbkFromUtf16(html.toStdU16String());
    return QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size()));
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(PageHtml()) < 0) {
        std::fprintf(stderr, "cannot write the page\n");
        return 1;
    }
    file.close();

    browser::BrowsingSession session;
    const browser::ErrorSink print = [](const std::string& m) {
        std::fprintf(stderr, "error: %s\n", text::Utf8FromGbk(m).c_str());
    };
    browser::WebBrowser web(session, print);
    QEventLoop loop;
    QObject::connect(session.Page(), &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
    session.Page()->load(QUrl::fromLocalFile(path));
    loop.exec();

    harvest::EngineTable engines;
    // One run for each engine, on the same loaded page, their rounds taken in turn.
    struct Side {
        const char* what;
        BenchWindow window;
        TimingBrowser browser;
        StillTimer poll_timer;
        StillTimer watchdog_timer;
        harvest::RunController run;
        std::vector<double> totals;
        std::vector<double> texts;
        Side(const char* label, const harvest::EngineTable& table, const char* engine,
             harvest::Browser& web)
            : what(label),
              window(table.FindByName(engine)->SelectorKey()),
              browser(web),
              run(window, browser, poll_timer, watchdog_timer, table, [] { return ""; }) {}
    };
    Side old_engine("text only (Baidu)", engines, "Baidu", web);
    Side facts_engine("text and facts (BaiduHttps)", engines, "BaiduHttps", web);
    for (Side* side : {&old_engine, &facts_engine}) {
        browser::RunGuarded(print, [&] { side->run.Search(); });
    }
    // The text script as it was before the facts, by itself.
    const QString old_script = QStringLiteral(
        "(function () { if (window.__velmofaxLeft) { return false; }"
        " var b = document.body; return b ? String(b.outerText) : null; })()");
    std::vector<double> baseline;

    std::size_t page_lines = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (Side* side : {&old_engine, &facts_engine}) {
            const int before = side->browser.requests;
            side->run.DocumentCompleted();
            browser::RunGuarded(print, [&] { side->run.PagePollTick(); });
            QElapsedTimer guard;
            guard.start();
            while (side->browser.requests == before && guard.elapsed() < 30'000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            if (side->browser.requests == before) {
                std::fprintf(stderr, "no request after round %d (%s)\n", round, side->what);
                return 1;
            }
            side->totals.push_back(side->browser.request_ms);
            side->texts.push_back(side->browser.text_ms);
            page_lines = side->run.PageTextLines().size();
        }
        bool answered = false;
        QElapsedTimer clock;
        clock.start();
        session.Page()->runJavaScript(
            old_script, QWebEngineScript::ApplicationWorld, [&](const QVariant& result) {
                const std::string gbk = browser::GbkFromPageQString(result.toString());
                baseline.push_back(clock.nsecsElapsed() / 1e6);
                answered = gbk.size() > 0;
            });
        while (!answered && clock.elapsed() < 30'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    std::printf(
        "page: %zu KB of text, %zu lines, %lld result entries; %zu numbers listed over %d "
        "rounds\n",
        kPageTextBytes / 1024, page_lines,
        static_cast<long long>(facts_engine.browser.last_facts.result_items.value_or(-1)),
        facts_engine.run.Numbers().Size(), kRounds);
    for (const Side* side : {&old_engine, &facts_engine}) {
        std::printf(
            "%-28s decision to next request: median %.1f ms, p90 %.1f ms, max %.1f ms "
            "(goal <= 20); the page's script: median %.2f ms\n",
            side->what, Percentile(side->totals, 0.5), Percentile(side->totals, 0.9),
            Percentile(side->totals, 1.0), Percentile(side->texts, 0.5));
    }
    std::printf("%-28s the text script of before, alone: median %.2f ms\n", "baseline",
                Percentile(baseline, 0.5));
    std::printf(
        "facts added per page: %.2f ms over text only, %.2f ms over the old script "
        "(goal <= 2)\n",
        Percentile(facts_engine.texts, 0.5) - Percentile(old_engine.texts, 0.5),
        Percentile(facts_engine.texts, 0.5) - Percentile(baseline, 0.5));
    const TimingBrowser& browser = facts_engine.browser;

    // The verification check by itself, on the page's text as the run read it.
    const harvest::VerificationDetector detector;
    const std::string address = engines.FindByName("Baidu")->QueryAddress() + "a&pn=10&cl=3";
    std::vector<double> result_page;
    std::vector<double> no_results;
    int verdicts = 0;
    QElapsedTimer clock;
    for (int round = 0; round < 200; ++round) {
        clock.start();
        verdicts += detector.IsVerificationPage(address, browser.last_text, true) ? 1 : 0;
        result_page.push_back(clock.nsecsElapsed() / 1e6);
        clock.start();
        verdicts += detector.IsVerificationPage(address, browser.last_text, false) ? 1 : 0;
        no_results.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf(
        "verification check, %zu KB of text: median %.4f ms on the result page, %.3f ms "
        "(p90 %.3f) as on a page without results (goal < 0.2); %d verdicts of "
        "verification\n",
        browser.last_text.size() / 1024, Percentile(result_page, 0.5), Percentile(no_results, 0.5),
        Percentile(no_results, 0.9), verdicts);
    return 0;
}
