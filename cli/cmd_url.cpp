/*
 * Works out the address of one result page from an engine, a page index and a keyword, and prints
 * it. The operands are converted from UTF-8 to GBK, the form in which the engine lookup, the
 * number parser and the keyword encoder receive them. The engine has to be found first, because
 * the keyword's encoding and both halves of the address depend on it.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "harvest/engine_profiles.h"
#include "harvest/keyword_encoding.h"
#include "text/byte_text.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

constexpr const char* kUrlUsage =
    "usage: velmofax-cli url [--dir DIR] [--later] [--] ENGINE PAGE_INDEX KEYWORD\n"
    "\n"
    "Prints the address a run asks for: the keyword's page at PAGE_INDEX on ENGINE, exactly as\n"
    "the browser gets it. ENGINE is an engine's name or its selector key as `velmofax-cli\n"
    "engines` lists them (for example Baidu or http://www.baidu.com).\n"
    "\n"
    "  --dir DIR   program directory whose velmofaxengines.ini applies\n"
    "              (default: the folder of velmofax-cli, or $XDG_DATA_HOME/velmofax\n"
    "              when that folder is not writable)\n"
    "  --later     the suffix of later pages instead of the run's first page\n"
    "  --          what follows is ENGINE PAGE_INDEX KEYWORD, even when it begins with --\n";

// --later has no value name, which makes it a switch: "--later=1" is a usage error.
const CommandSyntax kUrlSyntax{"url", kUrlUsage, {{"--dir", "DIR"}, {"--later"}}};

}  // namespace

int RunUrlCommand(const Arguments& args) {
    ParsedCommandLine parsed;
    if (const std::optional<int> exit_status = ParseCommandLine(kUrlSyntax, args, parsed)) {
        return *exit_status;
    }
    const std::vector<std::string>& operands = parsed.Operands();
    if (operands.size() != 3) {
        return UsageError(kUrlSyntax, "needs ENGINE, PAGE_INDEX and KEYWORD");
    }
    const bool later = parsed.Has("--later");

    const host::ProgramFiles program_files = ProgramFilesOption(parsed.Value("--dir"));
    try {
        const harvest::EngineTable engines = EnginesOf(program_files);
        const harvest::Engine& engine = EngineOption(engines, text::GbkFromUtf8(operands[0]));
        // A negative index such as "-1" gets this far without "--", because the command line
        // parser treats negative numbers as operands.
        const std::int32_t page_index = text::ParseInteger(text::GbkFromUtf8(operands[1]));
        // The selector key and the engine table go in with the keyword, so the same word may be
        // encoded differently for another engine.
        const std::string keyword_text =
            harvest::KeywordText(text::GbkFromUtf8(operands[2]), engine.SelectorKey(), engines);
        std::string address = engine.Base(keyword_text);
        address += engine.PageSuffix(page_index,
                                     later ? harvest::PageKind::kLater : harvest::PageKind::kFirst);
        address += '\n';
        WriteRaw(address);
    } catch (const UserError& error) {
        PrintError(error.what());
        // A UserError here returns the same status as a usage error, where merge, queue, record
        // and runs return kExitFailure.
        return kExitRefused;
    }
    return kExitOk;
}

}  // namespace velmofax::cli
