#pragma once

#include <string>
#include <string_view>

namespace velmofax::server {

// Whether the text names a PostgreSQL server ("postgresql://..." or "postgres://...") rather than
// a record file.
bool IsPostgresUrl(std::string_view text);

// The server as messages name it: the URL without its user part (user and password) and without
// password parameters, so that no credential ever reaches a message, a log or a status bar.
std::string ServerNameOf(std::string_view url);

// Throws RecordError (GBK) when the URL is not one libpq reads, or carries a password (in its
// user part or as a parameter): a password on a command line shows in the process list. libpq
// finds it by itself in PGPASSWORD, ~/.pgpass or a service file.
void CheckServerUrl(std::string_view url);

}  // namespace velmofax::server
