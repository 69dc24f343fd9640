#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "record/harvest_store.h"

namespace velmofax::record {

// A record that several machines share on a server. Beyond a store's calls it offers what a
// team needs (numbers claimed across its workers) and what it takes to send pages again after
// the connection broke without storing any of them twice (SpoolingStore). A call that could not
// reach the server throws ServerAwayError; a write that failed so may have been stored.
class SharedRecord : public HarvestStore {
public:
    // The server as messages name it, without credentials.
    virtual const std::string& ServerName() const = 0;

    // A run id of the server's own, for OpenRunAs: a run opened under a reserved id can be
    // opened again (after a connection broke at the wrong moment) without a second copy.
    virtual RunId ReserveRunId() = 0;
    // Opens the run under a reserved id; when it is open already, does nothing.
    virtual void OpenRunAs(RunId id, const RunStart& start) = 0;
    // Stores the page as the run's page number `sequence` (from 0), unless the run holds more
    // pages than that already (the page arrived before, its answer did not): returns whether it
    // was stored. A run has one writer, so the count tells which pages arrived. With a team,
    // the page's listed numbers are claimed for the team as AddTeamPage does, but every find
    // keeps its `appended` flag: it was shown to the user as it was.
    virtual bool AddPageAt(RunId run, std::int64_t sequence, const PageRecord& page,
                           std::string_view team) = 0;

    // Adds the page as AddPage does, and in the same transaction claims for the team every
    // number the page listed (find.appended) that no run of the team has claimed before. A
    // number claimed already, by any worker of the team, is stored as a duplicate (appended
    // false). Returns, per find, whether it stays listed: new to this worker and to the team.
    virtual std::vector<bool> AddTeamPage(RunId run, std::string_view team,
                                          const PageRecord& page) = 0;
    // The runs that added pages for the team, oldest first (TeamNumbersFilter).
    virtual std::vector<RunId> TeamRuns(std::string_view team) = 0;
};

// The filter for a team's distinct numbers, each once where the team found it first, from the
// team's runs. A team without runs has no numbers: its filter passes no find (an empty run list
// would pass every run's).
inline FindFilter TeamNumbersFilter(const std::vector<RunId>& team_runs) {
    FindFilter filter;
    filter.runs = team_runs.empty() ? std::vector<RunId>{0} : team_runs;  // ids start at 1
    filter.distinct_numbers = true;
    return filter;
}

}  // namespace velmofax::record
