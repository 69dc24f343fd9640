#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/progress_file.h"
#include "harvest/engine_profiles.h"
#include "harvest/number_list.h"
#include "harvest/request_pace.h"
#include "harvest/run_interfaces.h"
#include "harvest/run_journal.h"
#include "harvest/verification_detector.h"

namespace velmofax::harvest {

// What a run keeps from one step to the next; the window and the tests read it.
struct RunVariables {
    // The address asked for last (while the starting-line question is open, its answer).
    std::string request_url;
    std::string url_base;            // the keyword's address up to the page number
    std::string page_suffix;         // the page number and suffix of the address asked for last
    std::int32_t page_index = 0;     // the keyword's next page
    std::int32_t keyword_index = 0;  // the keyword line after the one being searched (from 0)
    bool stop_requested = false;
    bool more_pages = false;       // whether the keyword's last page offered a next one
    std::int32_t found_count = 0;  // numbers listed in this run
    std::int32_t wait_ticks = 0;   // poll ticks the awaited page has waited without completing
    // The page_index the watchdog saw at its last tick; -1 before its first.
    std::int32_t watchdog_page = 0;
    std::vector<std::string> page_lines;  // a page's lines while the extractor reads them
    std::string fax_label;                // the extractor's label, "FAX:" after a page
};

// "搜索引擎 Baidu 连续 5 个页面出错或未能完成，最后一次：HTTP 503" (GBK): what the window asks
// about and the command line reports.
std::string EngineFailureText(const EngineFailure& failure);

// Unrecognised pages in a row of one engine after which the run tells of a changed layout.
inline constexpr int kUnrecognisedPagesToTell = 3;

// "搜索引擎 https://cn.bing.com（Bing）连续 3 页没有可识别的搜索结果，它的网页可能已改版。规则
// 可在 <file> 中修改，…" (GBK): what the window and the command line tell. `engines_file` names
// where the engine's rules live (GBK).
std::string LayoutChangeText(const LayoutChange& change, std::string_view engines_file);

// Drives a search run: Search, Stop, the request step, the page poll, the processing step, the
// finish step and the watchdog. It reaches the outside world only through the window, the
// browser and the two timers, so the desktop layer, the command line and the tests drive the
// same code. Every handler lets UserError travel to its caller's error boundary.
//
// Every page asked for ends in one outcome (run_journal.h), counted for the run. A page's wait is
// bounded: the poll reads it after the wait limit, the watchdog gives it up when its text has not
// come one watchdog interval (and at least kMinTextWaitMs) after it was asked for (the renderer
// may be stuck), and a renderer that dies gives its page up at once; the run then goes on with
// the next keyword. A
// verification page pauses the run until the window's answer lets it go on; after
// kFailingEngineLimit pages running that failed, the window is asked whether to go on.
class RunController {
public:
    // The wait limit: a page without DocumentComplete is processed at the tick after this many
    // waiting ticks.
    static constexpr std::int32_t kWaitLimitTicks = 10;
    // Failed pages (error or never completed) in a row after which the window is asked.
    static constexpr int kFailingEngineLimit = 5;
    // After Stop the awaited page has this many ticks of kStopTickMs to arrive; then the run
    // finishes without it.
    static constexpr int kStopGraceTicks = 5;
    static constexpr int kStopTickMs = 1000;
    // The least time a page's text is waited for before the page is given up.
    static constexpr std::int64_t kMinTextWaitMs = 60'000;

    RunController(RunWindow& window, Browser& browser, RunTimer& poll_timer,
                  RunTimer& watchdog_timer, const EngineTable& engines,
                  std::function<std::string()> local_address);
    ~RunController();
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    // The Search command: checks, the starting-line question, a new run and its first request.
    void Search();
    // The Stop command: the run ends after the awaited page, or after kStopGraceTicks ticks
    // without it; at once when it waits at a verification page.
    void Stop();
    // The request step: the current page of the current keyword, or the finish step when there
    // is nothing more to ask.
    void RequestNextPage();
    // A tick of the page poll timer. A tick that arrives after the timer was stopped is ignored,
    // and so is one of the watchdog timer in WatchdogTick.
    void PagePollTick();
    // The processing step, with the page body's text as the browser gave it (std::nullopt when
    // it could not be read). The poll calls it when the text it asked for arrives, unless a
    // newer request has replaced the one the text belongs to.
    void ProcessResultPage(const std::optional<std::string>& page_text,
                           const PageFacts& facts = {});
    // The finish step: stops the timers, writes the progress file, gives the Search button back.
    void Finish();
    // The browser finished loading a document or one of its frames. While the run waits at a
    // verification page, the page is looked at again: once it is no verification page any more,
    // the blocked page is asked for again and the run goes on.
    void DocumentCompleted();
    // A tick of the watchdog timer. Also the end of the wait before a blocked page is asked for
    // again.
    void WatchdogTick();
    // The renderer of the browser's page died: a fresh page takes its place and the awaited page
    // is given up (never completed); at the next poll tick the run goes on with the next keyword.
    void RendererTerminated();

    // Whether the run waits at a verification page.
    bool PausedAtVerification() const { return pause_ != Pause::kNone; }
    // How many of this run's pages ended in each outcome.
    const PageOutcomeCounts& OutcomeCounts() const { return outcome_counts_; }
    // How many blank keyword lines this run has passed over without a request.
    std::int32_t BlankLinesPassedOver() const { return blank_lines_passed_; }

    // Numbers put into the number list from outside a run (from the record) count as listed:
    // 号码 shows them with the others.
    void CountPutBackNumbers(std::size_t count);

    // The values the progress file takes at this moment: engine text, keyword_index - 1, the
    // de-duplication switch and the interval.
    files::ProgressRecord CurrentProgress();

    // Who hears of the run's start, its pages and its end (the harvest record); nullptr for
    // nobody. Not owned; set it between runs.
    void SetJournal(RunJournal* journal) { journal_ = journal; }

    // The engine's pace: the wait between requests. Its floor is the interval field, set at
    // each Search; it lasts from run to run while the floor stays.
    RequestPace& Pace() { return pace_; }
    const RequestPace& Pace() const { return pace_; }

    const RunVariables& Variables() const { return vars_; }
    // The progress file's keyword position, applied at start-up.
    void SetKeywordIndex(std::int32_t keyword_index) { vars_.keyword_index = keyword_index; }

    // The page text: the lines of the page read last.
    const std::vector<std::string>& PageTextLines() const { return page_text_lines_; }
    // Whether the page asked for last has completed: 0 after each request, 9 once a document
    // has completed.
    int PageCompleteFlag() const { return page_complete_flag_; }

    // The number list; its observer is the window's view or the command line.
    NumberList& Numbers() { return *numbers_; }
    const NumberList& Numbers() const { return *numbers_; }
    // Several runs side by side (one per engine) list their numbers in one list, so that with
    // de-duplication a number any of them found is listed once. Not owned; set it before the
    // first run. Each run's Search empties it, so the runs start together.
    void ShareNumberList(NumberList& numbers) { numbers_ = &numbers; }

private:
    // Where the page asked for last stands.
    enum class PageState {
        kNone,     // no page awaited: it has its outcome
        kAwaited,  // asked for, its text not yet asked for
        kReading,  // its text asked for
        kHalted,   // its text could not be read; the watchdog or Stop moves on
    };
    // kBusy: the engine answered 429 or 503; the run goes on after the wait, whatever the
    // browser shows meanwhile.
    enum class Pause { kNone, kForUser, kUntilRetry, kBusy };

    void StartKeyword(const std::vector<std::string>& lines, std::int32_t line_index,
                      const std::string& engine_text, const Engine* engine);
    void ComposeAndRequest(const Engine& engine, PageKind kind);
    void TakePage();
    void ReadPageText();
    void StopTick();
    // After a page: the next page of the keyword when there is one, else the next keyword, else
    // the finish step; unless a failing engine ends the run first.
    void GoOn(const Engine* engine, bool further_page);
    void NextKeyword(const Engine* engine);
    // The finish step's texts and buttons: the window idle again.
    void ShowFinished();
    // The awaited page is left without its text: its outcome is recorded.
    void GiveUpPage(PageOutcome outcome, const std::string& reason);
    PageReport ReportOfRequest(const PageLoad& load) const;
    void RecordOutcome(const PageReport& report, const std::string& failure_reason);
    // Whether a keyword to search (a line not blank) follows the one being searched.
    bool KeywordsLeft();
    // Moves keyword_index past blank lines, which are not searched, counting them.
    void PassOverBlankLines(const std::vector<std::string>& lines);
    // After kFailingEngineLimit failed pages in a row, when the run has more to ask: the window
    // is asked; true when the run ended.
    bool EndedForFailingEngine(const Engine* engine);
    // Counts an unrecognised page; the third in a row of one engine is told, once a run.
    void NoteUnrecognisedPage(const Engine* engine);
    void PauseAtVerification(const Engine* engine, const PageLoad& load);
    // The detector with the engine's own signatures on top of the built-in ones.
    const VerificationDetector& DetectorFor(const Engine* engine);
    void CheckWhetherStillBlocked();
    void AskForBlockedPageAgain();
    // The page poll's interval and the watchdog's, after the pace.
    int PollMilliseconds() const;
    int WatchdogMilliseconds() const;
    // After the pace has changed: the window shows its interval.
    void ShowPace();
    // A page's outcome as the pace hears it.
    void TellPace(const PageReport& report);
    // After a page the engine answered with 429 or 503: true when the run now waits before it
    // goes on (or ended for a failing engine).
    // `further_page`: as GoOn takes it.
    bool WaitingForBusyEngine(const Engine* engine, const PageLoad& load, PageOutcome outcome,
                              bool further_page);
    void GoOnAfterBusyWait();
    void OpenJournalRun(const std::string& engine_text, const Engine* engine,
                        std::int32_t start_line, std::size_t keyword_count);
    void CloseJournalRun();

    RunWindow& window_;
    Browser& browser_;
    RunTimer& poll_timer_;
    RunTimer& watchdog_timer_;
    const EngineTable& engines_;
    std::function<std::string()> local_address_;

    RunVariables vars_;
    std::vector<std::string> page_text_lines_;
    NumberList own_numbers_;
    NumberList* numbers_ = &own_numbers_;
    int page_complete_flag_ = 0;
    // Counts the requests made; a page text read for an earlier request is not processed.
    std::uint64_t request_generation_ = 0;
    RunJournal* journal_ = nullptr;
    bool journal_run_open_ = false;
    // The keyword line being searched (from 0) and its text as searched, and the page asked for
    // last: what the journal is told of the page when it is processed.
    std::int32_t keyword_line_ = 0;
    std::string keyword_text_;
    std::int32_t requested_page_index_ = 0;
    std::string requested_address_;
    std::string engine_name_;  // of the run's engine, for its page reports
    // Lets a text that arrives after the controller is gone find that out.
    std::shared_ptr<RunController*> self_;

    // Built for the engine whose signatures these are, again when another engine's differ.
    VerificationDetector detector_;
    std::vector<std::string> detector_address_parts_;
    std::vector<std::string> detector_texts_;
    // From Search's new run to its finish step.
    bool running_ = false;
    PageState page_state_ = PageState::kNone;
    // Whether the browser had said the page completed when its text was asked for.
    bool page_finished_ = false;
    int stop_ticks_ = 0;
    // Watchdog ticks while the page's text is awaited.
    std::int32_t text_wait_ticks_ = 0;
    // A renderer died: the run goes on at the next poll tick.
    bool go_on_at_next_tick_ = false;
    PageOutcomeCounts outcome_counts_;
    // Blank keyword lines this run has passed over.
    std::int32_t blank_lines_passed_ = 0;
    int failures_in_a_row_ = 0;
    std::string last_failure_;
    // Unrecognised pages in a row of one engine, and whether this run has told of it.
    int unrecognised_in_a_row_ = 0;
    std::string unrecognised_engine_;
    bool layout_change_told_ = false;
    // The failure to clear the browsing data told last; the same one is not told again.
    std::string told_clearing_failure_;
    Pause pause_ = Pause::kNone;
    // Verification pages in a row for the page asked for last.
    int blocked_attempts_ = 0;
    // Counts the looks at the browser during a pause; an answer to an earlier one is dropped.
    std::uint64_t pause_check_generation_ = 0;
    RequestPace pace_;
    // Whether the keyword has a further page after the busy engine's page.
    bool busy_further_page_ = false;
    std::int64_t shown_interval_ms_ = -1;
};

}  // namespace velmofax::harvest
