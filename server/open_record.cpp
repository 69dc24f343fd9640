/*
 * Chooses between the local SQLite store and the spooling server store by whether a location is
 * given, checking the URL before any store is made.
 */
#include "server/open_record.h"

#include <string>
#include <utility>

#include "record/sqlite_store.h"
#include "server/page_spool.h"
#include "server/postgres_store.h"
#include "server/postgres_url.h"

namespace velmofax::server {

OpenedRecord OpenRecord(const std::filesystem::path& program_directory, std::string_view location,
                        RecordNotice notice) {
    OpenedRecord opened;
    if (location.empty()) {
        opened.store =
            std::make_unique<record::SqliteStore>(record::RecordFilePath(program_directory));
        return opened;
    }
    CheckServerUrl(location);
    std::string url(location);
    auto server = std::make_unique<SpoolingStore>(
        ServerNameOf(url), [url] { return std::make_unique<PostgresStore>(url); },
        SpoolFilePath(program_directory), std::move(notice));
    // Both pointers are taken before the move, which empties `server` but leaves the object where
    // it is.
    opened.team = server.get();
    opened.kept_pages = server.get();
    opened.store = std::move(server);
    return opened;
}

}  // namespace velmofax::server
