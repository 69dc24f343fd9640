#pragma once

#include <QTimer>
#include <chrono>
#include <optional>
#include <string>

#include "cli/keyword_source.h"
#include "server/keyword_queue.h"

namespace velmofax::cli {

// A queue's worker's keyword lines: taken from a queue on the record's server one at a time.
// Each line is a run of its own, searched from its first page, under a lease renewed while its
// pages are walked; a finished line is marked done with its page outcomes, and the next one is
// taken until the queue has none left: while lines are still taken by other workers, it waits,
// since a line whose worker died comes back when its lease ends. A line the engine blocked with a
// verification page, or that its failing engine or Ctrl-C broke off, goes back to the queue with a
// note for another worker, and this worker ends as a harvest would (exit status 3, 4 or 0).
class QueueKeywordSource final : public KeywordSource {
public:
    struct Settings {
        std::string url;
        std::string queue;
        std::string worker;
        std::chrono::milliseconds lease{std::chrono::seconds(120)};
    };

    // Throws UserError when the server refuses the queue's connection.
    explicit QueueKeywordSource(Settings settings);
    ~QueueKeywordSource() override;
    QueueKeywordSource(const QueueKeywordSource&) = delete;
    QueueKeywordSource& operator=(const QueueKeywordSource&) = delete;

    void Begin(HarvestRunner& runner) override;
    void RunFinished(RunEnd end) override;
    // The line being searched stops and goes back to the queue; the worker ends.
    void Stop() override;
    // A line's run starts from the line's start.
    std::int32_t LeftRunPosition() override { return 0; }
    // A lease that may have run out (the process was stalled or paused past it) is renewed
    // before the next page is asked; a lost one stops the line there.
    void PageCounted() override;

private:
    // Takes the next line and starts its run; an exit status when the worker ends.
    std::optional<int> TakeAndStart();
    std::optional<int> SettleLine(RunEnd end);
    void Renew();
    // The lease is gone, or may be: the line stops at once and is another worker's.
    void LeaseLost(const std::string& why);

    Settings settings_;
    HarvestRunner* runner_ = nullptr;
    server::KeywordQueue queue_;
    std::optional<server::QueueLease> lease_;
    QTimer renew_timer_;
    QTimer wait_timer_;  // for lines other workers hold
    bool told_waiting_ = false;
    bool stop_requested_ = false;
    bool lease_lost_ = false;
    bool told_renew_failed_ = false;
    // Until when the lease holds at least, by this machine's clock (from before the server was
    // asked): past it another worker may have taken the line.
    std::chrono::steady_clock::time_point held_until_{};
    std::int64_t lines_done_ = 0;
};

}  // namespace velmofax::cli
