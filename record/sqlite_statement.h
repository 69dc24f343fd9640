#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace velmofax::record {

// A prepared SQLite statement that finalises itself. Calls return SQLite's result codes; the
// store turns them into messages, since only it knows which file they are about.
class SqliteStatement {
public:
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // SQLITE_OK, or the failure; the statement stays empty then.
    int Prepare(sqlite3* db, std::string_view sql);
    bool Prepared() const { return statement_ != nullptr; }

    // Parameters count from 1. A text must stay alive until the statement is reset.
    void Bind(int index, std::int64_t value);
    void Bind(int index, std::string_view text);
    void Bind(int index, std::optional<std::int64_t> value);  // NULL when none
    void BindNull(int index);
    // Binds the values to the parameters 1, 2, ... in order.
    template <class... Values>
    void BindAll(const Values&... values) {
        int index = 0;
        (Bind(++index, values), ...);
    }

    // SQLITE_ROW, SQLITE_DONE or a failure.
    int Step();
    // Ready to run again, parameters cleared.
    void Reset();

    // Columns count from 0.
    bool IsNull(int column) const;
    std::int64_t Integer(int column) const;
    std::string_view Text(int column) const;

private:
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace velmofax::record
