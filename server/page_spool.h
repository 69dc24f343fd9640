#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/harvest_store.h"
#include "record/sqlite_connection.h"

namespace velmofax::record {
class SqliteStore;
}

namespace velmofax::server {

inline constexpr std::string_view kSpoolFileName = "velmofax-spool.db";

// velmofax-spool.db in the program directory.
std::filesystem::path SpoolFilePath(const std::filesystem::path& program_directory);

// A run kept in the spool, with where it stands on the server.
struct SpooledRun {
    record::RunId id = 0;                     // in the spool
    std::optional<record::RunId> server_run;  // its run on the server, once it has one
    std::int64_t next_sequence = 0;           // the server's page number of its first kept page
    std::string team;                         // the team its pages are claimed for, "" for none
    record::RunStart start;
    std::optional<record::RunClose> close;
};

struct SpooledPage {
    std::int64_t id = 0;  // in the spool
    record::PageRecord page;
};

// What the record's server has not got yet, kept in a record file of its own (the same layout as
// velmofax.db, so that it opens with the same tools) plus, for each run, where it stands on the
// server. Pages leave it one at a time as they reach the server. Several programs may share the
// file. Failures throw RecordError naming the file. One thread at a time.
class PageSpool {
public:
    explicit PageSpool(const std::filesystem::path& file);
    ~PageSpool();
    PageSpool(const PageSpool&) = delete;
    PageSpool& operator=(const PageSpool&) = delete;

    const std::filesystem::path& File() const { return file_; }

    record::RunId AddRun(const record::RunStart& start, std::optional<record::RunId> server_run,
                         std::int64_t next_sequence, std::string_view team);
    void SetTeam(record::RunId run, std::string_view team);
    void AddPage(record::RunId run, const record::PageRecord& page);
    void CloseRun(record::RunId run, const record::RunClose& close);

    // Every run kept, oldest first.
    std::vector<SpooledRun> Runs();
    std::optional<SpooledRun> Run(record::RunId run);
    // Gives the run its server run unless another program did first; the one it has now, none
    // when the run has left the spool (another program sent it all).
    std::optional<record::RunId> SetServerRun(record::RunId run, record::RunId server_run);
    // The run's first kept pages, in order, and the server's page number of the first of them,
    // read together (another program may be sending the same pages).
    std::vector<SpooledPage> Pages(record::RunId run, std::size_t limit,
                                   std::int64_t& first_sequence);
    // The page reached the server: it leaves the spool, and the run's next page is the server's
    // page number `next_sequence`. In one transaction.
    void PageSent(record::RunId run, std::int64_t page, std::int64_t next_sequence);
    void RemoveRun(record::RunId run);
    std::int64_t PageCount();

    // The store behind it, for reads while the server is away.
    record::HarvestStore& Store();

private:
    std::filesystem::path file_;
    std::unique_ptr<record::SqliteStore> store_;
    // The bookkeeping's own connection, opened once the store has made the file.
    record::SqliteConnection connection_;
};

}  // namespace velmofax::server
