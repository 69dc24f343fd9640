#include "harvest/engine_pace_meter.h"

#include <algorithm>
#include <utility>

namespace velmofax::harvest {

std::string DecimalSeconds(std::int64_t milliseconds) {
    const std::int64_t tenths = (std::max<std::int64_t>(milliseconds, 0) + 50) / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        text += "." + std::to_string(tenths % 10);
    }
    return text;
}

EnginePaceMeter::EnginePaceMeter(std::string engine_name, int interval_seconds) {
    figures_.engine_name = std::move(engine_name);
    figures_.interval_ms = std::int64_t{interval_seconds} * 1000;
}

void EnginePaceMeter::Started(std::int64_t now_ms, std::int32_t start_line,
                              std::size_t keyword_count) {
    const std::string name = std::move(figures_.engine_name);
    const std::int64_t interval = figures_.interval_ms;
    figures_ = EngineFigures();
    figures_.engine_name = name;
    figures_.interval_ms = interval;
    started_ms_ = now_ms;
    finished_ms_.reset();
    start_line_ = std::max<std::int32_t>(start_line, 0);
    current_line_ = start_line_;
    keyword_count_ = keyword_count;
}

void EnginePaceMeter::PageProcessed(const PageReport& page, std::int64_t now_ms) {
    static_cast<void>(now_ms);
    figures_.outcomes.Add(page.outcome);
    for (const PageFind& find : page.finds) {
        ++figures_.numbers;
        if (find.appended) {
            ++figures_.new_numbers;
        }
    }
    current_line_ = std::max(current_line_, page.keyword_line);
}

void EnginePaceMeter::Finished(std::int64_t now_ms) {
    finished_ms_ = now_ms;
}

EngineFigures EnginePaceMeter::Figures(std::int64_t now_ms) const {
    EngineFigures figures = figures_;
    if (current_interval_ms_ > 0) {
        figures.interval_ms = current_interval_ms_;
    }
    const std::int64_t end_ms = finished_ms_.value_or(now_ms);
    const std::int64_t elapsed_ms = std::max<std::int64_t>(end_ms - started_ms_, 0);
    figures.elapsed_seconds = elapsed_ms / 1000;
    if (elapsed_ms > 0) {
        figures.pages_per_minute = static_cast<double>(figures.outcomes.Total()) * 60000.0 /
                                   static_cast<double>(elapsed_ms);
    }
    if (finished_ms_) {
        figures.seconds_left = 0;
        return figures;
    }
    // The line being searched is not done yet: the lines before it took the time so far.
    const std::int64_t lines_done = current_line_ - start_line_;
    const std::int64_t lines_left =
        static_cast<std::int64_t>(keyword_count_) - static_cast<std::int64_t>(current_line_);
    if (lines_done > 0 && lines_left >= 0) {
        figures.seconds_left = elapsed_ms * lines_left / lines_done / 1000;
    }
    return figures;
}

PaceMeteringJournal::PaceMeteringJournal(RunJournal* inner, EnginePaceMeter& meter,
                                         std::function<std::int64_t()> now_ms,
                                         std::function<void()> changed)
    : inner_(inner), meter_(meter), now_ms_(std::move(now_ms)), changed_(std::move(changed)) {}

void PaceMeteringJournal::RunStarted(const RunOpening& opening) noexcept {
    meter_.SetInterval(opening.interval_seconds);
    meter_.Started(now_ms_(), opening.start_line, opening.keyword_count);
    if (inner_ != nullptr) {
        inner_->RunStarted(opening);
    }
    Changed();
}

void PaceMeteringJournal::PageProcessed(const PageReport& page) noexcept {
    meter_.PageProcessed(page, now_ms_());
    if (inner_ != nullptr) {
        inner_->PageProcessed(page);
    }
    Changed();
}

void PaceMeteringJournal::RunEnded(RunEnding ending, std::int32_t keyword_position) noexcept {
    meter_.Finished(now_ms_());
    if (inner_ != nullptr) {
        inner_->RunEnded(ending, keyword_position);
    }
    Changed();
}

void PaceMeteringJournal::Changed() noexcept {
    // A journal never throws; the figures shown are only a view of the run.
    try {
        if (changed_) {
            changed_();
        }
    } catch (...) {
    }
}

}  // namespace velmofax::harvest
