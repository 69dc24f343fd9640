#include "harvest/run_controller.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

#include "harvest/fax_extractor.h"
#include "harvest/keyword_encoding.h"
#include "harvest/page_outcome.h"
#include "text/byte_text.h"
#include "text/gbk_codec.h"
#include "text/memo_lines.h"
#include "text/user_error.h"

namespace velmofax::harvest {
namespace {

constexpr char kLoopbackAddress[] = "127.0.0.1";
constexpr char kNotConnected[] = "您还没有连接到网上！";
constexpr char kEmptyKeywordList[] = "请先输入搜索关键字列表";
constexpr char kStartLineCaption[] = "搜索参数设置";
constexpr char kStartLinePrompt[] = "请输入关键字搜索起始行数        ";
constexpr char kStartLineTooLarge[] = "搜索起始行数超过关键字列表行数！";
constexpr char kClearingBrowserData[] = "清空IE数据...";
constexpr char kSearching[] = "正在搜索...";
constexpr char kStopping[] = "终止搜索...";
constexpr char kFinished[] = "搜索已经结束！";
constexpr char kUnreadablePage[] = "无法读取搜索结果网页的内容";
constexpr char kWaitingForVerification[] = "引擎要求验证，请在浏览器中完成，完成后自动继续";
constexpr char kRetryingAfterVerification[] = "引擎要求验证，稍后再试...";
constexpr char kRetryingWhenBusy[] = "引擎繁忙，稍后继续...";
// The answers with which an engine says "not now".
constexpr int kTooManyRequests = 429;
constexpr int kUnavailable = 503;
// Why a page counts as failed, for the failing-engine message.
constexpr char kPageNotCompleted[] = "网页未能载入完成";
constexpr char kTextNeverCame[] = "网页内容读取超时";
constexpr char kRendererDied[] = "浏览器渲染进程终止";
constexpr char kLoadFailed[] = "网页载入失败";
constexpr char kFailureTextStart[] = "搜索引擎 ";
constexpr char kFailureTextPages[] = " 连续 ";
constexpr char kFailureTextEnd[] = " 个页面出错或未能完成，最后一次：";

// Status bar panels the run writes.
constexpr int kLineCountPanel = 1;
constexpr int kKeywordPanel = 3;
constexpr int kFoundPanel = 5;
constexpr int kStatePanel = 6;

constexpr int kClearingPauseMs = 500;
constexpr int kDocumentCompletedFlag = 9;

// The counters are 32-bit like the program's other integers; they stop at the ends of the range
// instead of wrapping (a keyword_index restored from a file may be anything).
std::int32_t PlusOne(std::int32_t value) {
    return value == std::numeric_limits<std::int32_t>::max() ? value : value + 1;
}
std::int32_t MinusOne(std::int32_t value) {
    return value == std::numeric_limits<std::int32_t>::min() ? value : value - 1;
}

bool AtOrPast(std::int32_t index, std::size_t count) {
    return index >= 0 && static_cast<std::size_t>(index) >= count;
}

// A keyword line with nothing to search once trimmed, as every engine would get it.
bool IsBlankLine(std::string_view line) {
    return text::TrimSpaceAndControl(line).empty();
}

// page_lines holds a page's lines only while the extractor runs, also when it fails.
class PageLinesScope {
public:
    explicit PageLinesScope(std::vector<std::string>& lines) : lines_(lines) {}
    ~PageLinesScope() { lines_.clear(); }
    PageLinesScope(const PageLinesScope&) = delete;
    PageLinesScope& operator=(const PageLinesScope&) = delete;

private:
    std::vector<std::string>& lines_;
};

// A line that yields a fax number, without listing it: whether a page looked at during a pause
// shows results.
bool AnyLineYieldsNumber(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return LineMayHoldFaxLabel(line) && !FaxNumberFromLine(line).empty();
    });
}

bool IsBusyAnswer(int http_status) {
    return http_status == kTooManyRequests || http_status == kUnavailable;
}

int ClampedMilliseconds(std::int64_t milliseconds) {
    return static_cast<int>(std::clamp<std::int64_t>(milliseconds, 1, INT_MAX));
}

int PaceWaitMilliseconds(RequestPace& pace) {
    return ClampedMilliseconds(pace.NextWaitMs());
}

std::string EngineName(const Engine* engine) {
    return engine != nullptr ? std::string(engine->Profile().name) : std::string();
}

}  // namespace

std::string EngineFailureText(const EngineFailure& failure) {
    return text::Gbk(kFailureTextStart) + failure.engine_name + text::Gbk(kFailureTextPages) +
           std::to_string(failure.pages) + text::Gbk(kFailureTextEnd) + failure.last_error;
}

std::string LayoutChangeText(const LayoutChange& change, std::string_view engines_file) {
    return text::Gbk("搜索引擎 ") + change.selector_key + text::Gbk("（") + change.engine_name +
           text::Gbk("）连续 ") + std::to_string(change.pages) +
           text::Gbk(
               " 页没有可识别的搜索结果（没有结果条目、号码和下一页），它的网页可能已改版。"
               "它的规则可在 ") +
           std::string(engines_file) + text::Gbk(" 中修改：velmofax-cli engines --profile ") +
           change.selector_key +
           text::Gbk(" 给出现有规则，velmofax-cli probe 用保存的网页检查规则。");
}

RunController::RunController(RunWindow& window, Browser& browser, RunTimer& poll_timer,
                             RunTimer& watchdog_timer, const EngineTable& engines,
                             std::function<std::string()> local_address)
    : window_(window),
      browser_(browser),
      poll_timer_(poll_timer),
      watchdog_timer_(watchdog_timer),
      engines_(engines),
      local_address_(std::move(local_address)),
      self_(std::make_shared<RunController*>(this)) {}

RunController::~RunController() = default;

void RunController::Search() {
    if (local_address_ && local_address_() == kLoopbackAddress) {
        window_.ShowInformation(text::Gbk(kNotConnected));
        return;
    }
    if (window_.KeywordLines().empty()) {
        throw UserError(text::Gbk(kEmptyKeywordList));
    }
    {
        // A text that names no engine would only request bare keywords; refuse it up front.
        const std::string engine_text = window_.EngineText();
        if (engines_.Find(engine_text) == nullptr) {
            window_.ShowInformation(UnknownEngineMessage(engine_text));
            return;
        }
    }
    if (!window_.ConfirmKeywordLines()) {
        return;
    }
    if (vars_.keyword_index == -1) {
        vars_.keyword_index = 0;
    }

    // The question's nested loop still delivers ticks: a stopped run may finish meanwhile.
    vars_.request_url = std::to_string(vars_.keyword_index);
    std::optional<std::string> answer = window_.InputQuery(
        text::Gbk(kStartLineCaption), text::Gbk(kStartLinePrompt), vars_.request_url);
    if (!answer) {
        return;
    }
    vars_.request_url = std::move(*answer);
    const std::int32_t start_line = text::ParseInteger(vars_.request_url);
    // A run stopped but not yet finished ends here: its pending page will not be processed.
    CloseJournalRun();

    vars_.keyword_index = std::max<std::int32_t>(start_line, 0);
    if (vars_.keyword_index != 0 && AtOrPast(vars_.keyword_index, window_.KeywordLines().size())) {
        window_.ShowMessage(text::Gbk(kStartLineTooLarge));
        vars_.keyword_index = 0;
    }

    window_.Repaint();
    numbers_->Clear();
    // The new run's request replaces any that is pending: a text still on its way belongs to
    // the old one.
    ++request_generation_;
    ++pause_check_generation_;
    running_ = true;
    page_state_ = PageState::kNone;
    pause_ = Pause::kNone;
    go_on_at_next_tick_ = false;
    blocked_attempts_ = 0;
    outcome_counts_ = PageOutcomeCounts();
    failures_in_a_row_ = 0;
    last_failure_.clear();
    unrecognised_in_a_row_ = 0;
    unrecognised_engine_.clear();
    layout_change_told_ = false;

    const std::string engine_text = window_.EngineText();
    const Engine* engine = engines_.Find(engine_text);
    engine_name_ = engine != nullptr ? std::string(engine->Profile().name) : std::string();
    const std::vector<std::string> lines = window_.KeywordLines();
    const std::int32_t chosen_line = vars_.keyword_index;
    blank_lines_passed_ = 0;
    window_.ShowBlankLinesPassedOver(blank_lines_passed_);
    PassOverBlankLines(lines);
    // Nothing but blank lines from the starting line on: the first request step finishes the
    // run without asking for anything.
    const bool keyword_to_search = !AtOrPast(vars_.keyword_index, lines.size());
    if (keyword_to_search) {
        StartKeyword(lines, vars_.keyword_index, engine_text, engine);
    }
    if (engine != nullptr) {
        vars_.page_index = engine->StartIndex();
    }
    vars_.stop_requested = false;
    vars_.more_pages = keyword_to_search;
    vars_.found_count = 0;
    vars_.page_lines.clear();

    window_.SetSearchEnabled(false);
    window_.SetStopEnabled(true);
    OpenJournalRun(engine_text, engine, chosen_line, lines.size());

    // A poll left running by a stopped run must not tick into the new one before its first
    // request; that request starts the timer again.
    poll_timer_.Stop();
    pace_.SetFloor(static_cast<std::int64_t>(window_.IntervalSeconds()) * 1000);
    ShowPace();
    poll_timer_.SetInterval(PollMilliseconds());
    window_.KeepKeywordList();

    window_.SetStatusText(kLineCountPanel, std::to_string(lines.size()));
    window_.SetStatusText(kFoundPanel, std::to_string(vars_.found_count));
    window_.ShowPageOutcomes(outcome_counts_);
    window_.SetStatusText(kStatePanel, text::Gbk(kClearingBrowserData));
    window_.Pause(kClearingPauseMs);
    // A failure to clear is told once, not at every run it recurs in; the run goes on.
    const std::string clearing_failure = browser_.ClearBrowsingData();
    if (!clearing_failure.empty() && clearing_failure != told_clearing_failure_) {
        told_clearing_failure_ = clearing_failure;
        window_.ShowNotice(clearing_failure);
    }
    window_.SetStatusText(kStatePanel, text::Gbk(kSearching));

    // The watchdog's first tick only records the page, so a run is requested again only after
    // two quiet watchdog intervals.
    watchdog_timer_.SetInterval(WatchdogMilliseconds());
    vars_.watchdog_page = -1;
    watchdog_timer_.Start();

    // A failure here (the run may end at once, and its progress file not be written) reaches
    // the caller's error boundary like any other.
    RequestNextPage();
}

void RunController::Stop() {
    vars_.stop_requested = true;
    window_.SetStatusText(kStatePanel, text::Gbk(kStopping));
    window_.SetSearchEnabled(true);
    window_.SetStopEnabled(false);
    // The poll keeps running so that the awaited page is still processed; the watchdog must not
    // request anything more.
    watchdog_timer_.Stop();
    if (!running_) {
        return;
    }
    if (pause_ != Pause::kNone) {
        // Nothing is awaited at a verification page.
        Finish();
        return;
    }
    // The awaited page gets a few seconds; a page that never comes must not hold the run.
    stop_ticks_ = 0;
    poll_timer_.SetInterval(kStopTickMs);
    poll_timer_.Start();
}

void RunController::RequestNextPage() {
    const Engine* engine = engines_.Find(window_.EngineText());
    if (vars_.stop_requested || engine == nullptr) {
        Finish();
        return;
    }
    // Nothing more to ask of this keyword (its last page offered none, or the page limit is
    // reached): the next keyword, as after a keyword's last page.
    if (!vars_.more_pages || engine->LimitReached(vars_.page_index)) {
        NextKeyword(engine);
        return;
    }
    ComposeAndRequest(*engine, PageKind::kFirst);
}

void RunController::PagePollTick() {
    // A tick that was on its way when the timer was stopped.
    if (!poll_timer_.IsActive()) {
        return;
    }
    if (vars_.stop_requested && running_) {
        StopTick();
        return;
    }
    if (go_on_at_next_tick_) {
        go_on_at_next_tick_ = false;
        poll_timer_.Stop();
        GoOn(engines_.Find(window_.EngineText()), false);
        return;
    }
    if (!browser_.HasDocument()) {
        return;
    }
    poll_timer_.Stop();
    // An interval changed during the run applies from here, the pace starting afresh at it.
    pace_.SetFloor(static_cast<std::int64_t>(window_.IntervalSeconds()) * 1000);
    ShowPace();
    poll_timer_.SetInterval(PollMilliseconds());
    watchdog_timer_.SetInterval(WatchdogMilliseconds());
    if (page_complete_flag_ != 0 || vars_.wait_ticks >= kWaitLimitTicks) {
        vars_.wait_ticks = 0;
        TakePage();
    } else {
        vars_.wait_ticks = PlusOne(vars_.wait_ticks);
        poll_timer_.Start();
    }
}

void RunController::StopTick() {
    ++stop_ticks_;
    if (stop_ticks_ > kStopGraceTicks || page_state_ == PageState::kNone ||
        page_state_ == PageState::kHalted) {
        // The finish step gives the awaited page up.
        Finish();
        return;
    }
    if (page_state_ == PageState::kAwaited && browser_.HasDocument() &&
        (page_complete_flag_ != 0 || browser_.CurrentLoad().stage != LoadStage::kUnderway)) {
        TakePage();
    }
}

void RunController::TakePage() {
    const PageLoad load = browser_.CurrentLoad();
    if (load.stage == LoadStage::kFailed) {
        // The browser does not show the answer: nothing it shows is this page.
        GiveUpPage(PageOutcome::kError, load.error.empty() ? text::Gbk(kLoadFailed) : load.error);
        if (WaitingForBusyEngine(engines_.Find(window_.EngineText()), load, PageOutcome::kError,
                                 false)) {
            return;
        }
        GoOn(engines_.Find(window_.EngineText()), false);
        return;
    }
    page_finished_ = page_complete_flag_ != 0;
    ReadPageText();
}

void RunController::ReadPageText() {
    page_state_ = PageState::kReading;
    text_wait_ticks_ = 0;
    // Read now rather than at load time: result pages keep filling in after they have loaded.
    const std::uint64_t generation = request_generation_;
    std::weak_ptr<RunController*> self = self_;
    auto answered = std::make_shared<bool>(false);
    const Engine* engine = engines_.Find(window_.EngineText());
    const PageQuery query = engine != nullptr ? engine->DocumentQuery() : PageQuery{};
    browser_.ReadPage(
        query, [self, generation, answered](std::optional<std::string> page_text, PageFacts facts) {
            const std::shared_ptr<RunController*> alive = self.lock();
            if (!alive || *answered) {
                return;
            }
            *answered = true;
            RunController& run = **alive;
            if (run.request_generation_ != generation) {
                return;  // the text of a request that a newer one has replaced
            }
            run.ProcessResultPage(page_text, facts);
        });
}

void RunController::ProcessResultPage(const std::optional<std::string>& page_text,
                                      const PageFacts& facts) {
    page_text_lines_.clear();
    const PageLoad load = browser_.CurrentLoad();
    const std::string engine_text = window_.EngineText();
    const Engine* engine = engines_.Find(engine_text);
    if (load.stage == LoadStage::kFailed) {
        // Whatever text came is not this page's: the browser did not show it.
        GiveUpPage(PageOutcome::kError, load.error.empty() ? text::Gbk(kLoadFailed) : load.error);
        if (WaitingForBusyEngine(engine, load, PageOutcome::kError, false)) {
            return;
        }
        GoOn(engine, false);
        return;
    }
    if (!page_text) {
        if (load.stage == LoadStage::kUnderway) {
            // The browser still shows the page before: this one never arrived.
            GiveUpPage(PageOutcome::kNeverCompleted, text::Gbk(kPageNotCompleted));
            GoOn(engine, false);
            return;
        }
        page_state_ = PageState::kHalted;
        throw UserError(text::Gbk(kUnreadablePage));
    }
    page_state_ = PageState::kNone;
    page_text_lines_ = text::SplitMemoLines(*page_text);

    vars_.more_pages = false;
    // Facts asked for another engine's query (the selector's text changed meanwhile) are not
    // this engine's.
    const bool facts_fit = engine != nullptr &&
                           facts.next_page_links.size() == engine->Profile().next_page_links.size();
    const bool offers_next_page =
        engine != nullptr &&
        engine->FindNextPage(page_text_lines_, facts_fit ? facts : PageFacts{}).Offered();
    if (offers_next_page) {
        vars_.more_pages = true;
    }
    if (engine != nullptr && engine->LimitReached(vars_.page_index)) {
        vars_.more_pages = false;
    }
    vars_.page_lines.insert(vars_.page_lines.end(), page_text_lines_.begin(),
                            page_text_lines_.end());
    PageReport report = ReportOfRequest(load);
    std::size_t numbers_on_page = 0;
    {
        PageLinesScope scope(vars_.page_lines);
        const bool keep_finds = journal_ != nullptr;
        const ContactKinds kinds = window_.KindsChosen();
        if (!kinds.IsFaxOnly()) {
            ExtractContacts(
                vars_.page_lines, kinds, *numbers_, [this] { return window_.DedupeChecked(); },
                [this](const std::string&) {
                    vars_.found_count = PlusOne(vars_.found_count);
                    window_.SetStatusText(kFoundPanel, std::to_string(vars_.found_count));
                },
                [&report, &numbers_on_page, keep_finds](const ContactFind& find,
                                                        std::string_view line, bool appended) {
                    ++numbers_on_page;
                    if (keep_finds) {
                        report.finds.push_back(PageFind{find.value, std::string(line), appended,
                                                        find.kind, find.extension, find.company});
                    }
                });
        } else {
            ExtractFaxNumbers(
                vars_.page_lines, vars_.fax_label, *numbers_,
                [this] { return window_.DedupeChecked(); },
                [this](const std::string&) {
                    vars_.found_count = PlusOne(vars_.found_count);
                    window_.SetStatusText(kFoundPanel, std::to_string(vars_.found_count));
                },
                [&report, &numbers_on_page, keep_finds](const std::string& number,
                                                        std::string_view line, bool appended) {
                    ++numbers_on_page;
                    if (keep_finds) {
                        report.finds.push_back(PageFind{number, std::string(line), appended});
                    }
                });
        }
    }

    PageEvidence evidence;
    evidence.text_read = true;
    evidence.http_status = load.http_status;
    evidence.load_finished = page_finished_ || load.stage == LoadStage::kShown;
    evidence.numbers = numbers_on_page;
    evidence.offers_next_page = offers_next_page;
    if (engine != nullptr && !engine->Profile().result_items.empty() && facts_fit) {
        evidence.result_items = facts.result_items;
        evidence.no_results_text = engine->ShowsNoResults(*page_text);
    }
    evidence.verification = DetectorFor(engine).IsVerificationPage(
        load.final_address.empty() ? requested_address_ : load.final_address, *page_text,
        numbers_on_page > 0 || offers_next_page || evidence.result_items > 0);
    report.outcome = DecidePageOutcome(evidence);
    std::string failure_reason;
    if (report.outcome == PageOutcome::kError) {
        failure_reason = "HTTP " + std::to_string(load.http_status);
    } else if (report.outcome == PageOutcome::kNeverCompleted) {
        failure_reason = text::Gbk(kPageNotCompleted);
    }
    RecordOutcome(report, failure_reason);
    if (report.outcome == PageOutcome::kUnrecognised) {
        NoteUnrecognisedPage(engine);
    }
    if (WaitingForBusyEngine(engine, load, report.outcome, vars_.more_pages)) {
        return;
    }

    if (report.outcome == PageOutcome::kVerification) {
        PauseAtVerification(engine, load);
        return;
    }
    GoOn(engine, vars_.more_pages);
}

void RunController::GoOn(const Engine* engine, bool further_page) {
    if (!vars_.stop_requested && (further_page || KeywordsLeft()) &&
        EndedForFailingEngine(engine)) {
        return;
    }
    if (further_page) {
        if (vars_.stop_requested) {
            Finish();
        } else {
            ComposeAndRequest(*engine, PageKind::kLater);
        }
        return;
    }
    NextKeyword(engine);
}

void RunController::NextKeyword(const Engine* engine) {
    vars_.page_index = 0;
    const std::vector<std::string> lines = window_.KeywordLines();
    if (engine != nullptr && !vars_.stop_requested) {
        PassOverBlankLines(lines);
    }
    // With a text that names no engine there is no address to compose: the run ends here.
    if (engine == nullptr || AtOrPast(vars_.keyword_index, lines.size()) || vars_.stop_requested) {
        Finish();
        return;
    }
    // Every following keyword starts at page 0 with the later-page suffix, whatever the
    // engine's start index.
    StartKeyword(lines, vars_.keyword_index, window_.EngineText(), engine);
    ComposeAndRequest(*engine, PageKind::kLater);
}

void RunController::Finish() {
    poll_timer_.Stop();
    watchdog_timer_.Stop();
    // A page still awaited is given up, and its text, should it come yet, is dropped.
    GiveUpPage(PageOutcome::kNeverCompleted, text::Gbk(kPageNotCompleted));
    ++request_generation_;
    ++pause_check_generation_;
    pause_ = Pause::kNone;
    go_on_at_next_tick_ = false;
    running_ = false;
    // The run has ended for the record even if the progress file cannot be written next.
    CloseJournalRun();
    try {
        window_.WriteProgressFile(CurrentProgress());
    } catch (...) {
        // It has ended for the window too: idle again, and the failure on to the error boundary.
        ShowFinished();
        throw;
    }
    ShowFinished();
}

void RunController::ShowFinished() {
    window_.SetStatusText(kStatePanel, text::Gbk(kFinished));
    window_.ShowKeywordLine(-1);
    window_.Repaint();
    window_.SetSearchEnabled(true);
    window_.SetStopEnabled(false);
}

void RunController::DocumentCompleted() {
    page_complete_flag_ = kDocumentCompletedFlag;
    if (pause_ == Pause::kForUser || pause_ == Pause::kUntilRetry) {
        CheckWhetherStillBlocked();
    }
}

void RunController::WatchdogTick() {
    if (!watchdog_timer_.IsActive()) {
        return;
    }
    if (pause_ == Pause::kBusy) {
        GoOnAfterBusyWait();
        return;
    }
    if (pause_ == Pause::kUntilRetry) {
        AskForBlockedPageAgain();
        return;
    }
    if (go_on_at_next_tick_) {
        return;
    }
    const Engine* engine = engines_.Find(window_.EngineText());
    if (page_state_ == PageState::kReading) {
        // The text has not come a whole watchdog interval after it was asked for, and at least
        // kMinTextWaitMs: the page's renderer is stuck (a script that never yields). A heavy page
        // may keep it busy for tens of seconds, whatever the poll interval. A fresh page, and the
        // next keyword.
        text_wait_ticks_ = PlusOne(text_wait_ticks_);
        if (static_cast<std::int64_t>(text_wait_ticks_) * watchdog_timer_.Interval() <
            kMinTextWaitMs) {
            return;
        }
        ++request_generation_;
        browser_.ReplacePage();
        GiveUpPage(PageOutcome::kNeverCompleted, text::Gbk(kTextNeverCame));
        GoOn(engine, false);
        return;
    }
    if (vars_.page_index == vars_.watchdog_page) {
        GiveUpPage(PageOutcome::kNeverCompleted, text::Gbk(kPageNotCompleted));
        const bool further_page =
            engine != nullptr && vars_.more_pages && !engine->LimitReached(vars_.page_index);
        if (!vars_.stop_requested && (further_page || KeywordsLeft()) &&
            EndedForFailingEngine(engine)) {
            return;
        }
        RequestNextPage();
    } else {
        vars_.watchdog_page = vars_.page_index;
    }
}

void RunController::RendererTerminated() {
    browser_.ReplacePage();
    if (!running_) {
        return;
    }
    if (pause_ == Pause::kForUser) {
        // The blocked page again, in the fresh page, for the user to pass.
        ++pause_check_generation_;
        try {
            browser_.Navigate(requested_address_);
        } catch (...) {
            // The user sees an empty page and may load it by hand.
        }
        return;
    }
    if (pause_ != Pause::kNone || page_state_ == PageState::kNone) {
        return;
    }
    ++request_generation_;
    GiveUpPage(PageOutcome::kNeverCompleted, text::Gbk(kRendererDied));
    if (vars_.stop_requested) {
        Finish();
        return;
    }
    // On at the next poll tick rather than now: when the renderers die because the program is
    // being ended (a signal to the whole process group), the run hears of that first and
    // finishes at the keyword it was on.
    go_on_at_next_tick_ = true;
    poll_timer_.Stop();
    poll_timer_.SetInterval(PollMilliseconds());
    poll_timer_.Start();
}

void RunController::GiveUpPage(PageOutcome outcome, const std::string& reason) {
    if (page_state_ == PageState::kNone) {
        return;
    }
    page_state_ = PageState::kNone;
    page_text_lines_.clear();
    PageReport report = ReportOfRequest(browser_.CurrentLoad());
    report.outcome = outcome;
    RecordOutcome(report, reason);
}

PageReport RunController::ReportOfRequest(const PageLoad& load) const {
    PageReport report;
    report.keyword_line = keyword_line_;
    report.keyword = keyword_text_;
    report.page_index = requested_page_index_;
    report.address = requested_address_;
    report.final_address = load.final_address;
    report.http_status = load.http_status;
    report.engine_name = engine_name_;
    return report;
}

void RunController::RecordOutcome(const PageReport& report, const std::string& failure_reason) {
    outcome_counts_.Add(report.outcome);
    TellPace(report);
    if (IsFailure(report.outcome)) {
        failures_in_a_row_ = failures_in_a_row_ == std::numeric_limits<int>::max()
                                 ? failures_in_a_row_
                                 : failures_in_a_row_ + 1;
        last_failure_ = failure_reason;
    } else if (report.outcome != PageOutcome::kVerification) {
        failures_in_a_row_ = 0;
    }
    if (report.outcome != PageOutcome::kUnrecognised) {
        unrecognised_in_a_row_ = 0;
    }
    window_.ShowPageOutcomes(outcome_counts_);
    if (journal_ != nullptr && journal_run_open_) {
        journal_->PageProcessed(report);
    }
}

void RunController::NoteUnrecognisedPage(const Engine* engine) {
    const std::string name = EngineName(engine);
    if (name != unrecognised_engine_) {
        unrecognised_engine_ = name;
        unrecognised_in_a_row_ = 0;
    }
    unrecognised_in_a_row_ = std::min(unrecognised_in_a_row_ + 1, kUnrecognisedPagesToTell);
    if (unrecognised_in_a_row_ == kUnrecognisedPagesToTell && !layout_change_told_ &&
        engine != nullptr) {
        layout_change_told_ = true;
        window_.EnginePagesChanged(
            LayoutChange{name, engine->SelectorKey(), unrecognised_in_a_row_});
    }
}

bool RunController::KeywordsLeft() {
    const std::vector<std::string> lines = window_.KeywordLines();
    if (vars_.keyword_index < 0) {
        return !lines.empty();
    }
    for (std::size_t i = static_cast<std::size_t>(vars_.keyword_index); i < lines.size(); ++i) {
        if (!IsBlankLine(lines[i])) {
            return true;
        }
    }
    return false;
}

void RunController::PassOverBlankLines(const std::vector<std::string>& lines) {
    while (vars_.keyword_index >= 0 && !AtOrPast(vars_.keyword_index, lines.size()) &&
           IsBlankLine(lines[static_cast<std::size_t>(vars_.keyword_index)])) {
        vars_.keyword_index = PlusOne(vars_.keyword_index);
        blank_lines_passed_ = PlusOne(blank_lines_passed_);
        window_.ShowBlankLinesPassedOver(blank_lines_passed_);
    }
}

bool RunController::EndedForFailingEngine(const Engine* engine) {
    if (failures_in_a_row_ < kFailingEngineLimit) {
        return false;
    }
    poll_timer_.Stop();
    watchdog_timer_.Stop();
    EngineFailure failure;
    failure.engine_name = EngineName(engine);
    failure.pages = failures_in_a_row_;
    failure.last_error = last_failure_;
    failures_in_a_row_ = 0;
    const std::uint64_t generation = request_generation_;
    const bool go_on = window_.GoOnWithFailingEngine(failure);
    if (!running_ || generation != request_generation_) {
        // The run ended or moved on while the question was open.
        return true;
    }
    if (go_on && !vars_.stop_requested) {
        return false;
    }
    vars_.stop_requested = true;
    Finish();
    return true;
}

const VerificationDetector& RunController::DetectorFor(const Engine* engine) {
    static const std::vector<std::string> kNone;
    const std::span<const std::string> parts =
        engine != nullptr ? engine->ExtraVerificationAddressParts() : kNone;
    const std::span<const std::string> texts =
        engine != nullptr ? engine->ExtraVerificationTexts() : kNone;
    if (!std::ranges::equal(parts, detector_address_parts_) ||
        !std::ranges::equal(texts, detector_texts_)) {
        detector_address_parts_.assign(parts.begin(), parts.end());
        detector_texts_.assign(texts.begin(), texts.end());
        detector_ = VerificationDetector(detector_address_parts_, detector_texts_);
    }
    return detector_;
}

void RunController::PauseAtVerification(const Engine* engine, const PageLoad& load) {
    blocked_attempts_ = blocked_attempts_ == std::numeric_limits<int>::max()
                            ? blocked_attempts_
                            : blocked_attempts_ + 1;
    poll_timer_.Stop();
    watchdog_timer_.Stop();
    pause_ = Pause::kForUser;
    ++pause_check_generation_;
    BlockedPage page;
    page.engine_name = EngineName(engine);
    page.address = requested_address_;
    page.final_address = load.final_address;
    page.keyword_line = keyword_line_;
    page.keyword = keyword_text_;
    page.attempt = blocked_attempts_;
    page.backed_off_wait_ms = pace_.NextWaitMs();
    const VerificationResponse response = window_.VerificationPageShown(page);
    if (pause_ != Pause::kForUser) {
        return;  // the run moved on meanwhile
    }
    switch (response.action) {
        case VerificationResponse::Action::kWaitForUser:
            window_.SetStatusText(kStatePanel, text::Gbk(kWaitingForVerification));
            break;
        case VerificationResponse::Action::kAskAgainLater:
            pause_ = Pause::kUntilRetry;
            window_.SetStatusText(kStatePanel, text::Gbk(kRetryingAfterVerification));
            watchdog_timer_.SetInterval(std::max(1, response.retry_after_ms));
            watchdog_timer_.Start();
            break;
        case VerificationResponse::Action::kStop:
            Stop();
            break;
    }
}

void RunController::CheckWhetherStillBlocked() {
    const std::uint64_t generation = ++pause_check_generation_;
    std::weak_ptr<RunController*> self = self_;
    browser_.ReadBodyText([self, generation](std::optional<std::string> page_text) {
        const std::shared_ptr<RunController*> alive = self.lock();
        if (!alive) {
            return;
        }
        RunController& run = **alive;
        if (run.pause_ == Pause::kNone || run.pause_check_generation_ != generation) {
            return;
        }
        if (page_text) {
            const Engine* engine = run.engines_.Find(run.window_.EngineText());
            const std::vector<std::string> lines = text::SplitMemoLines(*page_text);
            const bool shows_results =
                (engine != nullptr && engine->OffersNextPage(lines)) || AnyLineYieldsNumber(lines);
            const PageLoad load = run.browser_.CurrentLoad();
            if (run.DetectorFor(engine).IsVerificationPage(
                    load.final_address.empty() ? run.requested_address_ : load.final_address,
                    *page_text, shows_results)) {
                return;
            }
        }
        run.AskForBlockedPageAgain();
    });
}

void RunController::AskForBlockedPageAgain() {
    pause_ = Pause::kNone;
    ++pause_check_generation_;
    window_.SetStatusText(kStatePanel, text::Gbk(kSearching));
    page_complete_flag_ = 0;
    ++request_generation_;
    page_state_ = PageState::kAwaited;
    vars_.wait_ticks = 0;
    try {
        browser_.Navigate(requested_address_);
    } catch (...) {
        // As for every request: the poll takes whatever the browser holds.
    }
    poll_timer_.SetInterval(PaceWaitMilliseconds(pace_));
    poll_timer_.Start();
    // Two quiet watchdog intervals before the page is given up, as at the start of a run.
    vars_.watchdog_page = -1;
    watchdog_timer_.SetInterval(WatchdogMilliseconds());
    watchdog_timer_.Start();
}

void RunController::CountPutBackNumbers(std::size_t count) {
    const std::int64_t found =
        std::min<std::int64_t>(static_cast<std::int64_t>(vars_.found_count) +
                                   static_cast<std::int64_t>(std::min<std::size_t>(count, INT_MAX)),
                               std::numeric_limits<std::int32_t>::max());
    vars_.found_count = static_cast<std::int32_t>(found);
    window_.SetStatusText(kFoundPanel, std::to_string(vars_.found_count));
}

files::ProgressRecord RunController::CurrentProgress() {
    files::ProgressRecord record;
    record.engine_text = window_.EngineText();
    record.keyword_position = MinusOne(vars_.keyword_index);
    record.dedupe = window_.DedupeChecked();
    record.interval_seconds = window_.IntervalSeconds();
    return record;
}

void RunController::StartKeyword(const std::vector<std::string>& lines, std::int32_t line_index,
                                 const std::string& engine_text, const Engine* engine) {
    // A line that is no longer there (the list shrank under an open question) reads as blank.
    const std::string_view line =
        line_index >= 0 && static_cast<std::size_t>(line_index) < lines.size()
            ? std::string_view(lines[static_cast<std::size_t>(line_index)])
            : std::string_view();
    keyword_line_ = line_index;
    window_.ShowKeywordLine(line_index);
    keyword_text_ = text::TrimSpaceAndControl(line);
    vars_.request_url = KeywordText(keyword_text_, engine_text, engines_);
    vars_.keyword_index = PlusOne(line_index);
    if (engine != nullptr) {
        vars_.url_base = engine->Base(vars_.request_url);
    }
}

void RunController::ComposeAndRequest(const Engine& engine, PageKind kind) {
    vars_.page_suffix = engine.PageSuffix(vars_.page_index, kind);
    vars_.request_url = vars_.url_base + vars_.page_suffix;
    requested_page_index_ = vars_.page_index;
    requested_address_ = vars_.request_url;
    vars_.page_index = PlusOne(vars_.page_index);
    window_.SetStatusText(kKeywordPanel, std::to_string(vars_.keyword_index));
    page_complete_flag_ = 0;
    ++request_generation_;
    page_state_ = PageState::kAwaited;
    blocked_attempts_ = 0;
    try {
        browser_.Navigate(vars_.request_url);
    } catch (...) {
        // The poll processes whatever document the browser holds; nothing to report here.
    }
    poll_timer_.SetInterval(PaceWaitMilliseconds(pace_));
    poll_timer_.Start();
}

void RunController::OpenJournalRun(const std::string& engine_text, const Engine* engine,
                                   std::int32_t start_line, std::size_t keyword_count) {
    if (journal_ == nullptr) {
        return;
    }
    RunOpening opening;
    opening.engine_text = engine_text;
    opening.engine_name = engine != nullptr ? std::string(engine->Profile().name) : std::string();
    opening.interval_seconds = window_.IntervalSeconds();
    opening.dedupe = window_.DedupeChecked();
    opening.start_line = start_line;
    opening.keyword_count = keyword_count;
    journal_->RunStarted(opening);
    journal_run_open_ = true;
}

void RunController::CloseJournalRun() {
    if (journal_ == nullptr || !journal_run_open_) {
        return;
    }
    journal_run_open_ = false;
    journal_->RunEnded(vars_.stop_requested ? RunEnding::kStopped : RunEnding::kFinished,
                       MinusOne(vars_.keyword_index));
}

int RunController::PollMilliseconds() const {
    return ClampedMilliseconds(pace_.CurrentMs());
}

int RunController::WatchdogMilliseconds() const {
    // Fifteen poll intervals, as ever: a backed-off poll never outlasts the watchdog.
    return ClampedMilliseconds(std::min<std::int64_t>(pace_.CurrentMs(), INT_MAX) * 15);
}

void RunController::ShowPace() {
    if (pace_.CurrentMs() != shown_interval_ms_) {
        shown_interval_ms_ = pace_.CurrentMs();
        window_.ShowRequestInterval(shown_interval_ms_);
    }
}

void RunController::TellPace(const PageReport& report) {
    if (report.outcome == PageOutcome::kVerification || IsBusyAnswer(report.http_status)) {
        const std::string retry_after = browser_.CurrentLoad().retry_after;
        pace_.Blocked(retry_after.empty()
                          ? std::nullopt
                          : RetryAfterMs(retry_after, std::chrono::system_clock::now()));
    } else if (report.outcome == PageOutcome::kResultsWithNumbers ||
               report.outcome == PageOutcome::kResultsWithoutNumbers) {
        pace_.Good();
    } else {
        pace_.Failed();
    }
    ShowPace();
}

bool RunController::WaitingForBusyEngine(const Engine* engine, const PageLoad& load,
                                         PageOutcome outcome, bool further_page) {
    if (!IsBusyAnswer(load.http_status) || outcome == PageOutcome::kVerification ||
        vars_.stop_requested) {
        return false;
    }
    // The engine said "not now": the run goes on as after any failed page, but only after the
    // backed-off wait. A failing engine is asked about before the wait, not after it.
    if (!further_page && !KeywordsLeft()) {
        return false;
    }
    if (EndedForFailingEngine(engine)) {
        return true;
    }
    poll_timer_.Stop();
    watchdog_timer_.Stop();
    pause_ = Pause::kBusy;
    busy_further_page_ = further_page;
    ++pause_check_generation_;
    const std::int64_t wait = pace_.NextWaitMs();
    window_.SetStatusText(kStatePanel, text::Gbk(kRetryingWhenBusy));
    window_.EngineBusy(EngineName(engine), load.http_status, wait);
    watchdog_timer_.SetInterval(ClampedMilliseconds(wait));
    watchdog_timer_.Start();
    return true;
}

void RunController::GoOnAfterBusyWait() {
    pause_ = Pause::kNone;
    ++pause_check_generation_;
    watchdog_timer_.Stop();
    window_.SetStatusText(kStatePanel, text::Gbk(kSearching));
    // As at the start of a run: the watchdog's first tick only records the page.
    vars_.watchdog_page = -1;
    watchdog_timer_.SetInterval(WatchdogMilliseconds());
    watchdog_timer_.Start();
    GoOn(engines_.Find(window_.EngineText()), busy_further_page_);
}

}  // namespace velmofax::harvest
