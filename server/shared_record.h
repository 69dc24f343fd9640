#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "record/harvest_store.h"
#include "server/team_record.h"

namespace velmofax::server {

// A record that several machines share on a server. Beyond a store's calls it offers what a
// team needs (numbers claimed across its workers) and what it takes to send pages again after
// the connection broke without storing any of them twice (SpoolingStore). A call that could not
// reach the server throws ServerAwayError; a write that failed so may have been stored.
class SharedRecord : public record::HarvestStore, public TeamRecord {
public:
    // The server as messages name it, without credentials.
    virtual const std::string& ServerName() const = 0;

    // A run id of the server's own, for OpenRunAs: a run opened under a reserved id can be
    // opened again (after a connection broke at the wrong moment) without a second copy.
    virtual record::RunId ReserveRunId() = 0;
    // Opens the run under a reserved id; when it is open already, does nothing.
    virtual void OpenRunAs(record::RunId id, const record::RunStart& start) = 0;
    // Stores the page as the run's page number `sequence` (from 0), unless the run holds more
    // pages than that already (the page arrived before, its answer did not): returns whether it
    // was stored. A run has one writer, so the count tells which pages arrived. With a team,
    // the page's listed numbers are claimed for the team as AddTeamPage does, but every find
    // keeps its `appended` flag: it was shown to the user as it was.
    virtual bool AddPageAt(record::RunId run, std::int64_t sequence, const record::PageRecord& page,
                           std::string_view team) = 0;
};

}  // namespace velmofax::server
