// velmofax-cli record replay: sends the pages kept in the program directory's spool while the
// record's server was away or refused them, once the fault is mended.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "server/page_spool.h"
#include "server/postgres_store.h"
#include "server/postgres_url.h"
#include "server/spooling_store.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

constexpr const char* kRecordUsage =
    "usage: velmofax-cli record replay [--dir DIR] --record URL\n"
    "\n"
    "replay  sends the pages kept in the program directory's velmofax-spool.db (found while the\n"
    "        record's server could not be reached, or while it refused them) to the server, in\n"
    "        order and each once, and says how many went. Exit status 0 when none is left,\n"
    "        1 when the server is still away or refuses (its reason on standard error; the\n"
    "        pages stay kept), 2 for bad usage.\n"
    "\n"
    "  --dir DIR     the program directory that holds velmofax-spool.db\n"
    "                (default: the directory of velmofax-cli)\n"
    "  --record URL  the record on a PostgreSQL server, postgresql://host:port/database;\n"
    "                the password comes from PGPASSWORD, ~/.pgpass or a service file\n";

// Operands are allowed because the word replay arrives as one.
const CommandSyntax kRecordSyntax{
    "record", kRecordUsage, {{"--dir", "DIR"}, {"--record", "URL"}}, true};

}  // namespace

// Requires exactly one operand, replay, and a record URL, then lets a SpoolingStore send what the
// spool file holds. Usage and URL checks come before the directory is even worked out.
int RunRecordCommand(const Arguments& args) {
    ParsedCommandLine parsed;
    if (const std::optional<int> exit_status = ParseCommandLine(kRecordSyntax, args, parsed)) {
        return *exit_status;
    }
    const std::vector<std::string>& operands = parsed.Operands();
    if (operands.size() != 1 || operands[0] != "replay") {
        return UsageError(kRecordSyntax, "needs replay");
    }
    const std::string* url = parsed.Value("--record");
    if (url == nullptr) {
        return UsageError(kRecordSyntax, "needs --record URL");
    }
    if (const std::optional<int> refused = CheckServerUrlOption(*url)) {
        return *refused;
    }
    try {
        const std::filesystem::path directory = ProgramDirectoryOption(parsed.Value("--dir"));
        const std::filesystem::path spool_file = server::SpoolFilePath(directory);
        // With no spool file there is nothing to send, which counts as success. Returning here
        // also means that no store is built.
        if (!std::filesystem::exists(spool_file)) {
            WriteRaw("no pages kept in " + spool_file.string() + "\n");
            return kExitOk;
        }
        const std::string& location = *url;
        // The store is given a function that makes the PostgresStore, not a finished one, so it
        // can decide when to connect. The capture copies the URL string, although location is a
        // reference, so the function does not depend on the parsed command line staying alive.
        // Messages from the store go to standard error.
        server::SpoolingStore store(
            server::ServerNameOf(location),
            [location] { return std::make_unique<server::PostgresStore>(location); }, spool_file,
            [](const std::string& message) { PrintError(message); });
        // The count has to be taken before sending, since a successful SendKept leaves nothing to
        // count. With 12 pages waiting, the final line says that 12 were sent.
        const std::int64_t kept = store.PendingPages();
        // A false result means that pages are still kept. The store's own message explains the
        // state, and kExitFailure tells a script to try again later.
        if (!store.SendKept()) {
            PrintError(store.PendingMessage());
            return kExitFailure;
        }
        WriteRaw("sent " + std::to_string(kept) + " kept pages to " + store.ServerName() +
                 "; none left in " + spool_file.string() + "\n");
        return kExitOk;
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitFailure;
    }
}

}  // namespace velmofax::cli
