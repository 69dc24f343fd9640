/*
 * Owns one sqlite3_stmt through its cycle of prepare, bind, step, read and reset, handing SQLite's
 * result codes to the caller of Prepare and Step.
 */
#include "record/sqlite_statement.h"

#include <sqlite3.h>

#include <utility>

namespace velmofax::record {

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

// The source is left null, so the handle is finalised once; finalising null does nothing.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Without this test a self-move would finalise the handle and then keep it.
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

int SqliteStatement::Prepare(sqlite3* db, std::string_view sql) {
    // Lets one object be prepared again for another query.
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    return sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
}

void SqliteStatement::Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
}

// SQLITE_STATIC means SQLite keeps the pointer and makes no copy.
void SqliteStatement::Bind(int index, std::string_view text) {
    // An empty view may have no data; SQLite takes a null pointer for NULL, so give it "".
    sqlite3_bind_text64(statement_, index, text.empty() ? "" : text.data(), text.size(),
                        SQLITE_STATIC, SQLITE_UTF8);
}

void SqliteStatement::Bind(int index, std::optional<std::int64_t> value) {
    if (value) {
        Bind(index, *value);
    } else {
        BindNull(index);
    }
}

void SqliteStatement::BindNull(int index) {
    sqlite3_bind_null(statement_, index);
}

int SqliteStatement::Step() {
    return sqlite3_step(statement_);
}

void SqliteStatement::Reset() {
    sqlite3_reset(statement_);
    // sqlite3_reset alone keeps the bindings, and with them pointers to text the caller may since
    // have freed.
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::Integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string_view SqliteStatement::Text(int column) const {
    // The text call comes before the byte count because it may convert the value. The view lasts
    // until the next step, reset or finalise.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (text == nullptr) {
        return {};
    }
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

}  // namespace velmofax::record
