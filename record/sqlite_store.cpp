#include "record/sqlite_store.h"

#include <sqlite3.h>

#include <fstream>
#include <string>
#include <unordered_map>

#include "record/contact_key.h"
#include "record/find_query.h"
#include "record/record_error.h"
#include "record/record_schema.h"
#include "record/run_state_names.h"
#include "text/gbk_codec.h"

namespace velmofax::record {
namespace {

namespace fs = std::filesystem;
using Action = SqliteConnection::Action;

// Messages (UTF-8 here, GBK when raised). The file's path follows the first part.
constexpr std::string_view kCannotOpen = "无法打开搜索记录 ";
constexpr std::string_view kCannotRead = "无法读取搜索记录 ";
constexpr std::string_view kCannotWrite = "无法写入搜索记录 ";
constexpr std::string_view kNotOurs =
    " 不是本程序的搜索记录，程序没有改动它。请把它移走或改名，程序会另建一个。";
constexpr std::string_view kNewerVersion = " 由更新版本的程序写成（格式 ";
constexpr std::string_view kNewerVersionEnd = "），本程序没有改动它。";

// Why, for the failures a user can do something about.
std::string_view Reason(int result) {
    // The low byte is the primary code, so extended codes need no cases of their own:
    // SQLITE_IOERR_WRITE is 778, and 778 & 0xff is 10, SQLITE_IOERR.
    switch (result & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "文件正被另一个程序占用";
        case SQLITE_FULL:
            return "磁盘已满";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return "文件已损坏";
        case SQLITE_READONLY:
            return "文件只读，无法写入";
        case SQLITE_CANTOPEN:
            return "文件夹不存在或没有写入权限";
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return "没有权限";
        case SQLITE_IOERR:
            return "读写磁盘出错";
        case SQLITE_NOMEM:
            return "内存不足";
        default:
            return "出错";
    }
}

// The length is given because the zero byte belongs to the header: 15 characters and the zero make
// 16. Built from the literal alone, the view would stop before it.
constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

// Whether the file's first bytes are those of an SQLite database; an empty file counts as one
// (SQLite makes a new database of it).
bool LooksLikeDatabase(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return true;  // SQLite will say why it cannot open it
    }
    char header[16] = {};
    in.read(header, sizeof header);
    // A file shorter than the header gives a shorter view, which cannot equal the 16 bytes: one of
    // 5 bytes is refused, one of 0 bytes is let through.
    const auto got = static_cast<std::size_t>(in.gcount());
    return got == 0 || std::string_view(header, got) == kSqliteHeader;
}

// Refuses a file that is not a database. SQLite would not write into it either, but it would
// call it damaged; say what it is, and keep our hands off it.
const fs::path& OursOrNew(const fs::path& file) {
    std::error_code error;
    // A missing file, a folder or a failed status query gives false here without throwing, and is
    // left to SQLite to create or to report.
    if (fs::is_regular_file(file, error) && !LooksLikeDatabase(file)) {
        throw RecordError(text::Gbk(file.string() + std::string(kNotOurs)));
    }
    // Handing the path back lets the check stand in the initialiser list, ahead of the open.
    return file;
}

// The find query's row, as FindRows reads it.
struct SqliteRow {
    // Refers to the running statement, so it stands for whatever row that statement is on and is
    // of use until the next step.
    const SqliteStatement& query;

    std::string_view Text(int column) const { return query.Text(column); }
    std::int64_t Integer(int column) const { return query.Integer(column); }
    bool Flag(int column) const { return query.Integer(column) != 0; }
};

// The path is captured by copy, so the callback does not depend on the lifetime of the argument.
// The parts are joined in UTF-8 and converted once at the end, so none of them may be GBK already.
SqliteConnection::Describe Messages(const fs::path& file) {
    return [file](Action action, int result, std::string_view sqlite_words) {
        std::string message(action == Action::kOpen   ? kCannotOpen
                            : action == Action::kRead ? kCannotRead
                                                      : kCannotWrite);
        message += file.string();
        message += "：";
        message += Reason(result);
        message += "（";
        message += sqlite_words;
        message += "）";
        return text::Gbk(message);
    };
}

}  // namespace

const std::string_view kInsertRunSql =
    "INSERT INTO runs (started_at, engine_text, engine_name, interval_seconds, dedupe, "
    "start_line, keyword_count, host, process_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
const std::string_view kInsertRunEngineSql =
    "INSERT INTO run_engines (run_id, position, engine_text, engine_name) VALUES (?, ?, ?, ?)";

RunId InsertRun(SqliteConnection& connection, SqliteStatement& insert_run,
                SqliteStatement& insert_run_engine, const RunStart& start) {
    insert_run.BindAll(start.started_at, start.engine_text, start.engine_name,
                       std::int64_t{start.interval_seconds}, std::int64_t{start.dedupe ? 1 : 0},
                       std::int64_t{start.start_line}, start.keyword_count, start.owner.host,
                       start.owner.process_id);
    connection.StepToEnd(insert_run, Action::kWrite);
    const RunId run = connection.LastInsertId();
    std::int64_t position = 0;
    for (const RunStart::OtherEngine& engine : start.other_engines) {
        insert_run_engine.BindAll(run, ++position, engine.engine_text, engine.engine_name);
        connection.StepToEnd(insert_run_engine, Action::kWrite);
    }
    return run;
}

fs::path RecordFilePath(const fs::path& program_directory) {
    return program_directory / kRecordFileName;
}

SqliteStore::SqliteStore(const fs::path& file) : SqliteStore(file, Options{}) {}

// file_ is declared before connection_ and so is initialised first; the header check, the open and
// the messages all read it. The header check runs as an argument, before SQLite touches the file.
SqliteStore::SqliteStore(const fs::path& file, const Options& options)
    : file_(file),
      connection_(OursOrNew(file_), SqliteConnection::Options{true, options.busy_timeout},
                  Messages(file_)) {
    Open(options);
}

void SqliteStore::Open(const Options& options) {
    // SQLite opens a file it may not write for reading only, without a word.
    if (sqlite3_db_readonly(connection_.Handle(), "main") == 1) {
        connection_.Fail(SQLITE_READONLY, Action::kOpen);
    }
    CheckItIsOurs();
    connection_.SwitchToWal(Action::kOpen);
    connection_.Execute(
        options.sync == Sync::kFull ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL",
        Action::kOpen);
    // Off while the layout is brought up to date: a step may build a table anew, and the other
    // tables' references to it would stop that.
    connection_.Execute("PRAGMA foreign_keys = OFF", Action::kOpen);
    BringUpToDate();
    connection_.Execute("PRAGMA foreign_keys = ON", Action::kOpen);

    begin_ = connection_.Prepare("BEGIN IMMEDIATE", Action::kOpen);
    commit_ = connection_.Prepare("COMMIT", Action::kOpen);
    insert_run_ = connection_.Prepare(kInsertRunSql, Action::kOpen);
    insert_page_ = connection_.Prepare(
        "INSERT INTO pages (run_id, processed_at, keyword_line, keyword, page_index, address, "
        "final_address, http_status, outcome, engine_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        Action::kOpen);
    insert_find_ = connection_.Prepare(
        "INSERT INTO finds (run_id, page_id, number, appended, source_line, e164, valid, "
        "number_type, region, kind, extension, company, contact_key) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        Action::kOpen);
    insert_run_engine_ = connection_.Prepare(kInsertRunEngineSql, Action::kOpen);
    close_run_ = connection_.Prepare(
        "UPDATE runs SET finished_at = ?2, ending = ?3, next_line = ?4 "
        "WHERE id = ?1 AND ending IS NULL",
        Action::kOpen);
    close_broken_off_run_ = connection_.Prepare(
        "UPDATE runs SET ending = 'interrupted', next_line = ?2, finished_at = coalesce("
        "(SELECT processed_at FROM pages WHERE run_id = ?1 ORDER BY id DESC LIMIT 1), started_at) "
        "WHERE id = ?1 AND ending IS NULL",
        Action::kOpen);
    fold_contacts_ = connection_.Prepare(FoldRunContactsSql(), Action::kOpen);
    mark_folded_ = connection_.Prepare(MarkRunFoldedSql(), Action::kOpen);
    seen_before_ = connection_.Prepare(
        "SELECT first_run, first_seen, last_seen, times FROM contacts "
        "WHERE contact_key = ?1 AND first_run < ?2",
        Action::kOpen);
}

// Fetches all three values as one row. The query is local, so it is finalised before Open goes on
// to change the journal mode.
void SqliteStore::CheckItIsOurs() {
    // These reads are the first to touch the file's content: a damaged or foreign file shows
    // here, before anything is written.
    SqliteStatement query;
    int result = query.Prepare(
        connection_.Handle(),
        "SELECT (SELECT application_id FROM pragma_application_id), "
        "(SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_schema)");
    // Preparing already reads the schema and may fail with the same codes as stepping, so both
    // results go through the tests below.
    if (result == SQLITE_OK) {
        result = query.Step();
    }
    if ((result & 0xff) == SQLITE_NOTADB) {
        throw RecordError(text::Gbk(file_.string() + std::string(kNotOurs)));
    }
    if (result != SQLITE_ROW) {
        connection_.Fail(result, Action::kOpen);
    }
    const std::int64_t application_id = query.Integer(0);
    const std::int64_t version = query.Integer(1);
    const std::int64_t objects = query.Integer(2);
    // An id of 0 with no objects is a new, empty database and passes; an id of 0 with even one
    // table belongs to someone else. Any other id must be ours.
    if ((application_id != 0 && application_id != kRecordApplicationId) ||
        (application_id == 0 && objects > 0)) {
        throw RecordError(text::Gbk(file_.string() + std::string(kNotOurs)));
    }
    // A lower version passes here and is raised by BringUpToDate.
    if (version > kRecordSchemaVersion) {
        throw RecordError(text::Gbk(std::string(kCannotOpen) + file_.string() +
                                    std::string(kNewerVersion) + std::to_string(version) +
                                    std::string(kNewerVersionEnd)));
    }
}

// A failure in any step rolls back all of them, so the file stays at its old version. The stored
// version and application id are not written by this function itself: the SQL it executes has to
// set them, or the next opening would refuse the file or repeat the steps.
void SqliteStore::BringUpToDate() {
    // In one write transaction, so that two programs opening an old file at once migrate it
    // once: the second finds the version already raised.
    connection_.InTransaction("BEGIN IMMEDIATE", Action::kOpen, [&] {
        int version = 0;
        // The statement goes at once: a step may drop a table, which a pending read would lock.
        if (const auto stored = connection_.FirstRow("PRAGMA user_version", Action::kOpen)) {
            version = static_cast<int>(stored->Integer(0));
        }
        // Version 0 is a database without our tables; it gets the current layout in one go and
        // skips the loop.
        if (version == 0) {
            connection_.Execute(CurrentSchemaSql(), Action::kOpen);
            version = kRecordSchemaVersion;
        }
        // Each script lifts the file by one version. If the current version were 3, a file at 1
        // would get MigrationSql(1), then MigrationSql(2); one already at 3 would get none.
        while (version < kRecordSchemaVersion) {
            connection_.Execute(MigrationSql(version), Action::kOpen);
            ++version;
        }
    });
}

RunId SqliteStore::OpenRun(const RunStart& start) {
    if (start.other_engines.empty()) {
        return InsertRun(connection_, insert_run_, insert_run_engine_, start);
    }
    // The run and its engines together: a run never appears with only some of them.
    connection_.StepToEnd(begin_, Action::kWrite);
    try {
        const RunId run = InsertRun(connection_, insert_run_, insert_run_engine_, start);
        connection_.StepToEnd(commit_, Action::kWrite);
        return run;
    } catch (...) {
        connection_.Rollback();
        throw;
    }
}

void SqliteStore::AddPage(RunId run, const PageRecord& page) {
    connection_.StepToEnd(begin_, Action::kWrite);
    try {
        insert_page_.Bind(1, run);
        insert_page_.Bind(2, page.processed_at);
        insert_page_.Bind(3, std::int64_t{page.keyword_line});
        insert_page_.Bind(4, page.keyword);
        insert_page_.Bind(5, std::int64_t{page.page_index});
        insert_page_.Bind(6, page.address);
        insert_page_.Bind(7, page.final_address);
        insert_page_.Bind(8, std::int64_t{page.http_status});
        insert_page_.Bind(9, std::int64_t{static_cast<int>(page.outcome)});
        insert_page_.Bind(10, page.engine_name);
        connection_.StepToEnd(insert_page_, Action::kWrite);
        const std::int64_t page_id = connection_.LastInsertId();
        std::string key;
        for (const FindRecord& find : page.finds) {
            insert_find_.Bind(1, run);
            insert_find_.Bind(2, page_id);
            insert_find_.Bind(3, find.number);
            insert_find_.Bind(4, std::int64_t{find.appended ? 1 : 0});
            insert_find_.Bind(5, find.source_line);
            insert_find_.Bind(6, find.facts.e164);
            insert_find_.Bind(7, std::int64_t{find.facts.valid ? 1 : 0});
            insert_find_.Bind(8, std::int64_t{static_cast<int>(find.facts.type)});
            insert_find_.Bind(9, find.facts.region);
            insert_find_.Bind(10, harvest::ContactKindName(find.kind));
            insert_find_.Bind(11, find.extension);
            insert_find_.Bind(12, find.company);
            // Bound without a copy: the key must live until the step.
            key = ContactKey(find.kind, find.number, find.facts.e164, find.extension);
            insert_find_.Bind(13, key);
            connection_.StepToEnd(insert_find_, Action::kWrite);
        }
        connection_.StepToEnd(commit_, Action::kWrite);
    } catch (...) {
        connection_.Rollback();
        throw;
    }
}

void SqliteStore::CloseRun(RunId run, const RunClose& close) {
    close_run_.Bind(1, run);
    close_run_.Bind(2, close.finished_at);
    close_run_.Bind(3, EndingName(close.ending));
    close_run_.Bind(4, std::int64_t{close.next_keyword_line});
    EndRun(close_run_, run);
}

void SqliteStore::EndRun(SqliteStatement& ending, RunId run) {
    // The ending and the run's contacts together: a run is folded in once, as it ends.
    connection_.StepToEnd(begin_, Action::kWrite);
    try {
        connection_.StepToEnd(ending, Action::kWrite);
        fold_contacts_.Bind(1, run);
        connection_.StepToEnd(fold_contacts_, Action::kWrite);
        mark_folded_.Bind(1, run);
        connection_.StepToEnd(mark_folded_, Action::kWrite);
        connection_.StepToEnd(commit_, Action::kWrite);
    } catch (...) {
        connection_.Rollback();
        throw;
    }
}

void SqliteStore::CloseBrokenOffRun(RunId run, std::int32_t resume_line) {
    close_broken_off_run_.Bind(1, run);
    close_broken_off_run_.Bind(2, std::int64_t{resume_line});
    EndRun(close_broken_off_run_, run);
}

std::vector<RunSummary> SqliteStore::Summaries(std::optional<RunId> only) {
    // Bound to run id 0 for "every run": ids start at 1.
    const std::int64_t id = only.value_or(0);
    const char* where = only ? " WHERE run_id = ?1" : " WHERE ?1 = 0";
    std::vector<RunSummary> runs;
    std::unordered_map<RunId, std::size_t> index;

    SqliteStatement query = connection_.Prepare(
        std::string("SELECT id, started_at, finished_at, ending, engine_text, "
                    "engine_name, interval_seconds, dedupe, start_line, next_line, "
                    "keyword_count, host, process_id FROM runs") +
            (only ? " WHERE id = ?1" : " WHERE ?1 = 0") + " ORDER BY id",
        Action::kRead);
    query.Bind(1, id);
    int result;
    while ((result = query.Step()) == SQLITE_ROW) {
        RunSummary& run = runs.emplace_back();
        run.id = query.Integer(0);
        run.started_at = query.Text(1);
        run.finished_at = query.Text(2);
        run.state = RunStateFromName(query.Text(3));
        run.engine_text = query.Text(4);
        run.engine_name = query.Text(5);
        run.interval_seconds = static_cast<std::int32_t>(query.Integer(6));
        run.dedupe = query.Integer(7) != 0;
        run.start_line = static_cast<std::int32_t>(query.Integer(8));
        if (!query.IsNull(9)) {
            run.next_keyword_line = static_cast<std::int32_t>(query.Integer(9));
        }
        run.keyword_count = query.Integer(10);
        run.owner.host = query.Text(11);
        run.owner.process_id = query.Integer(12);
        index.emplace(run.id, runs.size() - 1);
    }
    connection_.Check(result, Action::kRead);

    query = connection_.Prepare(std::string("SELECT run_id, outcome, count(*) FROM pages") + where +
                                    " GROUP BY run_id, outcome",
                                Action::kRead);
    query.Bind(1, id);
    while ((result = query.Step()) == SQLITE_ROW) {
        const auto found = index.find(query.Integer(0));
        const std::int64_t outcome = query.Integer(1);
        // An outcome of a newer program is counted nowhere rather than under a wrong name.
        if (found != index.end() && outcome >= 0 &&
            outcome < static_cast<std::int64_t>(harvest::kPageOutcomeCount)) {
            runs[found->second].outcomes.pages[static_cast<std::size_t>(outcome)] =
                query.Integer(2);
        }
    }
    connection_.Check(result, Action::kRead);

    // The keywords of each run's first and last pages.
    query =
        connection_.Prepare(std::string("SELECT run_id, id IN (SELECT max(id) FROM pages") + where +
                                " GROUP BY run_id), keyword_line, keyword FROM pages WHERE id IN "
                                "(SELECT min(id) FROM pages" +
                                where + " GROUP BY run_id UNION SELECT max(id) FROM pages" + where +
                                " GROUP BY run_id) ORDER BY run_id, id",
                            Action::kRead);
    query.Bind(1, id);
    RunId previous_run = 0;
    while ((result = query.Step()) == SQLITE_ROW) {
        const auto found = index.find(query.Integer(0));
        if (found == index.end()) {
            continue;
        }
        RunSummary& run = runs[found->second];
        // A run's first page comes first; a run of one page has one row, which is both.
        if (run.id != previous_run) {
            run.first_keyword = std::string(query.Text(3));
            previous_run = run.id;
        }
        if (query.Integer(1) != 0) {
            run.last_keyword_line = static_cast<std::int32_t>(query.Integer(2));
            run.last_keyword = std::string(query.Text(3));
        }
    }
    connection_.Check(result, Action::kRead);

    query = connection_.Prepare(std::string("SELECT run_id, engine_name FROM run_engines") + where +
                                    " ORDER BY run_id, position",
                                Action::kRead);
    query.Bind(1, id);
    while ((result = query.Step()) == SQLITE_ROW) {
        const auto found = index.find(query.Integer(0));
        if (found != index.end()) {
            runs[found->second].other_engine_names.emplace_back(query.Text(1));
        }
    }
    connection_.Check(result, Action::kRead);

    query = connection_.Prepare(
        std::string("SELECT run_id, count(*), total(appended), count(DISTINCT nullif(company, '')) "
                    "FROM finds") +
            where + " GROUP BY run_id",
        Action::kRead);
    query.Bind(1, id);
    while ((result = query.Step()) == SQLITE_ROW) {
        const auto found = index.find(query.Integer(0));
        if (found != index.end()) {
            runs[found->second].finds = query.Integer(1);
            runs[found->second].listed_numbers = query.Integer(2);
            runs[found->second].companies = query.Integer(3);
        }
    }
    connection_.Check(result, Action::kRead);
    return runs;
}

std::vector<RunSummary> SqliteStore::ListRuns() {
    // One read transaction: the counts belong to the same moment as the runs.
    return connection_.InTransaction("BEGIN", Action::kRead,
                                     [&] { return Summaries(std::nullopt); });
}

// Looks at the newest run alone, among those of this host or with an empty host. If that one has
// an ending, the answer is nothing, even when an older run is still open.
std::optional<UnfinishedRun> SqliteStore::LastOpenRun(std::string_view host) {
    return connection_.InTransaction("BEGIN", Action::kRead, [&] {
        std::optional<UnfinishedRun> open;
        const std::optional<SqliteStatement> latest = connection_.FirstRow(
            "SELECT id, ending IS NULL FROM runs WHERE host = ?1 OR host = '' "
            "ORDER BY id DESC LIMIT 1",
            Action::kRead, host);
        if (!latest || latest->Integer(1) == 0) {
            return open;
        }
        // `latest` and `numbers` live inside the lambda, so both are finalised before
        // InTransaction commits.
        const RunId id = latest->Integer(0);
        std::vector<RunSummary> runs = Summaries(id);
        if (runs.empty()) {
            return open;
        }
        open.emplace();
        open->run = std::move(runs.front());
        open->resume_line = open->run.last_keyword_line.value_or(open->run.start_line);
        // Ordered by id, the numbers come in the order they were recorded; nothing here removes
        // duplicates.
        SqliteStatement numbers = connection_.Prepare(
            "SELECT number FROM finds WHERE run_id = ? AND appended = 1 ORDER BY id",
            Action::kRead);
        numbers.Bind(1, id);
        int step;
        while ((step = numbers.Step()) == SQLITE_ROW) {
            open->listed_numbers.emplace_back(numbers.Text(0));
        }
        connection_.Check(step, Action::kRead);
        return open;
    });
}

std::vector<EngineResumption> SqliteStore::EnginesToResume(RunId run) {
    return connection_.InTransaction("BEGIN", Action::kRead, [&] {
        std::vector<EngineResumption> engines;
        const std::optional<SqliteStatement> first = connection_.FirstRow(
            "SELECT engine_text, engine_name, start_line FROM runs WHERE id = ?1", Action::kRead,
            run);
        if (!first) {
            return engines;
        }
        const auto start_line = static_cast<std::int32_t>(first->Integer(2));
        engines.push_back({std::string(first->Text(0)), std::string(first->Text(1)), start_line});
        SqliteStatement others = connection_.Prepare(
            "SELECT engine_text, engine_name FROM run_engines WHERE run_id = ?1 ORDER BY position",
            Action::kRead);
        others.Bind(1, run);
        int step;
        while ((step = others.Step()) == SQLITE_ROW) {
            engines.push_back(
                {std::string(others.Text(0)), std::string(others.Text(1)), start_line});
        }
        connection_.Check(step, Action::kRead);
        // Each engine's last page; a page that names no engine is the first engine's.
        SqliteStatement last = connection_.Prepare(
            "SELECT engine_name, keyword_line FROM pages WHERE id IN (SELECT max(id) FROM pages "
            "WHERE run_id = ?1 GROUP BY engine_name)",
            Action::kRead);
        last.Bind(1, run);
        while ((step = last.Step()) == SQLITE_ROW) {
            const std::string name(last.Text(0));
            for (EngineResumption& engine : engines) {
                if (engine.engine_name == name || (name.empty() && &engine == &engines.front())) {
                    engine.resume_line = static_cast<std::int32_t>(last.Integer(1));
                    break;
                }
            }
        }
        connection_.Check(step, Action::kRead);
        return engines;
    });
}

void SqliteStore::ForEachFind(const FindFilter& filter,
                              const std::function<void(const FoundNumber&)>& visit) {
    const FindQuery find = BuildFindQuery(filter, SqlDialect::kSqlite);
    SqliteStatement query = connection_.Prepare(find.sql, Action::kRead);
    std::string run_list;
    if (find.runs_parameter != 0) {
        // One parameter however many runs: a JSON array of their ids.
        run_list = "[";
        for (std::size_t i = 0; i < filter.runs.size(); ++i) {
            if (i > 0) {
                run_list += ',';
            }
            run_list += std::to_string(filter.runs[i]);
        }
        run_list += "]";
        query.Bind(find.runs_parameter, run_list);
    }
    if (find.region_parameter != 0) {
        query.Bind(find.region_parameter, filter.region_contains);
    }
    if (find.new_since_parameter != 0) {
        query.Bind(find.new_since_parameter, *filter.new_since);
    }
    FindRows rows(filter, visit);
    int result;
    while ((result = query.Step()) == SQLITE_ROW) {
        rows.Add(SqliteRow{query});
    }
    connection_.Check(result, Action::kRead);
}

}  // namespace velmofax::record

namespace velmofax::record {

std::unordered_map<std::string, ContactSeen> SqliteStore::SeenBefore(
    RunId run, const std::vector<std::string>& keys) {
    std::unordered_map<std::string, ContactSeen> seen;
    connection_.InTransaction("BEGIN", Action::kRead, [&] {
        for (const std::string& key : keys) {
            if (seen.contains(key)) {
                continue;
            }
            seen_before_.Bind(1, key);
            seen_before_.Bind(2, run);
            const int result = seen_before_.Step();
            if (result == SQLITE_ROW) {
                ContactSeen& contact = seen[key];
                contact.first_run = seen_before_.Integer(0);
                contact.first_seen = seen_before_.Text(1);
                contact.last_seen = seen_before_.Text(2);
                contact.times = seen_before_.Integer(3);
            } else if (result != SQLITE_DONE) {
                seen_before_.Reset();
                connection_.Fail(result, Action::kRead);
            }
            seen_before_.Reset();
        }
    });
    return seen;
}

}  // namespace velmofax::record
