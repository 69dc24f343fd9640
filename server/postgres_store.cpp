#include "server/postgres_store.h"

#include <algorithm>

#include "record/contact_key.h"
#include "record/find_query.h"
#include "record/record_error.h"
#include "record/run_state_names.h"
#include "server/pg_connection.h"
#include "server/postgres_schema.h"

namespace velmofax::server {
namespace {

using Action = PgConnection::Action;

// RunParams adds its values in exactly this order, as $1 to $9. OpenRunAs puts id behind them as
// $10, so a new column here shifts that number too.
constexpr std::string_view kRunColumns =
    "started_at, engine_text, engine_name, interval_seconds, dedupe, start_line, keyword_count, "
    "host, process_id";

// The run in $1 to $9, the engines beside its first as arrays of texts and names in $10 and
// $11 (RunParams), and for a run opened under a reserved id that id in $12.
constexpr std::string_view kRunValues = "$1, $2, $3, $4, $5, $6, $7, $8, $9";
constexpr std::string_view kRunEngines =
    "engines AS (INSERT INTO run_engines (run_id, position, engine_text, engine_name) "
    "SELECT run.id, e.position, e.engine_text, e.engine_name FROM run, "
    "unnest($10::text[], $11::text[]) WITH ORDINALITY AS e (engine_text, engine_name, position))";

// The page in $1 to $10, its finds as arrays in $11 to $21, in the order found.
constexpr std::string_view kInsertPage =
    "INSERT INTO pages (run_id, processed_at, keyword_line, keyword, page_index, address, "
    "final_address, http_status, outcome, engine_name) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING id";
constexpr std::string_view kFoundRows =
    "SELECT f.*, row_number() OVER (PARTITION BY f.number ORDER BY f.n) AS occurrence "
    "FROM unnest($11::text[], $12::boolean[], $13::text[], $14::text[], $15::boolean[], "
    "$16::integer[], $17::text[], $18::text[], $19::text[], $20::text[], $21::text[]) "
    "WITH ORDINALITY AS f (number, appended, source_line, e164, valid, number_type, region, "
    "kind, extension, company, contact_key, n)";

// One statement, so one round trip and one transaction: the page, then its finds.
const std::string& AddPageSql() {
    static const std::string sql =
        "WITH page AS (" + std::string(kInsertPage) + "), found AS (" + std::string(kFoundRows) +
        ") INSERT INTO finds (run_id, page_id, number, appended, source_line, e164, valid, "
        "number_type, region, kind, extension, company, contact_key) SELECT $1, page.id, "
        "f.number, f.appended, f.source_line, f.e164, f.valid, f.number_type, f.region, f.kind, "
        "f.extension, f.company, f.contact_key FROM page, found AS f ORDER BY f.n";
    return sql;
}

// The same with the team in $22: the page's listed numbers are claimed for the team (in number
// order, so that two workers claiming at once never wait on each other in a circle), and a find
// stays listed only when its claim is new, unless $23 says to keep the flags as they are.
const std::string& AddTeamPageSql() {
    static const std::string sql =
        "WITH page AS (" + std::string(kInsertPage) + "), found AS (" + std::string(kFoundRows) +
        "), team_run AS (INSERT INTO team_runs (team, run_id) VALUES ($22, $1) "
        "ON CONFLICT DO NOTHING), "
        "claimed AS (INSERT INTO team_numbers (team, number, run_id) "
        "SELECT $22, number, $1 FROM found WHERE appended AND occurrence = 1 ORDER BY number "
        "ON CONFLICT DO NOTHING RETURNING number), "
        "decided AS (SELECT found.*, CASE WHEN $23::boolean THEN found.appended "
        "ELSE found.appended AND found.occurrence = 1 AND claimed.number IS NOT NULL END "
        "AS listed FROM found LEFT JOIN claimed ON claimed.number = found.number), "
        "stored AS (INSERT INTO finds (run_id, page_id, number, appended, source_line, e164, "
        "valid, number_type, region, kind, extension, company, contact_key) SELECT $1, page.id, "
        "d.number, d.listed, d.source_line, d.e164, d.valid, d.number_type, d.region, d.kind, "
        "d.extension, d.company, d.contact_key FROM page, decided AS d ORDER BY d.n) "
        "SELECT listed FROM decided ORDER BY n";
    return sql;
}

PgParams PageParams(record::RunId run, const record::PageRecord& page) {
    PgParams params;
    params.Add(run)
        .Add(page.processed_at)
        .Add(page.keyword_line)
        .Add(page.keyword)
        .Add(page.page_index)
        .Add(page.address)
        .Add(page.final_address)
        .Add(page.http_status)
        .Add(static_cast<int>(page.outcome))
        .Add(page.engine_name);
    std::vector<std::string_view> numbers, source_lines, e164s, regions, kinds, extensions,
        companies;
    std::vector<std::string> keys;
    std::vector<bool> appended, valid;
    std::vector<std::int64_t> types;
    for (const record::FindRecord& find : page.finds) {
        kinds.push_back(harvest::ContactKindName(find.kind));
        extensions.push_back(find.extension);
        companies.push_back(find.company);
        keys.push_back(record::ContactKey(find.kind, find.number, find.facts.e164, find.extension));
        numbers.push_back(find.number);
        appended.push_back(find.appended);
        source_lines.push_back(find.source_line);
        e164s.push_back(find.facts.e164);
        valid.push_back(find.facts.valid);
        types.push_back(static_cast<int>(find.facts.type));
        regions.push_back(find.facts.region);
    }
    params.AddTextArray(numbers)
        .AddBooleanArray(appended)
        .AddTextArray(source_lines)
        .AddTextArray(e164s)
        .AddBooleanArray(valid)
        .AddIntegerArray(types)
        .AddTextArray(regions)
        .AddTextArray(kinds)
        .AddTextArray(extensions)
        .AddTextArray(companies)
        .AddTextArray(std::vector<std::string_view>(keys.begin(), keys.end()));
    return params;
}

// The find query's row (the only one of a single-row result), as record::FindRows reads it.
struct PgRow {
    // Only a reference: the result has to outlive this wrapper, which ForEachFind makes afresh for
    // each row.
    const PgResult& result;

    std::string_view Text(int column) const { return result.Text(0, column); }
    std::int64_t Integer(int column) const { return result.Integer(0, column); }
    bool Flag(int column) const { return result.Boolean(0, column); }
};

PgParams RunParams(const record::RunStart& start) {
    PgParams params;
    params.Add(start.started_at)
        .Add(start.engine_text)
        .Add(start.engine_name)
        .Add(start.interval_seconds)
        .Add(start.dedupe)
        .Add(start.start_line)
        .Add(start.keyword_count)
        .Add(start.owner.host)
        .Add(start.owner.process_id);
    std::vector<std::string_view> texts, names;
    for (const record::RunStart::OtherEngine& engine : start.other_engines) {
        texts.push_back(engine.engine_text);
        names.push_back(engine.engine_name);
    }
    params.AddTextArray(texts).AddTextArray(names);
    return params;
}

}  // namespace

PostgresStore::PostgresStore(std::string_view url) : PostgresStore(url, Options{}) {}

// When connecting or preparing the tables throws, no store comes into being, and the connection
// already made is released by its unique_ptr.
PostgresStore::PostgresStore(std::string_view url, const Options& options)
    : connection_(
          std::make_unique<PgConnection>(url, PgConnection::Options{options.connect_timeout})) {
    // Has to come before any other call, since the statements below name tables and columns that
    // this step provides.
    BringPostgresRecordUpToDate(*connection_);
}

// Defined here and not in the header, where PgConnection is only declared: the unique_ptr needs
// the complete type to delete it.
PostgresStore::~PostgresStore() = default;

const std::string& PostgresStore::ServerName() const {
    return connection_->ServerName();
}

record::RunId PostgresStore::OpenRun(const record::RunStart& start) {
    // One statement: the run and its engines together.
    static const std::string sql = "WITH run AS (INSERT INTO runs (" + std::string(kRunColumns) +
                                   ") VALUES (" + std::string(kRunValues) + ") RETURNING id), " +
                                   std::string(kRunEngines) + " SELECT id FROM run";
    const PgResult result =
        connection_->RunPrepared("open_run", sql, RunParams(start), Action::kWrite);
    return result.Integer(0, 0);
}

// Draws from the sequence behind runs.id, so a reserved id does not collide with one that OpenRun
// gets from the server. A sequence value is not handed out again, so a reserved id that is not
// used leaves a gap. It counts as a write, although it is a SELECT, because it moves the sequence
// on.
record::RunId PostgresStore::ReserveRunId() {
    const PgResult result = connection_->RunPrepared(
        "reserve_run", "SELECT nextval(pg_get_serial_sequence('runs', 'id'))", PgParams{},
        Action::kWrite);
    return result.Integer(0, 0);
}

void PostgresStore::OpenRunAs(record::RunId id, const record::RunStart& start) {
    // A run opened already gets no second row, and so no second set of engines.
    static const std::string sql = "WITH run AS (INSERT INTO runs (" + std::string(kRunColumns) +
                                   ", id) VALUES (" + std::string(kRunValues) +
                                   ", $12) ON CONFLICT (id) DO NOTHING RETURNING id), " +
                                   std::string(kRunEngines) + " SELECT count(*) FROM run";
    PgParams params = RunParams(start);
    params.Add(id);
    connection_->RunPrepared("open_run_as", sql, params, Action::kWrite);
}

// Makes no check for a page that is there already: the same page given twice is stored twice.
// AddPageAt does that check before it comes here.
void PostgresStore::AddPage(record::RunId run, const record::PageRecord& page) {
    connection_->RunPrepared("add_page", AddPageSql(), PageParams(run, page), Action::kWrite);
}

// Returns one flag for each find, so element i belongs to page.finds[i], and a page without finds
// gives an empty vector. With keep_flags the numbers are still claimed for the team, but the flags
// are stored and returned as the page had them.
std::vector<bool> PostgresStore::AddTeamPageNow(record::RunId run, std::string_view team,
                                                const record::PageRecord& page, bool keep_flags) {
    PgParams params = PageParams(run, page);
    // These become $17 and $18, directly after the sixteen values from PageParams.
    params.Add(team).Add(keep_flags);
    const PgResult result =
        connection_->RunPrepared("add_team_page", AddTeamPageSql(), params, Action::kWrite);
    std::vector<bool> listed;
    listed.reserve(static_cast<std::size_t>(result.Rows()));
    for (int i = 0; i < result.Rows(); ++i) {
        listed.push_back(result.Boolean(i, 0));
    }
    return listed;
}

std::vector<bool> PostgresStore::AddTeamPage(record::RunId run, std::string_view team,
                                             const record::PageRecord& page) {
    return AddTeamPageNow(run, team, page, false);
}

// Pages must be sent in order, counted from 0, since the number of stored pages decides whether
// this one has arrived. With three pages stored, sequence 2 gives 3 > 2 and is skipped, while
// sequence 3 is stored.
bool PostgresStore::AddPageAt(record::RunId run, std::int64_t sequence,
                              const record::PageRecord& page, std::string_view team) {
    // The row lock taken below lasts until this transaction ends, so the count still holds when
    // the page is inserted. Without the transaction each statement would commit by itself and drop
    // the lock at once.
    PgTransaction transaction(*connection_, Action::kWrite);
    // The run's row is locked, so that two programs sending the same pages again count and add
    // one after the other; each statement then sees what the other committed.
    connection_->RunPrepared("lock_run", "SELECT id FROM runs WHERE id = $1 FOR UPDATE",
                             PgParams().Add(run), Action::kWrite);
    const PgResult count =
        connection_->RunPrepared("count_pages", "SELECT count(*) FROM pages WHERE run_id = $1",
                                 PgParams().Add(run), Action::kWrite);
    if (count.Integer(0, 0) > sequence) {
        // Nothing was written, but the commit ends the transaction and frees the run's row for the
        // next program.
        transaction.Commit();
        return false;
    }
    if (team.empty()) {
        AddPage(run, page);
    } else {
        // The returned flags are not needed: with keep_flags true they equal the ones in the page.
        AddTeamPageNow(run, team, page, true);
    }
    transaction.Commit();
    return true;
}

void PostgresStore::FoldContacts(record::RunId run) {
    // As in the file: the run's contacts folded in once, as it ends.
    connection_->RunPrepared(
        "fold_contacts",
        "WITH folded AS (INSERT INTO folded_runs (run_id) VALUES ($1) ON CONFLICT DO NOTHING "
        "RETURNING run_id) "
        "INSERT INTO contacts (contact_key, first_run, first_seen, last_seen, times) "
        "SELECT f.contact_key, f.run_id, min(p.processed_at), max(p.processed_at), count(*) "
        "FROM finds AS f JOIN pages AS p ON p.id = f.page_id JOIN folded ON folded.run_id = "
        "f.run_id GROUP BY f.contact_key, f.run_id "
        "ON CONFLICT (contact_key) DO UPDATE SET "
        "first_run = least(contacts.first_run, excluded.first_run), "
        "first_seen = least(contacts.first_seen, excluded.first_seen), "
        "last_seen = greatest(contacts.last_seen, excluded.last_seen), "
        "times = contacts.times + excluded.times",
        PgParams().Add(run), Action::kWrite);
}

void PostgresStore::CloseRun(record::RunId run, const record::RunClose& close) {
    PgTransaction transaction(*connection_, Action::kWrite);
    connection_->RunPrepared("close_run",
                             "UPDATE runs SET finished_at = $2, ending = $3, next_line = $4 "
                             "WHERE id = $1 AND ending IS NULL",
                             PgParams()
                                 .Add(run)
                                 .Add(close.finished_at)
                                 .Add(record::EndingName(close.ending))
                                 .Add(close.next_keyword_line),
                             Action::kWrite);
    FoldContacts(run);
    transaction.Commit();
}

void PostgresStore::CloseBrokenOffRun(record::RunId run, std::int32_t resume_line) {
    PgTransaction transaction(*connection_, Action::kWrite);
    connection_->RunPrepared(
        "close_broken_off_run",
        "UPDATE runs SET ending = 'interrupted', next_line = $2, finished_at = coalesce("
        "(SELECT processed_at FROM pages WHERE run_id = $1 ORDER BY id DESC LIMIT 1), started_at) "
        "WHERE id = $1 AND ending IS NULL",
        PgParams().Add(run).Add(resume_line), Action::kWrite);
    FoldContacts(run);
    transaction.Commit();
}

std::vector<record::RunSummary> PostgresStore::Summaries(std::optional<record::RunId> only) {
    // One statement: the counts belong to the same moment as the runs.
    PgParams params;
    if (only) {
        params.Add(*only);
    } else {
        params.AddNull();
    }
    const PgResult result = connection_->Run(
        "WITH o AS (SELECT run_id, outcome, count(*) AS n FROM pages "
        "WHERE $1::bigint IS NULL OR run_id = $1 GROUP BY run_id, outcome), "
        "oc AS (SELECT run_id, array_agg(outcome ORDER BY outcome) AS outcomes, "
        "array_agg(n ORDER BY outcome) AS counts FROM o GROUP BY run_id), "
        "last AS (SELECT DISTINCT ON (run_id) run_id, keyword_line, keyword FROM pages "
        "WHERE $1::bigint IS NULL OR run_id = $1 ORDER BY run_id, id DESC), "
        "first AS (SELECT DISTINCT ON (run_id) run_id, keyword FROM pages "
        "WHERE $1::bigint IS NULL OR run_id = $1 ORDER BY run_id, id), "
        "fc AS (SELECT run_id, count(*) AS finds, count(*) FILTER (WHERE appended) AS listed, "
        "count(DISTINCT nullif(company, '')) AS companies "
        "FROM finds WHERE $1::bigint IS NULL OR run_id = $1 GROUP BY run_id) "
        "SELECT r.id, r.started_at, r.finished_at, r.ending, r.engine_text, r.engine_name, "
        "r.interval_seconds, r.dedupe, r.start_line, r.next_line, r.keyword_count, r.host, "
        "r.process_id, oc.outcomes, oc.counts, last.keyword_line, fc.finds, fc.listed, "
        "last.keyword, first.keyword, coalesce(fc.companies, 0) "
        "FROM runs AS r LEFT JOIN oc ON oc.run_id = r.id LEFT JOIN last ON last.run_id = r.id "
        "LEFT JOIN first ON first.run_id = r.id "
        "LEFT JOIN fc ON fc.run_id = r.id WHERE $1::bigint IS NULL OR r.id = $1 ORDER BY r.id",
        params, Action::kRead);
    std::vector<record::RunSummary> runs;
    runs.reserve(static_cast<std::size_t>(result.Rows()));
    for (int i = 0; i < result.Rows(); ++i) {
        record::RunSummary& run = runs.emplace_back();
        run.id = result.Integer(i, 0);
        run.started_at = result.Text(i, 1);
        run.finished_at = result.Text(i, 2);
        run.state = record::RunStateFromName(result.Text(i, 3));
        run.engine_text = result.Text(i, 4);
        run.engine_name = result.Text(i, 5);
        run.interval_seconds = static_cast<std::int32_t>(result.Integer(i, 6));
        run.dedupe = result.Boolean(i, 7);
        run.start_line = static_cast<std::int32_t>(result.Integer(i, 8));
        if (!result.IsNull(i, 9)) {
            run.next_keyword_line = static_cast<std::int32_t>(result.Integer(i, 9));
        }
        run.keyword_count = result.Integer(i, 10);
        run.owner.host = result.Text(i, 11);
        run.owner.process_id = result.Integer(i, 12);
        const std::vector<std::int64_t> outcomes = result.IntegerArray(i, 13);
        const std::vector<std::int64_t> counts = result.IntegerArray(i, 14);
        for (std::size_t k = 0; k < outcomes.size() && k < counts.size(); ++k) {
            // An outcome of a newer program is counted nowhere rather than under a wrong name.
            if (outcomes[k] >= 0 &&
                outcomes[k] < static_cast<std::int64_t>(harvest::kPageOutcomeCount)) {
                run.outcomes.pages[static_cast<std::size_t>(outcomes[k])] = counts[k];
            }
        }
        if (!result.IsNull(i, 15)) {
            run.last_keyword_line = static_cast<std::int32_t>(result.Integer(i, 15));
            run.last_keyword = result.Text(i, 18);
            run.first_keyword = result.Text(i, 19);
        }
        run.finds = result.Integer(i, 16);
        run.listed_numbers = result.Integer(i, 17);
        run.companies = result.Integer(i, 20);
    }
    // A run's engines are written with it and never change: whatever this reads of the runs
    // above is theirs, and a run opened since is passed over.
    const PgResult engines = connection_->Run(
        "SELECT run_id, engine_name FROM run_engines WHERE $1::bigint IS NULL OR run_id = $1 "
        "ORDER BY run_id, position",
        params, Action::kRead);
    auto run = runs.begin();
    for (int i = 0; i < engines.Rows(); ++i) {
        const record::RunId id = engines.Integer(i, 0);
        run = std::lower_bound(run, runs.end(), id,
                               [](const record::RunSummary& listed, record::RunId wanted) {
                                   return listed.id < wanted;
                               });
        if (run != runs.end() && run->id == id) {
            run->other_engine_names.emplace_back(engines.Text(i, 1));
        }
    }
    return runs;
}

std::vector<record::RunSummary> PostgresStore::ListRuns() {
    return Summaries(std::nullopt);
}

// Only the newest run of this host, or of one stored with an empty host, is considered. If run 5
// is still open but run 7 is closed, the result is empty.
std::optional<record::UnfinishedRun> PostgresStore::LastOpenRun(std::string_view host) {
    // The latest run, its summary and its numbers are read by separate statements. Repeatable read
    // gives them one snapshot, so a page added in between cannot show up in one and be missing
    // from another.
    PgTransaction transaction(*connection_, Action::kRead,
                              "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    std::optional<record::UnfinishedRun> open;
    const PgResult latest = connection_->Run(
        "SELECT id, ending IS NULL FROM runs WHERE host = $1 OR host = '' "
        "ORDER BY id DESC LIMIT 1",
        PgParams().Add(host), Action::kRead);
    if (latest.Rows() == 1 && latest.Boolean(0, 1)) {
        const record::RunId id = latest.Integer(0, 0);
        std::vector<record::RunSummary> runs = Summaries(id);
        if (!runs.empty()) {
            open.emplace();
            open->run = std::move(runs.front());
            // Resumes at the keyword line of the last stored page, not after it, and at the run's
            // start line when no page was stored. It reads open->run, so the move above has to
            // come first.
            open->resume_line = open->run.last_keyword_line.value_or(open->run.start_line);
            const PgResult numbers = connection_->Run(
                "SELECT number FROM finds WHERE run_id = $1 AND appended ORDER BY id",
                PgParams().Add(id), Action::kRead);
            open->listed_numbers.reserve(static_cast<std::size_t>(numbers.Rows()));
            for (int i = 0; i < numbers.Rows(); ++i) {
                open->listed_numbers.emplace_back(numbers.Text(i, 0));
            }
        }
    }
    transaction.Commit();
    return open;
}

std::vector<record::EngineResumption> PostgresStore::EnginesToResume(record::RunId run) {
    // Each engine from its own last page, the first engine also from pages that name none; the
    // run's starting line for an engine without a page. One statement, so one moment.
    const PgResult result = connection_->RunPrepared(
        "engines_to_resume",
        "SELECT 0 AS position, r.engine_text, r.engine_name, coalesce((SELECT p.keyword_line "
        "FROM pages AS p WHERE p.run_id = r.id AND p.engine_name IN ('', r.engine_name) "
        "ORDER BY p.id DESC LIMIT 1), r.start_line) FROM runs AS r WHERE r.id = $1 "
        "UNION ALL "
        "SELECT e.position, e.engine_text, e.engine_name, coalesce((SELECT p.keyword_line "
        "FROM pages AS p WHERE p.run_id = r.id AND p.engine_name = e.engine_name "
        "ORDER BY p.id DESC LIMIT 1), r.start_line) FROM run_engines AS e "
        "JOIN runs AS r ON r.id = e.run_id WHERE e.run_id = $1 ORDER BY position",
        PgParams().Add(run), Action::kRead);
    std::vector<record::EngineResumption> engines;
    engines.reserve(static_cast<std::size_t>(result.Rows()));
    for (int i = 0; i < result.Rows(); ++i) {
        engines.push_back({std::string(result.Text(i, 1)), std::string(result.Text(i, 2)),
                           static_cast<std::int32_t>(result.Integer(i, 3))});
    }
    return engines;
}

void PostgresStore::ForEachFind(const record::FindFilter& filter,
                                const std::function<void(const record::FoundNumber&)>& visit) {
    const record::FindQuery find = record::BuildFindQuery(filter, record::SqlDialect::kPostgres);
    PgParams params;
    if (find.runs_parameter != 0) {
        params.AddIntegerArray(filter.runs);
    }
    if (find.region_parameter != 0) {
        params.Add(filter.region_contains);
    }
    if (find.new_since_parameter != 0) {
        params.Add(*filter.new_since);
    }
    record::FindRows rows(filter, visit);
    connection_->ForEachRow(find.sql, params, Action::kRead,
                            [&](const PgResult& result) { rows.Add(PgRow{result}); });
}

std::unordered_map<std::string, record::ContactSeen> PostgresStore::SeenBefore(
    record::RunId run, const std::vector<std::string>& keys) {
    std::unordered_map<std::string, record::ContactSeen> seen;
    if (keys.empty()) {
        return seen;
    }
    const PgResult result = connection_->RunPrepared(
        "seen_before",
        "SELECT contact_key, first_run, first_seen, last_seen, times FROM contacts "
        "WHERE contact_key = ANY ($1::text[]) AND first_run < $2",
        PgParams().AddTextArray(std::vector<std::string_view>(keys.begin(), keys.end())).Add(run),
        Action::kRead);
    for (int i = 0; i < result.Rows(); ++i) {
        record::ContactSeen& contact = seen[std::string(result.Text(i, 0))];
        contact.first_run = result.Integer(i, 1);
        contact.first_seen = result.Text(i, 2);
        contact.last_seen = result.Text(i, 3);
        contact.times = result.Integer(i, 4);
    }
    return seen;
}

// Lists the runs that have stored at least one page for the team, for the row in team_runs is
// written along with a page, not when the run opens.
std::vector<record::RunId> PostgresStore::TeamRuns(std::string_view team) {
    const PgResult result =
        connection_->Run("SELECT run_id FROM team_runs WHERE team = $1 ORDER BY run_id",
                         PgParams().Add(team), Action::kRead);
    std::vector<record::RunId> runs;
    for (int i = 0; i < result.Rows(); ++i) {
        runs.push_back(result.Integer(i, 0));
    }
    return runs;
}

}  // namespace velmofax::server
