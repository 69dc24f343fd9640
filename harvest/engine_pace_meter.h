#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "harvest/run_journal.h"

namespace velmofax::harvest {

// What one engine of a run has done so far: for the command line's progress lines and summary,
// and the window's page counts.
struct EngineFigures {
    std::string engine_name;  // GBK
    PageOutcomeCounts outcomes;
    std::int64_t numbers = 0;      // every find, duplicates included
    std::int64_t new_numbers = 0;  // the finds that went into the number list
    std::int64_t interval_ms = 0;  // the interval the engine waits now
    double pages_per_minute = 0;
    std::int64_t elapsed_seconds = 0;
    // From the keyword lines still to search at the pace measured so far; none before the first
    // line is done, 0 once the engine has finished.
    std::optional<std::int64_t> seconds_left;
};

// Milliseconds as seconds with one decimal where it counts: "2", "2.5" (rounded to a tenth).
std::string DecimalSeconds(std::int64_t milliseconds);

// Measures one engine's pace from its run's pages. Times are milliseconds on any steady clock.
class EnginePaceMeter {
public:
    EnginePaceMeter(std::string engine_name, int interval_seconds);

    void Started(std::int64_t now_ms, std::int32_t start_line, std::size_t keyword_count);
    void PageProcessed(const PageReport& page, std::int64_t now_ms);
    // The run's interval as the user gave it.
    void SetInterval(int seconds) { figures_.interval_ms = std::int64_t{seconds} * 1000; }
    // The interval the engine waits now, as its pace tells it; it stands in the figures over the
    // given one, also in later runs, until told again.
    void SetCurrentInterval(std::int64_t milliseconds) { current_interval_ms_ = milliseconds; }
    void Finished(std::int64_t now_ms);

    EngineFigures Figures(std::int64_t now_ms) const;

private:
    EngineFigures figures_;
    std::int64_t started_ms_ = 0;
    std::optional<std::int64_t> finished_ms_;
    std::int32_t start_line_ = 0;
    std::int32_t current_line_ = 0;
    std::size_t keyword_count_ = 0;
    std::int64_t current_interval_ms_ = 0;
};

// A run's journal in front of another: measures the engine's pace from the run's start, pages
// and end, then tells `changed`. Times come from `now_ms`, any steady clock in milliseconds.
class PaceMeteringJournal final : public RunJournal {
public:
    PaceMeteringJournal(RunJournal* inner, EnginePaceMeter& meter,
                        std::function<std::int64_t()> now_ms, std::function<void()> changed);

    // Whom it passes the run on to; set it between runs.
    void SetInner(RunJournal* inner) { inner_ = inner; }

    void RunStarted(const RunOpening& opening) noexcept override;
    void PageProcessed(const PageReport& page) noexcept override;
    void RunEnded(RunEnding ending, std::int32_t keyword_position) noexcept override;

private:
    void Changed() noexcept;

    RunJournal* inner_;
    EnginePaceMeter& meter_;
    std::function<std::int64_t()> now_ms_;
    std::function<void()> changed_;
};

}  // namespace velmofax::harvest
