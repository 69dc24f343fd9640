// velmofax-cli: the program's rules and runs from a command line.

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "cli/cli_support.h"
#include "host/program_directory.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"
#include "velmofax_version.h"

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
    "  --version                                the program's version\n"
    "\n"
    "Arguments are UTF-8; files are read and written as GBK.\n"
    "Run 'velmofax-cli COMMAND --help' for a command's options.\n";

// Where the files are when --dir is not given: the folder of velmofax-cli when it is writable,
// else the per-user data folder.
std::string ProgramDirectoryText() {
    using namespace velmofax;
    std::string text =
        "\nWithout --dir the program directory (keyword, progress and engines files) is the\n"
        "folder of velmofax-cli when you can write there, else $XDG_DATA_HOME/velmofax (by\n"
        "default ~/.local/share/velmofax). For you, now: ";
    try {
        const host::ProgramFiles files =
            host::ChooseProgramFiles(host::ProcessProgramDirectoryInputs());
        text += files.directory.string();
    } catch (const UserError& error) {
        text += "none: " + text::Utf8FromGbk(error.what());
    }
    return text + "\n";
}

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
            std::fputs(ProgramDirectoryText().c_str(), stdout);
            return kExitOk;
        }
        if (command == "--version") {
            std::fputs("velmofax-cli " VELMOFAX_VERSION_TEXT "\n", stdout);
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
