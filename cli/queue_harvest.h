#pragma once

#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "harvest/run_journal.h"
#include "server/keyword_queue.h"

namespace velmofax::harvest {
class RunController;
}

namespace velmofax::cli {

class ConsoleRunWindow;
class HarvestRecording;

// A harvest that takes its keyword lines from a queue on the record's server, one at a time:
// each line is a run of its own, searched from its first page, under a lease renewed while its
// pages are walked; a finished line is marked done with its page outcomes, and the next one is
// taken until the queue has none left: while lines are still taken by other workers, it waits,
// since a line whose worker died comes back when its lease ends. A line the engine blocked with a
// verification page, or that its failing engine or Ctrl-C broke off, goes back to the queue with a
// note for another worker, and this worker ends as a harvest would (exit status 3, 4 or 0). With a
// team's de-duplication the numbers are printed once the record has claimed them for the team: a
// number any worker of the queue found before is recorded as a duplicate and not printed.
//
// It is the run's journal: pages go on to the record and are counted per line.
class QueueHarvest final : public harvest::RunJournal {
public:
    struct Settings {
        std::string url;
        std::string queue;
        std::string worker;
        std::chrono::milliseconds lease{std::chrono::seconds(120)};
        bool team_dedupe = false;
    };

    QueueHarvest(Settings settings, harvest::RunController& controller, ConsoleRunWindow& window,
                 HarvestRecording& recording, std::function<void(int)> exit);
    ~QueueHarvest() override;
    QueueHarvest(const QueueHarvest&) = delete;
    QueueHarvest& operator=(const QueueHarvest&) = delete;

    // Takes the first line and starts it; an exit status when the command ends at once (nothing
    // waits in the queue, the server cannot be reached, the run cannot start).
    std::optional<int> Start();
    // After each change of the window's state: a finished line is settled and the next taken,
    // once the run's own step is over.
    void StateChanged();
    // Ctrl-C: the line being searched stops and goes back to the queue; the worker ends.
    void Stop();

    void RunStarted(const harvest::RunOpening& opening) noexcept override;
    void PageProcessed(const harvest::PageReport& page) noexcept override;
    void RunEnded(harvest::RunEnding ending, std::int32_t keyword_position) noexcept override;

private:
    // Takes the next line and starts its run; an exit status when the worker ends.
    std::optional<int> TakeAndStart();
    std::optional<int> FinishLine();
    void Renew();
    void Report(const std::string& gbk_message);

    Settings settings_;
    harvest::RunController& controller_;
    ConsoleRunWindow& window_;
    HarvestRecording& recording_;
    std::function<void(int)> exit_;
    server::KeywordQueue queue_;
    std::optional<server::QueueLease> lease_;
    QTimer renew_timer_;
    QTimer wait_timer_;  // for lines other workers hold
    bool told_waiting_ = false;
    harvest::PageOutcomeCounts line_pages_;
    bool finishing_ = false;
    bool stop_requested_ = false;
    bool lease_lost_ = false;
    bool told_renew_failed_ = false;
    std::int64_t lines_done_ = 0;
};

}  // namespace velmofax::cli
