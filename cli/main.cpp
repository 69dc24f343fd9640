// velmofax-cli: the program's rules and runs from a command line.

#include <cstdio>
#include <exception>
#include <optional>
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
    "  engines [--dir DIR] [--profile ENGINE]   list the engines: name, selector key, query "
    "address\n"
    "  url [--dir DIR] [--later] ENGINE PAGE_INDEX KEYWORD\n"
    "                                           the address a run asks for\n"
    "  extract [--dedupe] [FILE...]             fax numbers in result-page text (stdin when no "
    "FILE)\n"
    "  merge -o OUTPUT INPUT...                 merge number files into one sorted file\n"
    "  harvest [OPTIONS]                        run a search with the built-in browser, offscreen\n"
    "  probe [--dir DIR] --engine ENGINE FILE.html...\n"
    "                                           an engine's rules on saved result pages, offline\n"
    "  runs [--dir DIR] [--record URL]          list the runs in the harvest record\n"
    "  export [--dir DIR] [--record URL] [--run ID...|--all|--queue NAME] [--region TEXT]\n"
    "         [--valid-only] [--dedupe] -o FILE numbers from the record into .txt, .csv or .xlsx\n"
    "  queue add|status --record URL [--queue NAME] [FILE]\n"
    "                                           a keyword queue that several machines harvest\n"
    "  record replay [--dir DIR] --record URL   send the pages kept while the server was away\n"
    "  clear --cookies [--dir DIR]              forget the browser's cookies and site storage\n"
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
    // Choosing the directory can fail with a UserError. The help must still appear then, so the
    // reason takes the place of the path; it is converted because the error text is GBK and the
    // help UTF-8.
    try {
        const host::ProgramFiles files =
            host::ChooseProgramFiles(host::ProcessProgramDirectoryInputs());
        text += files.directory.string();
    } catch (const UserError& error) {
        text += "none: " + text::Utf8FromGbk(error.what());
    }
    return text + "\n";
}

// The command's exit status, or std::nullopt for a command that does not exist.
std::optional<int> RunCommand(std::string_view command, int argc, char** argv) {
    using namespace velmofax::cli;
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
        if (command == "clear") {
            return RunClearCommand(args);
        }
        if (command == "probe") {
            return RunProbeCommand(argc, argv, args);
        }
        if (command == "runs") {
            return RunRunsCommand(args);
        }
        if (command == "export") {
            return RunExportCommand(args);
        }
        if (command == "queue") {
            return RunQueueCommand(args);
        }
        if (command == "record") {
            return RunRecordCommand(args);
        }
        if (command == "--help" || command == "-h" || command == "help") {
            WriteRaw(kUsage);
            WriteRaw(ProgramDirectoryText());
            return kExitOk;
        }
        if (command == "--version") {
            WriteRaw("velmofax-cli " VELMOFAX_VERSION_TEXT "\n");
            return kExitOk;
        }
    } catch (const std::exception& error) {
        PrintError(error.what());
        return kExitFailure;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmofax::cli;
    // With no arguments argv[1] is a null pointer, from which no string_view may be built, so this
    // test comes before the command is read.
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitRefused;
    }
    const std::string_view command = argv[1];
    // The condition asks whether there is a status, not whether it is nonzero: an optional holding
    // 0 counts as true, so a successful command also passes through FinishStandardOutput.
    if (const std::optional<int> status = RunCommand(command, argc, argv)) {
        // Output that never arrived is a failure of every command, whatever else it did.
        return FinishStandardOutput(*status);
    }
    PrintErrorUtf8("unknown command '" + QuotedArgument(command) + "'");
    std::fputs(kUsage, stderr);
    return kExitRefused;
}
