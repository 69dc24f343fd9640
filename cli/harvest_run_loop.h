#pragma once

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebEngineProfile>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/browsing_session.h"
#include "browser/error_boundary.h"
#include "browser/qt_run_timer.h"
#include "browser/web_browser.h"
#include "cli/console_run_window.h"
#include "cli/event_program.h"
#include "cli/keyword_source.h"
#include "cli/number_printer.h"
#include "harvest/engine_pace_meter.h"
#include "harvest/engine_profiles.h"
#include "harvest/number_list.h"
#include "harvest/run_controller.h"
#include "harvest/side_by_side_journal.h"

namespace velmofax::cli {

class HarvestRecording;

// How a harvest went, for its summary: per engine, and the time it took.
struct HarvestFigures {
    std::vector<harvest::EngineFigures> engines;
    std::int64_t listed_numbers = 0;  // in the run's number list
    std::int64_t elapsed_seconds = 0;
    bool stopped = false;  // by Ctrl-C, SIGTERM or a lost standard output
};

// The harvest command's runs, whatever their keyword source: the offscreen browser and the run
// controller on the console's window, the numbers printed as NumberPrinter decides, the record
// kept as they go. Ctrl-C and SIGTERM stop the harvest as Stop stops a run, a second Ctrl-C ends
// it at once (130), and a standard output that cannot be written stops it too.
//
// With several engines each has a lane of its own (its browser page, timers, run controller and
// console window) over the same keyword list; they list their numbers in one number list and
// keep one run in the record, which ends when the last lane has finished.
class HarvestRunLoop final : public HarvestRunner {
public:
    struct Setup {
        ConsoleRunWindow::Settings window;
        // Engines searching beside window.engine_text, GBK selector texts.
        std::vector<std::string> other_engine_texts;
        std::int32_t keyword_index = 0;  // the starting line offered to the first run
        // The starting line of each engine's first run, in place of keyword_index (a resumed
        // run); empty: keyword_index for every engine.
        std::vector<std::int32_t> keyword_indexes;
        bool connectivity_check = true;
        NumberPrinter::Listing listing = NumberPrinter::Listing::kNumberList;
        bool progress_lines = false;  // a status line per engine every kProgressEveryMs at most
        // The --on-event program; empty: none.
        std::string on_event;
    };

    static constexpr int kProgressEveryMs = 10'000;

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

    // The figures of the run so far (or of the last run).
    HarvestFigures Figures() const;

    // HarvestRunner
    bool SearchList() override;
    bool SearchLine(const std::string& line) override;
    void StopRun() override;
    void End(int exit_status) override;
    const harvest::PageOutcomeCounts& PageCounts() const override;
    std::int32_t KeywordPosition() override;

private:
    struct Lane;

    bool Search();
    void StateChanged();
    void PrintProgress();
    // What --on-event is told at the run's end.
    ConsoleRunWindow::EventFigures EventFiguresOfAllEngines() const;
    void OutputLost();
    void CatchInterrupts();
    void Interrupted();
    bool SeveralEngines() const { return lanes_.size() > 1; }

    std::unique_ptr<QGuiApplication> app_;
    HarvestRecording& recording_;
    browser::ErrorSink print_error_;
    // Cookies and site storage kept in the program directory, shared by every lane; it
    // outlives their sessions.
    std::unique_ptr<QWebEngineProfile> kept_profile_;
    harvest::NumberList numbers_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::unique_ptr<NumberPrinter> printer_;
    // The lanes' runs as one run of the record; none for one engine.
    std::unique_ptr<harvest::SideBySideJournal> side_by_side_;
    std::unique_ptr<QSocketNotifier> interrupt_;
    QElapsedTimer clock_;
    QTimer progress_timer_;
    bool progress_lines_ = false;
    bool write_progress_file_ = true;
    std::unique_ptr<EventProgram> on_event_;
    KeywordSource* source_ = nullptr;
    std::optional<int> exit_status_;
    bool finish_seen_ = false;  // the current run's finish has been handed to the source
    bool stopping_for_lost_output_ = false;
    int interrupts_ = 0;
};

}  // namespace velmofax::cli
