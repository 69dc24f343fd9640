/*
 * Feeds a harvest with lines leased from a server queue, one run for each line. Begin stores the
 * runner and takes the first line; RunFinished settles it through SettleLine, which takes the next
 * or yields the exit status for End. Meanwhile a timer renews the lease, and held_until_ keeps the
 * moment up to which this process may count on it. When that passes without a renewal, or the
 * queue refuses one, LeaseLost stops the run and SettleLine records a handover instead of marking
 * the line.
 */
#include "cli/queue_keyword_source.h"

#include <algorithm>
#include <utility>

#include "cli/cli_support.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

// Messages (UTF-8 here, GBK when printed).
constexpr std::string_view kQueue = "队列 ";
constexpr std::string_view kTook = " 取得一行：";
constexpr std::string_view kEmpty = " 已没有待搜索的行；本进程搜索完成 ";
constexpr std::string_view kEmptyEnd = " 行。";
constexpr std::string_view kWaiting = " 里还有 ";
constexpr std::string_view kWaitingEnd = " 行正由其他进程搜索；等它们完成，或等租约到期后接手。";
constexpr std::string_view kLeaseLost =
    "本行的租约已过期，已由其他进程接手，本进程停止搜索这一行：";
constexpr std::string_view kLeaseRanOut =
    "本行的租约已过期且无法续租，其他进程可能已经接手，本进程停止搜索这一行：";
// The number of pages goes between these two pieces, and the line follows the second.
constexpr std::string_view kPartial = "这一行本进程已搜索的 ";
constexpr std::string_view kPartialEnd = " 页（部分结果）已记入搜索记录，由接手的进程完成：";
constexpr std::string_view kRenewFailed = "无法续租队列行（搜索继续，稍后再试）：";
constexpr std::string_view kGivenBack = "已把这一行交还队列，留待其他机器搜索：";
constexpr std::string_view kCannotStart = "这一行无法开始搜索，已交还队列：";
// Notes on a line given back (UTF-8, kept on the server and shown by 'queue status').
constexpr std::string_view kNoteVerification = "搜索引擎要求验证";
constexpr std::string_view kNoteFailingEngine = "搜索引擎连续出错";
constexpr std::string_view kNoteStopped = "搜索被终止";
constexpr std::string_view kNoteNotStarted = "搜索无法开始";

}  // namespace

QueueKeywordSource::QueueKeywordSource(Settings settings)
    : settings_(std::move(settings)), queue_(settings_.url) {
    // Three renewals a lease: one that is late or fails still leaves the line held.
    renew_timer_.setInterval(
        std::max<std::chrono::milliseconds>(settings_.lease / 3, std::chrono::milliseconds(200)));
    QObject::connect(&renew_timer_, &QTimer::timeout, [this] { Renew(); });
    wait_timer_.setSingleShot(true);
    // Polls at a quarter of the lease within fixed bounds: a 120 s lease would give 30 s and is
    // cut to 5 s.
    wait_timer_.setInterval(std::clamp<std::chrono::milliseconds>(
        settings_.lease / 4, std::chrono::milliseconds(500), std::chrono::seconds(5)));
    QObject::connect(&wait_timer_, &QTimer::timeout, [this] {
        if (const std::optional<int> code = TakeAndStart()) {
            runner_->End(*code);
        }
    });
}

QueueKeywordSource::~QueueKeywordSource() = default;

void QueueKeywordSource::Begin(HarvestRunner& runner) {
    // Stored before the first take, which already calls SearchLine through it.
    runner_ = &runner;
    if (const std::optional<int> code = TakeAndStart()) {
        runner.End(*code);
    }
}

std::optional<int> QueueKeywordSource::TakeAndStart() {
    // Read before the request goes out: the server's lease cannot have begun earlier, so counting
    // from here errs on the short side. If the reply to a 120 s lease takes 2 s, held_until_ lies
    // 118 s after its arrival.
    const auto asked = std::chrono::steady_clock::now();
    try {
        lease_ = queue_.Take(settings_.queue, settings_.worker, settings_.lease);
        if (!lease_) {
            const std::int64_t held = queue_.Status(settings_.queue).taken;
            // Lines held by others may come back when their leases end, so the worker arms the
            // timer and stays; the empty result tells the caller not to end the command.
            if (held > 0) {
                if (!told_waiting_) {
                    told_waiting_ = true;
                    PrintError(text::Gbk(std::string(kQueue) + settings_.queue +
                                         std::string(kWaiting) + std::to_string(held) +
                                         std::string(kWaitingEnd)));
                }
                wait_timer_.start();
                return std::nullopt;
            }
        }
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitFailure;
    }
    told_waiting_ = false;
    if (!lease_) {
        PrintError(text::Gbk(std::string(kQueue) + settings_.queue + std::string(kEmpty) +
                             std::to_string(lines_done_) + std::string(kEmptyEnd)));
        return kExitOk;
    }
    const std::string line = text::GbkFromUtf8(lease_->line);
    PrintError(text::Gbk(std::string(kQueue) + settings_.queue + std::string(kTook)) + line);
    lease_lost_ = false;
    held_until_ = asked + settings_.lease;
    renew_timer_.start();
    // The runner reports a failed start by false. The line is then offered to other workers at
    // once instead of staying leased, and this worker ends as refused.
    if (!runner_->SearchLine(line)) {
        renew_timer_.stop();
        try {
            queue_.GiveBack(*lease_, kNoteNotStarted);
        } catch (const UserError& error) {
            PrintError(error.what());
        }
        PrintError(text::Gbk(kCannotStart) + line);
        return kExitRefused;
    }
    return std::nullopt;
}

void QueueKeywordSource::RunFinished(RunEnd end) {
    if (const std::optional<int> code = SettleLine(end)) {
        runner_->End(*code);
    }
}

// Settles the line in three ways: a handover when the lease is lost, a return with a note when the
// run broke off, a done mark otherwise. The exit status is chosen separately, so a blocked run
// ends the worker even when its lease was lost as well.
std::optional<int> QueueKeywordSource::SettleLine(RunEnd end) {
    renew_timer_.stop();
    if (!lease_) {
        return kExitOk;
    }
    const server::QueueLease lease = std::move(*lease_);
    // Emptied before the queue is called; the local copy identifies the line from here on.
    lease_.reset();
    const std::string line = text::GbkFromUtf8(lease.line);
    std::optional<int> ends;
    std::string_view note;
    if (end == RunEnd::kBlocked) {
        note = kNoteVerification;
        ends = kExitBlocked;
    } else if (end == RunEnd::kEngineFailing) {
        note = kNoteFailingEngine;
        ends = kExitEngineFailing;
    } else if (stop_requested_) {
        note = kNoteStopped;
        ends = kExitOk;
    }
    try {
        if (lease_lost_) {
            // Another worker has the line: it is its to mark. What this one did of it stays in
            // the record with its run, and the queue notes it as a partial result.
            queue_.NoteHandover(lease, runner_->PageCounts());
            PrintError(text::Gbk(std::string(kPartial) +
                                 std::to_string(runner_->PageCounts().Total()) +
                                 std::string(kPartialEnd)) +
                       line);
        } else if (!note.empty()) {
            if (queue_.GiveBack(lease, note)) {
                PrintError(text::Gbk(kGivenBack) + line);
            }
        } else if (queue_.MarkDone(lease, runner_->PageCounts())) {
            // A refused mark is not counted: the line is then reported as taken over.
            ++lines_done_;
        } else {
            PrintError(text::Gbk(kLeaseLost) + line);
        }
    } catch (const UserError& error) {
        // The line stays taken until its lease ends; then another worker searches it again.
        PrintError(error.what());
    }
    // Without an exit status the worker goes on, also after a lost lease or a failed queue call.
    if (ends) {
        return ends;
    }
    return TakeAndStart();
}

// Tries to extend the lease, from the timer or from PageCounted. Success moves held_until_
// forward, refusal loses the line at once, and an error is tolerated only while the last confirmed
// lease still runs.
void QueueKeywordSource::Renew() {
    if (!lease_ || lease_lost_) {
        return;
    }
    const auto asked = std::chrono::steady_clock::now();
    try {
        if (!queue_.Renew(*lease_)) {
            LeaseLost(std::string(kLeaseLost));
            return;
        }
        held_until_ = asked + settings_.lease;
        told_renew_failed_ = false;
    } catch (const UserError& error) {
        // With a 120 s lease asked for at 0 s and ticks at about 40, 80 and 120 s, the first two
        // errors leave the search running; one at or after 120 s gives the line up.
        if (asked >= held_until_) {
            // No renewal came through for a whole lease: the line may be another's by now.
            PrintError(error.what());
            LeaseLost(std::string(kLeaseRanOut));
        } else if (!told_renew_failed_) {
            told_renew_failed_ = true;
            PrintError(text::Gbk(kRenewFailed) + error.what());
        }
    }
}

// Needs lease_ to be set. The flag comes first, so that SettleLine sees it when the run ends, and
// the message is printed before StopRun because settling the line empties lease_.
void QueueKeywordSource::LeaseLost(const std::string& why) {
    lease_lost_ = true;
    renew_timer_.stop();
    PrintError(text::Gbk(why) + text::GbkFromUtf8(lease_->line));
    runner_->StopRun();
}

// Covers a renewal tick that came late: past the deadline the lease is renewed before another page
// is asked for. Success lets the run continue; a refusal or an error now stops it, since
// held_until_ has already passed.
void QueueKeywordSource::PageCounted() {
    if (lease_ && !lease_lost_ && std::chrono::steady_clock::now() >= held_until_) {
        Renew();
    }
}

// A held line is settled later, through RunFinished, where stop_requested_ turns an otherwise
// complete run into a line given back and ends the worker.
void QueueKeywordSource::Stop() {
    stop_requested_ = true;
    if (!lease_) {
        // Waiting for lines other workers hold: nothing to give back.
        wait_timer_.stop();
        runner_->End(kExitOk);
        return;
    }
    runner_->StopRun();
}

}  // namespace velmofax::cli
