#pragma once

#include <cstdint>
#include <string_view>

namespace velmofax::record {

// The record file's layout. Its version is the database's user_version; a file of an older
// version is brought up to date step by step when it is opened, each step in the transaction
// that sets the new version.
//
// Version 1: runs (times, engine, interval, de-duplication, starting line, how it ended), the
// pages each run processed (keyword line and text, page index, address, time) and the numbers
// found on them (appended or skipped, the page line, E.164 form, validity, type, region).
// Version 2: what a page turned out to be (outcome, HTTP status, final address), the number of
// keyword lines and the line to resume at of a run, and the machine and process that ran it.
// Version 3: a fourth ending of a run, 'interrupted': its program died and the user has been
// asked about it since.
// Version 4: a find's contact kind ('fax', 'phone', 'mobile', 'hotline', 'email'), extension and
// company, and its contact key (ContactKey), by which a contact is known again across runs; the
// contacts of the runs that ended, each with its first run, first and last time and how often
// (folded in as a run ends, so that a page's write stays as cheap as before), and the runs
// folded in.
// Version 5: several engines in one run: the engines after the run's first (run_engines), and
// the engine each page was asked of (pages.engine_name).
inline constexpr int kRecordSchemaVersion = 5;

// The database's application_id: "VMFX". A database with another id is not ours to touch.
inline constexpr std::int32_t kRecordApplicationId = 0x564D4658;

// The statements that turn an empty database into the current version (user_version and
// application_id included).
std::string_view CurrentSchemaSql();

// Folds the finds of the run in ?1, which has ended, into the contacts, unless it was folded in
// already; then MarkRunFoldedSql notes it. One transaction with the run's ending.
std::string_view FoldRunContactsSql();
std::string_view MarkRunFoldedSql();

// The statements that bring a database of version `from` to version `from + 1`
// (user_version included); empty when there is no such step.
std::string_view MigrationSql(int from);

}  // namespace velmofax::record
