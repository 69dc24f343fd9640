#include "record/record_schema.h"

namespace velmofax::record {

// Texts are UTF-8, times ISO 8601 with offset. Stored enumerations: runs.ending is 'finished',
// 'stopped' or 'interrupted' (NULL while open); pages.outcome is harvest::PageOutcome;
// finds.number_type is PhoneType; pages.engine_name names the engine asked, empty on pages kept
// before a run could have several. finds.run_id repeats its page's run so that a run's numbers need
// no join.
std::string_view CurrentSchemaSql() {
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
    outcome       INTEGER NOT NULL DEFAULT 1,
    engine_name   TEXT    NOT NULL DEFAULT ''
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
CREATE TABLE run_engines (
    run_id      INTEGER NOT NULL REFERENCES runs (id),
    position    INTEGER NOT NULL,
    engine_text TEXT    NOT NULL,
    engine_name TEXT    NOT NULL,
    PRIMARY KEY (run_id, position)
);
PRAGMA application_id = 1447904856;
PRAGMA user_version = 4;
)sql";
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
            // Several engines in one run: the runs table keeps the first, run_engines the others
            // (position 1 on), and each page names its engine. A page of an older run names none:
            // it is its run's.
            return R"sql(
ALTER TABLE pages ADD COLUMN engine_name TEXT NOT NULL DEFAULT '';
CREATE TABLE run_engines (
    run_id      INTEGER NOT NULL REFERENCES runs (id),
    position    INTEGER NOT NULL,
    engine_text TEXT    NOT NULL,
    engine_name TEXT    NOT NULL,
    PRIMARY KEY (run_id, position)
);
PRAGMA user_version = 4;
)sql";
        default:
            return {};
    }
}

}  // namespace velmofax::record
