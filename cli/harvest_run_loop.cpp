#include "cli/harvest_run_loop.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <limits>
#include <utility>

#include "cli/cli_support.h"
#include "cli/command_exit.h"
#include "cli/harvest_recording.h"
#include "cli/offscreen_application.h"
#include "files/progress_file.h"
#include "harvest/side_by_side_journal.h"
#include "host/local_address.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

// Tells the window of every page asked for, so the terminal shows the run's progress.
class LoggingBrowser final : public harvest::Browser {
public:
    LoggingBrowser(harvest::Browser& inner, ConsoleRunWindow& window)
        : inner_(inner), window_(window) {}
    void Navigate(const std::string& address) override {
        window_.RequestMade(address);
        inner_.Navigate(address);
    }
    bool HasDocument() const override { return inner_.HasDocument(); }
    void ReadBodyText(std::function<void(std::optional<std::string>)> done) override {
        inner_.ReadBodyText(std::move(done));
    }
    void ReadPage(
        const harvest::PageQuery& query,
        std::function<void(std::optional<std::string>, harvest::PageFacts)> done) override {
        inner_.ReadPage(query, std::move(done));
    }
    harvest::PageLoad CurrentLoad() const override { return inner_.CurrentLoad(); }
    void ReplacePage() noexcept override { inner_.ReplacePage(); }
    std::string ClearBrowsingData() noexcept override { return inner_.ClearBrowsingData(); }

private:
    harvest::Browser& inner_;
    ConsoleRunWindow& window_;
};

// Ctrl-C reaches the event loop through a socket pair, the one safe way out of a signal handler.
int g_signal_fds[2] = {-1, -1};

void OnInterrupt(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(g_signal_fds[0], &byte, 1);
}

constexpr char kProgressPerMinute[] = "：每分钟 ";
constexpr char kProgressPages[] = " 页，页面 ";
constexpr char kProgressNumbers[] = "，号码 ";
constexpr char kProgressNew[] = "（新 ";
constexpr char kProgressVerification[] = "），验证 ";
constexpr char kProgressInterval[] = "，间隔 ";
constexpr char kProgressLeft[] = " 秒，剩余约 ";
constexpr char kProgressSeconds[] = " 秒";
constexpr char kProgressUnknown[] = " 秒，剩余时间未知";
constexpr char kProgressDone[] = " 秒，已结束";
constexpr char kAllEngines[] = "全部引擎：";

// "Baidu：每分钟 12.0 页，页面 24，号码 30（新 20），验证 1，间隔 1 秒，剩余约 200 秒" (GBK)
std::string ProgressLine(const harvest::EngineFigures& figures) {
    char pace[32];
    std::snprintf(pace, sizeof pace, "%.1f", figures.pages_per_minute);
    std::string line = figures.engine_name + text::Gbk(kProgressPerMinute) + pace +
                       text::Gbk(kProgressPages) + std::to_string(figures.outcomes.Total()) +
                       text::Gbk(kProgressNumbers) + std::to_string(figures.numbers) +
                       text::Gbk(kProgressNew) + std::to_string(figures.new_numbers) +
                       text::Gbk(kProgressVerification) +
                       std::to_string(figures.outcomes[harvest::PageOutcome::kVerification]) +
                       text::Gbk(kProgressInterval) + harvest::DecimalSeconds(figures.interval_ms);
    if (!figures.seconds_left) {
        return line + text::Gbk(kProgressUnknown);
    }
    if (*figures.seconds_left == 0) {
        return line + text::Gbk(kProgressDone);
    }
    return line + text::Gbk(kProgressLeft) + std::to_string(*figures.seconds_left) +
           text::Gbk(kProgressSeconds);
}

}  // namespace

// One engine's part of a harvest.
struct HarvestRunLoop::Lane {
    Lane(HarvestRunLoop& loop, ConsoleRunWindow::Settings settings, std::string engine_name)
        : window(std::move(settings)),
          poll_timer(8000,
                     [this, &loop] {
                         browser::RunGuarded(loop.print_error_,
                                             [this] { controller->PagePollTick(); });
                     }),
          watchdog_timer(60000,
                         [this, &loop] {
                             browser::RunGuarded(loop.print_error_,
                                                 [this] { controller->WatchdogTick(); });
                         }),
          session(loop.kept_profile_.get()),
          web_browser(session, loop.print_error_),
          logging_browser(web_browser, window),
          meter(std::move(engine_name), window.IntervalSeconds()) {}

    ConsoleRunWindow window;
    browser::QtRunTimer poll_timer;
    browser::QtRunTimer watchdog_timer;
    // A session (page) per engine, each walking its own pages; the kept profile, when there is
    // one, is shared, so a passed check serves every engine of its site.
    browser::BrowsingSession session;
    browser::WebBrowser web_browser;
    LoggingBrowser logging_browser;
    harvest::EnginePaceMeter meter;
    std::unique_ptr<harvest::PaceMeteringJournal> journal;
    // Declared last: gone before what it drives.
    std::unique_ptr<harvest::RunController> controller;
};

HarvestRunLoop::HarvestRunLoop(int& argc, char** argv, const harvest::EngineTable& engines,
                               HarvestRecording& recording, Setup setup)
    : app_(MakeOffscreenApplication(argc, argv)),
      recording_(recording),
      print_error_([](const std::string& message) { PrintError(message); }),
      kept_profile_(browser::MakeKeptProfile(setup.window.program_directory, nullptr)),
      progress_lines_(setup.progress_lines),
      write_progress_file_(setup.window.write_progress_file) {
    std::function<std::string()> local_address = [] { return std::string(); };
    if (setup.connectivity_check) {
        local_address = [] { return host::GetLocalAddress(); };
    }
    std::vector<std::string> engine_texts = {setup.window.engine_text};
    engine_texts.insert(engine_texts.end(), setup.other_engine_texts.begin(),
                        setup.other_engine_texts.end());
    for (const std::string& engine_text : engine_texts) {
        ConsoleRunWindow::Settings settings = setup.window;
        settings.engine_text = engine_text;
        const harvest::Engine* engine = engines.Find(engine_text);
        std::string name = engine != nullptr ? std::string(engine->Profile().name) : engine_text;
        if (engine_texts.size() > 1) {
            // The run writes one progress file for every engine once they all have finished.
            settings.write_progress_file = false;
            settings.label = "[" + name + "] ";
        }
        auto lane = std::make_unique<Lane>(*this, std::move(settings), std::move(name));
        lane->controller = std::make_unique<harvest::RunController>(
            lane->window, lane->logging_browser, lane->poll_timer, lane->watchdog_timer, engines,
            local_address);
        lane->controller->ShareNumberList(numbers_);
        lane->controller->SetKeywordIndex(lanes_.size() < setup.keyword_indexes.size()
                                              ? setup.keyword_indexes[lanes_.size()]
                                              : setup.keyword_index);
        lanes_.push_back(std::move(lane));
    }
    printer_ = std::make_unique<NumberPrinter>(setup.listing, numbers_, recording_,
                                               [this] { OutputLost(); });
    if (SeveralEngines()) {
        std::vector<std::string> names;
        for (const std::unique_ptr<Lane>& lane : lanes_) {
            names.push_back(lane->meter.Figures(0).engine_name);
        }
        side_by_side_ =
            std::make_unique<harvest::SideBySideJournal>(printer_.get(), engine_texts, names);
    }
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        Lane* raw = lanes_[i].get();
        harvest::RunJournal* inner = side_by_side_
                                         ? &side_by_side_->Lane(i)
                                         : static_cast<harvest::RunJournal*>(printer_.get());
        raw->journal = std::make_unique<harvest::PaceMeteringJournal>(
            inner, raw->meter, [this] { return clock_.elapsed(); }, nullptr);
        raw->controller->SetJournal(raw->journal.get());
        raw->web_browser.SetDocumentCompleteHandler(
            [raw] { raw->controller->DocumentCompleted(); });
        raw->web_browser.SetRendererTerminatedHandler(
            [raw] { raw->controller->RendererTerminated(); });
        raw->window.SetStateChanged([this] { StateChanged(); });
        raw->window.SetIntervalShown(
            [raw](std::int64_t milliseconds) { raw->meter.SetCurrentInterval(milliseconds); });
        raw->window.SetPageCounted([this] {
            if (source_ != nullptr) {
                source_->PageCounted();
            }
        });
    }
    if (!setup.on_event.empty()) {
        on_event_ = std::make_unique<EventProgram>(QString::fromStdString(setup.on_event));
        for (const std::unique_ptr<Lane>& lane : lanes_) {
            lane->window.SetEventHandler(
                [this](const std::string& event, const ConsoleRunWindow::EventFigures& figures) {
                    on_event_->Tell(event, figures);
                });
        }
    }
    progress_timer_.setInterval(kProgressEveryMs);
    QObject::connect(&progress_timer_, &QTimer::timeout, [this] { PrintProgress(); });
    clock_.start();
}

HarvestRunLoop::~HarvestRunLoop() = default;

int HarvestRunLoop::Run(KeywordSource& source) {
    source_ = &source;
    CatchInterrupts();
    clock_.restart();
    if (progress_lines_) {
        progress_timer_.start();
    }
    source.Begin(*this);
    const int exit_status = exit_status_ ? *exit_status_ : app_->exec();
    progress_timer_.stop();
    if (on_event_) {
        ConsoleRunWindow::EventFigures figures = EventFiguresOfAllEngines();
        figures.emplace_back("EXIT_STATUS", std::to_string(exit_status));
        on_event_->Tell("run-ended", figures);
        on_event_->WaitForRunning(EventProgram::kBoundMs);
    }
    // A run left before its finish step (a second Ctrl-C) is recorded as stopped, not left for
    // the window to offer back as broken off.
    recording_.EndOpenRun(source.LeftRunPosition());
    return exit_status;
}

HarvestFigures HarvestRunLoop::Figures() const {
    HarvestFigures figures;
    const std::int64_t now = clock_.elapsed();
    for (const std::unique_ptr<Lane>& lane : lanes_) {
        figures.engines.push_back(lane->meter.Figures(now));
    }
    figures.listed_numbers = static_cast<std::int64_t>(numbers_.Size());
    figures.elapsed_seconds = now / 1000;
    figures.stopped = interrupts_ > 0 || stopping_for_lost_output_;
    return figures;
}

ConsoleRunWindow::EventFigures HarvestRunLoop::EventFiguresOfAllEngines() const {
    // Of several engines: the counts added up, the first engine's interval.
    ConsoleRunWindow::Counts all = lanes_.front()->window.Counted();
    for (std::size_t i = 1; i < lanes_.size(); ++i) {
        const ConsoleRunWindow::Counts more = lanes_[i]->window.Counted();
        all.pages += more.pages;
        all.numbers += more.numbers;
    }
    return ConsoleRunWindow::FiguresOf(all);
}

bool HarvestRunLoop::SearchList() {
    return Search();
}

bool HarvestRunLoop::SearchLine(const std::string& line) {
    // A queue's worker has one engine.
    Lane& lane = *lanes_.front();
    lane.window.PrepareLine(line);
    lane.controller->SetKeywordIndex(0);
    return Search();
}

bool HarvestRunLoop::Search() {
    finish_seen_ = false;
    bool failed = false;
    for (const std::unique_ptr<Lane>& lane : lanes_) {
        browser::RunGuarded(
            [&failed](const std::string& message) {
                PrintError(message);
                failed = true;
            },
            [&lane] { lane->controller->Search(); });
        if (failed || !lane->window.RunStarted()) {
            return false;
        }
    }
    return true;
}

void HarvestRunLoop::StopRun() {
    for (const std::unique_ptr<Lane>& lane : lanes_) {
        browser::RunGuarded(print_error_, [&lane] { lane->controller->Stop(); });
    }
}

void HarvestRunLoop::End(int exit_status) {
    // Before the event loop runs, Run returns this status in its place.
    exit_status_ = exit_status;
    app_->exit(exit_status);
}

const harvest::PageOutcomeCounts& HarvestRunLoop::PageCounts() const {
    // Only a queue's worker asks, and it has one engine.
    return lanes_.front()->controller->OutcomeCounts();
}

std::int32_t HarvestRunLoop::KeywordPosition() {
    // The smallest: a run resumed from it skips no line of any engine.
    std::int32_t position = std::numeric_limits<std::int32_t>::max();
    for (const std::unique_ptr<Lane>& lane : lanes_) {
        position = std::min(position, lane->controller->CurrentProgress().keyword_position);
    }
    return position;
}

void HarvestRunLoop::StateChanged() {
    for (const std::unique_ptr<Lane>& lane : lanes_) {
        if (lane->window.ProgressWriteFailed()) {
            End(kExitFailure);
            return;
        }
    }
    for (const std::unique_ptr<Lane>& lane : lanes_) {
        if (!lane->window.RunFinished()) {
            return;
        }
    }
    if (finish_seen_) {
        return;
    }
    finish_seen_ = true;
    RunEnd end = RunEnd::kDone;
    for (const std::unique_ptr<Lane>& lane : lanes_) {
        if (lane->window.EndedBlocked()) {
            end = RunEnd::kBlocked;
        } else if (lane->window.EndedForFailingEngine() && end == RunEnd::kDone) {
            end = RunEnd::kEngineFailing;
        }
    }
    if (SeveralEngines()) {
        const ConsoleRunWindow::Settings& settings = lanes_.front()->window.Given();
        if (write_progress_file_) {
            files::ProgressRecord progress = lanes_.front()->controller->CurrentProgress();
            progress.keyword_position = KeywordPosition();
            try {
                files::WriteProgressFile(settings.program_directory, progress);
            } catch (const UserError& error) {
                PrintError(error.what());
                End(kExitFailure);
                return;
            }
        }
    }
    // After the run's finish step: a next run must not start inside it.
    QTimer::singleShot(0, app_.get(), [this, end] {
        browser::RunGuarded(print_error_, [this, end] {
            harvest::PageOutcomeCounts total;
            for (const std::unique_ptr<Lane>& lane : lanes_) {
                if (SeveralEngines()) {
                    PrintError(lane->window.Given().label + lane->window.OutcomeSummary());
                }
                total += lane->controller->OutcomeCounts();
            }
            if (SeveralEngines()) {
                if (progress_lines_) {
                    PrintProgress();
                }
                PrintError(
                    text::Gbk(kAllEngines) +
                    OutcomeSummaryText(total, lanes_.front()->window.BlankLinesPassedOver()));
            } else {
                PrintError(lanes_.front()->window.OutcomeSummary());
            }
            source_->RunFinished(end);
        });
    });
}

void HarvestRunLoop::PrintProgress() {
    const std::int64_t now = clock_.elapsed();
    for (const std::unique_ptr<Lane>& lane : lanes_) {
        PrintError(ProgressLine(lane->meter.Figures(now)));
    }
}

void HarvestRunLoop::OutputLost() {
    if (stopping_for_lost_output_ || finish_seen_) {
        return;
    }
    // As Stop: the progress file names the keyword (a queue's line goes back), so a later run
    // finds its numbers again. Queued, since the run is in the middle of a page here.
    stopping_for_lost_output_ = true;
    QTimer::singleShot(0, app_.get(),
                       [this] { browser::RunGuarded(print_error_, [this] { source_->Stop(); }); });
}

void HarvestRunLoop::CatchInterrupts() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_fds) != 0) {
        throw CommandExit::Utf8(kExitFailure, "cannot set up the interrupt handler");
    }
    interrupt_ = std::make_unique<QSocketNotifier>(g_signal_fds[1], QSocketNotifier::Read);
    QObject::connect(interrupt_.get(), &QSocketNotifier::activated, [this] { Interrupted(); });
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void HarvestRunLoop::Interrupted() {
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = ::read(g_signal_fds[1], &byte, 1);
    if (++interrupts_ > 1) {
        // A second Ctrl-C does not wait for the page.
        End(kExitInterrupted);
        return;
    }
    browser::RunGuarded(print_error_, [this] { source_->Stop(); });
}

}  // namespace velmofax::cli
