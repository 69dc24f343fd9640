#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "record/harvest_store.h"
#include "record/spooling_store.h"

namespace velmofax::record {

// The harvest record the window and the command line keep: velmofax.db in the program directory,
// or, when `location` is a PostgreSQL URL (IsPostgresUrl), the record on that server, with
// velmofax-spool.db in the program directory holding what is found while the server is away.
// The one place that decides which store they talk to; they see it as a HarvestStore only.
// Throws RecordError naming the file or the server (never a password) when it cannot be opened:
// a foreign or damaged file is left as it is, a URL with a password is refused. A server that
// cannot be reached is no failure: the store keeps the pages locally and tells `notice` once.
std::unique_ptr<HarvestStore> OpenRecord(const std::filesystem::path& program_directory,
                                         std::string_view location = {}, RecordNotice notice = {});

// The store as a server's record kept through a spool, or nullptr for the record file.
SpoolingStore* AsServerRecord(HarvestStore* store);

// This process, as the owner of the runs it records.
RunOwner ThisProcess();

}  // namespace velmofax::record
