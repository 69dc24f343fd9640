#pragma once

#include <string_view>
#include <vector>

#include "record/harvest_store.h"

namespace velmofax::server {

// What a record shared by a team of workers (the harvests of one keyword queue) can do beyond a
// store's calls: claim numbers for the team, so that each is listed by one worker only.
class TeamRecord {
public:
    virtual ~TeamRecord() = default;

    // Adds the page as AddPage does, and in the same transaction claims for the team every
    // number the page listed (find.appended) that no run of the team has claimed before. A
    // number claimed already, by any worker of the team, is stored as a duplicate (appended
    // false). Returns, per find, whether it stays listed: new to this worker and to the team.
    virtual std::vector<bool> AddTeamPage(record::RunId run, std::string_view team,
                                          const record::PageRecord& page) = 0;
    // The runs that added pages for the team, oldest first (TeamNumbersFilter).
    virtual std::vector<record::RunId> TeamRuns(std::string_view team) = 0;
};

// The filter for a team's distinct numbers, each once where the team found it first, from the
// team's runs. A team without runs has no numbers: its filter passes no find (an empty run list
// would pass every run's).
inline record::FindFilter TeamNumbersFilter(const std::vector<record::RunId>& team_runs) {
    record::FindFilter filter;
    filter.runs = team_runs.empty() ? std::vector<record::RunId>{0} : team_runs;  // ids start at 1
    filter.distinct_numbers = true;
    return filter;
}

}  // namespace velmofax::server
