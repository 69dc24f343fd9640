// velmofax-cli: the program's rules and runs from a command line.

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "cli/cli_support.h"

namespace {

constexpr const char* kUsage =
    "usage: velmofax-cli COMMAND [OPTIONS] [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  engines [--dir DIR]                      list the engines: name, selector key, query "
    "address\n"
    "  url [--dir DIR] [--later] ENGINE PAGE_INDEX KEYWORD\n"
    "                                           the address a run asks for\n"
    "  extract [--dedupe] [FILE...]             fax numbers in result-page text (stdin when no "
    "FILE)\n"
    "  merge -o OUTPUT INPUT...                 merge number files into one sorted file\n"
    "  harvest [OPTIONS]                        run a search with the built-in browser, offscreen\n"
    "  runs [--dir DIR]                         list the runs in the harvest record\n"
    "  export [--dir DIR] [--run ID...|--all] [--region TEXT] [--valid-only] [--dedupe] -o FILE\n"
    "                                           numbers from the record into .txt, .csv or .xlsx\n"
    "\n"
    "Arguments are UTF-8; files are read and written as GBK.\n"
    "Run 'velmofax-cli COMMAND --help' for a command's options.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace velmofax::cli;
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitRefused;
    }
    const std::string_view command = argv[1];
    Arguments args(argv + 2, argv + argc);
    try {
        if (command == "engines") {
            return RunEnginesCommand(args);
        }
        if (command == "url") {
            return RunUrlCommand(args);
        }
        if (command == "extract") {
            return RunExtractCommand(args);
        }
        if (command == "merge") {
            return RunMergeCommand(args);
        }
        if (command == "harvest") {
            return RunHarvestCommand(argc, argv, args);
        }
        if (command == "runs") {
            return RunRunsCommand(args);
        }
        if (command == "export") {
            return RunExportCommand(args);
        }
        if (command == "--help" || command == "-h" || command == "help") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
    } catch (const std::exception& error) {
        PrintError(error.what());
        return kExitFailure;
    }
    PrintErrorUtf8("unknown command '" + std::string(command) + "'");
    std::fputs(kUsage, stderr);
    return kExitRefused;
}
