#include "record/record_schema.h"

#include <string>

namespace velmofax::record {

// Texts are UTF-8, times ISO 8601 with offset. Stored enumerations: runs.ending is 'finished',
// 'stopped' or 'interrupted' (NULL while open); pages.outcome is harvest::PageOutcome;
// finds.number_type is PhoneType; finds.kind is harvest::ContactKindName; pages.engine_name names
// the engine asked, empty on pages kept before a run could have several. finds.run_id repeats its
// page's run so that a run's numbers need no join.
namespace {

// The layout as version 3 made it; later versions are steps from it (MigrationSql).
std::string_view VersionThreeSql() {
    return R"sql(
CREATE TABLE runs (
    id               INTEGER PRIMARY KEY,
    started_at       TEXT    NOT NULL,
    finished_at      TEXT,
    ending           TEXT    CHECK (ending IN ('finished', 'stopped', 'interrupted')),
    engine_text      TEXT    NOT NULL,
    engine_name      TEXT    NOT NULL,
    interval_seconds INTEGER NOT NULL,
    dedupe           INTEGER NOT NULL,
    start_line       INTEGER NOT NULL,
    next_line        INTEGER,
    keyword_count    INTEGER NOT NULL DEFAULT 0,
    host             TEXT    NOT NULL DEFAULT '',
    process_id       INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE pages (
    id            INTEGER PRIMARY KEY,
    run_id        INTEGER NOT NULL REFERENCES runs (id),
    processed_at  TEXT    NOT NULL,
    keyword_line  INTEGER NOT NULL,
    keyword       TEXT    NOT NULL,
    page_index    INTEGER NOT NULL,
    address       TEXT    NOT NULL,
    final_address TEXT    NOT NULL DEFAULT '',
    http_status   INTEGER NOT NULL DEFAULT 0,
    outcome       INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX pages_by_run ON pages (run_id);
CREATE TABLE finds (
    id          INTEGER PRIMARY KEY,
    run_id      INTEGER NOT NULL REFERENCES runs (id),
    page_id     INTEGER NOT NULL REFERENCES pages (id),
    number      TEXT    NOT NULL,
    appended    INTEGER NOT NULL,
    source_line TEXT    NOT NULL,
    e164        TEXT    NOT NULL,
    valid       INTEGER NOT NULL,
    number_type INTEGER NOT NULL,
    region      TEXT    NOT NULL
);
CREATE INDEX finds_by_run ON finds (run_id, appended);
PRAGMA application_id = 1447904856;
PRAGMA user_version = 3;
)sql";
}

// Every find before version 4 was a fax number, written without extension or company; its key is
// what ContactKey makes of such a number.
constexpr std::string_view kFindContactsStep = R"sql(
ALTER TABLE finds ADD COLUMN kind TEXT NOT NULL DEFAULT 'fax';
ALTER TABLE finds ADD COLUMN extension TEXT NOT NULL DEFAULT '';
ALTER TABLE finds ADD COLUMN company TEXT NOT NULL DEFAULT '';
ALTER TABLE finds ADD COLUMN contact_key TEXT NOT NULL DEFAULT '';
UPDATE finds SET contact_key = CASE WHEN e164 <> '' THEN e164 ELSE number END;
CREATE TABLE contacts (
    contact_key TEXT    PRIMARY KEY,
    first_run   INTEGER NOT NULL,
    first_seen  TEXT    NOT NULL,
    last_seen   TEXT    NOT NULL,
    times       INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE folded_runs (
    run_id INTEGER PRIMARY KEY
);
INSERT INTO contacts (contact_key, first_run, first_seen, last_seen, times)
    SELECT f.contact_key, min(f.run_id), min(p.processed_at), max(p.processed_at), count(*)
    FROM finds AS f JOIN pages AS p ON p.id = f.page_id JOIN runs AS r ON r.id = f.run_id
    WHERE r.ending IS NOT NULL GROUP BY f.contact_key;
INSERT INTO folded_runs (run_id) SELECT id FROM runs WHERE ending IS NOT NULL;
PRAGMA user_version = 4;
)sql";

// Several engines in one run: the runs table keeps the first, run_engines the others (position 1
// on), and each page names its engine. A page of an older run names none: it is its run's.
constexpr std::string_view kRunEnginesStep = R"sql(
ALTER TABLE pages ADD COLUMN engine_name TEXT NOT NULL DEFAULT '';
CREATE TABLE run_engines (
    run_id      INTEGER NOT NULL REFERENCES runs (id),
    position    INTEGER NOT NULL,
    engine_text TEXT    NOT NULL,
    engine_name TEXT    NOT NULL,
    PRIMARY KEY (run_id, position)
);
PRAGMA user_version = 5;
)sql";

}  // namespace

std::string_view CurrentSchemaSql() {
    // Version 3's layout and every step since.
    static const std::string sql = [] {
        std::string text(VersionThreeSql());
        for (int version = 3; version < kRecordSchemaVersion; ++version) {
            text += MigrationSql(version);
        }
        return text;
    }();
    return sql;
}

std::string_view FoldRunContactsSql() {
    // "WHERE" before "GROUP BY" and "ON CONFLICT": SQLite would read the conflict clause as the
    // join's otherwise.
    return "INSERT INTO contacts (contact_key, first_run, first_seen, last_seen, times) "
           "SELECT f.contact_key, f.run_id, min(p.processed_at), max(p.processed_at), count(*) "
           "FROM finds AS f JOIN pages AS p ON p.id = f.page_id WHERE f.run_id = ?1 AND NOT EXISTS "
           "(SELECT 1 FROM folded_runs WHERE run_id = ?1) GROUP BY f.contact_key "
           "ON CONFLICT (contact_key) DO UPDATE SET first_run = min(first_run, "
           "excluded.first_run), "
           "first_seen = min(first_seen, excluded.first_seen), "
           "last_seen = max(last_seen, excluded.last_seen), times = times + excluded.times";
}

std::string_view MarkRunFoldedSql() {
    return "INSERT OR IGNORE INTO folded_runs (run_id) VALUES (?1)";
}

std::string_view MigrationSql(int from) {
    switch (from) {
        case 1:
            // Pages of version 1 kept no outcome: one with numbers was a result page with
            // numbers, one without a result page without.
            return R"sql(
ALTER TABLE runs ADD COLUMN next_line INTEGER;
ALTER TABLE runs ADD COLUMN keyword_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN host TEXT NOT NULL DEFAULT '';
ALTER TABLE runs ADD COLUMN process_id INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pages ADD COLUMN final_address TEXT NOT NULL DEFAULT '';
ALTER TABLE pages ADD COLUMN http_status INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pages ADD COLUMN outcome INTEGER NOT NULL DEFAULT 1;
UPDATE pages SET outcome = 0 WHERE EXISTS (SELECT 1 FROM finds WHERE finds.page_id = pages.id);
PRAGMA user_version = 2;
)sql";
        case 2:
            // SQLite cannot change a column's check: the runs table is built anew with the wider
            // one and takes the old rows, ids included, so pages and finds still point at them.
            // The connection has foreign keys off while this runs.
            return R"sql(
CREATE TABLE runs_new (
    id               INTEGER PRIMARY KEY,
    started_at       TEXT    NOT NULL,
    finished_at      TEXT,
    ending           TEXT    CHECK (ending IN ('finished', 'stopped', 'interrupted')),
    engine_text      TEXT    NOT NULL,
    engine_name      TEXT    NOT NULL,
    interval_seconds INTEGER NOT NULL,
    dedupe           INTEGER NOT NULL,
    start_line       INTEGER NOT NULL,
    next_line        INTEGER,
    keyword_count    INTEGER NOT NULL DEFAULT 0,
    host             TEXT    NOT NULL DEFAULT '',
    process_id       INTEGER NOT NULL DEFAULT 0
);
INSERT INTO runs_new (id, started_at, finished_at, ending, engine_text, engine_name,
                      interval_seconds, dedupe, start_line, next_line, keyword_count, host,
                      process_id)
    SELECT id, started_at, finished_at, ending, engine_text, engine_name, interval_seconds,
           dedupe, start_line, next_line, keyword_count, host, process_id FROM runs;
DROP TABLE runs;
ALTER TABLE runs_new RENAME TO runs;
PRAGMA user_version = 3;
)sql";
        case 3:
            return kFindContactsStep;
        case 4:
            return kRunEnginesStep;
        default:
            return {};
    }
}

}  // namespace velmofax::record
