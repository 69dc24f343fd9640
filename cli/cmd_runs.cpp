// velmofax-cli runs: the runs in the harvest record.

#include <memory>
#include <optional>
#include <string>

#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "record/run_state_names.h"
#include "server/open_record.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

constexpr const char* kRunsUsage =
    "usage: velmofax-cli runs [--dir DIR] [--record URL]\n"
    "\n"
    "Lists the runs in the harvest record (velmofax.db, or the server's with --record), oldest\n"
    "first, one per line after a header line, fields separated by TAB: id, started, finished\n"
    "(\"-\" while open), engine, keyword lines searched (first-last, from 0), pages, numbers\n"
    "listed, and how the run ended: finished, stopped, interrupted (its program died) or open\n"
    "(still running, or died and not yet seen by the window). Texts are UTF-8.\n"
    "\n"
    "  --dir DIR     the program directory that holds the record\n"
    "                (default: the directory of velmofax-cli)\n"
    "  --record URL  the record on a PostgreSQL server, postgresql://host:port/database;\n"
    "                the password comes from PGPASSWORD, ~/.pgpass or a service file\n";

// The closing false bars operands, so a stray word such as "runs all" is refused by
// ParseCommandLine as an unexpected argument.
const CommandSyntax kRunsSyntax{"runs", kRunsUsage, {{"--dir", "DIR"}, {"--record", "URL"}}, false};

std::string KeywordLines(const record::RunSummary& run) {
    std::string lines = std::to_string(run.start_line);
    if (run.last_keyword_line && *run.last_keyword_line != run.start_line) {
        lines += "-" + std::to_string(*run.last_keyword_line);
    }
    return lines;
}

}  // namespace

int RunRunsCommand(const Arguments& args) {
    ParsedCommandLine parsed;
    if (const std::optional<int> exit_status = ParseCommandLine(kRunsSyntax, args, parsed)) {
        return *exit_status;
    }
    std::string listing = "id\tstarted\tfinished\tengine\tkeywords\tpages\tnumbers\tended\n";
    try {
        const server::OpenedRecord opened = OpenRecordToRead(
            ProgramDirectoryOption(parsed.Value("--dir")), parsed.Value("--record"));
        for (const record::RunSummary& run : opened.store->ListRuns()) {
            listing.append(std::to_string(run.id))
                .append("\t")
                .append(run.started_at)
                .append("\t")
                .append(run.finished_at.empty() ? "-" : run.finished_at)
                .append("\t")
                .append(run.EnginesNamed())
                .append("\t")
                .append(KeywordLines(run))
                .append("\t")
                .append(std::to_string(run.Pages()))
                .append("\t")
                .append(std::to_string(run.listed_numbers))
                .append("\t")
                .append(record::RunStateName(run.state))
                .append("\n");
        }
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitFailure;
    }
    WriteRaw(listing);
    return kExitOk;
}

}  // namespace velmofax::cli
