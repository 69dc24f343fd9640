#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/interval_range.h"
#include "harvest/run_interfaces.h"

namespace velmofax::cli {

// "页面 12：有号码 8，无号码 2，验证 0，出错 1，未完成 1" (GBK), and "；跳过空行 3" after it when
// blank keyword lines were passed over.
std::string OutcomeSummaryText(const harvest::PageOutcomeCounts& counts, std::int32_t blank_lines);

// The window a headless run happens on: settings fixed when the run starts, the starting-line
// question answered in advance, messages and status texts on standard error. (The numbers found
// go to standard output through NumberPrinter.)
class ConsoleRunWindow final : public harvest::RunWindow {
public:
    static constexpr int kDefaultBlockTries = 5;

    struct Settings {
        std::vector<std::string> keyword_lines;  // GBK
        std::string engine_text;                 // GBK
        int interval_seconds = files::kDefaultIntervalSeconds;
        bool dedupe = false;
        harvest::ContactKinds kinds = harvest::ContactKinds::FaxOnly();
        std::optional<std::string> start_answer;  // the answer to the question; none = accept
        std::filesystem::path program_directory;
        // How often in a row a blocked page is asked for again before the run ends at it (0: at
        // the first verification page).
        int block_tries = kDefaultBlockTries;
        // Minutes to wait before a blocked page is asked for again; none: the engine's
        // backed-off interval.
        std::optional<int> block_retry_minutes;
        // A keyword queue's worker keeps no progress file: its position is the queue's. Nor
        // does one engine of several: the run writes one for them all.
        bool write_progress_file = true;
        // Put before each line it prints ("[Baidu] "), GBK: one engine of several.
        std::string label;
    };

    explicit ConsoleRunWindow(Settings settings);

    const Settings& Given() const { return settings_; }
    std::int32_t BlankLinesPassedOver() const { return blank_lines_; }

    // The next run searches this one line (GBK), from its start: a queue's line.
    void PrepareLine(const std::string& line);

    // True once Search has started a run, and then once its finish step has given Search back.
    bool RunStarted() const { return run_started_; }
    bool RunFinished() const { return run_finished_; }
    // The finish step could not write the progress file.
    bool ProgressWriteFailed() const { return progress_write_failed_; }
    // The run ended at a verification page, or at an engine that failed page after page.
    bool EndedBlocked() const { return ended_blocked_; }
    bool EndedForFailingEngine() const { return ended_for_failing_engine_; }
    // "页面 12：有号码 8，无号码 2，验证 0，出错 1，未完成 1" (GBK), and "；跳过空行 3" after
    // it when the run passed over blank keyword lines.
    std::string OutcomeSummary() const;
    // A line on standard error for each page asked for: keyword i of n, page, count, address.
    void RequestMade(const std::string& address);
    // Called after each change that may end the run.
    void SetStateChanged(std::function<void()> changed) { state_changed_ = std::move(changed); }
    // Called once a page has been counted, before the run asks for the next one.
    void SetPageCounted(std::function<void()> counted) { page_counted_ = std::move(counted); }
    // Told the interval the engine waits now, whenever it changes.
    void SetIntervalShown(std::function<void(std::int64_t milliseconds)> shown) {
        interval_shown_ = std::move(shown);
    }
    // A run's event ("verification", "engine-failing") and its figures (names and UTF-8
    // values), for the --on-event program.
    using EventFigures = std::vector<std::pair<std::string, std::string>>;
    void SetEventHandler(std::function<void(const std::string&, const EventFigures&)> handler) {
        event_handler_ = std::move(handler);
    }
    // What the run has counted at this moment, and the interval it waits now.
    struct Counts {
        harvest::PageOutcomeCounts pages;
        std::int64_t numbers = 0;
        std::int64_t interval_ms = 0;
    };
    Counts Counted() const { return {counts_, found_, interval_ms_}; }
    // The figures of `counts` by name, as the --on-event program gets them.
    static EventFigures FiguresOf(const Counts& counts);
    EventFigures Figures() const { return FiguresOf(Counted()); }

    // RunWindow
    std::vector<std::string> KeywordLines() override { return settings_.keyword_lines; }
    std::string EngineText() override { return settings_.engine_text; }
    int IntervalSeconds() override { return settings_.interval_seconds; }
    bool DedupeChecked() override { return settings_.dedupe; }
    harvest::ContactKinds KindsChosen() override { return settings_.kinds; }
    void SetStatusText(int panel, const std::string& text) override;
    void SetSearchEnabled(bool enabled) override;
    void SetStopEnabled(bool) override {}
    void Repaint() override {}
    void Pause(int milliseconds) override;
    std::optional<std::string> InputQuery(const std::string& caption, const std::string& prompt,
                                          const std::string& value) override;
    void ShowInformation(const std::string& message) override;
    void ShowMessage(const std::string& message) override;
    void ShowNotice(const std::string& message) override;
    void WriteProgressFile(const files::ProgressRecord& record) override;
    void ShowPageOutcomes(const harvest::PageOutcomeCounts& counts) override;
    void ShowBlankLinesPassedOver(std::int32_t count) override { blank_lines_ = count; }
    harvest::VerificationResponse VerificationPageShown(const harvest::BlockedPage& page) override;
    bool GoOnWithFailingEngine(const harvest::EngineFailure& failure) override;
    void ShowRequestInterval(std::int64_t milliseconds) override;
    void EngineBusy(const std::string& engine_name, int http_status, std::int64_t wait_ms) override;
    void EnginePagesChanged(const harvest::LayoutChange& change) override;

private:
    void Say(const std::string& message) const;

    Settings settings_;
    std::string panels_[7];
    std::string last_keyword_;
    int page_ordinal_ = 0;
    bool run_started_ = false;
    bool run_finished_ = false;
    bool progress_written_ = false;
    bool progress_write_failed_ = false;
    bool ended_blocked_ = false;
    bool ended_for_failing_engine_ = false;
    harvest::PageOutcomeCounts counts_;
    std::int32_t blank_lines_ = 0;
    std::int64_t interval_ms_ = 0;
    std::int64_t found_ = 0;  // as the found-numbers panel tells it
    std::function<void()> state_changed_;
    std::function<void()> page_counted_;
    std::function<void(std::int64_t)> interval_shown_;
    std::function<void(const std::string&, const EventFigures&)> event_handler_;
};

}  // namespace velmofax::cli
