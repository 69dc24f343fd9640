#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "files/number_merge.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

constexpr const char* kMergeUsage =
    "usage: velmofax-cli merge -o OUTPUT [--] INPUT...\n"
    "\n"
    "Joins the INPUT files in the order given, sorts their lines as the window's merge does\n"
    "(letter case ignored, hyphens weighing last) and writes each distinct line once to OUTPUT,\n"
    "with CR LF. OUTPUT may be one of the inputs; it is replaced only when every input was read.\n"
    "Prints the number of lines written.\n"
    "\n"
    "  -o OUTPUT   the merged file\n"
    "  --          what follows are inputs, even when they begin with -\n";

int BadUsage(const std::string& utf8_message) {
    PrintErrorUtf8("merge: " + utf8_message);
    std::fputs(kMergeUsage, stderr);
    return kExitRefused;
}

}  // namespace

int RunMergeCommand(const Arguments& args) {
    const std::string* output = nullptr;
    bool options_ended = false;
    std::vector<std::filesystem::path> inputs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_ended || arg == "-" || !arg.starts_with("-")) {
            inputs.emplace_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kMergeUsage, stdout);
            return kExitOk;
        } else if (arg == "-o") {
            if (i + 1 >= args.size()) {
                return BadUsage("-o needs a file");
            }
            if (output != nullptr) {
                return BadUsage("-o given twice");
            }
            output = &args[++i];
        } else {
            return BadUsage("unknown option '" + arg + "'");
        }
    }
    if (output == nullptr) {
        return BadUsage("needs -o OUTPUT");
    }
    if (inputs.empty()) {
        return BadUsage("needs at least one INPUT");
    }

    try {
        const files::MergeResult result = files::MergeNumberFiles(inputs, *output);
        const std::string done =
            text::Utf8FromGbk(files::MergeCompletionText(result.line_count)) + "\n";
        std::fputs(done.c_str(), stdout);
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace velmofax::cli
