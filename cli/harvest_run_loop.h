#pragma once

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWebEngineProfile>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "browser/browsing_session.h"
#include "browser/error_boundary.h"
#include "browser/qt_run_timer.h"
#include "browser/web_browser.h"
#include "cli/console_run_window.h"
#include "cli/event_program.h"
#include "cli/keyword_source.h"
#include "cli/number_printer.h"
#include "harvest/engine_profiles.h"
#include "harvest/run_controller.h"

namespace velmofax::cli {

class HarvestRecording;

// The harvest command's runs, whatever their keyword source: the offscreen browser and the run
// controller on the console's window, the numbers printed as NumberPrinter decides, the record
// kept as they go. Ctrl-C and SIGTERM stop the harvest as Stop stops a run, a second Ctrl-C ends
// it at once (130), and a standard output that cannot be written stops it too.
class HarvestRunLoop final : public HarvestRunner {
public:
    struct Setup {
        ConsoleRunWindow::Settings window;
        std::int32_t keyword_index = 0;  // the starting line offered to the first run
        bool connectivity_check = true;
        NumberPrinter::Listing listing = NumberPrinter::Listing::kNumberList;
        // The --on-event program; empty: none.
        std::string on_event;
    };

    // Makes the (unseen) application, so Qt's objects may be made after it. `argc` must outlive
    // the loop; `engines` and `recording` too.
    HarvestRunLoop(int& argc, char** argv, const harvest::EngineTable& engines,
                   HarvestRecording& recording, Setup setup);
    ~HarvestRunLoop() override;
    HarvestRunLoop(const HarvestRunLoop&) = delete;
    HarvestRunLoop& operator=(const HarvestRunLoop&) = delete;

    // Runs the source's runs until the command ends, and returns its exit status. Throws
    // CommandExit when the interrupt handler cannot be set up.
    int Run(KeywordSource& source);

    // HarvestRunner
    bool SearchList() override;
    bool SearchLine(const std::string& line) override;
    void StopRun() override;
    void End(int exit_status) override;
    const harvest::PageOutcomeCounts& PageCounts() const override;
    std::int32_t KeywordPosition() override;

private:
    bool Search();
    void StateChanged();
    void OutputLost();
    void CatchInterrupts();
    void Interrupted();

    std::unique_ptr<QGuiApplication> app_;
    HarvestRecording& recording_;
    browser::ErrorSink print_error_;
    std::unique_ptr<harvest::RunController> controller_;
    browser::QtRunTimer poll_timer_;
    browser::QtRunTimer watchdog_timer_;
    // Cookies and site storage kept in the program directory; it outlives the session.
    std::unique_ptr<QWebEngineProfile> kept_profile_;
    browser::BrowsingSession session_;
    browser::WebBrowser web_browser_;
    ConsoleRunWindow window_;
    std::unique_ptr<harvest::Browser> logging_browser_;
    std::unique_ptr<NumberPrinter> printer_;
    std::unique_ptr<QSocketNotifier> interrupt_;
    std::unique_ptr<EventProgram> on_event_;
    KeywordSource* source_ = nullptr;
    std::optional<int> exit_status_;
    bool finish_seen_ = false;  // the current run's finish has been handed to the source
    bool stopping_for_lost_output_ = false;
    int interrupts_ = 0;
};

}  // namespace velmofax::cli
