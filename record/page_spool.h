#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/harvest_store.h"
#include "record/sqlite_statement.h"

struct sqlite3;

namespace velmofax::record {

class SqliteStore;

inline constexpr std::string_view kSpoolFileName = "velmofax-spool.db";

// velmofax-spool.db in the program directory.
std::filesystem::path SpoolFilePath(const std::filesystem::path& program_directory);

// A run kept in the spool, with where it stands on the server.
struct SpooledRun {
    RunId id = 0;                     // in the spool
    std::optional<RunId> server_run;  // its run on the server, once it has one
    std::int64_t next_sequence = 0;   // the server's page number of its first kept page
    std::string team;                 // the team its pages are claimed for, "" for none
    RunStart start;
    std::optional<RunClose> close;
};

struct SpooledPage {
    std::int64_t id = 0;  // in the spool
    PageRecord page;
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

    RunId AddRun(const RunStart& start, std::optional<RunId> server_run, std::int64_t next_sequence,
                 std::string_view team);
    void SetTeam(RunId run, std::string_view team);
    void AddPage(RunId run, const PageRecord& page);
    void CloseRun(RunId run, const RunClose& close);

    // Every run kept, oldest first.
    std::vector<SpooledRun> Runs();
    std::optional<SpooledRun> Run(RunId run);
    // Gives the run its server run unless another program did first; the one it has now, none
    // when the run has left the spool (another program sent it all).
    std::optional<RunId> SetServerRun(RunId run, RunId server_run);
    // The run's first kept pages, in order, and the server's page number of the first of them,
    // read together (another program may be sending the same pages).
    std::vector<SpooledPage> Pages(RunId run, std::size_t limit, std::int64_t& first_sequence);
    // The page reached the server: it leaves the spool, and the run's next page is the server's
    // page number `next_sequence`. In one transaction.
    void PageSent(RunId run, std::int64_t page, std::int64_t next_sequence);
    void RemoveRun(RunId run);
    std::int64_t PageCount();

    // The store behind it, for reads while the server is away.
    HarvestStore& Store();

private:
    void Execute(std::string_view sql);
    SqliteStatement Prepare(std::string_view sql);
    void StepToEnd(SqliteStatement& statement);
    std::vector<SpooledPage> PagesNow(RunId run, std::size_t limit, std::int64_t& first_sequence);
    [[noreturn]] void Fail(int result) const;

    std::filesystem::path file_;
    std::unique_ptr<SqliteStore> store_;
    sqlite3* db_ = nullptr;
};

}  // namespace velmofax::record
