// velmofax-cli clear --cookies: forgets what the built-in browser keeps from run to run.

#include <optional>
#include <string>

#include "cli/cli_support.h"
#include "cli/command_exit.h"
#include "cli/command_line.h"
#include "host/browser_storage.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

constexpr const char* kClearUsage =
    "usage: velmofax-cli clear --cookies [--dir DIR]\n"
    "\n"
    "Removes the cookies and site storage that the built-in browser keeps in the program\n"
    "directory (the folder velmofax-browser), shared by the window and 'velmofax-cli harvest':\n"
    "an engine's passed verification is forgotten with them. Do it while neither runs.\n"
    "\n"
    "  --cookies   the cookies and site storage\n"
    "  --dir DIR   the program directory (default: the directory of velmofax-cli)\n";

const CommandSyntax kClearSyntax{"clear", kClearUsage, {{"--cookies"}, {"--dir", "DIR"}}, false};

}  // namespace

int RunClearCommand(const Arguments& args) {
    ParsedCommandLine parsed;
    if (const std::optional<int> exit_status = ParseCommandLine(kClearSyntax, args, parsed)) {
        return *exit_status;
    }
    if (!parsed.Has("--cookies")) {
        const CommandExit exit = CommandExit::Usage(kClearSyntax, "clear needs --cookies");
        exit.Report();
        return exit.Status();
    }
    try {
        const bool removed =
            host::RemoveBrowserStorage(ProgramDirectoryOption(parsed.Value("--dir")));
        PrintError(removed ? std::string("cookies and site storage removed")
                           : std::string("no cookies kept"));
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace velmofax::cli
