#include <cstdio>
#include <string>

#include "cli/cli_support.h"
#include "harvest/engine_profiles.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

constexpr const char* kEnginesUsage =
    "usage: velmofax-cli engines [--dir DIR]\n"
    "\n"
    "Lists the ten engines, one per line: name, TAB, selector key, TAB, query address.\n"
    "\n"
    "  --dir DIR   program directory whose velmofaxengines.ini applies\n"
    "              (default: the directory of velmofax-cli)\n";

}  // namespace

int RunEnginesCommand(const Arguments& args) {
    const std::string* dir = nullptr;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kEnginesUsage, stdout);
            return kExitOk;
        }
        if (args[i] == "--dir" && i + 1 < args.size() && dir == nullptr) {
            dir = &args[++i];
            continue;
        }
        if (args[i] == "--dir") {
            PrintErrorUtf8(dir == nullptr ? "engines: --dir needs a directory"
                                          : "engines: --dir given twice");
        } else {
            PrintErrorUtf8("engines: unexpected argument '" + args[i] + "'");
        }
        std::fputs(kEnginesUsage, stderr);
        return kExitRefused;
    }

    harvest::EngineTable engines;
    try {
        engines = harvest::EngineTable::FromProgramDirectory(ProgramDirectoryOption(dir));
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitRefused;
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
