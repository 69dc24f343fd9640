/*
 * Works through a server queue one leased line at a time. TakeAndStart takes a line, prepares the
 * window and starts the controller; the window's state changes then lead through StateChanged to
 * FinishLine, which settles the line with the queue and calls TakeAndStart again. While the run
 * goes on, one timer renews the lease; another polls for a line when the rest are held elsewhere.
 * The methods share lease_, which is set from a successful take until the line is settled, and an
 * exit status passed back or given to exit_ ends the worker.
 */
#include "cli/queue_harvest.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "browser/error_boundary.h"
#include "cli/cli_support.h"
#include "cli/console_run_window.h"
#include "cli/harvest_recording.h"
#include "harvest/run_controller.h"
#include "server/team_record.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

// Messages (UTF-8 here, GBK when printed).
constexpr std::string_view kQueue = "队列 ";
// These pieces are set around values, as in kQueue + name + kWaiting + count + kWaitingEnd, so a
// new wording has to fit its neighbours. The keyword line itself is added after conversion, being
// GBK already.
constexpr std::string_view kTook = " 取得一行：";
constexpr std::string_view kEmpty = " 已没有待搜索的行；本进程搜索完成 ";
constexpr std::string_view kEmptyEnd = " 行。";
constexpr std::string_view kWaiting = " 里还有 ";
constexpr std::string_view kWaitingEnd = " 行正由其他进程搜索；等它们完成，或等租约到期后接手。";
constexpr std::string_view kLeaseLost =
    "本行的租约已过期，已由其他进程接手，本进程停止搜索这一行：";
constexpr std::string_view kRenewFailed = "无法续租队列行（搜索继续，稍后再试）：";
constexpr std::string_view kGivenBack = "已把这一行交还队列，留待其他机器搜索：";
constexpr std::string_view kCannotStart = "这一行无法开始搜索，已交还队列：";
// Notes on a line given back (UTF-8, kept on the server and shown by 'queue status').
constexpr std::string_view kNoteVerification = "搜索引擎要求验证";
constexpr std::string_view kNoteFailingEngine = "搜索引擎连续出错";
constexpr std::string_view kNoteStopped = "搜索被终止";
constexpr std::string_view kNoteNotStarted = "搜索无法开始";

}  // namespace

// The controller, window and recording are kept by reference and have to outlive this object. The
// timers are members, so their timeouts, which capture `this`, end with it.
QueueHarvest::QueueHarvest(Settings settings, harvest::RunController& controller,
                           ConsoleRunWindow& window, HarvestRecording& recording,
                           std::function<void(int)> exit)
    : settings_(std::move(settings)),
      controller_(controller),
      window_(window),
      recording_(recording),
      exit_(std::move(exit)),
      queue_(settings_.url) {
    // Three renewals a lease: one that is late or fails still leaves the line held.
    renew_timer_.setInterval(
        std::max<std::chrono::milliseconds>(settings_.lease / 3, std::chrono::milliseconds(200)));
    QObject::connect(&renew_timer_, &QTimer::timeout, [this] { Renew(); });
    // Fires once for each fruitless take; TakeAndStart arms it again if lines are still held.
    wait_timer_.setSingleShot(true);
    // A quarter of the lease, kept between half a second and five seconds: 120 s gives 30 s, cut
    // to 5 s; 1 s gives 250 ms, raised to 500 ms.
    wait_timer_.setInterval(std::clamp<std::chrono::milliseconds>(
        settings_.lease / 4, std::chrono::milliseconds(500), std::chrono::seconds(5)));
    QObject::connect(&wait_timer_, &QTimer::timeout, [this] {
        if (const std::optional<int> code = TakeAndStart()) {
            exit_(*code);
        }
    });
    if (settings_.team_dedupe) {
        server::TeamRecord* shared = recording_.Team();
        if (shared != nullptr && recording_.Recorder() != nullptr) {
            // The queue's name serves as the team's name, so workers of one queue share their
            // de-duplication. The lambda holds its own copy of the name but only a pointer to the
            // team record.
            recording_.Recorder()->SetTeamPageWriter(
                [shared, team = settings_.queue](record::RunId run,
                                                 const record::PageRecord& page) {
                    return shared->AddTeamPage(run, team, page);
                });
        }
    }
}

QueueHarvest::~QueueHarvest() = default;

void QueueHarvest::Report(const std::string& gbk_message) {
    PrintError(gbk_message);
}

std::optional<int> QueueHarvest::Start() {
    return TakeAndStart();
}

// An empty result means that the worker lives on, either with a run under way or with the wait
// timer armed; a value is the exit status to end with.
std::optional<int> QueueHarvest::TakeAndStart() {
    try {
        lease_ = queue_.Take(settings_.queue, settings_.worker, settings_.lease);
        if (!lease_) {
            // No line from Take can mean an empty queue or lines that are all leased. The count of
            // taken lines tells the two apart: above zero the worker waits, at zero it has
            // finished.
            const std::int64_t held = queue_.Status(settings_.queue).taken;
            if (held > 0) {
                // Polling may repeat every few seconds, so the notice is given once for each
                // stretch of waiting; the flag is cleared when a line arrives or the queue is
                // empty.
                if (!told_waiting_) {
                    told_waiting_ = true;
                    Report(text::Gbk(std::string(kQueue) + settings_.queue + std::string(kWaiting) +
                                     std::to_string(held) + std::string(kWaitingEnd)));
                }
                wait_timer_.start();
                return std::nullopt;
            }
        }
    } catch (const UserError& error) {
        Report(error.what());
        return kExitFailure;
    }
    told_waiting_ = false;
    if (!lease_) {
        Report(text::Gbk(std::string(kQueue) + settings_.queue + std::string(kEmpty) +
                         std::to_string(lines_done_) + std::string(kEmptyEnd)));
        return kExitOk;
    }
    const std::string line = text::GbkFromUtf8(lease_->line);
    Report(text::Gbk(std::string(kQueue) + settings_.queue + std::string(kTook)) + line);
    lease_lost_ = false;
    // The page counts and the window are made ready before Search, because a run can already end
    // inside that call.
    line_pages_ = {};
    window_.PrepareLine(line);
    controller_.SetKeywordIndex(0);
    renew_timer_.start();
    browser::RunGuarded([this](const std::string& message) { Report(message); },
                        [this] { controller_.Search(); });
    // The window is asked whether a run began, since Search may return without one. The line then
    // goes back with a note, and the status stays kExitRefused even if giving it back fails.
    if (!window_.RunStarted()) {
        renew_timer_.stop();
        try {
            queue_.GiveBack(*lease_, kNoteNotStarted);
        } catch (const UserError& error) {
            Report(error.what());
        }
        Report(text::Gbk(kCannotStart) + line);
        return kExitRefused;
    }
    if (window_.RunFinished()) {
        // A run that ended in its first step (nothing to search on the line).
        return FinishLine();
    }
    return std::nullopt;
}

// Does nothing unless a leased line's run has finished. finishing_ keeps further state changes
// from queuing a second FinishLine before the first has run, which would settle the next line too
// early.
void QueueHarvest::StateChanged() {
    if (finishing_ || !lease_ || !window_.RunFinished()) {
        return;
    }
    finishing_ = true;
    // After the run's finish step: the next run must not start inside it.
    QTimer::singleShot(0, [this] {
        finishing_ = false;
        if (const std::optional<int> code = FinishLine()) {
            exit_(*code);
        }
    });
}

// Picks the outcome in a fixed order: verification page, failing engine, then stop request. Each
// sets a note for the queue and an exit status; with none of them the line counts as complete and
// the next one is taken.
std::optional<int> QueueHarvest::FinishLine() {
    renew_timer_.stop();
    if (!lease_) {
        return kExitOk;
    }
    // Moved to a local first: the settling below still needs the lease, while TakeAndStart at the
    // end fills lease_ anew.
    const server::QueueLease lease = std::move(*lease_);
    lease_.reset();
    const std::string line = text::GbkFromUtf8(lease.line);
    std::optional<int> ends;
    std::string_view note;
    if (window_.EndedBlocked()) {
        note = kNoteVerification;
        ends = kExitBlocked;
    } else if (window_.EndedForFailingEngine()) {
        note = kNoteFailingEngine;
        ends = kExitEngineFailing;
    } else if (stop_requested_) {
        note = kNoteStopped;
        ends = kExitOk;
    }
    PrintError(window_.OutcomeSummary());
    try {
        // Tested before the note, so a line that has passed to another worker is neither given
        // back nor marked. A lost lease alone sets no exit status, and the worker goes on with the
        // next line.
        if (lease_lost_) {
            // Another worker has the line: it is its to mark.
        } else if (!note.empty()) {
            if (queue_.GiveBack(lease, note)) {
                Report(text::Gbk(kGivenBack) + line);
            }
        } else if (queue_.MarkDone(lease, line_pages_)) {
            // Counted only when the queue accepts the mark, as this total is reported at the end.
            ++lines_done_;
        } else {
            Report(text::Gbk(kLeaseLost) + line);
        }
    } catch (const UserError& error) {
        // The line stays taken until its lease ends; then another worker searches it again.
        Report(error.what());
    }
    if (ends) {
        return ends;
    }
    return TakeAndStart();
}

// A refusal and an error differ. False from the queue means that the line has gone to another
// worker, so the run is stopped; a UserError leaves the search running and the next tick tries
// again. With a 120 s lease the ticks are 40 s apart. Repeated errors are reported once until a
// renewal succeeds.
void QueueHarvest::Renew() {
    if (!lease_ || lease_lost_) {
        return;
    }
    try {
        if (!queue_.Renew(*lease_)) {
            lease_lost_ = true;
            Report(text::Gbk(kLeaseLost) + text::GbkFromUtf8(lease_->line));
            browser::RunGuarded([this](const std::string& message) { Report(message); },
                                [this] { controller_.Stop(); });
        }
        told_renew_failed_ = false;
    } catch (const UserError& error) {
        if (!told_renew_failed_) {
            told_renew_failed_ = true;
            Report(text::Gbk(kRenewFailed) + error.what());
        }
    }
}

// With a line held this only asks the run to stop. The line is given back later, when the finished
// run reaches FinishLine and stop_requested_ is seen there.
void QueueHarvest::Stop() {
    stop_requested_ = true;
    if (!lease_) {
        // Waiting for lines other workers hold: nothing to give back.
        wait_timer_.stop();
        exit_(kExitOk);
        return;
    }
    controller_.Stop();
}

void QueueHarvest::RunStarted(const harvest::RunOpening& opening) noexcept {
    if (harvest::RunJournal* journal = recording_.Journal()) {
        journal->RunStarted(opening);
    }
}

void QueueHarvest::PageProcessed(const harvest::PageReport& page) noexcept {
    // Counted per line, for MarkDone to send with the finished line.
    line_pages_.Add(page.outcome);
    record::HarvestRecorder* recorder = recording_.Recorder();
    if (recorder != nullptr) {
        recorder->PageProcessed(page);
    }
    if (!settings_.team_dedupe) {
        return;
    }
    // The team's answer; without it (the record is off) the worker's own list decides.
    const std::vector<bool> none;
    const std::vector<bool>& listed = recorder != nullptr ? recorder->LastPageListed() : none;
    // An answer must have one entry for each find. A list of another size, such as the empty one
    // used without a recorder, leaves the choice to `appended`.
    const bool answered = listed.size() == page.finds.size();
    for (std::size_t i = 0; i < page.finds.size(); ++i) {
        if (answered ? listed[i] : page.finds[i].appended) {
            const std::string& number = page.finds[i].number;
            std::fwrite(number.data(), 1, number.size(), stdout);
            std::fputc('\n', stdout);
        }
    }
    // Standard output to a pipe or file is block-buffered, so without this flush the numbers would
    // arrive long after their page.
    std::fflush(stdout);
}

void QueueHarvest::RunEnded(harvest::RunEnding ending, std::int32_t keyword_position) noexcept {
    if (harvest::RunJournal* journal = recording_.Journal()) {
        journal->RunEnded(ending, keyword_position);
    }
}

}  // namespace velmofax::cli
