#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_support.h"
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
    "Prints the address a run asks for: the keyword's page at PAGE_INDEX on the engine whose\n"
    "selector key is ENGINE (for example http://www.baidu.com), exactly as the browser gets it.\n"
    "\n"
    "  --dir DIR   program directory whose velmofaxengines.ini applies\n"
    "              (default: the directory of velmofax-cli)\n"
    "  --later     the suffix of later pages instead of the run's first page\n"
    "  --          what follows is ENGINE PAGE_INDEX KEYWORD, even when it begins with --\n";

int BadUsage(const std::string& utf8_message) {
    PrintErrorUtf8("url: " + utf8_message);
    std::fputs(kUrlUsage, stderr);
    return kExitRefused;
}

}  // namespace

int RunUrlCommand(const Arguments& args) {
    const std::string* dir = nullptr;
    bool later = false;
    bool options_ended = false;
    std::vector<const std::string*> operands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Options begin with "--" (and -h): a page index may be negative, "-1" is an operand.
        if (options_ended) {
            operands.push_back(&arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUrlUsage, stdout);
            return kExitOk;
        } else if (arg == "--later") {
            later = true;
        } else if (arg == "--dir") {
            if (i + 1 >= args.size()) {
                return BadUsage("--dir needs a directory");
            }
            if (dir != nullptr) {
                return BadUsage("--dir given twice");
            }
            dir = &args[++i];
        } else if (arg.starts_with("--")) {
            return BadUsage("unknown option '" + arg + "'");
        } else {
            operands.push_back(&arg);
        }
    }
    if (operands.size() != 3) {
        return BadUsage("needs ENGINE, PAGE_INDEX and KEYWORD");
    }

    try {
        const harvest::EngineTable engines =
            harvest::EngineTable::FromProgramDirectory(ProgramDirectoryOption(dir));
        const std::string selector_text = text::GbkFromUtf8(*operands[0]);
        const harvest::Engine* engine = engines.Find(selector_text);
        if (engine == nullptr) {
            throw UserError(harvest::UnknownEngineMessage(selector_text));
        }
        const std::int32_t page_index = text::ParseInteger(text::GbkFromUtf8(*operands[1]));
        const std::string keyword_text =
            harvest::KeywordText(text::GbkFromUtf8(*operands[2]), selector_text, engines);
        std::string address = engine->Base(keyword_text);
        address += engine->PageSuffix(
            page_index, later ? harvest::PageKind::kLater : harvest::PageKind::kFirst);
        address += '\n';
        WriteRaw(address);
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitRefused;
    }
    return kExitOk;
}

}  // namespace velmofax::cli
