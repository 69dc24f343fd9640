/*
 * Merges number files from the command line. The arguments must name an output and at least one
 * input; the paths then go to files::MergeNumberFiles, which returns the line count that the
 * completion text is made from. Usage errors return before the merge is called, and a UserError
 * thrown during it ends the command with kExitFailure.
 */
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "files/number_merge.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

constexpr const char* kMergeUsage =
    "usage: velmofax-cli merge -o OUTPUT [--] INPUT...\n"
    "\n"
    "Joins the INPUT files in the order given (the end of each file ends its last line, with\n"
    "or without a line break), sorts their lines as the window's merge does (letter case\n"
    "ignored, hyphens weighing last) and writes each distinct line once to OUTPUT,\n"
    "with CR LF. OUTPUT may be one of the inputs; it is replaced only when every input was read.\n"
    "Prints the number of lines written.\n"
    "\n"
    "  -o OUTPUT   the merged file\n"
    "  --          what follows are inputs, even when they begin with -\n";

const CommandSyntax kMergeSyntax{"merge", kMergeUsage, {{"-o", "OUTPUT"}}};

}  // namespace

int RunMergeCommand(const Arguments& args) {
    ParsedCommandLine parsed;
    if (const std::optional<int> exit_status = ParseCommandLine(kMergeSyntax, args, parsed)) {
        return *exit_status;
    }
    const std::string* output = parsed.Value("-o");
    if (output == nullptr) {
        return UsageError(kMergeSyntax, "needs -o OUTPUT");
    }
    if (parsed.Operands().empty()) {
        return UsageError(kMergeSyntax, "needs at least one INPUT");
    }
    // The operands keep their command-line order here, because the files are joined in that order.
    const std::vector<std::filesystem::path> inputs(parsed.Operands().begin(),
                                                    parsed.Operands().end());

    try {
        const files::MergeResult result = files::MergeNumberFiles(inputs, *output);
        // The completion text comes back as GBK, while WriteRaw puts bytes out as they are, so it
        // is converted to UTF-8 first.
        const std::string done =
            text::Utf8FromGbk(files::MergeCompletionText(result.line_count)) + "\n";
        WriteRaw(done);
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace velmofax::cli
