#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

#include "record/contact_key.h"
#include "record/harvest_store.h"

namespace velmofax::record {

// The databases a record is kept in.
enum class SqlDialect { kSqlite, kPostgres };

// The statement that walks the finds passing a filter, in the order found, for every store: one
// select list and one set of joins, whatever the database. Its parameters are numbered from 1
// in the order below; a condition the filter does not ask for has none (0).
struct FindQuery {
    std::string sql;
    // The filter's runs: for SQLite a JSON array of their ids as text, for PostgreSQL a bigint[].
    int runs_parameter = 0;
    // The text the region must contain.
    int region_parameter = 0;
    // The run before which a contact must never have been found (an integer).
    int new_since_parameter = 0;
};

FindQuery BuildFindQuery(const FindFilter& filter, SqlDialect dialect);

// Turns the find query's rows into finds for a visitor, each number once (where it was found
// first) when the filter asks for distinct numbers. A visitor may throw; the walk stops.
class FindRows {
public:
    using Visit = std::function<void(const FoundNumber&)>;

    FindRows(const FindFilter& filter, const Visit& visit)
        : distinct_(filter.distinct_numbers), visit_(visit) {}

    // `row` reads the current row: Text(column), Integer(column) and Flag(column) for a truth
    // value, columns counted from 0 in the query's select list.
    template <class Row>
    void Add(const Row& row) {
        found_.number = row.Text(1);
        if (distinct_ && !seen_.insert(found_.number).second) {
            return;
        }
        found_.run = row.Integer(0);
        found_.appended = row.Flag(2);
        found_.source_line = row.Text(3);
        found_.facts.e164 = row.Text(4);
        found_.facts.valid = row.Flag(5);
        found_.facts.type = PhoneTypeFromStored(static_cast<int>(row.Integer(6)));
        found_.facts.region = row.Text(7);
        found_.keyword = row.Text(8);
        found_.keyword_line = static_cast<std::int32_t>(row.Integer(9));
        found_.page_index = static_cast<std::int32_t>(row.Integer(10));
        found_.address = row.Text(11);
        found_.found_at = row.Text(12);
        found_.engine_text = row.Text(13);
        found_.engine_name = row.Text(14);
        found_.kind = ContactKindFromStored(row.Text(15));
        found_.extension = row.Text(16);
        found_.company = row.Text(17);
        found_.first_seen = row.Text(18);
        found_.last_seen = row.Text(19);
        found_.times_seen = row.Integer(20);
        visit_(found_);
    }

private:
    bool distinct_;
    const Visit& visit_;
    std::unordered_set<std::string> seen_;
    FoundNumber found_;  // kept between rows so its buffers are reused
};

}  // namespace velmofax::record
