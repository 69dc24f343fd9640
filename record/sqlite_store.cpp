#include "record/sqlite_store.h"

#include <sqlite3.h>

#include <fstream>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "record/record_error.h"
#include "record/record_schema.h"
#include "record/run_state_names.h"
#include "text/gbk_codec.h"

namespace velmofax::record {
namespace {

namespace fs = std::filesystem;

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
    const auto got = static_cast<std::size_t>(in.gcount());
    return got == 0 || std::string_view(header, got) == kSqliteHeader;
}

}  // namespace

fs::path RecordFilePath(const fs::path& program_directory) {
    return program_directory / kRecordFileName;
}

SqliteStore::SqliteStore(const fs::path& file) : SqliteStore(file, Options{}) {}

SqliteStore::SqliteStore(const fs::path& file, const Options& options) : file_(file) {
    try {
        Open(options);
    } catch (...) {
        // Closes once the statements prepared so far are finalised.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteStore::~SqliteStore() {
    // Statements first: a connection closes only when none is left.
    begin_ = {};
    commit_ = {};
    insert_run_ = {};
    insert_page_ = {};
    insert_find_ = {};
    close_run_ = {};
    close_broken_off_run_ = {};
    sqlite3_close_v2(db_);
}

std::string SqliteStore::Message(int result, Action action) const {
    std::string message(action == Action::kOpen   ? kCannotOpen
                        : action == Action::kRead ? kCannotRead
                                                  : kCannotWrite);
    message += file_.string();
    message += "：";
    message += Reason(result);
    // SQLite's own words, from the connection when they are about this failure.
    const bool connection_knows =
        db_ != nullptr && (sqlite3_errcode(db_) & 0xff) == (result & 0xff);
    const char* detail = connection_knows ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
    message += "（";
    message += detail;
    message += "）";
    return text::Gbk(message);
}

void SqliteStore::Fail(int result, Action action) {
    throw RecordError(Message(result, action));
}

void SqliteStore::Check(int result, Action action) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        Fail(result, action);
    }
}

void SqliteStore::Execute(std::string_view sql, Action action) {
    const std::string statements(sql);
    Check(sqlite3_exec(db_, statements.c_str(), nullptr, nullptr, nullptr), action);
}

SqliteStatement SqliteStore::Prepare(std::string_view sql, Action action) {
    SqliteStatement statement;
    Check(statement.Prepare(db_, sql), action);
    return statement;
}

void SqliteStore::StepToEnd(SqliteStatement& statement, Action action) {
    const int result = statement.Step();
    if (result == SQLITE_DONE || result == SQLITE_ROW) {
        statement.Reset();
        return;
    }
    // The message first: the reset may clear it.
    RecordError error(Message(result, action));
    statement.Reset();
    throw error;
}

void SqliteStore::Open(const Options& options) {
    // SQLite would not write into a file that is not a database either, but it would call it
    // damaged; say what it is, and keep our hands off it.
    std::error_code error;
    if (fs::is_regular_file(file_, error) && !LooksLikeDatabase(file_)) {
        throw RecordError(text::Gbk(file_.string() + std::string(kNotOurs)));
    }
    const int opened = sqlite3_open_v2(
        file_.c_str(), &db_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    if (opened != SQLITE_OK) {
        Fail(opened, Action::kOpen);
    }
    sqlite3_busy_timeout(db_, static_cast<int>(options.busy_timeout.count()));
    // SQLite opens a file it may not write for reading only, without a word.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        Fail(SQLITE_READONLY, Action::kOpen);
    }
    CheckItIsOurs();
    Execute("PRAGMA journal_mode = WAL", Action::kOpen);
    Execute(
        options.sync == Sync::kFull ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL",
        Action::kOpen);
    // Off while the layout is brought up to date: a step may build a table anew, and the other
    // tables' references to it would stop that.
    Execute("PRAGMA foreign_keys = OFF", Action::kOpen);
    BringUpToDate();
    Execute("PRAGMA foreign_keys = ON", Action::kOpen);

    begin_ = Prepare("BEGIN IMMEDIATE", Action::kOpen);
    commit_ = Prepare("COMMIT", Action::kOpen);
    insert_run_ = Prepare(
        "INSERT INTO runs (started_at, engine_text, engine_name, interval_seconds, dedupe, "
        "start_line, keyword_count, host, process_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        Action::kOpen);
    insert_page_ = Prepare(
        "INSERT INTO pages (run_id, processed_at, keyword_line, keyword, page_index, address, "
        "final_address, http_status, outcome) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        Action::kOpen);
    insert_find_ = Prepare(
        "INSERT INTO finds (run_id, page_id, number, appended, source_line, e164, valid, "
        "number_type, region) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        Action::kOpen);
    close_run_ = Prepare(
        "UPDATE runs SET finished_at = ?2, ending = ?3, next_line = ?4 "
        "WHERE id = ?1 AND ending IS NULL",
        Action::kOpen);
    close_broken_off_run_ = Prepare(
        "UPDATE runs SET ending = 'interrupted', next_line = ?2, finished_at = coalesce("
        "(SELECT processed_at FROM pages WHERE run_id = ?1 ORDER BY id DESC LIMIT 1), started_at) "
        "WHERE id = ?1 AND ending IS NULL",
        Action::kOpen);
}

void SqliteStore::CheckItIsOurs() {
    // These reads are the first to touch the file's content: a damaged or foreign file shows
    // here, before anything is written.
    SqliteStatement query;
    int result = query.Prepare(
        db_,
        "SELECT (SELECT application_id FROM pragma_application_id), "
        "(SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_schema)");
    if (result == SQLITE_OK) {
        result = query.Step();
    }
    if ((result & 0xff) == SQLITE_NOTADB) {
        throw RecordError(text::Gbk(file_.string() + std::string(kNotOurs)));
    }
    if (result != SQLITE_ROW) {
        Fail(result, Action::kOpen);
    }
    const std::int64_t application_id = query.Integer(0);
    const std::int64_t version = query.Integer(1);
    const std::int64_t objects = query.Integer(2);
    if ((application_id != 0 && application_id != kRecordApplicationId) ||
        (application_id == 0 && objects > 0)) {
        throw RecordError(text::Gbk(file_.string() + std::string(kNotOurs)));
    }
    if (version > kRecordSchemaVersion) {
        throw RecordError(text::Gbk(std::string(kCannotOpen) + file_.string() +
                                    std::string(kNewerVersion) + std::to_string(version) +
                                    std::string(kNewerVersionEnd)));
    }
}

void SqliteStore::BringUpToDate() {
    // In one write transaction, so that two programs opening an old file at once migrate it
    // once: the second finds the version already raised.
    Execute("BEGIN IMMEDIATE", Action::kOpen);
    try {
        SqliteStatement query = Prepare("PRAGMA user_version", Action::kOpen);
        Check(query.Step(), Action::kOpen);
        int version = static_cast<int>(query.Integer(0));
        query = {};
        if (version == 0) {
            Execute(CurrentSchemaSql(), Action::kOpen);
            version = kRecordSchemaVersion;
        }
        while (version < kRecordSchemaVersion) {
            Execute(MigrationSql(version), Action::kOpen);
            ++version;
        }
        Execute("COMMIT", Action::kOpen);
    } catch (...) {
        Rollback();
        throw;
    }
}

void SqliteStore::Rollback() noexcept {
    if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

RunId SqliteStore::OpenRun(const RunStart& start) {
    insert_run_.Bind(1, start.started_at);
    insert_run_.Bind(2, start.engine_text);
    insert_run_.Bind(3, start.engine_name);
    insert_run_.Bind(4, std::int64_t{start.interval_seconds});
    insert_run_.Bind(5, std::int64_t{start.dedupe ? 1 : 0});
    insert_run_.Bind(6, std::int64_t{start.start_line});
    insert_run_.Bind(7, start.keyword_count);
    insert_run_.Bind(8, start.owner.host);
    insert_run_.Bind(9, start.owner.process_id);
    StepToEnd(insert_run_, Action::kWrite);
    return sqlite3_last_insert_rowid(db_);
}

void SqliteStore::AddPage(RunId run, const PageRecord& page) {
    StepToEnd(begin_, Action::kWrite);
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
        StepToEnd(insert_page_, Action::kWrite);
        const std::int64_t page_id = sqlite3_last_insert_rowid(db_);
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
            StepToEnd(insert_find_, Action::kWrite);
        }
        StepToEnd(commit_, Action::kWrite);
    } catch (...) {
        Rollback();
        throw;
    }
}

void SqliteStore::CloseRun(RunId run, const RunClose& close) {
    close_run_.Bind(1, run);
    close_run_.Bind(2, close.finished_at);
    close_run_.Bind(3, EndingName(close.ending));
    close_run_.Bind(4, std::int64_t{close.next_keyword_line});
    StepToEnd(close_run_, Action::kWrite);
}

void SqliteStore::CloseBrokenOffRun(RunId run, std::int32_t resume_line) {
    close_broken_off_run_.Bind(1, run);
    close_broken_off_run_.Bind(2, std::int64_t{resume_line});
    StepToEnd(close_broken_off_run_, Action::kWrite);
}

std::vector<RunSummary> SqliteStore::Summaries(std::optional<RunId> only) {
    // Bound to run id 0 for "every run": ids start at 1.
    const std::int64_t id = only.value_or(0);
    const char* where = only ? " WHERE run_id = ?1" : " WHERE ?1 = 0";
    std::vector<RunSummary> runs;
    std::unordered_map<RunId, std::size_t> index;

    SqliteStatement query =
        Prepare(std::string("SELECT id, started_at, finished_at, ending, engine_text, "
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
    Check(result, Action::kRead);

    query = Prepare(std::string("SELECT run_id, outcome, count(*) FROM pages") + where +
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
    Check(result, Action::kRead);

    // The keywords of each run's first and last pages.
    query = Prepare(std::string("SELECT run_id, id IN (SELECT max(id) FROM pages") + where +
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
    Check(result, Action::kRead);

    query = Prepare(std::string("SELECT run_id, count(*), total(appended) FROM finds") + where +
                        " GROUP BY run_id",
                    Action::kRead);
    query.Bind(1, id);
    while ((result = query.Step()) == SQLITE_ROW) {
        const auto found = index.find(query.Integer(0));
        if (found != index.end()) {
            runs[found->second].finds = query.Integer(1);
            runs[found->second].listed_numbers = query.Integer(2);
        }
    }
    Check(result, Action::kRead);
    return runs;
}

std::vector<RunSummary> SqliteStore::ListRuns() {
    // One read transaction: the counts belong to the same moment as the runs.
    Execute("BEGIN", Action::kRead);
    try {
        std::vector<RunSummary> runs = Summaries(std::nullopt);
        Execute("COMMIT", Action::kRead);
        return runs;
    } catch (...) {
        Rollback();
        throw;
    }
}

std::optional<UnfinishedRun> SqliteStore::LastOpenRun(std::string_view host) {
    Execute("BEGIN", Action::kRead);
    try {
        std::optional<UnfinishedRun> open;
        SqliteStatement query = Prepare(
            "SELECT id, ending IS NULL FROM runs WHERE host = ?1 OR host = '' "
            "ORDER BY id DESC LIMIT 1",
            Action::kRead);
        query.Bind(1, host);
        const int result = query.Step();
        Check(result, Action::kRead);
        if (result == SQLITE_ROW && query.Integer(1) != 0) {
            const RunId id = query.Integer(0);
            std::vector<RunSummary> runs = Summaries(id);
            if (!runs.empty()) {
                open.emplace();
                open->run = std::move(runs.front());
                open->resume_line = open->run.last_keyword_line.value_or(open->run.start_line);
                SqliteStatement numbers = Prepare(
                    "SELECT number FROM finds WHERE run_id = ? AND appended = 1 ORDER BY id",
                    Action::kRead);
                numbers.Bind(1, id);
                int step;
                while ((step = numbers.Step()) == SQLITE_ROW) {
                    open->listed_numbers.emplace_back(numbers.Text(0));
                }
                Check(step, Action::kRead);
            }
        }
        query = {};
        Execute("COMMIT", Action::kRead);
        return open;
    } catch (...) {
        Rollback();
        throw;
    }
}

void SqliteStore::ForEachFind(const FindFilter& filter,
                              const std::function<void(const FoundNumber&)>& visit) {
    std::string sql =
        "SELECT f.run_id, f.number, f.appended, f.source_line, f.e164, f.valid, f.number_type, "
        "f.region, p.keyword, p.keyword_line, p.page_index, p.address, p.processed_at, "
        "r.engine_text, r.engine_name "
        "FROM finds AS f JOIN pages AS p ON p.id = f.page_id JOIN runs AS r ON r.id = f.run_id "
        "WHERE 1";
    std::string run_list;
    if (!filter.runs.empty()) {
        // One parameter however many runs: a JSON array of their ids.
        sql += " AND f.run_id IN (SELECT value FROM json_each(?1))";
        run_list = "[";
        for (std::size_t i = 0; i < filter.runs.size(); ++i) {
            if (i > 0) {
                run_list += ',';
            }
            run_list += std::to_string(filter.runs[i]);
        }
        run_list += "]";
    }
    if (!filter.region_contains.empty()) {
        sql += " AND instr(f.region, ?2) > 0";
    }
    if (filter.valid_only) {
        sql += " AND f.valid = 1";
    }
    if (filter.listed_only) {
        sql += " AND f.appended = 1";
    }
    sql += " ORDER BY f.id";

    SqliteStatement query = Prepare(sql, Action::kRead);
    if (!filter.runs.empty()) {
        query.Bind(1, run_list);
    }
    if (!filter.region_contains.empty()) {
        query.Bind(2, filter.region_contains);
    }
    std::unordered_set<std::string> seen;
    FoundNumber row;
    int result;
    while ((result = query.Step()) == SQLITE_ROW) {
        row.number = query.Text(1);
        if (filter.distinct_numbers && !seen.insert(row.number).second) {
            continue;
        }
        row.run = query.Integer(0);
        row.appended = query.Integer(2) != 0;
        row.source_line = query.Text(3);
        row.facts.e164 = query.Text(4);
        row.facts.valid = query.Integer(5) != 0;
        row.facts.type = PhoneTypeFromStored(static_cast<int>(query.Integer(6)));
        row.facts.region = query.Text(7);
        row.keyword = query.Text(8);
        row.keyword_line = static_cast<std::int32_t>(query.Integer(9));
        row.page_index = static_cast<std::int32_t>(query.Integer(10));
        row.address = query.Text(11);
        row.found_at = query.Text(12);
        row.engine_text = query.Text(13);
        row.engine_name = query.Text(14);
        visit(row);
    }
    Check(result, Action::kRead);
}

}  // namespace velmofax::record
