#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/harvest_store.h"
#include "record/record_error.h"
#include "server/kept_pages.h"
#include "server/shared_record.h"
#include "server/team_record.h"

namespace velmofax::server {

class PageSpool;
class ServerAwayError;

// Tells the user something about the record, once per event (GBK): the window's status bar, the
// command line's standard error.
using RecordNotice = std::function<void(const std::string& gbk_message)>;

// The record on a server that may go away while a run goes on. Writes go to the server; when it
// cannot be reached they go to a spool file in the program directory (velmofax-spool.db), and the
// user is told once, with the file's name. The kept pages are sent again, in order and with
// their runs, when the server answers again: at a page once `retry_interval` has passed, at the
// next run, at a read, or at Flush(). A page is never lost and never stored twice: the spool lets
// a page go only once the server has it, and the server stores a page sent again only when the
// run does not hold it yet (SharedRecord::AddPageAt). Reads go to the server, after the spool
// has been sent; while the server is away they fail naming the spool file, except
// LastOpenRun and EnginesToResume, which then look into the spool (none without one). One thread
// at a time.
class SpoolingStore final : public record::HarvestStore, public TeamRecord, public KeptPages {
public:
    using Connect = std::function<std::unique_ptr<SharedRecord>()>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Options {
        std::chrono::seconds retry_interval{30};
        // Kept pages one call sends at most, so that a long spool does not hold up a run.
        std::size_t pages_per_call = 200;
        Clock clock = [] { return std::chrono::steady_clock::now(); };
    };

    // `server_name` names the server in messages (without credentials); `connect` makes a
    // connection, throwing ServerAwayError when the server cannot be reached. Any other
    // RecordError of the first connection goes on to the caller (a database that is not ours, a
    // login the server refuses, ...), naming the spool file when pages are kept there.
    //
    // Only a server that is away makes pages kept. When the server answers but refuses (a login,
    // a database, a statement of the replay), the call fails with the server's reason and, when
    // pages are kept, names the spool file and `velmofax-cli record replay`: the pages stay
    // there until a replay after the fault is mended sends them.
    SpoolingStore(std::string server_name, Connect connect, std::filesystem::path spool_file,
                  RecordNotice notice, Options options);
    SpoolingStore(std::string server_name, Connect connect, std::filesystem::path spool_file,
                  RecordNotice notice);
    ~SpoolingStore() override;
    SpoolingStore(const SpoolingStore&) = delete;
    SpoolingStore& operator=(const SpoolingStore&) = delete;

    // A run's id is the server's when it was opened there, else a negative one of this store's.
    record::RunId OpenRun(const record::RunStart& start) override;
    void AddPage(record::RunId run, const record::PageRecord& page) override;
    void CloseRun(record::RunId run, const record::RunClose& close) override;
    // On the server only: the run is another program's, which this store holds no pages of.
    // While the server is away it fails naming the spool file, and the run stays open.
    void CloseBrokenOffRun(record::RunId run, std::int32_t resume_line) override;
    std::vector<record::RunSummary> ListRuns() override;
    std::optional<record::UnfinishedRun> LastOpenRun(std::string_view host) override;
    std::vector<record::EngineResumption> EnginesToResume(record::RunId run) override;
    void ForEachFind(const record::FindFilter& filter,
                     const std::function<void(const record::FoundNumber&)>& visit) override;
    // From the server while it is there; while it is away nothing is known (the spool holds
    // only what the server has not got).
    std::unordered_map<std::string, record::ContactSeen> SeenBefore(
        record::RunId run, const std::vector<std::string>& keys) override;

    // As SharedRecord::AddTeamPage while the server is there; while it is away the page is kept
    // with the worker's own flags, which it returns (its numbers are claimed when it is sent).
    std::vector<bool> AddTeamPage(record::RunId run, std::string_view team,
                                  const record::PageRecord& page) override;
    std::vector<record::RunId> TeamRuns(std::string_view team) override;

    // Sends what is kept; a refusal is told once through the notice (false).
    bool Flush() override;
    // As Flush, but a refusal fails with its reason (RecordError): for a replay the user asked.
    bool SendKept();
    bool ServerAway() const { return away_; }
    // Pages kept and not sent yet (0 without a spool file).
    std::int64_t PendingPages();
    const std::filesystem::path& SpoolFile() const { return spool_file_; }
    const std::string& ServerName() const { return server_name_; }
    std::string PendingMessage() override;

private:
    struct Slot {
        record::RunStart start;
        std::optional<record::RunId> server;  // its run on the server
        std::optional<record::RunId>
            spooled;                    // its run in the spool, while it has kept pages there
        std::int64_t server_pages = 0;  // pages the server has of it, as far as this store knows
        std::string team;
    };

    Slot& Find(record::RunId run);
    std::vector<bool> Add(record::RunId run, std::string_view team, const record::PageRecord& page);
    PageSpool& Spool();
    bool SpoolExists() const;
    // Makes sure the slot has a run in the spool.
    record::RunId KeptRun(Slot& slot);
    // Tries the server (when `force`, or when the retry interval has passed) and sends up to
    // `budget` kept pages; whether the server answered and nothing is left.
    bool Resume(bool force, std::size_t budget);
    // Sends up to `budget` kept pages; whether all were sent.
    bool Replay(std::size_t budget);
    // Notes that the server is away (or refused what was kept), telling the user once.
    void WentAway(const std::exception& error);
    // Fails with a refusal of the server (or a failure of the spool), naming the spool file and
    // how to send its pages later when some are kept.
    [[noreturn]] void Refused(const record::RecordError& error);
    // Fails a read while the server is away, naming the spool file.
    [[noreturn]] void ThrowAway();

    std::string server_name_;
    Connect connect_;
    std::filesystem::path spool_file_;
    RecordNotice notice_;
    Options options_;
    std::unique_ptr<SharedRecord> server_;
    std::unique_ptr<PageSpool> spool_;
    bool away_ = false;
    bool pending_ = false;  // pages may be kept: the spool is worth a look
    bool told_away_ = false;
    std::string away_reason_;
    std::string last_refusal_;  // the last refusal thrown, as thrown
    std::int64_t replayed_since_away_ = 0;
    std::chrono::steady_clock::time_point next_attempt_{};
    std::map<record::RunId, Slot> slots_;
    record::RunId next_local_id_ = -1;
};

}  // namespace velmofax::server
