/*
 * Chooses the store for the harvest record: an empty location gives the SQLite file in the program
 * directory, and a server URL gives a SpoolingStore that is handed a PostgresStore factory and a
 * local spool path.
 */
#include "record/open_record.h"

#include <string>
#include <utility>

#include "host/process_identity.h"
#include "record/page_spool.h"
#include "record/postgres_store.h"
#include "record/postgres_url.h"
#include "record/sqlite_store.h"

namespace velmofax::record {

std::unique_ptr<HarvestStore> OpenRecord(const std::filesystem::path& program_directory,
                                         std::string_view location, RecordNotice notice) {
    if (location.empty()) {
        return std::make_unique<SqliteStore>(RecordFilePath(program_directory));
    }
    CheckServerUrl(location);
    // The factory captures its own copy of the URL, because it may run after the caller's
    // string_view has expired.
    std::string url(location);
    return std::make_unique<SpoolingStore>(
        ServerNameOf(url), [url] { return std::make_unique<PostgresStore>(url); },
        SpoolFilePath(program_directory), std::move(notice));
}

SpoolingStore* AsServerRecord(HarvestStore* store) {
    return dynamic_cast<SpoolingStore*>(store);
}

RunOwner ThisProcess() {
    return RunOwner{host::HostName(), host::CurrentProcessId()};
}

}  // namespace velmofax::record
