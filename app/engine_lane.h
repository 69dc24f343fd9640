#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/browsing_session.h"
#include "browser/error_boundary.h"
#include "browser/qt_run_timer.h"
#include "browser/web_browser.h"
#include "harvest/engine_pace_meter.h"
#include "harvest/engine_profiles.h"
#include "harvest/run_controller.h"
#include "harvest/run_interfaces.h"

class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace velmofax::app {

class EngineLane;

// What an engine searching beside the window's own gets from the window.
class LaneHost {
public:
    virtual ~LaneHost() = default;
    // The window's settings, read as the window's own run reads them.
    virtual std::vector<std::string> LaneKeywordLines() = 0;
    virtual int LaneIntervalSeconds() = 0;
    virtual bool LaneDedupeChecked() = 0;
    virtual harvest::ContactKinds LaneKindsChosen() = 0;
    // What the lane shows changed (status texts, counts, pace, keyword line): shown when its
    // tab is.
    virtual void LaneChanged(EngineLane& lane) = 0;
    // Its run has finished.
    virtual void LaneFinished(EngineLane& lane) = 0;
    // A verification page: its tab comes to the front, the window up from the tray.
    virtual void LaneBlocked(EngineLane& lane) = 0;
    // A failure the lane goes on after (GBK).
    virtual void LaneNotice(const std::string& message) = 0;
    // The failing-engine question; true: go on.
    virtual bool LaneGoOnWithFailingEngine(const harvest::EngineFailure& failure) = 0;
    // Its engine's pages look changed (as RunWindow::EnginePagesChanged).
    virtual void LaneEnginePagesChanged(const harvest::LayoutChange& change) = 0;
};

// One engine of a run of several in the window, beside the window's own: its browser page (in a
// tab of the browser area), timers, run controller and pace, over the window's keyword list and
// number list. What it shows is kept, for the window to show while its tab is in front.
class EngineLane final : public QObject, private harvest::RunWindow {
    Q_OBJECT
public:
    EngineLane(LaneHost& host, const harvest::EngineTable& engines, std::string engine_text,
               std::string engine_name, harvest::NumberList& numbers, harvest::RunJournal* journal,
               std::function<std::int64_t()> now_ms, browser::ErrorSink errors,
               QWebEngineProfile* kept_profile, QWidget* view_parent);
    ~EngineLane() override;

    const std::string& EngineName() const { return engine_name_; }
    QWebEngineView* View() const { return view_; }

    // Starts its run at this starting line (the answer the window's run was given).
    void Start(const std::string& start_answer);
    void Stop();
    bool Running() const { return running_; }
    harvest::RunController& Controller() { return *controller_; }

    // What it shows, for the window while its tab is in front.
    const std::array<std::string, 7>& StatusTexts() const { return panels_; }
    const harvest::PageOutcomeCounts& Counts() const { return counts_; }
    std::int32_t BlankLines() const { return blank_lines_; }
    std::int32_t KeywordLine() const { return keyword_line_; }
    harvest::EngineFigures Figures() const { return meter_.Figures(now_ms_()); }

private:
    // RunWindow
    std::vector<std::string> KeywordLines() override { return host_.LaneKeywordLines(); }
    std::string EngineText() override { return engine_text_; }
    int IntervalSeconds() override { return host_.LaneIntervalSeconds(); }
    bool DedupeChecked() override { return host_.LaneDedupeChecked(); }
    harvest::ContactKinds KindsChosen() override { return host_.LaneKindsChosen(); }
    void SetStatusText(int panel, const std::string& text) override;
    void SetSearchEnabled(bool enabled) override;
    void SetStopEnabled(bool) override {}
    void Repaint() override {}
    void Pause(int) override {}
    std::optional<std::string> InputQuery(const std::string&, const std::string&,
                                          const std::string&) override {
        return start_answer_;
    }
    void ShowInformation(const std::string& message) override { host_.LaneNotice(message); }
    void ShowMessage(const std::string& message) override { host_.LaneNotice(message); }
    void ShowNotice(const std::string& message) override { host_.LaneNotice(message); }
    void WriteProgressFile(const files::ProgressRecord&) override;
    void ShowBlankLinesPassedOver(std::int32_t count) override;
    void ShowKeywordLine(std::int32_t line) override;
    void ShowPageOutcomes(const harvest::PageOutcomeCounts& counts) override;
    void ShowRequestInterval(std::int64_t milliseconds) override;
    harvest::VerificationResponse VerificationPageShown(const harvest::BlockedPage& page) override;
    bool GoOnWithFailingEngine(const harvest::EngineFailure& failure) override;
    void EnginePagesChanged(const harvest::LayoutChange& change) override {
        host_.LaneEnginePagesChanged(change);
    }

    LaneHost& host_;
    std::string engine_text_;
    std::string engine_name_;
    std::function<std::int64_t()> now_ms_;
    browser::ErrorSink errors_;
    std::string start_answer_;
    std::array<std::string, 7> panels_;
    harvest::PageOutcomeCounts counts_;
    std::int32_t blank_lines_ = 0;
    std::int32_t keyword_line_ = -1;
    bool running_ = false;

    browser::BrowsingSession session_;
    browser::WebBrowser web_browser_;
    QWebEngineView* view_ = nullptr;
    browser::QtRunTimer poll_timer_;
    browser::QtRunTimer watchdog_timer_;
    harvest::EnginePaceMeter meter_;
    std::unique_ptr<harvest::PaceMeteringJournal> journal_;
    std::unique_ptr<harvest::RunController> controller_;
};

}  // namespace velmofax::app
