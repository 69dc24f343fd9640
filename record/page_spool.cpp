/*
 * Keeps runs and pages in a local SQLite file until they have been sent to the server. The file is
 * an ordinary record plus the table spool_runs, which notes each run's id on the server, its next
 * sequence number and its team. AddRun comes first, AddPage and CloseRun fill the run, Pages reads
 * a batch, PageSent deletes a page once it has been sent, and RemoveRun drops the rest. Two
 * connections share the file: store_ writes pages and endings, db_ does everything else.
 */
#include "record/page_spool.h"

#include <sqlite3.h>

#include "record/record_error.h"
#include "record/run_state_names.h"
#include "record/sqlite_store.h"
#include "text/gbk_codec.h"

namespace velmofax::record {
namespace {

// Messages (UTF-8 here, GBK when raised). The file's path follows the first part.
constexpr std::string_view kCannotUse = "无法使用暂存文件 ";

// server_run_id stays NULL until the run has an id on the server. IF NOT EXISTS lets a spool left
// by an earlier session open with its rows intact.
constexpr std::string_view kSpoolTable = R"sql(
CREATE TABLE IF NOT EXISTS spool_runs (
    run_id        INTEGER PRIMARY KEY REFERENCES runs (id),
    server_run_id INTEGER,
    next_sequence INTEGER NOT NULL,
    team          TEXT    NOT NULL DEFAULT ''
);
)sql";

}  // namespace

std::filesystem::path SpoolFilePath(const std::filesystem::path& program_directory) {
    return program_directory / kSpoolFileName;
}

PageSpool::PageSpool(const std::filesystem::path& file)
    : file_(file), store_(std::make_unique<SqliteStore>(file)) {
    // The store made the file and checked it is a record; the bookkeeping has its own
    // connection.
    if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must still be closed.
        // The code is read before that, and the null db_ makes Fail describe the code instead of
        // asking a closed connection.
        const int result = sqlite3_errcode(db_);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        Fail(result);
    }
    // store_ writes to the same file through its own connection, so a lock is waited for up to
    // 5000 ms before it counts as a failure.
    sqlite3_busy_timeout(db_, 5000);
    try {
        // SQLite sets this per connection, and without it the REFERENCES clause in spool_runs
        // would normally not be enforced.
        Execute("PRAGMA foreign_keys = ON");
        Execute(kSpoolTable);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the connection
        // has to be closed here.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

PageSpool::~PageSpool() {
    sqlite3_close_v2(db_);
}

HarvestStore& PageSpool::Store() {
    return *store_;
}

// sqlite3_errmsg describes the latest call on the connection, so Fail must be called before db_ is
// used again. The message is copied into the exception, so a later ROLLBACK cannot change it.
void PageSpool::Fail(int result) const {
    std::string message(kCannotUse);
    message += file_.string();
    message += "：";
    message += db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
    throw RecordError(text::Gbk(message));
}

void PageSpool::Execute(std::string_view sql) {
    const std::string statements(sql);
    const int result = sqlite3_exec(db_, statements.c_str(), nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        Fail(result);
    }
}

SqliteStatement PageSpool::Prepare(std::string_view sql) {
    SqliteStatement statement;
    const int result = statement.Prepare(db_, sql);
    if (result != SQLITE_OK) {
        Fail(result);
    }
    return statement;
}

// A single step carries out a whole INSERT, UPDATE or DELETE. A statement that changes no rows
// also ends in SQLITE_DONE, so an unknown run id raises no error in the methods that use this.
void PageSpool::StepToEnd(SqliteStatement& statement) {
    const int result = statement.Step();
    if (result != SQLITE_DONE && result != SQLITE_ROW) {
        Fail(result);
    }
}

RunId PageSpool::AddRun(const RunStart& start, std::optional<RunId> server_run,
                        std::int64_t next_sequence, std::string_view team) {
    // The run and its place on the server in one transaction: a run kept without it would be
    // sent as a new run.
    Execute("BEGIN IMMEDIATE");
    try {
        SqliteStatement run = Prepare(
            "INSERT INTO runs (started_at, engine_text, engine_name, interval_seconds, dedupe, "
            "start_line, keyword_count, host, process_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        run.Bind(1, start.started_at);
        run.Bind(2, start.engine_text);
        run.Bind(3, start.engine_name);
        run.Bind(4, std::int64_t{start.interval_seconds});
        run.Bind(5, std::int64_t{start.dedupe ? 1 : 0});
        run.Bind(6, std::int64_t{start.start_line});
        run.Bind(7, start.keyword_count);
        run.Bind(8, start.owner.host);
        run.Bind(9, start.owner.process_id);
        StepToEnd(run);
        // This value belongs to the connection, so rows that store_ inserts on its own connection
        // cannot disturb it.
        const RunId id = sqlite3_last_insert_rowid(db_);
        SqliteStatement place = Prepare(
            "INSERT INTO spool_runs (run_id, server_run_id, next_sequence, team) "
            "VALUES (?, ?, ?, ?)");
        place.Bind(1, id);
        if (server_run) {
            place.Bind(2, *server_run);
        } else {
            place.BindNull(2);
        }
        place.Bind(3, next_sequence);
        place.Bind(4, team);
        StepToEnd(place);
        Execute("COMMIT");
        return id;
    } catch (...) {
        // Called directly and with its result ignored: Execute could throw and replace the error
        // being reported, and SQLite may already have rolled back by itself.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void PageSpool::SetTeam(RunId run, std::string_view team) {
    SqliteStatement update = Prepare("UPDATE spool_runs SET team = ? WHERE run_id = ?");
    update.Bind(1, team);
    update.Bind(2, run);
    StepToEnd(update);
}

// Goes through store_'s connection. That works because the methods here end their transactions on
// db_ before returning; a write transaction left open would lock this call out.
void PageSpool::AddPage(RunId run, const PageRecord& page) {
    store_->AddPage(run, page);
}

void PageSpool::CloseRun(RunId run, const RunClose& close) {
    store_->CloseRun(run, close);
}

// The LEFT JOIN also returns runs that have no row in spool_runs; they come back without a server
// run, with sequence 0 and an empty team.
std::vector<SpooledRun> PageSpool::Runs() {
    std::vector<SpooledRun> runs;
    SqliteStatement query = Prepare(
        "SELECT r.id, s.server_run_id, coalesce(s.next_sequence, 0), coalesce(s.team, ''), "
        "r.started_at, r.engine_text, r.engine_name, r.interval_seconds, r.dedupe, "
        "r.start_line, r.keyword_count, r.host, r.process_id, r.finished_at, r.ending, "
        "r.next_line FROM runs AS r LEFT JOIN spool_runs AS s ON s.run_id = r.id ORDER BY r.id");
    int result;
    while ((result = query.Step()) == SQLITE_ROW) {
        SpooledRun& run = runs.emplace_back();
        run.id = query.Integer(0);
        if (!query.IsNull(1)) {
            run.server_run = query.Integer(1);
        }
        run.next_sequence = query.Integer(2);
        run.team = query.Text(3);
        run.start.started_at = query.Text(4);
        run.start.engine_text = query.Text(5);
        run.start.engine_name = query.Text(6);
        run.start.interval_seconds = static_cast<std::int32_t>(query.Integer(7));
        run.start.dedupe = query.Integer(8) != 0;
        run.start.start_line = static_cast<std::int32_t>(query.Integer(9));
        run.start.keyword_count = query.Integer(10);
        run.start.owner.host = query.Text(11);
        run.start.owner.process_id = query.Integer(12);
        // A NULL ending means the run has not been closed, and close then stays empty. Of the
        // stored endings, only the stopped one maps to kStopped; others are returned as kFinished.
        if (!query.IsNull(14)) {
            RunClose close;
            close.finished_at = query.Text(13);
            close.ending = RunStateFromName(query.Text(14)) == RunState::kStopped
                               ? harvest::RunEnding::kStopped
                               : harvest::RunEnding::kFinished;
            close.next_keyword_line = static_cast<std::int32_t>(query.Integer(15));
            run.close = close;
        }
    }
    // The loop also ends on an error, and a partial list must not pass for the full one.
    if (result != SQLITE_DONE) {
        Fail(result);
    }
    return runs;
}

std::optional<SpooledRun> PageSpool::Run(RunId run) {
    for (SpooledRun& kept : Runs()) {
        if (kept.id == run) {
            return std::move(kept);
        }
    }
    return std::nullopt;
}

// The first server id stored wins, and the caller gets whichever id is in the table. If 7 is
// stored and a second call brings 9, the update matches no row and 7 is returned. The result is
// empty when the run has no row in spool_runs.
std::optional<RunId> PageSpool::SetServerRun(RunId run, RunId server_run) {
    SqliteStatement update = Prepare(
        "UPDATE spool_runs SET server_run_id = ? WHERE run_id = ? AND server_run_id IS NULL");
    update.Bind(1, server_run);
    update.Bind(2, run);
    StepToEnd(update);
    SqliteStatement query = Prepare("SELECT server_run_id FROM spool_runs WHERE run_id = ?");
    query.Bind(1, run);
    const int result = query.Step();
    if (result == SQLITE_DONE) {
        return std::nullopt;
    }
    if (result != SQLITE_ROW) {
        Fail(result);
    }
    return query.Integer(0);
}

std::vector<SpooledPage> PageSpool::Pages(RunId run, std::size_t limit,
                                          std::int64_t& first_sequence) {
    // One read transaction makes the sequence number and the pages come from the same state of the
    // file. Otherwise another connection's PageSent could fall between the two reads and pair the
    // old number with pages that start one later.
    Execute("BEGIN");
    try {
        std::vector<SpooledPage> pages = PagesNow(run, limit, first_sequence);
        Execute("COMMIT");
        return pages;
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<SpooledPage> PageSpool::PagesNow(RunId run, std::size_t limit,
                                             std::int64_t& first_sequence) {
    SqliteStatement place = Prepare("SELECT next_sequence FROM spool_runs WHERE run_id = ?");
    place.Bind(1, run);
    int step = place.Step();
    if (step != SQLITE_ROW && step != SQLITE_DONE) {
        Fail(step);
    }
    // A run without a row in spool_runs starts at 0, matching the coalesce in Runs.
    first_sequence = step == SQLITE_ROW ? place.Integer(0) : 0;
    std::vector<SpooledPage> pages;
    SqliteStatement query = Prepare(
        "SELECT id, processed_at, keyword_line, keyword, page_index, address, final_address, "
        "http_status, outcome FROM pages WHERE run_id = ? ORDER BY id LIMIT ?");
    query.Bind(1, run);
    // The largest size_t turns into -1 here, which SQLite takes as no limit.
    query.Bind(2, static_cast<std::int64_t>(limit));
    int result;
    while ((result = query.Step()) == SQLITE_ROW) {
        SpooledPage& kept = pages.emplace_back();
        kept.id = query.Integer(0);
        PageRecord& page = kept.page;
        page.processed_at = query.Text(1);
        page.keyword_line = static_cast<std::int32_t>(query.Integer(2));
        page.keyword = query.Text(3);
        page.page_index = static_cast<std::int32_t>(query.Integer(4));
        page.address = query.Text(5);
        page.final_address = query.Text(6);
        page.http_status = static_cast<int>(query.Integer(7));
        page.outcome = static_cast<harvest::PageOutcome>(query.Integer(8));
    }
    if (result != SQLITE_DONE) {
        Fail(result);
    }
    SqliteStatement finds = Prepare(
        "SELECT number, appended, source_line, e164, valid, number_type, region FROM finds "
        "WHERE page_id = ? ORDER BY id");
    for (SpooledPage& kept : pages) {
        finds.Bind(1, kept.id);
        while ((result = finds.Step()) == SQLITE_ROW) {
            FindRecord& find = kept.page.finds.emplace_back();
            find.number = finds.Text(0);
            find.appended = finds.Integer(1) != 0;
            find.source_line = finds.Text(2);
            find.facts.e164 = finds.Text(3);
            find.facts.valid = finds.Integer(4) != 0;
            find.facts.type = PhoneTypeFromStored(static_cast<int>(finds.Integer(5)));
            find.facts.region = finds.Text(6);
        }
        if (result != SQLITE_DONE) {
            Fail(result);
        }
        // The statement is reused for the next page, and SQLite refuses to bind a statement that
        // has been stepped but not reset.
        finds.Reset();
    }
    return pages;
}

// Deleting the page and advancing the sequence share a transaction, so a crash leaves either the
// page with its old number or neither. Finds are deleted before their page, so none is left
// pointing at a missing one.
void PageSpool::PageSent(RunId run, std::int64_t page, std::int64_t next_sequence) {
    Execute("BEGIN IMMEDIATE");
    try {
        SqliteStatement finds = Prepare("DELETE FROM finds WHERE page_id = ?");
        finds.Bind(1, page);
        StepToEnd(finds);
        SqliteStatement pages = Prepare("DELETE FROM pages WHERE id = ?");
        pages.Bind(1, page);
        StepToEnd(pages);
        SqliteStatement place =
            Prepare("UPDATE spool_runs SET next_sequence = max(next_sequence, ?) WHERE run_id = ?");
        place.Bind(1, next_sequence);
        place.Bind(2, run);
        StepToEnd(place);
        Execute("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void PageSpool::RemoveRun(RunId run) {
    Execute("BEGIN IMMEDIATE");
    try {
        // The order matters: spool_runs references runs and foreign keys are on, so deleting the
        // run first would fail.
        for (const char* sql :
             {"DELETE FROM finds WHERE run_id = ?", "DELETE FROM pages WHERE run_id = ?",
              "DELETE FROM spool_runs WHERE run_id = ?", "DELETE FROM runs WHERE id = ?"}) {
            SqliteStatement statement = Prepare(sql);
            statement.Bind(1, run);
            StepToEnd(statement);
        }
        Execute("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Counts the waiting pages of all runs together. count(*) yields a row even for an empty table, so
// any other result is treated as a failure.
std::int64_t PageSpool::PageCount() {
    SqliteStatement query = Prepare("SELECT count(*) FROM pages");
    const int result = query.Step();
    if (result != SQLITE_ROW) {
        Fail(result);
    }
    return query.Integer(0);
}

}  // namespace velmofax::record
