#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "record/sqlite_statement.h"

struct sqlite3;

namespace velmofax::record {

// One connection to an SQLite file, for everything that keeps a record file: opening it,
// statements, transactions, the wait for another program's lock, and failures thrown as
// RecordError. The words of a failure are its owner's (the record file and the spool name
// themselves differently); SQLite's own words about it go in. One thread at a time.
class SqliteConnection {
public:
    // What a call was doing when it failed, for the owner's message.
    enum class Action { kOpen, kRead, kWrite };

    // The message (GBK) for a failure: what was being done, SQLite's result code and its own
    // words about it.
    using Describe =
        std::function<std::string(Action action, int result, std::string_view sqlite_words)>;

    struct Options {
        bool create = true;  // make the file when it is not there
        // How long a call waits for another program's lock before it fails as busy.
        std::chrono::milliseconds busy_timeout{5000};
    };

    // Opens the file, throwing RecordError (Action::kOpen) when it cannot.
    SqliteConnection(const std::filesystem::path& file, const Options& options, Describe describe);
    // Closes once the statements prepared on it are finalised too.
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* Handle() const { return db_; }

    // Runs statements that return no rows (several, separated by ";").
    void Execute(std::string_view sql, Action action);
    // Puts the file in WAL mode. Two programs making a new file at once both switch it, and
    // SQLite answers the one that loses the race "busy" at once, without waiting for the other
    // (each holds the read lock the other's switch needs); so the switch is tried again until
    // the busy timeout has passed.
    void SwitchToWal(Action action);
    SqliteStatement Prepare(std::string_view sql, Action action);
    // Runs a statement that returns no rows and makes it ready for the next time.
    void StepToEnd(SqliteStatement& statement, Action action);

    // Prepares `sql`, binds the parameters (SqliteStatement::BindAll) and runs it to its end.
    template <class... Parameters>
    void Run(std::string_view sql, Action action, const Parameters&... parameters) {
        SqliteStatement statement = Prepare(sql, action);
        statement.BindAll(parameters...);
        StepToEnd(statement, action);
    }
    // Prepares `sql`, binds the parameters and steps to its first row: the statement on that
    // row, nothing when it has none.
    template <class... Parameters>
    std::optional<SqliteStatement> FirstRow(std::string_view sql, Action action,
                                            const Parameters&... parameters) {
        SqliteStatement statement = Prepare(sql, action);
        statement.BindAll(parameters...);
        return StepToFirstRow(std::move(statement), action);
    }
    // Throws for a result that is neither SQLITE_OK, SQLITE_ROW nor SQLITE_DONE.
    void Check(int result, Action action) const;
    [[noreturn]] void Fail(int result, Action action) const;

    // The row id the last insert on this connection gave.
    std::int64_t LastInsertId() const;

    // Runs `body` in a transaction that `begin` opens ("BEGIN" to read, "BEGIN IMMEDIATE" to
    // write) and commits; when anything throws, rolls it back and lets the exception go on.
    // Statements the body made must be gone when it returns, so that the commit is not held up.
    template <class Body>
    auto InTransaction(std::string_view begin, Action action, Body&& body) {
        Execute(begin, action);
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                Execute("COMMIT", action);
            } else {
                auto result = body();
                Execute("COMMIT", action);
                return result;
            }
        } catch (...) {
            Rollback();
            throw;
        }
    }
    // Ends an open transaction without a word (after a failure).
    void Rollback() noexcept;

private:
    std::optional<SqliteStatement> StepToFirstRow(SqliteStatement statement, Action action) const;
    std::string Message(int result, Action action) const;

    sqlite3* db_ = nullptr;
    Describe describe_;
    std::chrono::milliseconds busy_timeout_;
};

}  // namespace velmofax::record
