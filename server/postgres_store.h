#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "server/shared_record.h"

namespace velmofax::server {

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

    record::RunId OpenRun(const record::RunStart& start) override;
    void AddPage(record::RunId run, const record::PageRecord& page) override;
    void CloseRun(record::RunId run, const record::RunClose& close) override;
    void CloseBrokenOffRun(record::RunId run, std::int32_t resume_line) override;
    std::vector<record::RunSummary> ListRuns() override;
    std::optional<record::UnfinishedRun> LastOpenRun(std::string_view host) override;
    std::vector<record::EngineResumption> EnginesToResume(record::RunId run) override;
    void ForEachFind(const record::FindFilter& filter,
                     const std::function<void(const record::FoundNumber&)>& visit) override;
    std::unordered_map<std::string, record::ContactSeen> SeenBefore(
        record::RunId run, const std::vector<std::string>& keys) override;

    record::RunId ReserveRunId() override;
    void OpenRunAs(record::RunId id, const record::RunStart& start) override;
    bool AddPageAt(record::RunId run, std::int64_t sequence, const record::PageRecord& page,
                   std::string_view team) override;
    std::vector<bool> AddTeamPage(record::RunId run, std::string_view team,
                                  const record::PageRecord& page) override;
    std::vector<record::RunId> TeamRuns(std::string_view team) override;

private:
    std::vector<bool> AddTeamPageNow(record::RunId run, std::string_view team,
                                     const record::PageRecord& page, bool keep_flags);
    std::vector<record::RunSummary> Summaries(std::optional<record::RunId> only);
    // Folds the ended run's contacts in, unless it was folded in already.
    void FoldContacts(record::RunId run);

    std::unique_ptr<PgConnection> connection_;
};

}  // namespace velmofax::server
