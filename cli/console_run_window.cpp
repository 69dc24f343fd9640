#include "cli/console_run_window.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "cli/cli_support.h"
#include "files/progress_file.h"
#include "harvest/engine_pace_meter.h"
#include "harvest/run_controller.h"
#include "text/gbk_codec.h"

namespace velmofax::cli {
namespace {

constexpr char kBlocked[] = "搜索引擎要求验证，搜索已停止，下次运行从该关键字继续：";
constexpr char kBlockedRetry[] = "搜索引擎要求验证：";
constexpr char kBlockedRetryWait[] = "，";
constexpr char kBlockedRetryMinutes[] = " 分钟后再试（第 ";
constexpr char kBlockedRetrySeconds[] = " 秒后再试（第 ";
constexpr char kBlockedRetryEnd[] = " 次）";
constexpr char kBusyStart[] = "搜索引擎 ";
constexpr char kBusyStatus[] = " 繁忙（HTTP ";
constexpr char kBusyWait[] = "），";
constexpr char kBusyEnd[] = " 秒后再试";
constexpr char kIntervalStart[] = " 间隔 ";
constexpr char kIntervalEnd[] = " 秒";
constexpr char kVerificationAddress[] = "（验证页 ";
constexpr char kVerificationAddressEnd[] = "）";
constexpr char kEngineFailingStopped[] = "；搜索已停止";
constexpr char kSummaryPages[] = "页面 ";
constexpr char kSummaryNumbers[] = "：有号码 ";
constexpr char kSummaryNoNumbers[] = "，无号码 ";
constexpr char kSummaryVerification[] = "，验证 ";
constexpr char kSummaryError[] = "，出错 ";
constexpr char kSummaryNeverCompleted[] = "，未完成 ";
constexpr char kSummaryBlankLines[] = "；跳过空行 ";
constexpr char kSummaryUnrecognised[] = "，页面未识别 ";

}  // namespace

ConsoleRunWindow::ConsoleRunWindow(Settings settings) : settings_(std::move(settings)) {}

void ConsoleRunWindow::Say(const std::string& message) const {
    PrintError(settings_.label + message);
}

// Sets the window up to run a single keyword line. The list then has one entry, so the answer to
// the start question is fixed at "0", its index. The flags and counts of the previous line are
// cleared so that they cannot be taken for this one's result.
void ConsoleRunWindow::PrepareLine(const std::string& line) {
    settings_.keyword_lines = {line};
    settings_.start_answer = "0";
    run_started_ = false;
    run_finished_ = false;
    progress_written_ = false;
    ended_blocked_ = false;
    ended_for_failing_engine_ = false;
    counts_ = {};
}

void ConsoleRunWindow::SetStatusText(int panel, const std::string& text) {
    if (panel < 0 || panel > 6) {
        return;
    }
    const bool changed = panels_[panel] != text;
    panels_[panel] = text;
    if (panel == 5) {
        // The run writes the count as digits.
        std::int64_t found = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), found);
        found_ = error == std::errc() ? found : 0;
    }
    // The state texts ("正在搜索...", "搜索已经结束！" ...) get a line of their own.
    if (panel == 6 && changed) {
        Say(text);
    }
}

void ConsoleRunWindow::RequestMade(const std::string& address) {
    if (panels_[3] != last_keyword_) {
        last_keyword_ = panels_[3];
        page_ordinal_ = 0;
    }
    ++page_ordinal_;
    // "关键字 3/12 第 2 页 号码 17 间隔 8 秒 http://..."
    std::string line = text::Gbk("关键字 ") + panels_[3] + "/" + panels_[1] + text::Gbk(" 第 ") +
                       std::to_string(page_ordinal_) + text::Gbk(" 页 号码 ") +
                       (panels_[5].empty() ? "0" : panels_[5]) + text::Gbk(kIntervalStart) +
                       harvest::DecimalSeconds(interval_ms_) + text::Gbk(kIntervalEnd) + " " +
                       address;
    Say(line);
}

// Finishing needs the full sequence: disable, WriteProgressFile, enable. Without the middle step,
// enabling leaves run_finished_ false.
void ConsoleRunWindow::SetSearchEnabled(bool enabled) {
    // Stop gives Search back too; only the finish step does so after writing the progress file.
    if (!enabled) {
        run_started_ = true;
        progress_written_ = false;
    } else if (run_started_ && progress_written_) {
        run_finished_ = true;
    }
    if (state_changed_) {
        state_changed_();
    }
}

void ConsoleRunWindow::Pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The title and prompt are ignored. The configured answer is used if there is one, otherwise the
// proposed value is accepted, so the caller never sees a cancelled dialog.
std::optional<std::string> ConsoleRunWindow::InputQuery(const std::string&, const std::string&,
                                                        const std::string& value) {
    return settings_.start_answer ? *settings_.start_answer : value;
}

void ConsoleRunWindow::ShowInformation(const std::string& message) {
    Say(message);
}

void ConsoleRunWindow::ShowMessage(const std::string& message) {
    Say(message);
}

void ConsoleRunWindow::WriteProgressFile(const files::ProgressRecord& record) {
    if (!settings_.write_progress_file) {
        // A run that is told not to write the file still has to count as saved, or
        // SetSearchEnabled could not mark it as finished.
        progress_written_ = true;
        return;
    }
    try {
        files::WriteProgressFile(settings_.program_directory, record);
        progress_written_ = true;
    } catch (...) {
        // The failure is recorded and announced before the exception goes on, so the listener
        // learns of it whatever the caller does with the exception.
        progress_write_failed_ = true;
        if (state_changed_) {
            state_changed_();
        }
        throw;
    }
}

void ConsoleRunWindow::ShowPageOutcomes(const harvest::PageOutcomeCounts& counts) {
    // The new counts replace the old ones and are not added to them.
    counts_ = counts;
    if (page_counted_) {
        page_counted_();
    }
}

void ConsoleRunWindow::ShowNotice(const std::string& message) {
    Say(message);
}

harvest::VerificationResponse ConsoleRunWindow::VerificationPageShown(
    const harvest::BlockedPage& page) {
    using Action = harvest::VerificationResponse::Action;
    std::string where = page.address;
    if (!page.final_address.empty() && page.final_address != page.address) {
        where += text::Gbk(kVerificationAddress) + page.final_address +
                 text::Gbk(kVerificationAddressEnd);
    }
    if (event_handler_) {
        EventFigures figures = Figures();
        figures.emplace_back("ENGINE", text::Utf8FromGbk(page.engine_name));
        figures.emplace_back("KEYWORD", text::Utf8FromGbk(page.keyword));
        figures.emplace_back("KEYWORD_LINE", std::to_string(page.keyword_line));
        figures.emplace_back("ADDRESS", text::Utf8FromGbk(page.address));
        figures.emplace_back("ATTEMPT", std::to_string(page.attempt));
        event_handler_("verification", figures);
    }
    if (page.attempt <= settings_.block_tries) {
        const std::int64_t wait_ms = settings_.block_retry_minutes
                                         ? std::int64_t{*settings_.block_retry_minutes} * 60 * 1000
                                         : page.backed_off_wait_ms;
        const std::string wait =
            settings_.block_retry_minutes
                ? std::to_string(*settings_.block_retry_minutes) + text::Gbk(kBlockedRetryMinutes)
                : harvest::DecimalSeconds(wait_ms) + text::Gbk(kBlockedRetrySeconds);
        Say(text::Gbk(kBlockedRetry) + where + text::Gbk(kBlockedRetryWait) + wait +
            std::to_string(page.attempt) + "/" + std::to_string(settings_.block_tries) +
            text::Gbk(kBlockedRetryEnd));
        return {Action::kAskAgainLater,
                static_cast<int>(std::clamp<std::int64_t>(wait_ms, 1, INT_MAX))};
    }
    ended_blocked_ = true;
    Say(text::Gbk(kBlocked) + where);
    return {Action::kStop, 0};
}

bool ConsoleRunWindow::GoOnWithFailingEngine(const harvest::EngineFailure& failure) {
    // Nobody is there to answer: the run ends, and the exit status says why.
    ended_for_failing_engine_ = true;
    if (event_handler_) {
        EventFigures figures = Figures();
        figures.emplace_back("ENGINE", text::Utf8FromGbk(failure.engine_name));
        figures.emplace_back("FAILED_PAGES", std::to_string(failure.pages));
        figures.emplace_back("LAST_ERROR", text::Utf8FromGbk(failure.last_error));
        event_handler_("engine-failing", figures);
    }
    Say(harvest::EngineFailureText(failure) + text::Gbk(kEngineFailingStopped));
    return false;
}

ConsoleRunWindow::EventFigures ConsoleRunWindow::FiguresOf(const Counts& counts) {
    using harvest::PageOutcome;
    const harvest::PageOutcomeCounts& pages = counts.pages;
    return {
        {"PAGES", std::to_string(pages.Total())},
        {"PAGES_WITH_NUMBERS", std::to_string(pages[PageOutcome::kResultsWithNumbers])},
        {"VERIFICATION_PAGES", std::to_string(pages[PageOutcome::kVerification])},
        {"FAILED_PAGES_IN_ALL",
         std::to_string(pages[PageOutcome::kError] + pages[PageOutcome::kNeverCompleted])},
        {"NUMBERS", std::to_string(counts.numbers)},
        {"INTERVAL_MS", std::to_string(counts.interval_ms)},
    };
}

void ConsoleRunWindow::ShowRequestInterval(std::int64_t milliseconds) {
    interval_ms_ = milliseconds;
    if (interval_shown_) {
        interval_shown_(milliseconds);
    }
}

void ConsoleRunWindow::EngineBusy(const std::string& engine_name, int http_status,
                                  std::int64_t wait_ms) {
    PrintError(text::Gbk(kBusyStart) + engine_name + text::Gbk(kBusyStatus) +
               std::to_string(http_status) + text::Gbk(kBusyWait) +
               harvest::DecimalSeconds(wait_ms) + text::Gbk(kBusyEnd));
}

void ConsoleRunWindow::EnginePagesChanged(const harvest::LayoutChange& change) {
    const std::filesystem::path file =
        settings_.program_directory / harvest::kEngineSettingsFileName;
    Say(harvest::LayoutChangeText(change, text::GbkFromUtf8(file.string())));
}

std::string OutcomeSummaryText(const harvest::PageOutcomeCounts& counts, std::int32_t blank_lines) {
    using harvest::PageOutcome;
    std::string summary =
        text::Gbk(kSummaryPages) + std::to_string(counts.Total()) + text::Gbk(kSummaryNumbers) +
        std::to_string(counts[PageOutcome::kResultsWithNumbers]) + text::Gbk(kSummaryNoNumbers) +
        std::to_string(counts[PageOutcome::kResultsWithoutNumbers]) +
        text::Gbk(kSummaryVerification) + std::to_string(counts[PageOutcome::kVerification]) +
        text::Gbk(kSummaryError) + std::to_string(counts[PageOutcome::kError]) +
        text::Gbk(kSummaryNeverCompleted) + std::to_string(counts[PageOutcome::kNeverCompleted]);
    // Only engines whose profile counts result entries have such pages.
    if (counts[PageOutcome::kUnrecognised] > 0) {
        summary +=
            text::Gbk(kSummaryUnrecognised) + std::to_string(counts[PageOutcome::kUnrecognised]);
    }
    if (blank_lines > 0) {
        summary += text::Gbk(kSummaryBlankLines) + std::to_string(blank_lines);
    }
    return summary;
}

std::string ConsoleRunWindow::OutcomeSummary() const {
    return OutcomeSummaryText(counts_, blank_lines_);
}

}  // namespace velmofax::cli
