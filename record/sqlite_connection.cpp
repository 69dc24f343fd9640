#include "record/sqlite_connection.h"

#include <sqlite3.h>

#include <chrono>
#include <utility>

#include "record/record_error.h"

namespace velmofax::record {

SqliteConnection::SqliteConnection(const std::filesystem::path& file, const Options& options,
                                   Describe describe)
    : describe_(std::move(describe)), busy_timeout_(options.busy_timeout) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE |
                      (options.create ? SQLITE_OPEN_CREATE : 0);
    const int opened = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (opened != SQLITE_OK) {
        // SQLite's words first: they are gone with the connection.
        RecordError error(Message(opened, Action::kOpen));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw error;
    }
    sqlite3_busy_timeout(db_, static_cast<int>(options.busy_timeout.count()));
}

SqliteConnection::~SqliteConnection() {
    sqlite3_close_v2(db_);
}

// Compares primary codes: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY. If the
// connection has moved on to another error, the general text for the code is used.
std::string SqliteConnection::Message(int result, Action action) const {
    // SQLite's own words, from the connection when they are about this failure.
    const bool connection_knows =
        db_ != nullptr && (sqlite3_errcode(db_) & 0xff) == (result & 0xff);
    return describe_(action, result,
                     connection_knows ? sqlite3_errmsg(db_) : sqlite3_errstr(result));
}

void SqliteConnection::Fail(int result, Action action) const {
    throw RecordError(Message(result, action));
}

void SqliteConnection::Check(int result, Action action) const {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        Fail(result, action);
    }
}

void SqliteConnection::Execute(std::string_view sql, Action action) {
    // sqlite3_exec needs a terminating zero, which a view does not promise.
    const std::string statements(sql);
    Check(sqlite3_exec(db_, statements.c_str(), nullptr, nullptr, nullptr), action);
}

void SqliteConnection::SwitchToWal(Action action) {
    const auto give_up = std::chrono::steady_clock::now() + busy_timeout_;
    for (;;) {
        const int result =
            sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if ((result & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= give_up) {
            Check(result, action);
            return;
        }
        sqlite3_sleep(5);
    }
}

SqliteStatement SqliteConnection::Prepare(std::string_view sql, Action action) {
    SqliteStatement statement;
    Check(statement.Prepare(db_, sql), action);
    return statement;
}

void SqliteConnection::StepToEnd(SqliteStatement& statement, Action action) {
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

// Owns the statement, so one without a row is finalised on return and holds no read open.
std::optional<SqliteStatement> SqliteConnection::StepToFirstRow(SqliteStatement statement,
                                                                Action action) const {
    const int result = statement.Step();
    Check(result, action);
    if (result != SQLITE_ROW) {
        return std::nullopt;
    }
    return statement;
}

std::int64_t SqliteConnection::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

void SqliteConnection::Rollback() noexcept {
    // SQLite ends the transaction itself after some failures; a ROLLBACK would then be an error.
    if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

}  // namespace velmofax::record
