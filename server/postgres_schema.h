#pragma once

#include <string_view>

namespace velmofax::server {

class PgConnection;

// The record on a PostgreSQL server: the record file's tables (record_schema.h) in PostgreSQL's
// types, plus what only a shared server has: the keyword queues and the numbers each team has
// claimed. The versions are rows of velmofax_meta, one per part: "record" follows the file's
// version step for step (each migration of the file has its twin here), "queue" counts its own.
inline constexpr int kPostgresQueueSchemaVersion = 2;

// The record part as it is now, in an empty database (its meta row included).
std::string_view PostgresRecordSchemaSql();
// The step from record version `from` to `from + 1` (meta row included); empty when none.
std::string_view PostgresRecordMigrationSql(int from);
// The queue part as it is now (its meta row included).
std::string_view PostgresQueueSchemaSql();
// The step from queue version `from` to `from + 1` (meta row included); empty when none.
std::string_view PostgresQueueMigrationSql(int from);

// Brings the database's current schema up to date, creating the tables in an empty one: in one
// transaction under an advisory lock, so that several programs starting at once do it once.
// Throws RecordError, naming the server, when tables of these names are there but not ours, or
// when a newer program wrote the record; nothing is changed then.
void BringPostgresRecordUpToDate(PgConnection& connection);

}  // namespace velmofax::server
