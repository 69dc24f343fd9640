#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "record/harvest_store.h"
#include "record/sqlite_connection.h"
#include "record/sqlite_statement.h"

namespace velmofax::record {

inline constexpr std::string_view kRecordFileName = "velmofax.db";

// velmofax.db in the program directory.
std::filesystem::path RecordFilePath(const std::filesystem::path& program_directory);

// The statements that add a run and its other engines to a record file (kInsertRunSql and
// kInsertRunEngineSql prepared), and the adding itself, inside the caller's transaction: for the
// store and for the spool, which adds its runs in transactions of its own.
extern const std::string_view kInsertRunSql;
extern const std::string_view kInsertRunEngineSql;
RunId InsertRun(SqliteConnection& connection, SqliteStatement& insert_run,
                SqliteStatement& insert_run_engine, const RunStart& start);

// The record in an SQLite file. Write-ahead log, so that the window and the command line can
// share one file (a writer waits up to the busy timeout for the other); one transaction per
// page. A file that is not our record, or that is damaged, is never written to: opening it
// throws RecordError naming it and leaves it as it was. One thread at a time.
class SqliteStore final : public HarvestStore {
public:
    // How far a committed page is safe. kFull: a power cut keeps every page committed before
    // it (the log is flushed to disk at each commit). kNormal: a crash of the program keeps
    // them, a power cut may take the pages since the last checkpoint.
    enum class Sync { kFull, kNormal };

    struct Options {
        Sync sync = Sync::kFull;
        std::chrono::milliseconds busy_timeout{5000};
    };

    // Opens the file, creating it when it is not there, and brings an older version up to date.
    explicit SqliteStore(const std::filesystem::path& file);
    SqliteStore(const std::filesystem::path& file, const Options& options);
    ~SqliteStore() override = default;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    const std::filesystem::path& File() const { return file_; }

    RunId OpenRun(const RunStart& start) override;
    void AddPage(RunId run, const PageRecord& page) override;
    void CloseRun(RunId run, const RunClose& close) override;
    void CloseBrokenOffRun(RunId run, std::int32_t resume_line) override;
    std::vector<RunSummary> ListRuns() override;
    std::optional<UnfinishedRun> LastOpenRun(std::string_view host) override;
    void ForEachFind(const FindFilter& filter,
                     const std::function<void(const FoundNumber&)>& visit) override;
    std::vector<EngineResumption> EnginesToResume(RunId run) override;
    std::unordered_map<std::string, ContactSeen> SeenBefore(
        RunId run, const std::vector<std::string>& keys) override;

private:
    void Open(const Options& options);
    void CheckItIsOurs();
    void BringUpToDate();
    std::vector<RunSummary> Summaries(std::optional<RunId> only);
    // Runs `ending` (bound) and folds the run's contacts in, as one transaction.
    void EndRun(SqliteStatement& ending, RunId run);

    std::filesystem::path file_;
    // Before the statements: they are finalised first.
    SqliteConnection connection_;
    SqliteStatement begin_;
    SqliteStatement commit_;
    SqliteStatement insert_run_;
    SqliteStatement insert_page_;
    SqliteStatement insert_find_;
    SqliteStatement insert_run_engine_;
    SqliteStatement close_run_;
    SqliteStatement close_broken_off_run_;
    SqliteStatement fold_contacts_;
    SqliteStatement mark_folded_;
    SqliteStatement seen_before_;
};

}  // namespace velmofax::record
