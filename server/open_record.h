#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "record/harvest_store.h"
#include "server/kept_pages.h"
#include "server/spooling_store.h"
#include "server/team_record.h"

namespace velmofax::server {

// A record as OpenRecord opened it, with what it can do beyond a store's calls: each ability is
// null where the record has none. They point into `store` and live as long as it does.
struct OpenedRecord {
    std::unique_ptr<record::HarvestStore> store;
    // Numbers claimed across the workers of a team (the record on a server).
    TeamRecord* team = nullptr;
    // Pages kept locally while the server is away, to send before the program ends.
    KeptPages* kept_pages = nullptr;
};

// The harvest record the window and the command line keep: velmofax.db in the program directory,
// or, when `location` is a PostgreSQL URL (IsPostgresUrl), the record on that server, with
// velmofax-spool.db in the program directory holding what is found while the server is away.
// The one place that decides which store they talk to, and so what it can do.
// Throws RecordError naming the file or the server (never a password) when it cannot be opened:
// a foreign or damaged file is left as it is, a URL with a password is refused. A server that
// cannot be reached is no failure: the store keeps the pages locally and tells `notice` once.
OpenedRecord OpenRecord(const std::filesystem::path& program_directory,
                        std::string_view location = {}, RecordNotice notice = {});

}  // namespace velmofax::server
