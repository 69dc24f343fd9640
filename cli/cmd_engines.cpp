#include <optional>
#include <string>

#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "harvest/engine_profiles.h"
#include "harvest/engine_settings_file.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

constexpr const char* kEnginesUsage =
    "usage: velmofax-cli engines [--dir DIR] [--profile ENGINE]\n"
    "\n"
    "Lists the engines, one per line: name, TAB, selector key, TAB, query address; the\n"
    "built-in ones first, then those that velmofaxengines.ini defines.\n"
    "\n"
    "  --dir DIR         program directory whose velmofaxengines.ini applies\n"
    "                    (default: the folder of velmofax-cli, or $XDG_DATA_HOME/velmofax\n"
    "                    when that folder is not writable)\n"
    "  --profile ENGINE  prints that engine's whole profile instead, as a section of\n"
    "                    velmofaxengines.ini with every key: pasted into the file it changes\n"
    "                    nothing, and it is where a mend starts. ENGINE is a name or a\n"
    "                    selector key.\n";

const CommandSyntax kEnginesSyntax{
    "engines", kEnginesUsage, {{"--dir", "DIR"}, {"--profile", "ENGINE"}}, false};

}  // namespace

int RunEnginesCommand(const Arguments& args) {
    ParsedCommandLine parsed;
    if (const std::optional<int> exit_status = ParseCommandLine(kEnginesSyntax, args, parsed)) {
        return *exit_status;
    }

    // A program directory that cannot be made is a failure (exit 1), not a refusal.
    const host::ProgramFiles program_files = ProgramFilesOption(parsed.Value("--dir"));
    harvest::EngineTable engines;
    try {
        engines = EnginesOf(program_files);
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitRefused;
    }
    if (const std::string* wanted = parsed.Value("--profile")) {
        try {
            const harvest::Engine& engine = EngineOption(engines, text::GbkFromUtf8(*wanted));
            WriteRaw(harvest::ProfileSection(engine.Profile()));
        } catch (const UserError& error) {
            PrintError(error.what());
            return kExitRefused;
        }
        return kExitOk;
    }
    std::string listing;
    for (const harvest::Engine& engine : engines.Engines()) {
        listing.append(engine.Profile().name)
            .append("\t")
            .append(engine.SelectorKey())
            .append("\t")
            .append(engine.QueryAddress())
            .append("\n");
    }
    WriteRaw(listing);
    return kExitOk;
}

}  // namespace velmofax::cli
