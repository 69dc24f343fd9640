#pragma once

// Plain stand-ins for what a run talks to: the browser, the two timers and the window. They
// record everything the run does to them, answer as a test scripts them, and never tick by
// themselves: tests call the controller's handlers by hand.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/progress_file.h"
#include "harvest/run_interfaces.h"
#include "harvest/run_journal.h"
#include "text/user_error.h"

namespace velmofax::harvest::fakes {

// One ordered record shared by the fakes, for tests that care about the order of steps across
// them ("poll_timer start" after "navigate ..."). Entries hold GBK texts as the run passed them.
class Journal {
public:
    void Add(std::string entry) { entries_.push_back(std::move(entry)); }
    const std::vector<std::string>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

    // Position of the first entry equal to `entry` at or after `from`; npos when there is none.
    std::size_t Find(std::string_view entry, std::size_t from = 0) const {
        for (std::size_t i = from; i < entries_.size(); ++i) {
            if (entries_[i] == entry) {
                return i;
            }
        }
        return npos;
    }
    bool Has(std::string_view entry) const { return Find(entry) != npos; }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    std::vector<std::string> entries_;
};

inline void Note(Journal* journal, std::string entry) {
    if (journal != nullptr) {
        journal->Add(std::move(entry));
    }
}

// The page poll timer or the watchdog timer. Like the Windows timer, a new interval restarts a
// running timer's wait; `restarts` counts those.
class FakeTimer : public RunTimer {
public:
    explicit FakeTimer(std::string name, Journal* journal = nullptr)
        : name_(std::move(name)), journal_(journal) {}

    void Start() override {
        active_ = true;
        ++starts;
        Note(journal_, name_ + " start");
    }
    void Stop() override {
        active_ = false;
        ++stops;
        Note(journal_, name_ + " stop");
    }
    void SetInterval(int milliseconds) override {
        interval_ = milliseconds;
        intervals.push_back(milliseconds);
        if (active_) {
            ++restarts;
        }
        Note(journal_, name_ + " interval " + std::to_string(milliseconds));
    }
    int Interval() const override { return interval_; }
    bool IsActive() const override { return active_; }

    int starts = 0;
    int stops = 0;
    int restarts = 0;
    std::vector<int> intervals;

private:
    std::string name_;
    Journal* journal_;
    bool active_ = false;
    int interval_ = 0;
};

// How a page answers a request for its text.
enum class Answer {
    kNow,    // inside ReadBodyText
    kLater,  // when the test calls AnswerPendingReads()
    kNever,  // not at all
};

struct FakePage {
    std::optional<std::string> text = std::string();  // GBK; std::nullopt: unreadable
    Answer answer = Answer::kNow;
    // What the browser tells of the load: by default a page it shows, at the address asked for.
    LoadStage stage = LoadStage::kShown;
    std::string final_address;  // empty: the address asked for
    int http_status = 0;
    std::string error;
    std::string retry_after;  // the Retry-After header as sent
    // What the browser finds in the document, for a run that asks (ReadPage).
    PageFacts facts;
};

class FakeBrowser : public Browser {
public:
    explicit FakeBrowser(Journal* journal = nullptr) : journal_(journal) {}

    // --- Script ---
    // A navigation leaves a document behind (the browser shows something, even an error page).
    bool navigation_loads_document = true;
    bool has_document = false;
    // Navigate throws after recording the address.
    bool throw_on_navigate = false;
    // The page behind every address, unless page_for decides otherwise.
    FakePage default_page;
    std::function<FakePage(const std::string& address)> page_for;
    // Run inside Navigate and ClearBrowsingData, for events that arrive during those calls.
    std::function<void(const std::string& address)> on_navigate;
    std::function<void()> on_clear;
    // What ClearBrowsingData reports as failed; empty: it clears.
    std::string clearing_failure;

    // --- Record ---
    std::vector<std::string> navigations;
    int clears = 0;
    int reads = 0;
    std::vector<PageQuery> queries;  // of every ReadPage
    int replaced_pages = 0;

    void Navigate(const std::string& address) override {
        navigations.push_back(address);
        Note(journal_, "navigate " + address);
        if (on_navigate) {
            on_navigate(address);
        }
        if (throw_on_navigate) {
            throw UserError("navigation failed");
        }
        if (navigation_loads_document) {
            has_document = true;
        }
    }

    bool HasDocument() const override { return has_document; }

    void ReadBodyText(std::function<void(std::optional<std::string>)> done) override {
        ++reads;
        Note(journal_, "read");
        FakePage page = CurrentPage();
        switch (page.answer) {
            case Answer::kNow:
                done(std::move(page.text));
                break;
            case Answer::kLater:
                pending_.push_back({std::move(done), std::move(page.text)});
                break;
            case Answer::kNever:
                unanswered_.push_back(std::move(done));
                break;
        }
    }

    void ReadPage(const PageQuery& query,
                  std::function<void(std::optional<std::string>, PageFacts)> done) override {
        queries.push_back(query);
        PageFacts facts = CurrentPage().facts;
        ReadBodyText([done = std::move(done),
                      facts = std::move(facts)](std::optional<std::string> text) mutable {
            done(std::move(text), std::move(facts));
        });
    }

    std::string ClearBrowsingData() noexcept override {
        ++clears;
        Note(journal_, "clear");
        if (on_clear) {
            on_clear();
        }
        return clearing_failure;
    }

    PageLoad CurrentLoad() const override {
        const FakePage page = CurrentPage();
        PageLoad load;
        load.stage = page.stage;
        load.final_address = page.final_address.empty() ? LastAddress() : page.final_address;
        load.http_status = page.http_status;
        load.error = page.error;
        load.retry_after = page.retry_after;
        return load;
    }

    void ReplacePage() noexcept override {
        ++replaced_pages;
        Note(journal_, "replace page");
    }

    // The page of the address navigated to last (the default page before any navigation).
    FakePage CurrentPage() const {
        if (page_for && !navigations.empty()) {
            return page_for(navigations.back());
        }
        return default_page;
    }

    const std::string& LastAddress() const {
        static const std::string none;
        return navigations.empty() ? none : navigations.back();
    }

    std::size_t PendingReads() const { return pending_.size(); }

    // Answers the waiting reads, oldest first, each with the text its page had when it was
    // asked. A run's error leaves here as it would leave the program's error boundary; the reads
    // not yet answered then stay waiting.
    void AnswerPendingReads() {
        while (!pending_.empty()) {
            PendingRead read = std::move(pending_.front());
            pending_.pop_front();
            read.done(std::move(read.text));
        }
    }

    std::size_t UnansweredReads() const { return unanswered_.size(); }

    // Answers the oldest waiting read with the given text instead.
    void AnswerOldestReadWith(std::optional<std::string> text) {
        PendingRead read = std::move(pending_.front());
        pending_.pop_front();
        read.done(std::move(text));
    }

private:
    struct PendingRead {
        std::function<void(std::optional<std::string>)> done;
        std::optional<std::string> text;
    };

    Journal* journal_;
    std::deque<PendingRead> pending_;
    std::vector<std::function<void(std::optional<std::string>)>> unanswered_;
};

// One scripted answer to the starting-line question: the text (std::nullopt: Cancel) and what
// happens while the question is open (ticks and page loads still arrive then).
struct ScriptedAnswer {
    std::optional<std::string> answer;
    std::function<void()> while_open;
};

struct AskedQuestion {
    std::string caption;
    std::string prompt;
    std::string value;
};

class FakeWindow : public RunWindow {
public:
    explicit FakeWindow(Journal* journal = nullptr) : journal_(journal) {}

    // --- Controls, as the test sets them ---
    std::vector<std::string> keyword_lines;
    std::string engine_text;
    int interval_seconds = 8;
    bool dedupe = false;
    ContactKinds kinds = ContactKinds::FaxOnly();

    // --- Controls, as the run leaves them ---
    std::array<std::string, 7> status;
    std::vector<std::pair<int, std::string>> status_history;
    bool search_enabled = true;
    bool stop_enabled = false;
    int repaints = 0;
    std::vector<int> pauses;
    // The keyword lines the run said it searches, in order (-1: the run finished).
    std::vector<std::int32_t> shown_keyword_lines;

    // --- Dialogs ---
    // Answers to the starting-line question, in order; with none left the question is
    // cancelled.
    std::deque<ScriptedAnswer> answers;
    std::vector<AskedQuestion> questions;
    std::vector<std::string> informations;
    std::vector<std::string> messages;
    std::vector<std::string> notices;          // ShowNotice
    std::vector<LayoutChange> layout_changes;  // EnginePagesChanged
    // Runs while an information or plain message box is open.
    std::function<void()> while_message_open;

    // --- Page outcomes, verification pages, failing engines ---
    PageOutcomeCounts outcome_counts;
    std::vector<BlockedPage> blocked_pages;
    // The answer to each verification page; with none left, the run waits for the user.
    std::deque<VerificationResponse> verification_responses;
    std::vector<EngineFailure> engine_failures;
    // Answers to the failing-engine question; with none left the run goes on.
    std::deque<bool> go_on_answers;
    // The engine's interval as the run showed it, each change; and each wait for a busy engine.
    std::vector<std::int64_t> request_intervals;
    struct BusyEngine {
        std::string engine_name;
        int http_status = 0;
        std::int64_t wait_ms = 0;
    };
    std::vector<BusyEngine> busy_engines;

    // --- The keyword list at the start ---
    // The answer to the keyword-list question; it is counted in keyword_list_questions.
    bool keyword_lines_accepted = true;
    int keyword_list_questions = 0;
    int keyword_list_keeps = 0;
    // The blank lines the run said it passed over, as it said them.
    std::vector<std::int32_t> blank_line_counts;

    // --- Progress file ---
    std::vector<files::ProgressRecord> progress_writes;
    // When set, WriteProgressFile throws UserError with this message and writes nothing.
    std::optional<std::string> progress_write_error;
    int failed_progress_writes = 0;

    void Answer(std::optional<std::string> answer, std::function<void()> while_open = {}) {
        answers.push_back({std::move(answer), std::move(while_open)});
    }

    // The texts a panel received, in order.
    std::vector<std::string> PanelHistory(int panel) const {
        std::vector<std::string> texts;
        for (const auto& [p, text] : status_history) {
            if (p == panel) {
                texts.push_back(text);
            }
        }
        return texts;
    }

    std::vector<std::string> KeywordLines() override { return keyword_lines; }
    std::string EngineText() override { return engine_text; }
    int IntervalSeconds() override { return interval_seconds; }
    bool DedupeChecked() override { return dedupe; }
    ContactKinds KindsChosen() override { return kinds; }

    void SetStatusText(int panel, const std::string& text) override {
        status.at(static_cast<std::size_t>(panel)) = text;
        status_history.emplace_back(panel, text);
        Note(journal_, "status " + std::to_string(panel) + " " + text);
    }
    void SetSearchEnabled(bool enabled) override {
        search_enabled = enabled;
        Note(journal_, enabled ? "search on" : "search off");
    }
    void SetStopEnabled(bool enabled) override {
        stop_enabled = enabled;
        Note(journal_, enabled ? "stop on" : "stop off");
    }
    void Repaint() override {
        ++repaints;
        Note(journal_, "repaint");
    }
    void Pause(int milliseconds) override {
        pauses.push_back(milliseconds);
        Note(journal_, "pause " + std::to_string(milliseconds));
    }

    std::optional<std::string> InputQuery(const std::string& caption, const std::string& prompt,
                                          const std::string& value) override {
        questions.push_back({caption, prompt, value});
        Note(journal_, "question " + value);
        if (answers.empty()) {
            return std::nullopt;
        }
        ScriptedAnswer scripted = std::move(answers.front());
        answers.pop_front();
        if (scripted.while_open) {
            scripted.while_open();
        }
        return scripted.answer;
    }
    void ShowInformation(const std::string& message) override {
        informations.push_back(message);
        Note(journal_, "information " + message);
        if (while_message_open) {
            while_message_open();
        }
    }
    void ShowMessage(const std::string& message) override {
        messages.push_back(message);
        Note(journal_, "message " + message);
        if (while_message_open) {
            while_message_open();
        }
    }

    void ShowNotice(const std::string& message) override {
        notices.push_back(message);
        Note(journal_, "notice " + message);
    }

    void WriteProgressFile(const files::ProgressRecord& record) override {
        if (progress_write_error) {
            ++failed_progress_writes;
            Note(journal_, "progress failed");
            throw UserError(*progress_write_error);
        }
        progress_writes.push_back(record);
        Note(journal_, "progress " + std::to_string(record.keyword_position));
    }
    void ShowKeywordLine(std::int32_t line) override { shown_keyword_lines.push_back(line); }
    bool ConfirmKeywordLines() override {
        ++keyword_list_questions;
        Note(journal_, "keyword lines question");
        return keyword_lines_accepted;
    }
    void KeepKeywordList() override {
        ++keyword_list_keeps;
        Note(journal_, "keep keyword list");
    }
    void ShowBlankLinesPassedOver(std::int32_t count) override {
        blank_line_counts.push_back(count);
    }

    void ShowPageOutcomes(const PageOutcomeCounts& counts) override { outcome_counts = counts; }
    void ShowRequestInterval(std::int64_t milliseconds) override {
        request_intervals.push_back(milliseconds);
    }
    void EngineBusy(const std::string& engine_name, int http_status,
                    std::int64_t wait_ms) override {
        busy_engines.push_back({engine_name, http_status, wait_ms});
        Note(journal_, "busy " + std::to_string(http_status) + " " + std::to_string(wait_ms));
    }
    VerificationResponse VerificationPageShown(const BlockedPage& page) override {
        blocked_pages.push_back(page);
        Note(journal_, "blocked " + page.address);
        if (verification_responses.empty()) {
            return {VerificationResponse::Action::kWaitForUser, 0};
        }
        const VerificationResponse response = verification_responses.front();
        verification_responses.pop_front();
        return response;
    }
    void EnginePagesChanged(const LayoutChange& change) override {
        layout_changes.push_back(change);
        Note(journal_, "layout changed " + change.engine_name);
    }
    bool GoOnWithFailingEngine(const EngineFailure& failure) override {
        engine_failures.push_back(failure);
        Note(journal_, "failing engine");
        if (go_on_answers.empty()) {
            return true;
        }
        const bool answer = go_on_answers.front();
        go_on_answers.pop_front();
        return answer;
    }

private:
    Journal* journal_;
};

// Keeps what a run tells its journal, and notes each call in the shared record.
class RecordingRunJournal : public RunJournal {
public:
    explicit RecordingRunJournal(Journal* journal = nullptr) : journal_(journal) {}

    std::vector<RunOpening> openings;
    std::vector<PageReport> pages;
    std::vector<std::pair<RunEnding, std::int32_t>> endings;

    void RunStarted(const RunOpening& opening) noexcept override {
        openings.push_back(opening);
        Note(journal_, "run started");
    }
    void PageProcessed(const PageReport& page) noexcept override {
        pages.push_back(page);
        Note(journal_, "page processed");
    }
    void RunEnded(RunEnding ending, std::int32_t keyword_position) noexcept override {
        endings.emplace_back(ending, keyword_position);
        Note(journal_, ending == RunEnding::kStopped ? "run stopped" : "run finished");
    }

private:
    Journal* journal_;
};

}  // namespace velmofax::harvest::fakes
