#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "record/shared_record.h"

namespace velmofax::record {

class PgConnection;

// The record on a PostgreSQL server, through libpq: the same record as the file's, in tables of
// the database's current schema (made, or brought up to date, when the store opens). The URL is
// "postgresql://host:port/database?..." without a password: libpq reads it from PGPASSWORD,
// ~/.pgpass or a service file. A page costs one statement, which is its own transaction.
// Failures throw RecordError naming the server (never its credentials), ServerAwayError when it
// could not be reached; a broken connection is made again at the next call. One thread at a
// time.
class PostgresStore final : public SharedRecord {
public:
    struct Options {
        std::chrono::seconds connect_timeout{10};
    };

    explicit PostgresStore(std::string_view url);
    PostgresStore(std::string_view url, const Options& options);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    const std::string& ServerName() const override;

    RunId OpenRun(const RunStart& start) override;
    void AddPage(RunId run, const PageRecord& page) override;
    void CloseRun(RunId run, const RunClose& close) override;
    void CloseBrokenOffRun(RunId run, std::int32_t resume_line) override;
    std::vector<RunSummary> ListRuns() override;
    std::optional<UnfinishedRun> LastOpenRun(std::string_view host) override;
    void ForEachFind(const FindFilter& filter,
                     const std::function<void(const FoundNumber&)>& visit) override;

    RunId ReserveRunId() override;
    void OpenRunAs(RunId id, const RunStart& start) override;
    bool AddPageAt(RunId run, std::int64_t sequence, const PageRecord& page,
                   std::string_view team) override;
    std::vector<bool> AddTeamPage(RunId run, std::string_view team,
                                  const PageRecord& page) override;
    std::vector<RunId> TeamRuns(std::string_view team) override;

private:
    std::vector<bool> AddTeamPageNow(RunId run, std::string_view team, const PageRecord& page,
                                     bool keep_flags);
    std::vector<RunSummary> Summaries(std::optional<RunId> only);

    std::unique_ptr<PgConnection> connection_;
};

}  // namespace velmofax::record
