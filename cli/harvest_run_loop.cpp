#include "cli/harvest_run_loop.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <utility>

#include "cli/cli_support.h"
#include "cli/command_exit.h"
#include "cli/harvest_recording.h"
#include "cli/offscreen_application.h"
#include "host/local_address.h"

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

}  // namespace

HarvestRunLoop::HarvestRunLoop(int& argc, char** argv, const harvest::EngineTable& engines,
                               HarvestRecording& recording, Setup setup)
    : app_(MakeOffscreenApplication(argc, argv)),
      recording_(recording),
      print_error_([](const std::string& message) { PrintError(message); }),
      poll_timer_(
          8000,
          [this] { browser::RunGuarded(print_error_, [this] { controller_->PagePollTick(); }); }),
      watchdog_timer_(
          60000,
          [this] { browser::RunGuarded(print_error_, [this] { controller_->WatchdogTick(); }); }),
      kept_profile_(browser::MakeKeptProfile(setup.window.program_directory, nullptr)),
      session_(kept_profile_.get()),
      web_browser_(session_, print_error_),
      window_(std::move(setup.window)),
      logging_browser_(std::make_unique<LoggingBrowser>(web_browser_, window_)) {
    std::function<std::string()> local_address = [] { return std::string(); };
    if (setup.connectivity_check) {
        local_address = [] { return host::GetLocalAddress(); };
    }
    controller_ = std::make_unique<harvest::RunController>(window_, *logging_browser_, poll_timer_,
                                                           watchdog_timer_, engines, local_address);
    controller_->SetKeywordIndex(setup.keyword_index);
    printer_ = std::make_unique<NumberPrinter>(setup.listing, controller_->Numbers(), recording_,
                                               [this] { OutputLost(); });
    controller_->SetJournal(printer_.get());
    web_browser_.SetDocumentCompleteHandler([this] { controller_->DocumentCompleted(); });
    web_browser_.SetRendererTerminatedHandler([this] { controller_->RendererTerminated(); });
    window_.SetStateChanged([this] { StateChanged(); });
    if (!setup.on_event.empty()) {
        on_event_ = std::make_unique<EventProgram>(QString::fromStdString(setup.on_event));
        window_.SetEventHandler(
            [this](const std::string& event, const ConsoleRunWindow::EventFigures& figures) {
                on_event_->Tell(event, figures);
            });
    }
    window_.SetPageCounted([this] {
        if (source_ != nullptr) {
            source_->PageCounted();
        }
    });
}

HarvestRunLoop::~HarvestRunLoop() = default;

int HarvestRunLoop::Run(KeywordSource& source) {
    source_ = &source;
    CatchInterrupts();
    source.Begin(*this);
    const int exit_status = exit_status_ ? *exit_status_ : app_->exec();
    if (on_event_) {
        ConsoleRunWindow::EventFigures figures = window_.Figures();
        figures.emplace_back("EXIT_STATUS", std::to_string(exit_status));
        on_event_->Tell("run-ended", figures);
        on_event_->WaitForRunning(EventProgram::kBoundMs);
    }
    // A run left before its finish step (a second Ctrl-C) is recorded as stopped, not left for
    // the window to offer back as broken off.
    recording_.EndOpenRun(source.LeftRunPosition());
    return exit_status;
}

bool HarvestRunLoop::SearchList() {
    return Search();
}

bool HarvestRunLoop::SearchLine(const std::string& line) {
    window_.PrepareLine(line);
    controller_->SetKeywordIndex(0);
    return Search();
}

bool HarvestRunLoop::Search() {
    finish_seen_ = false;
    bool failed = false;
    browser::RunGuarded(
        [&failed](const std::string& message) {
            PrintError(message);
            failed = true;
        },
        [this] { controller_->Search(); });
    return !failed && window_.RunStarted();
}

void HarvestRunLoop::StopRun() {
    browser::RunGuarded(print_error_, [this] { controller_->Stop(); });
}

void HarvestRunLoop::End(int exit_status) {
    // Before the event loop runs, Run returns this status in its place.
    exit_status_ = exit_status;
    app_->exit(exit_status);
}

const harvest::PageOutcomeCounts& HarvestRunLoop::PageCounts() const {
    return controller_->OutcomeCounts();
}

std::int32_t HarvestRunLoop::KeywordPosition() {
    return controller_->CurrentProgress().keyword_position;
}

void HarvestRunLoop::StateChanged() {
    if (window_.ProgressWriteFailed()) {
        End(kExitFailure);
        return;
    }
    if (!window_.RunFinished() || finish_seen_) {
        return;
    }
    finish_seen_ = true;
    RunEnd end = RunEnd::kDone;
    if (window_.EndedBlocked()) {
        end = RunEnd::kBlocked;
    } else if (window_.EndedForFailingEngine()) {
        end = RunEnd::kEngineFailing;
    }
    // After the run's finish step: a next run must not start inside it.
    QTimer::singleShot(0, app_.get(), [this, end] {
        browser::RunGuarded(print_error_, [this, end] {
            PrintError(window_.OutcomeSummary());
            source_->RunFinished(end);
        });
    });
}

void HarvestRunLoop::OutputLost() {
    if (stopping_for_lost_output_ || window_.RunFinished()) {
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
