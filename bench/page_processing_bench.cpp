// Per page, the time from the poll's decision to process a page to the next request: the body's
// text out of the browser (Qt WebEngine, offscreen), its conversion to GBK, the lines, the
// next-page rule, the extractor and the number list. The page is ~300 KB of result-page text
// with a Baidu pager, loaded once; each round the run reads it again and asks for the next page
// (the request itself is not sent, so only our side is timed). Goal: <= 20 ms per page.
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
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/page_corpus.h"
#include "browser/browsing_session.h"
#include "browser/error_boundary.h"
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
        clock.restart();
        inner_.ReadBodyText([this, done = std::move(done)](std::optional<std::string> text) {
            text_ms = clock.nsecsElapsed() / 1e6;
            if (text) {
                last_text = *text;
            }
            done(std::move(text));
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

private:
    harvest::Browser& inner_;
};

QByteArray PageHtml() {
    bench::PageCorpus corpus(20261216);
    const std::string text = corpus.Text(kPageTextBytes);
    QString body;
    for (const QString& line :
         QString::fromStdU16String(text::Utf16FromGbk(text)).split(QLatin1Char('\n'))) {
        body += QStringLiteral("<div>") + line.toHtmlEscaped() + QStringLiteral("</div>\n");
    }
    body += QStringLiteral("<div>1 [2] [3] [4] 下一页</div>\n");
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
    BenchWindow window(engines.FindByName("Baidu")->SelectorKey());
    TimingBrowser browser(web);
    StillTimer poll_timer;
    StillTimer watchdog_timer;
    harvest::RunController run(window, browser, poll_timer, watchdog_timer, engines,
                               [] { return ""; });
    browser::RunGuarded(print, [&] { run.Search(); });

    std::vector<double> totals;
    std::vector<double> texts;
    std::size_t page_lines = 0;
    for (int round = 0; round < kRounds; ++round) {
        const int before = browser.requests;
        run.DocumentCompleted();
        browser::RunGuarded(print, [&] { run.PagePollTick(); });
        QElapsedTimer guard;
        guard.start();
        while (browser.requests == before && guard.elapsed() < 30'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (browser.requests == before) {
            std::fprintf(stderr, "no request after round %d\n", round);
            return 1;
        }
        totals.push_back(browser.request_ms);
        texts.push_back(browser.text_ms);
        page_lines = run.PageTextLines().size();
    }
    std::printf("page: %zu KB of text, %zu lines; %zu numbers listed over %d rounds\n",
                kPageTextBytes / 1024, page_lines, run.Numbers().Size(), kRounds);
    std::printf("decision to next request: median %.1f ms, p90 %.1f ms, max %.1f ms (goal <= 20)\n",
                Percentile(totals, 0.5), Percentile(totals, 0.9), Percentile(totals, 1.0));
    std::printf("  of which the text out of the browser: median %.1f ms\n", Percentile(texts, 0.5));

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
