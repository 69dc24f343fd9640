#include "cli/console_run_window.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "cli/cli_support.h"
#include "files/progress_file.h"
#include "text/gbk_codec.h"

namespace velmofax::cli {

ConsoleRunWindow::ConsoleRunWindow(Settings settings) : settings_(std::move(settings)) {}

void ConsoleRunWindow::ShowNumbersOf(harvest::NumberList& numbers) {
    numbers_ = &numbers;
    numbers.SetObserver(this);
}

void ConsoleRunWindow::SetStatusText(int panel, const std::string& text) {
    if (panel < 0 || panel > 6) {
        return;
    }
    const bool changed = panels_[panel] != text;
    panels_[panel] = text;
    // The state texts ("正在搜索...", "搜索已经结束！" ...) get a line of their own.
    if (panel == 6 && changed) {
        PrintError(text);
    }
}

void ConsoleRunWindow::RequestMade(const std::string& address) {
    if (panels_[3] != last_keyword_) {
        last_keyword_ = panels_[3];
        page_ordinal_ = 0;
    }
    ++page_ordinal_;
    // "关键字 3/12 第 2 页 号码 17 http://..."
    std::string line = text::Gbk("关键字 ") + panels_[3] + "/" + panels_[1] + text::Gbk(" 第 ") +
                       std::to_string(page_ordinal_) + text::Gbk(" 页 号码 ") +
                       (panels_[5].empty() ? "0" : panels_[5]) + " " + address;
    PrintError(line);
}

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

std::optional<std::string> ConsoleRunWindow::InputQuery(const std::string&, const std::string&,
                                                        const std::string& value) {
    return settings_.start_answer ? *settings_.start_answer : value;
}

void ConsoleRunWindow::ShowInformation(const std::string& message) {
    PrintError(message);
}

void ConsoleRunWindow::ShowMessage(const std::string& message) {
    PrintError(message);
}

void ConsoleRunWindow::WriteProgressFile(const files::ProgressRecord& record) {
    try {
        files::WriteProgressFile(settings_.program_directory, record);
        progress_written_ = true;
    } catch (...) {
        progress_write_failed_ = true;
        if (state_changed_) {
            state_changed_();
        }
        throw;
    }
}

void ConsoleRunWindow::NumberAppended(std::size_t index) {
    const std::string& number = numbers_->At(index);
    std::fwrite(number.data(), 1, number.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace velmofax::cli
