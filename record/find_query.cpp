#include "record/find_query.h"

#include <string_view>
#include <vector>

namespace velmofax::record {
namespace {

// Read by FindRows::Add in this order; the seen columns follow.
constexpr std::string_view kSelectFinds =
    "SELECT f.run_id, f.number, f.appended, f.source_line, f.e164, f.valid, f.number_type, "
    "f.region, p.keyword, p.keyword_line, p.page_index, p.address, p.processed_at, "
    // A page of an engine beside the run's first names it; older pages name none.
    "coalesce((SELECT e.engine_text FROM run_engines AS e WHERE e.run_id = r.id AND "
    "e.engine_name = p.engine_name), r.engine_text), "
    "CASE WHEN p.engine_name = '' THEN r.engine_name ELSE p.engine_name END, "
    "f.kind, f.extension, f.company, ";
// The contacts of the runs that ended; a contact only an open run found has none.
constexpr std::string_view kSeenColumns =
    "coalesce(seen.first_seen, ''), coalesce(seen.last_seen, ''), coalesce(seen.times, 0) ";
constexpr std::string_view kNoSeenColumns = "'', '', 0 ";
constexpr std::string_view kFromFinds =
    "FROM finds AS f JOIN pages AS p ON p.id = f.page_id JOIN runs AS r ON r.id = f.run_id";
constexpr std::string_view kJoinSeen =
    " LEFT JOIN contacts AS seen ON seen.contact_key = f.contact_key";

enum class Condition { kRunIn, kRegionContains, kValid, kListed, kNewSince };

// Where SQLite and PostgreSQL spell this query differently: parameters ("?1", "$1"), a run list
// (a JSON array, an array), a text search (instr, strpos) and truth values (integers, booleans).
std::string Spelled(Condition condition, int parameter, SqlDialect dialect) {
    const bool sqlite = dialect == SqlDialect::kSqlite;
    const std::string named = (sqlite ? "?" : "$") + std::to_string(parameter);
    switch (condition) {
        case Condition::kRunIn:
            return sqlite ? "f.run_id IN (SELECT value FROM json_each(" + named + "))"
                          : "f.run_id = ANY (" + named + "::bigint[])";
        case Condition::kRegionContains:
            return (sqlite ? "instr(f.region, " : "strpos(f.region, ") + named + ") > 0";
        case Condition::kValid:
            return sqlite ? "f.valid = 1" : "f.valid";
        case Condition::kListed:
            return sqlite ? "f.appended = 1" : "f.appended";
        case Condition::kNewSince:
            // No run that ended before it found the same contact.
            return "NOT EXISTS (SELECT 1 FROM contacts AS c WHERE c.contact_key = f.contact_key "
                   "AND c.first_run < " +
                   named + ")";
    }
    return {};
}

}  // namespace

FindQuery BuildFindQuery(const FindFilter& filter, SqlDialect dialect) {
    FindQuery query;
    int parameters = 0;
    std::vector<std::string> conditions;
    if (!filter.runs.empty()) {
        query.runs_parameter = ++parameters;
        conditions.push_back(Spelled(Condition::kRunIn, query.runs_parameter, dialect));
    }
    if (!filter.region_contains.empty()) {
        query.region_parameter = ++parameters;
        conditions.push_back(Spelled(Condition::kRegionContains, query.region_parameter, dialect));
    }
    if (filter.valid_only) {
        conditions.push_back(Spelled(Condition::kValid, 0, dialect));
    }
    if (filter.listed_only) {
        conditions.push_back(Spelled(Condition::kListed, 0, dialect));
    }
    if (filter.new_since) {
        query.new_since_parameter = ++parameters;
        conditions.push_back(Spelled(Condition::kNewSince, query.new_since_parameter, dialect));
    }
    query.sql = kSelectFinds;
    query.sql += filter.seen_counts ? kSeenColumns : kNoSeenColumns;
    query.sql += kFromFinds;
    if (filter.seen_counts) {
        query.sql += kJoinSeen;
    }
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        query.sql += i == 0 ? " WHERE " : " AND ";
        query.sql += conditions[i];
    }
    query.sql += " ORDER BY f.id";
    return query;
}

}  // namespace velmofax::record
