// velmofax-cli extract: the fax numbers (or other contacts) in result-page text, as a run would
// list them.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "harvest/contact_extractor.h"
#include "harvest/fax_extractor.h"
#include "harvest/number_list.h"
#include "host/atomic_file.h"
#include "host/line_chunk_reader.h"
#include "text/gbk_codec.h"
#include "text/memo_lines.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

constexpr const char* kExtractUsage =
    "usage: velmofax-cli extract [--dedupe] [--kinds LIST] [--tsv] [FILE...]\n"
    "\n"
    "Reads each FILE as the visible text of one result page (GBK bytes; standard input when\n"
    "no FILE is given, or for a FILE of \"-\"). The pages go, in order, into one number list\n"
    "that starts empty; every number added to it is printed, one per line. As in a run, only\n"
    "the first 4096 bytes of a line count.\n"
    "\n"
    "options:\n"
    "  --dedupe       skip numbers the list holds already (the \"去重\" switch); with other\n"
    "                 kinds than fax, a find is skipped when one of its kind and value is listed\n"
    "  --kinds LIST   what to look for, a comma-separated list of fax, phone, mobile, hotline\n"
    "                 and email, or all (default: fax)\n"
    "  --tsv          print one line per find, UTF-8: kind, value, extension and company,\n"
    "                 separated by tabs (empty fields stay empty)\n"
    "  --help         show this text\n";

const CommandSyntax kExtractSyntax{
    "extract", kExtractUsage, {{"--dedupe"}, {"--kinds", "LIST"}, {"--tsv"}}};

constexpr std::size_t kOutputChunkBytes = 1 << 16;

// GBK text onto UTF-8 output; ASCII (every value but a company) as it is.
void AppendUtf8(std::string& output, std::string_view gbk) {
    if (std::all_of(gbk.begin(), gbk.end(), [](char c) { return (c & 0x80) == 0; })) {
        output += gbk;
    } else {
        output += text::Utf8FromGbk(gbk);
    }
}

}  // namespace

int RunExtractCommand(const Arguments& args) {
    ParsedCommandLine parsed;
    if (const std::optional<int> exit_status = ParseCommandLine(kExtractSyntax, args, parsed)) {
        return *exit_status;
    }
    const bool dedupe = parsed.Has("--dedupe");
    const bool tsv = parsed.Has("--tsv");
    harvest::ContactKinds kinds = harvest::ContactKinds::FaxOnly();
    if (const std::string* list = parsed.Value("--kinds")) {
        std::string bad_name;
        const std::optional<harvest::ContactKinds> parsed_kinds =
            harvest::ParseContactKinds(*list, &bad_name);
        if (!parsed_kinds) {
            return UsageError(kExtractSyntax, harvest::BadContactKindsMessage(bad_name));
        }
        kinds = *parsed_kinds;
    }
    std::vector<std::string> files = parsed.Operands();
    if (files.empty()) {
        files.emplace_back("-");
    }

    // Every FILE is looked at before anything is printed, so a missing, unreadable or folder
    // one prints no numbers at all. Looked at, not opened: each is opened once, when its turn
    // comes, so that a named pipe is read by one open, and a writer that feeds several pipes in
    // turn is not waited for out of order.
    for (const std::string& file : files) {
        if (file == "-") {
            continue;
        }
        struct stat info {};
        int error_number = 0;
        if (::stat(file.c_str(), &info) != 0) {
            error_number = errno;
        } else if (S_ISDIR(info.st_mode)) {
            error_number = EISDIR;
        } else if (::access(file.c_str(), R_OK) != 0) {
            error_number = errno;
        }
        if (error_number != 0) {
            PrintError(host::FileErrorMessage("Cannot open file", file, error_number));
            return kExitFailure;
        }
    }

    harvest::NumberList numbers;
    std::string output;
    output.reserve(kOutputChunkBytes + 64);
    const harvest::NumberAppended print = [&output](const std::string& number) {
        output += number;
        output += '\n';
        if (output.size() >= kOutputChunkBytes) {
            WriteRaw(output);
            output.clear();
        }
    };
    // Finds of any kind, listed by kind and value.
    std::unordered_set<std::string> listed;
    const harvest::ContactFound print_find = [&](harvest::ContactFind& find, std::string_view) {
        if (dedupe) {
            std::string key(harvest::ContactKindName(find.kind));
            key += '\t';
            key += find.value;
            if (!listed.insert(std::move(key)).second) {
                return;
            }
        }
        if (tsv) {
            output += harvest::ContactKindName(find.kind);
            output += '\t';
            AppendUtf8(output, find.value);
            output += '\t';
            output += find.extension;
            output += '\t';
            AppendUtf8(output, find.company);
        } else {
            output += find.value;
        }
        output += '\n';
        if (output.size() >= kOutputChunkBytes) {
            WriteRaw(output);
            output.clear();
        }
    };
    // Fax numbers alone, as a run lists them, go the fast way.
    const bool fax_numbers_only = kinds.IsFaxOnly() && !tsv;
    int status = kExitOk;
    try {
        for (const std::string& file : files) {
            std::optional<host::LineChunkReader> reader;
            if (file == "-") {
                reader.emplace(STDIN_FILENO, "standard input");
            } else {
                reader.emplace(std::filesystem::path(file));
            }
            // The reader's pieces end at line breaks, so the lines come out as the whole
            // page's would; of a line only its first 4096 bytes count, so the reader need not
            // keep more (one byte more, so that a CR at the cut is not taken for the line's end).
            reader->KeepLinesUpTo(text::kMaxMemoLineBytes + 1);
            for (std::string_view piece = reader->Next(); !piece.empty(); piece = reader->Next()) {
                if (fax_numbers_only) {
                    harvest::ExtractFaxNumbersFromText(piece, numbers, dedupe, print);
                } else {
                    harvest::ExtractContactsFromText(piece, kinds, print_find);
                }
            }
        }
    } catch (const UserError& error) {
        // A file that went away or failed while being read: what came before it stands.
        WriteRaw(output);
        output.clear();
        std::fflush(stdout);
        PrintError(error.what());
        status = kExitFailure;
    }
    WriteRaw(output);
    return status;
}

}  // namespace velmofax::cli
