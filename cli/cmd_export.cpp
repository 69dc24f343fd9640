// velmofax-cli export: numbers from the harvest record into a text, CSV or Excel file.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "export/find_export.h"
#include "server/open_record.h"
#include "server/team_record.h"
#include "text/byte_text.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

constexpr const char* kExportUsage =
    "usage: velmofax-cli export [--dir DIR] [--record URL] [--run ID... | --all | --queue NAME]\n"
    "                           [--region TEXT] [--valid-only] [--new-since RUN]\n"
    "                           [--dedupe] -o FILE\n"
    "\n"
    "Writes the numbers that runs in the harvest record (velmofax.db) listed, in the order found,\n"
    "to FILE, replacing it as a whole. The extension chooses the format: .txt (one fax number a\n"
    "line, as 保存 writes them), .csv (UTF-8, every kind of contact with its extension, company\n"
    "and where it came from) or .xlsx.\n"
    "Without --run or --all, the latest run. Prints how many numbers were written.\n"
    "\n"
    "  --dir DIR       the program directory that holds the record\n"
    "  --run ID        a run, by the id 'velmofax-cli runs' shows; may be given again\n"
    "  --all           every run\n"
    "  --record URL    the record on a PostgreSQL server, postgresql://host:port/database\n"
    "  --queue NAME    the runs of a keyword queue's workers (with --record); with --dedupe,\n"
    "                  the team's distinct numbers\n"
    "  --region TEXT   only numbers whose region contains TEXT, e.g. 深圳\n"
    "  --valid-only    only numbers that are valid telephone numbers\n"
    "  --new-since RUN only numbers that no run before run RUN found: what is new since then\n"
    "  --dedupe        each number once, where it was found first\n"
    "  -o FILE         the file to write\n";

const CommandSyntax kExportSyntax{"export",
                                  kExportUsage,
                                  {{"--dir", "DIR"},
                                   {"--run", "ID", true},
                                   {"--all"},
                                   {"--record", "URL"},
                                   {"--queue", "NAME"},
                                   {"--region", "TEXT"},
                                   {"--valid-only"},
                                   {"--new-since", "RUN"},
                                   {"--dedupe"},
                                   {"-o", "FILE"}},
                                  false};

constexpr std::string_view kNoRuns = "搜索记录里还没有搜索。";
constexpr std::string_view kNoSuchRun = "搜索记录里没有这次搜索：";
// Printed to standard output as it stands, whereas the two texts above go through text::Gbk first,
// because PrintError expects GBK.
constexpr std::string_view kExported = "已导出号码：";

}  // namespace

int RunExportCommand(const Arguments& args) {
    ParsedCommandLine parsed;
    if (const std::optional<int> exit_status = ParseCommandLine(kExportSyntax, args, parsed)) {
        return *exit_status;
    }
    const std::string* output = parsed.Value("-o");
    if (output == nullptr) {
        return UsageError(kExportSyntax, "needs -o FILE");
    }
    const std::vector<std::string> run_options = parsed.Values("--run");
    const std::string* queue = parsed.Value("--queue");
    if ((!run_options.empty()) + parsed.Has("--all") + (queue != nullptr) > 1) {
        return UsageError(kExportSyntax, "--run, --all and --queue cannot go together");
    }
    if (queue != nullptr && parsed.Value("--record") == nullptr) {
        return UsageError(kExportSyntax, "--queue needs --record URL");
    }
    record::FindFilter filter;
    for (const std::string& option : run_options) {
        std::int32_t id = 0;
        if (!text::TryParseInteger(option, id) || id <= 0) {
            return UsageError(kExportSyntax, "--run needs a run id, not '" + option + "'");
        }
        filter.runs.push_back(id);
    }
    if (const std::string* region = parsed.Value("--region")) {
        filter.region_contains = *region;  // the record's texts are UTF-8, as arguments are
    }
    filter.valid_only = parsed.Has("--valid-only");
    if (const std::string* since = parsed.Value("--new-since")) {
        std::int32_t id = 0;
        if (!text::TryParseInteger(*since, id) || id <= 0) {
            return UsageError(kExportSyntax, "--new-since needs a run id, not '" + *since + "'");
        }
        filter.new_since = id;
    }
    filter.distinct_numbers = parsed.Has("--dedupe");
    filter.listed_only = true;

    const std::filesystem::path target(*output);
    try {
        exporting::ExportFormatFor(target);
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitRefused;
    }

    std::int64_t rows = 0;
    try {
        const server::OpenedRecord opened = OpenRecordToRead(
            ProgramDirectoryOption(parsed.Value("--dir")), parsed.Value("--record"));
        record::HarvestStore& store = *opened.store;
        if (queue != nullptr) {
            // --queue goes with --record: the record is on a server, which keeps teams.
            const record::FindFilter team =
                server::TeamNumbersFilter(opened.team->TeamRuns(*queue));
            filter.runs = team.runs;
        } else if (!parsed.Has("--all") || filter.new_since) {
            const std::vector<record::RunSummary> runs = store.ListRuns();
            if (filter.runs.empty() && !parsed.Has("--all")) {
                if (runs.empty()) {
                    PrintError(text::Gbk(kNoRuns));
                    return kExitRefused;
                }
                filter.runs.push_back(runs.back().id);
            }
            std::vector<record::RunId> named = filter.runs;
            if (filter.new_since) {
                named.push_back(*filter.new_since);
            }
            for (const record::RunId id : named) {
                const bool known = std::any_of(runs.begin(), runs.end(),
                                               [id](const auto& run) { return run.id == id; });
                if (!known) {
                    PrintError(text::Gbk(std::string(kNoSuchRun) + std::to_string(id)));
                    return kExitRefused;
                }
            }
        }
        rows = exporting::ExportFinds(store, filter, target);
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitFailure;
    }
    const std::string done = std::string(kExported) + std::to_string(rows) + "\n";
    std::fputs(done.c_str(), stdout);
    return kExitOk;
}

}  // namespace velmofax::cli
