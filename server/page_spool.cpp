#include "server/page_spool.h"

#include <sqlite3.h>

#include <algorithm>

#include "record/contact_key.h"
#include "record/run_state_names.h"
#include "record/sqlite_store.h"
#include "text/gbk_codec.h"

namespace velmofax::server {
namespace {

using Action = record::SqliteConnection::Action;
using record::RunId;
using record::SqliteStatement;

// Messages (UTF-8 here, GBK when raised). The file's path follows the first part.
constexpr std::string_view kCannotUse = "无法使用暂存文件 ";

// A null server_run_id means that the run has no id on the server yet. The table refers to runs,
// which the store creates, so the store has to be opened first.
constexpr std::string_view kSpoolTable = R"sql(
CREATE TABLE IF NOT EXISTS spool_runs (
    run_id        INTEGER PRIMARY KEY REFERENCES runs (id),
    server_run_id INTEGER,
    next_sequence INTEGER NOT NULL,
    team          TEXT    NOT NULL DEFAULT ''
);
)sql";

// The returned function holds its own copy of the path, since the connection may call it long
// after this returns. It ignores the action and the code, so failures differ only in SQLite's own
// words.
record::SqliteConnection::Describe Messages(const std::filesystem::path& file) {
    return [file](Action, int, std::string_view sqlite_words) {
        std::string message(kCannotUse);
        message += file.string();
        message += "：";
        message += sqlite_words;
        return text::Gbk(message);
    };
}

}  // namespace

std::filesystem::path SpoolFilePath(const std::filesystem::path& program_directory) {
    return program_directory / kSpoolFileName;
}

// The store makes the file and checks it is a record; the bookkeeping has its own connection.
PageSpool::PageSpool(const std::filesystem::path& file)
    : file_(file),
      store_(std::make_unique<record::SqliteStore>(file)),
      connection_(file_, record::SqliteConnection::Options{false}, Messages(file_)) {
    // SQLite sets this per connection and ignores it inside a transaction, so it is done here,
    // before any other work. The reference from spool_runs to runs is not enforced without it.
    connection_.Execute("PRAGMA foreign_keys = ON", Action::kOpen);
    connection_.Execute(kSpoolTable, Action::kOpen);
}

PageSpool::~PageSpool() = default;

record::HarvestStore& PageSpool::Store() {
    return *store_;
}

RunId PageSpool::AddRun(const record::RunStart& start, std::optional<RunId> server_run,
                        std::int64_t next_sequence, std::string_view team) {
    // The run and its place on the server in one transaction: a run kept without it would be
    // sent as a new run.
    return connection_.InTransaction("BEGIN IMMEDIATE", Action::kWrite, [&] {
        SqliteStatement run = connection_.Prepare(record::kInsertRunSql, Action::kWrite);
        SqliteStatement engine = connection_.Prepare(record::kInsertRunEngineSql, Action::kWrite);
        const RunId id = record::InsertRun(connection_, run, engine, start);
        connection_.Run(
            "INSERT INTO spool_runs (run_id, server_run_id, next_sequence, team) "
            "VALUES (?, ?, ?, ?)",
            Action::kWrite, id, server_run, next_sequence, team);
        return id;
    });
}

// A run without a spool_runs row is left alone, and no error tells the caller so.
void PageSpool::SetTeam(RunId run, std::string_view team) {
    connection_.Run("UPDATE spool_runs SET team = ? WHERE run_id = ?", Action::kWrite, team, run);
}

void PageSpool::AddPage(RunId run, const record::PageRecord& page) {
    store_->AddPage(run, page);
}

void PageSpool::CloseRun(RunId run, const record::RunClose& close) {
    store_->CloseRun(run, close);
}

std::vector<SpooledRun> PageSpool::Runs() {
    // Read together: another program may be adding or removing runs meanwhile.
    return connection_.InTransaction("BEGIN", Action::kRead, [&] {
        std::vector<SpooledRun> runs;
        SqliteStatement query = connection_.Prepare(
            "SELECT r.id, s.server_run_id, coalesce(s.next_sequence, 0), coalesce(s.team, ''), "
            "r.started_at, r.engine_text, r.engine_name, r.interval_seconds, r.dedupe, "
            "r.start_line, r.keyword_count, r.host, r.process_id, r.finished_at, r.ending, "
            "r.next_line FROM runs AS r LEFT JOIN spool_runs AS s ON s.run_id = r.id ORDER BY r.id",
            Action::kRead);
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
            if (!query.IsNull(14)) {
                record::RunClose close;
                close.finished_at = query.Text(13);
                close.ending =
                    record::RunStateFromName(query.Text(14)) == record::RunState::kStopped
                        ? harvest::RunEnding::kStopped
                        : harvest::RunEnding::kFinished;
                close.next_keyword_line = static_cast<std::int32_t>(query.Integer(15));
                run.close = close;
            }
        }
        connection_.Check(result, Action::kRead);
        // The engines beside each run's first, in order.
        query = connection_.Prepare(
            "SELECT run_id, engine_text, engine_name FROM run_engines ORDER BY run_id, position",
            Action::kRead);
        auto kept = runs.begin();
        while ((result = query.Step()) == SQLITE_ROW) {
            const RunId id = query.Integer(0);
            kept = std::lower_bound(kept, runs.end(), id, [](const SpooledRun& run, RunId wanted) {
                return run.id < wanted;
            });
            if (kept != runs.end() && kept->id == id) {
                kept->start.other_engines.push_back(
                    {std::string(query.Text(1)), std::string(query.Text(2))});
            }
        }
        connection_.Check(result, Action::kRead);
        return runs;
    });
}

// Reads the whole list to find one run; the match can be moved out because the list is a
// temporary.
std::optional<SpooledRun> PageSpool::Run(RunId run) {
    for (SpooledRun& kept : Runs()) {
        if (kept.id == run) {
            return std::move(kept);
        }
    }
    return std::nullopt;
}

// The first id wins. If 41 is stored and a second call brings 57, the update matches no row and
// the call returns 41, so callers must go on with the returned id and not the one they passed.
// Nothing is returned when the run has no bookkeeping row.
std::optional<RunId> PageSpool::SetServerRun(RunId run, RunId server_run) {
    connection_.Run(
        "UPDATE spool_runs SET server_run_id = ? WHERE run_id = ? AND server_run_id IS NULL",
        Action::kWrite, server_run, run);
    const std::optional<SqliteStatement> given = connection_.FirstRow(
        "SELECT server_run_id FROM spool_runs WHERE run_id = ?", Action::kRead, run);
    if (!given) {
        return std::nullopt;
    }
    return given->Integer(0);
}

std::vector<SpooledPage> PageSpool::Pages(RunId run, std::size_t limit,
                                          std::int64_t& first_sequence) {
    return connection_.InTransaction("BEGIN", Action::kRead, [&] {
        const std::optional<SqliteStatement> place = connection_.FirstRow(
            "SELECT next_sequence FROM spool_runs WHERE run_id = ?", Action::kRead, run);
        first_sequence = place ? place->Integer(0) : 0;
        std::vector<SpooledPage> pages;
        SqliteStatement query = connection_.Prepare(
            "SELECT id, processed_at, keyword_line, keyword, page_index, address, final_address, "
            "http_status, outcome, engine_name FROM pages WHERE run_id = ? ORDER BY id LIMIT ?",
            Action::kRead);
        query.Bind(1, run);
        query.Bind(2, static_cast<std::int64_t>(limit));
        int result;
        while ((result = query.Step()) == SQLITE_ROW) {
            SpooledPage& kept = pages.emplace_back();
            kept.id = query.Integer(0);
            record::PageRecord& page = kept.page;
            page.processed_at = query.Text(1);
            page.keyword_line = static_cast<std::int32_t>(query.Integer(2));
            page.keyword = query.Text(3);
            page.page_index = static_cast<std::int32_t>(query.Integer(4));
            page.address = query.Text(5);
            page.final_address = query.Text(6);
            page.http_status = static_cast<int>(query.Integer(7));
            page.outcome = static_cast<harvest::PageOutcome>(query.Integer(8));
            page.engine_name = query.Text(9);
        }
        connection_.Check(result, Action::kRead);
        SqliteStatement finds = connection_.Prepare(
            "SELECT number, appended, source_line, e164, valid, number_type, region, kind, "
            "extension, company FROM finds WHERE page_id = ? ORDER BY id",
            Action::kRead);
        for (SpooledPage& kept : pages) {
            finds.Bind(1, kept.id);
            while ((result = finds.Step()) == SQLITE_ROW) {
                record::FindRecord& find = kept.page.finds.emplace_back();
                find.number = finds.Text(0);
                find.appended = finds.Integer(1) != 0;
                find.source_line = finds.Text(2);
                find.facts.e164 = finds.Text(3);
                find.facts.valid = finds.Integer(4) != 0;
                find.facts.type = record::PhoneTypeFromStored(static_cast<int>(finds.Integer(5)));
                find.facts.region = finds.Text(6);
                find.kind = record::ContactKindFromStored(finds.Text(7));
                find.extension = finds.Text(8);
                find.company = finds.Text(9);
            }
            connection_.Check(result, Action::kRead);
            finds.Reset();
        }
        return pages;
    });
}

// Removing the page and advancing the number are one step: a crash in between would otherwise
// leave the next page with a number already used. The number never goes back, so a late call with
// 7 leaves a stored 8 alone, and repeating a call does no harm.
void PageSpool::PageSent(RunId run, std::int64_t page, std::int64_t next_sequence) {
    connection_.InTransaction("BEGIN IMMEDIATE", Action::kWrite, [&] {
        connection_.Run("DELETE FROM finds WHERE page_id = ?", Action::kWrite, page);
        connection_.Run("DELETE FROM pages WHERE id = ?", Action::kWrite, page);
        connection_.Run(
            "UPDATE spool_runs SET next_sequence = max(next_sequence, ?) WHERE run_id = ?",
            Action::kWrite, next_sequence, run);
    });
}

void PageSpool::RemoveRun(RunId run) {
    connection_.InTransaction("BEGIN IMMEDIATE", Action::kWrite, [&] {
        for (const char* sql :
             {"DELETE FROM finds WHERE run_id = ?", "DELETE FROM pages WHERE run_id = ?",
              "DELETE FROM run_engines WHERE run_id = ?", "DELETE FROM spool_runs WHERE run_id = ?",
              "DELETE FROM runs WHERE id = ?"}) {
            connection_.Run(sql, Action::kWrite, run);
        }
    });
}

// Counts the pages of all runs together, including those of runs that are still open.
std::int64_t PageSpool::PageCount() {
    const std::optional<SqliteStatement> count =
        connection_.FirstRow("SELECT count(*) FROM pages", Action::kRead);
    return count ? count->Integer(0) : 0;
}

}  // namespace velmofax::server
