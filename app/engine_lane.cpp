#include "app/engine_lane.h"

#include <QWebEngineView>
#include <utility>

namespace velmofax::app {

EngineLane::EngineLane(LaneHost& host, const harvest::EngineTable& engines, std::string engine_text,
                       std::string engine_name, harvest::NumberList& numbers,
                       harvest::RunJournal* journal, std::function<std::int64_t()> now_ms,
                       browser::ErrorSink errors, QWebEngineProfile* kept_profile,
                       QWidget* view_parent)
    : host_(host),
      engine_text_(std::move(engine_text)),
      engine_name_(std::move(engine_name)),
      now_ms_(std::move(now_ms)),
      errors_(std::move(errors)),
      session_(kept_profile),
      web_browser_(session_, errors_),
      poll_timer_(
          8000, [this] { browser::RunGuarded(errors_, [this] { controller_->PagePollTick(); }); }),
      watchdog_timer_(
          60000, [this] { browser::RunGuarded(errors_, [this] { controller_->WatchdogTick(); }); }),
      meter_(engine_name_, 0) {
    view_ = new QWebEngineView(view_parent);
    view_->setPage(session_.Page());
    connect(&session_, &browser::BrowsingSession::PageReplaced, view_,
            [view = view_](QWebEnginePage* page) { view->setPage(page); });
    journal_ = std::make_unique<harvest::PaceMeteringJournal>(journal, meter_, now_ms_,
                                                              [this] { host_.LaneChanged(*this); });
    // No connectivity check of its own: the window's run has made it.
    harvest::RunWindow& window = *this;
    controller_ = std::make_unique<harvest::RunController>(window, web_browser_, poll_timer_,
                                                           watchdog_timer_, engines, nullptr);
    controller_->ShareNumberList(numbers);
    controller_->SetJournal(journal_.get());
    web_browser_.SetDocumentCompleteHandler(
        [this] { browser::RunGuarded(errors_, [this] { controller_->DocumentCompleted(); }); });
    web_browser_.SetRendererTerminatedHandler(
        [this] { browser::RunGuarded(errors_, [this] { controller_->RendererTerminated(); }); });
}

EngineLane::~EngineLane() {
    // The run first, then the view (its tab goes with it), then the session and its page.
    controller_.reset();
    delete view_;
    view_ = nullptr;
}

void EngineLane::Start(const std::string& start_answer) {
    start_answer_ = start_answer;
    browser::RunGuarded(errors_, [this] { controller_->Search(); });
}

void EngineLane::Stop() {
    browser::RunGuarded(errors_, [this] { controller_->Stop(); });
}

void EngineLane::SetStatusText(int panel, const std::string& text) {
    if (panel >= 0 && panel < static_cast<int>(panels_.size())) {
        panels_[static_cast<std::size_t>(panel)] = text;
        host_.LaneChanged(*this);
    }
}

void EngineLane::SetSearchEnabled(bool enabled) {
    // Search is taken at the start; Stop gives it back before the finish step.
    if (!enabled) {
        running_ = true;
    }
}

void EngineLane::WriteProgressFile(const files::ProgressRecord&) {
    // The finish step: the window writes one progress file for all its engines.
    running_ = false;
    host_.LaneFinished(*this);
}

void EngineLane::ShowRequestInterval(std::int64_t milliseconds) {
    meter_.SetCurrentInterval(milliseconds);
    host_.LaneChanged(*this);
}

void EngineLane::ShowBlankLinesPassedOver(std::int32_t count) {
    blank_lines_ = count;
    host_.LaneChanged(*this);
}

void EngineLane::ShowKeywordLine(std::int32_t line) {
    keyword_line_ = line;
    host_.LaneChanged(*this);
}

void EngineLane::ShowPageOutcomes(const harvest::PageOutcomeCounts& counts) {
    counts_ = counts;
    host_.LaneChanged(*this);
}

harvest::VerificationResponse EngineLane::VerificationPageShown(const harvest::BlockedPage&) {
    host_.LaneBlocked(*this);
    return {harvest::VerificationResponse::Action::kWaitForUser, 0};
}

bool EngineLane::GoOnWithFailingEngine(const harvest::EngineFailure& failure) {
    return host_.LaneGoOnWithFailingEngine(failure);
}

}  // namespace velmofax::app
