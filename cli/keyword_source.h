#pragma once

#include <cstdint>
#include <string>

#include "harvest/run_journal.h"

namespace velmofax::cli {

// How a harvest's run ended, as far as what follows depends on it.
enum class RunEnd {
    kDone,           // went through its lines, or was stopped
    kBlocked,        // at a verification page
    kEngineFailing,  // at an engine that failed page after page
};

// What the harvest's run loop does for a keyword source.
class HarvestRunner {
public:
    virtual ~HarvestRunner() = default;
    // Starts a run over the keyword list from its starting line, as the settings give them.
    // False when the run could not start (standard error says why).
    virtual bool SearchList() = 0;
    // Starts a run over this one line (GBK) alone, from its first page; false as SearchList.
    virtual bool SearchLine(const std::string& line) = 0;
    // As the Stop command: the awaited page is still read if it comes soon, then the run
    // finishes.
    virtual void StopRun() = 0;
    // The command ends with this exit status.
    virtual void End(int exit_status) = 0;
    // The pages of the current (or last) run by outcome.
    virtual const harvest::PageOutcomeCounts& PageCounts() const = 0;
    // What the progress file records for the current (or last) run.
    virtual std::int32_t KeywordPosition() = 0;
};

// Where a harvest's keyword lines come from, and what happens when a run over them ends: the
// one thing in which a plain harvest and a queue's worker differ. The run loop calls it on the
// run's thread.
class KeywordSource {
public:
    virtual ~KeywordSource() = default;
    // Starts the first run, or ends the command at once.
    virtual void Begin(HarvestRunner& runner) = 0;
    // A run has finished, its finish step is over and its page counts have been printed: the
    // next run, or the end of the command.
    virtual void RunFinished(RunEnd end) = 0;
    // Ctrl-C, SIGTERM or lost output: the harvest stops as Stop stops a run.
    virtual void Stop() = 0;
    // The keyword position to record for a run the command leaves before its finish step.
    virtual std::int32_t LeftRunPosition() = 0;
    // A page of the run has been counted, and the run has not asked for the next one yet: a
    // source that must not go on with its line stops the run here (StopRun), so that no
    // further page of it is asked.
    virtual void PageCounted() {}
};

}  // namespace velmofax::cli
