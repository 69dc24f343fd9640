#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/progress_file.h"
#include "harvest/contact_extractor.h"
#include "harvest/page_facts.h"
#include "harvest/run_journal.h"

// What the run controller talks to. The desktop layer implements these with the web view, two
// QTimers and the main window; the command line with an offscreen web view and the terminal;
// the tests with plain fakes whose ticks they call by hand.

namespace velmofax::harvest {

// How far the browser's latest load has come.
enum class LoadStage {
    kUnderway,  // not finished: loading, or nothing of the answer has arrived yet
    kShown,     // finished, and the browser shows the answer as a page (whatever its status)
    kFailed,    // failed or aborted, or the answer was no page (a download): the browser does
                // not show it, whatever it shows
};

// The browser's latest load: the one the last Navigate started, or one the user started in the
// browser since.
struct PageLoad {
    LoadStage stage = LoadStage::kUnderway;
    std::string final_address;  // where the load ended up after redirects; empty when not known
    int http_status = 0;        // 0 when the browser did not tell (it tells 400 and above)
    std::string error;          // why the load failed (GBK), for messages; empty when it did not
    // The answer's Retry-After header as sent, for a 429 or 503 answer; empty when none or not
    // known.
    std::string retry_after;
};

// The embedded browser as the run sees it. When a document (of any frame) completes loading,
// its owner calls RunController::DocumentCompleted().
class Browser {
public:
    virtual ~Browser() = default;

    // Starts loading the address, GBK bytes exactly as the run composed them. May throw; the
    // run discards navigation errors.
    virtual void Navigate(const std::string& address) = 0;

    // True once anything has loaded.
    virtual bool HasDocument() const = 0;

    // Asks for the visible text of the document's body (its outerText), converted to GBK with
    // its line breaks kept. The answer goes to `done`, now or later (the real browser answers
    // asynchronously); std::nullopt when the text cannot be read (no HTML document, no body
    // yet), and also while the browser still shows the document from before the last Navigate:
    // a text is never that of an earlier page. Whoever invokes `done` does so at the program's
    // error boundary: it may throw.
    virtual void ReadBodyText(std::function<void(std::optional<std::string> gbk_text)> done) = 0;

    // The same text together with what the browser finds in the same document for the query
    // (PageFacts), in one round trip with the same bound in time: the run's wait for the text
    // covers both. A browser that cannot look answers with the text alone and no facts.
    virtual void ReadPage(
        const PageQuery& query,
        std::function<void(std::optional<std::string> gbk_text, PageFacts facts)> done) {
        static_cast<void>(query);
        ReadBodyText([done = std::move(done)](std::optional<std::string> gbk_text) {
            done(std::move(gbk_text), PageFacts{});
        });
    }

    // The latest load as the browser tells it.
    virtual PageLoad CurrentLoad() const = 0;

    // Puts a fresh page in place of the current one, in the same browsing session: for a page
    // whose renderer died or stops answering. Never fails visibly.
    virtual void ReplacePage() noexcept = 0;

    // Forgets the cache, the visited links and the navigation history; finished when it
    // returns. Empty when it did, else what failed (GBK): the run tells the user and goes on.
    virtual std::string ClearBrowsingData() noexcept = 0;
};

// What the run does about a verification page.
struct VerificationResponse {
    enum class Action {
        kWaitForUser,    // pause until the user has passed it in the browser (the window)
        kAskAgainLater,  // pause, then ask for the page again after retry_after_ms
        kStop,           // end the run as Stop does
    };
    Action action = Action::kStop;
    int retry_after_ms = 0;
};

// A page on which the engine asks the user to prove they are a person. Texts are GBK.
struct BlockedPage {
    std::string engine_name;    // "Baidu" ...
    std::string address;        // as the run asked for it
    std::string final_address;  // where the browser ended up; may be empty
    std::int32_t keyword_line = 0;
    std::string keyword;
    int attempt = 1;  // 1 the first time this page is blocked, 2 when asked again and blocked...
    // The engine's backed-off wait (its Retry-After when longer): how long to wait before the
    // page is asked for again.
    std::int64_t backed_off_wait_ms = 0;
};

// An engine that failed (error or never completed) on so many pages running.
struct EngineFailure {
    std::string engine_name;
    int pages = 0;
    std::string last_error;  // GBK
};

// An engine whose pages stopped looking like its result pages.
struct LayoutChange {
    std::string engine_name;   // "Bing" ...
    std::string selector_key;  // "https://cn.bing.com"
    int pages = 0;             // unrecognised pages in a row
};

// The page poll timer and the watchdog timer. Their owner calls RunController::PagePollTick()
// or WatchdogTick() at each tick.
class RunTimer {
public:
    virtual ~RunTimer() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Like the Windows timer: setting the interval of a running timer starts its wait afresh.
    virtual void SetInterval(int milliseconds) = 0;
    virtual int Interval() const = 0;
    virtual bool IsActive() const = 0;
};

// The window a run happens on: its controls as the run reads and writes them, and its dialogs.
// All texts are GBK.
class RunWindow {
public:
    virtual ~RunWindow() = default;

    // The keyword list at this moment, lines as the memo yields them.
    virtual std::vector<std::string> KeywordLines() = 0;
    // The engine selector's whole text.
    virtual std::string EngineText() = 0;
    // The interval field, a whole number from 1 to 1000.
    virtual int IntervalSeconds() = 0;
    // The de-duplication switch ("去重").
    virtual bool DedupeChecked() = 0;
    // What the run looks for ("识别"); read at every page. Fax numbers only unless told.
    virtual ContactKinds KindsChosen() { return ContactKinds::FaxOnly(); }

    // Status bar panels 0..6 (the run writes 1, 3, 5 and 6).
    virtual void SetStatusText(int panel, const std::string& text) = 0;
    virtual void SetSearchEnabled(bool enabled) = 0;  // the "搜索" button
    virtual void SetStopEnabled(bool enabled) = 0;    // the "终止" button
    // Paint now, so that a new status text shows before the work that follows.
    virtual void Repaint() = 0;
    // Blocks the thread; nothing is delivered meanwhile.
    virtual void Pause(int milliseconds) = 0;

    // The input box: caption, prompt, the editable value; std::nullopt when cancelled. Timer
    // ticks and browser events may still arrive while it is open.
    virtual std::optional<std::string> InputQuery(const std::string& caption,
                                                  const std::string& prompt,
                                                  const std::string& value) = 0;
    // Information box ("信息", information icon, one OK button).
    virtual void ShowInformation(const std::string& message) = 0;
    // Plain message box (application title, no icon, one OK button).
    virtual void ShowMessage(const std::string& message) = 0;
    // A failure the run goes on after, told without a question: the status bar's message
    // panel, standard error.
    virtual void ShowNotice(const std::string& message) = 0;

    // Rewrites the progress file; throws UserError when it cannot.
    virtual void WriteProgressFile(const files::ProgressRecord& record) = 0;

    // Asked when a run is about to start, after its checks and before the starting-line
    // question: the window may question the keyword list (characters it cannot search as
    // typed). False: no run starts.
    virtual bool ConfirmKeywordLines() { return true; }
    // The run has settled its starting line and asks for its first page next: the window keeps
    // the keyword list where a crash cannot take it (the desktop writes its keyword file), so
    // after any end the list, the progress file and the record agree. May show its own failure;
    // it does not stop the run.
    virtual void KeepKeywordList() {}
    // Keyword lines the run has passed over without a request because they are blank: 0 at the
    // start, then after each one.
    virtual void ShowBlankLinesPassedOver(std::int32_t count) { static_cast<void>(count); }

    // The keyword line the run searches from now on (from 0, as KeywordLines counts), or -1
    // once the run has finished; the window may mark it in the keyword list.
    virtual void ShowKeywordLine(std::int32_t line) { static_cast<void>(line); }

    // The engine's current interval between requests (before spread), in milliseconds: at the
    // start and whenever it changes.
    virtual void ShowRequestInterval(std::int64_t milliseconds) { static_cast<void>(milliseconds); }
    // An engine that answered HTTP 429 or 503: the run waits `wait_ms`, then asks for the page
    // again. Nothing modal.
    virtual void EngineBusy(const std::string& engine_name, int http_status, std::int64_t wait_ms) {
        static_cast<void>(engine_name);
        static_cast<void>(http_status);
        static_cast<void>(wait_ms);
    }

    // How many of the run's pages ended in each outcome: at the start and after every page.
    virtual void ShowPageOutcomes(const PageOutcomeCounts& counts) = 0;
    // The engine answered with a verification page; the timers are stopped. Nothing modal: the
    // answer says how the run goes on.
    virtual VerificationResponse VerificationPageShown(const BlockedPage& page) = 0;
    // The engine failed on page after page; the timers are stopped. True: go on, false: end the
    // run as Stop does. Timer ticks and browser events may still arrive while it is asked.
    virtual bool GoOnWithFailingEngine(const EngineFailure& failure) = 0;
    // Pages of one engine in a row were unrecognised (no result entry, number or next page): its
    // layout may have changed. Told once per run; the run goes on. The window says so where
    // the user sees it and names where the engine's rules live.
    virtual void EnginePagesChanged(const LayoutChange& change) { static_cast<void>(change); }
};

}  // namespace velmofax::harvest
