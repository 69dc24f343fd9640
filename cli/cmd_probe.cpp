// velmofax-cli probe: an engine's rules tried on result pages saved from a browser, in the real
// browser and offline, so a mended rule in velmofaxengines.ini is checked in a second.
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser_engine_check.h"
#include "browser/browsing_session.h"
#include "browser/web_browser.h"
#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "cli/offscreen_application.h"
#include "harvest/fax_extractor.h"
#include "harvest/number_list.h"
#include "harvest/page_outcome.h"
#include "harvest/verification_detector.h"
#include "text/gbk_codec.h"
#include "text/memo_lines.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

constexpr const char* kProbeUsage =
    "usage: velmofax-cli probe [--dir DIR] --engine ENGINE FILE.html...\n"
    "\n"
    "Loads each saved result page (as a browser saves it with Ctrl+S) in the built-in browser,\n"
    "offline: nothing but local files is loaded, a page's scripts and pictures from the web\n"
    "stay away. Prints for each page what a run would make of it with ENGINE's rules: the\n"
    "outcome, whether a next page exists and by which rule (a text line or a NextPageLink\n"
    "selector), the number of result entries (ResultItem), the verification signs met, and\n"
    "the fax numbers found. Exit status 0 when every page was read.\n"
    "\n"
    "  --dir DIR        program directory whose velmofaxengines.ini applies\n"
    "                   (default: the folder of velmofax-cli, or $XDG_DATA_HOME/velmofax\n"
    "                   when that folder is not writable)\n"
    "  --engine ENGINE  the engine whose rules apply: a name or a selector key\n";

const CommandSyntax kProbeSyntax{"probe", kProbeUsage, {{"--dir", "DIR"}, {"--engine", "ENGINE"}}};

// As long as a run waits for a page and for its text.
constexpr int kLoadLimitMs = 30'000;
constexpr int kReadLimitMs = 15'000;

// Nothing but the saved files and what they hold themselves.
class OfflineOnly final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String("file") && scheme != QLatin1String("data") &&
            scheme != QLatin1String("blob") && scheme != QLatin1String("about")) {
            info.block(true);
        }
    }
};

std::string YesNo(bool yes) {
    return yes ? "是" : "否";
}

std::string Utf8(std::string_view gbk) {
    return text::Utf8FromGbk(gbk);
}

// Selectors the browser refused, by their index in the profile's list.
std::string Refused(const std::vector<std::string>& selectors, const std::vector<std::size_t>& bad,
                    std::string_view key) {
    std::string lines;
    for (std::size_t index : bad) {
        if (index < selectors.size()) {
            lines += "  " + std::string(key) + " 不是有效的 CSS 选择器：" + Utf8(selectors[index]) +
                     "\n";
        }
    }
    return lines;
}

struct PageRead {
    harvest::PageLoad load;
    std::optional<std::string> text;
    harvest::PageFacts facts;
};

class ProbeCommand {
public:
    ProbeCommand(int& argc, char** argv, const harvest::Engine& engine)
        : app_(MakeOffscreenApplication(argc, argv)),
          engine_(engine),
          web_(session_, [this](const std::string& message) { PrintError(message); }) {
        session_.Page()->profile()->setUrlRequestInterceptor(&offline_);
        web_.SetDocumentCompleteHandler([this] { loaded_.quit(); });
    }
    ~ProbeCommand() { session_.Page()->profile()->setUrlRequestInterceptor(nullptr); }

    // What the page said, UTF-8; false in `read` when it could not be read.
    std::string Probe(const std::string& file, bool& read);

private:
    PageRead Load(const QUrl& url);

    std::unique_ptr<QGuiApplication> app_;
    const harvest::Engine& engine_;
    OfflineOnly offline_;
    browser::BrowsingSession session_;
    browser::WebBrowser web_;
    QEventLoop loaded_;
};

PageRead ProbeCommand::Load(const QUrl& url) {
    PageRead read;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loaded_, &QEventLoop::quit);
    limit.start(kLoadLimitMs);
    session_.Page()->load(url);
    loaded_.exec();
    read.load = web_.CurrentLoad();
    if (read.load.stage == harvest::LoadStage::kFailed) {
        return read;
    }
    // Read once loaded, or once the wait gave up, as a run reads it; the read is bounded too.
    QEventLoop answered;
    bool answer_came = false;
    web_.ReadPage(engine_.DocumentQuery(),
                  [&](std::optional<std::string> text, harvest::PageFacts facts) {
                      answer_came = true;
                      read.text = std::move(text);
                      read.facts = std::move(facts);
                      answered.quit();
                  });
    if (!answer_came) {
        QObject::connect(&limit, &QTimer::timeout, &answered, &QEventLoop::quit);
        limit.start(kReadLimitMs);
        answered.exec();
    }
    if (!answer_came) {
        // Its script holds the page: a fresh one for the next file.
        web_.ReplacePage();
        session_.Page()->profile()->setUrlRequestInterceptor(&offline_);
    }
    read.load = web_.CurrentLoad();
    return read;
}

std::string ProbeCommand::Probe(const std::string& file, bool& read_whole) {
    const QString path = QString::fromStdString(file);
    std::string out = "== " + file + "\n";
    read_whole = false;
    if (!QFileInfo(path).isFile()) {
        return out + "  无法打开文件\n";
    }
    const PageRead read = Load(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    if (!read.text) {
        const std::string why =
            read.load.stage == harvest::LoadStage::kFailed
                ? "载入失败" + (read.load.error.empty() ? std::string()
                                                        : "（" + Utf8(read.load.error) + "）")
                : "读不到网页内容";
        return out + "  " + why + "\n";
    }
    read_whole = true;
    const harvest::EngineProfile& profile = engine_.Profile();
    const std::vector<std::string> lines = text::SplitMemoLines(*read.text);

    harvest::NumberList numbers;
    std::string fax_label;
    std::vector<std::pair<std::string, std::string>> finds;
    harvest::ExtractFaxNumbers(
        lines, fax_label, numbers, [] { return false; }, [](const std::string&) {},
        [&finds](const std::string& number, std::string_view line, bool) {
            finds.emplace_back(number, std::string(line));
        });

    const harvest::NextPageFinding next = engine_.FindNextPage(lines, read.facts);
    harvest::PageEvidence evidence;
    evidence.text_read = true;
    evidence.load_finished = read.load.stage == harvest::LoadStage::kShown;
    evidence.http_status = read.load.http_status;
    evidence.numbers = finds.size();
    evidence.offers_next_page = next.Offered();
    if (!profile.result_items.empty()) {
        evidence.result_items = read.facts.result_items;
        evidence.no_results_text = engine_.ShowsNoResults(*read.text);
    }
    const harvest::VerificationDetector detector(engine_.ExtraVerificationAddressParts(),
                                                 engine_.ExtraVerificationTexts());
    const bool address_sign = detector.AddressMatches(read.load.final_address);
    const bool text_sign = detector.TextMatches(*read.text);
    evidence.verification =
        detector.IsVerificationPage(read.load.final_address, *read.text,
                                    !finds.empty() || next.Offered() || evidence.result_items > 0);

    out += "  结果：" +
           std::string(harvest::PageOutcomeCaption(harvest::DecidePageOutcome(evidence))) + "\n";
    out += "  下一页：";
    if (!next.Offered()) {
        out += "无\n";
    } else {
        std::string by;
        if (next.text_line) {
            by = "文字行";
        }
        if (next.link_selector) {
            by += std::string(by.empty() ? "" : "、") + "链接选择器 " +
                  Utf8(profile.next_page_links[*next.link_selector]);
        }
        out += "有（" + by + "）\n";
    }
    out += "  结果条目：";
    if (profile.result_items.empty()) {
        out += "不统计（引擎没有 ResultItem）\n";
    } else {
        out += std::to_string(read.facts.result_items.value_or(0)) + "\n";
    }
    if (evidence.no_results_text) {
        out += "  无结果文字：是\n";
    }
    out += Refused(profile.next_page_links, read.facts.invalid_next_page_links, "NextPageLink");
    out += Refused(profile.result_items, read.facts.invalid_result_items, "ResultItem");
    out += "  验证页标志：地址 " + YesNo(address_sign) + "，文字 " + YesNo(text_sign) + "\n";
    out += "  号码：" + std::to_string(finds.size()) + "\n";
    for (const auto& [number, line] : finds) {
        out += "    " + number + "\t" + Utf8(line) + "\n";
    }
    return out;
}

}  // namespace

int RunProbeCommand(int argc, char** argv, const Arguments& args) {
    ParsedCommandLine parsed;
    if (const std::optional<int> exit_status = ParseCommandLine(kProbeSyntax, args, parsed)) {
        return *exit_status;
    }
    const std::string* engine_text = parsed.Value("--engine");
    if (engine_text == nullptr) {
        return UsageError(kProbeSyntax, "needs --engine ENGINE");
    }
    if (parsed.Operands().empty()) {
        return UsageError(kProbeSyntax, "needs at least one FILE.html");
    }
    const host::ProgramFiles program_files = ProgramFilesOption(parsed.Value("--dir"));
    harvest::EngineTable engines;
    const harvest::Engine* engine = nullptr;
    try {
        engines = EnginesOf(program_files);
        engine = &EngineOption(engines, text::GbkFromUtf8(*engine_text));
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitRefused;
    }
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (const std::optional<std::string> problem =
            browser::BrowserEngineStartProblem(browser::CurrentBrowserEngineSetting(arguments))) {
        PrintError(*problem);
        return kExitFailure;
    }

    ProbeCommand probe(argc, argv, *engine);
    bool every_page_read = true;
    for (const std::string& file : parsed.Operands()) {
        bool read = false;
        WriteRaw(probe.Probe(file, read));
        every_page_read = every_page_read && read;
    }
    return every_page_read ? kExitOk : kExitFailure;
}

}  // namespace velmofax::cli
