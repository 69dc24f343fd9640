// velmofax-cli queue: keyword lists that several machines harvest together, in named queues on
// the record's PostgreSQL server.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "files/keyword_file.h"
#include "harvest/run_journal.h"
#include "host/file_contents.h"
#include "server/keyword_queue.h"
#include "server/postgres_url.h"
#include "text/gbk_codec.h"
#include "text/memo_lines.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

constexpr const char* kQueueUsage =
    "usage: velmofax-cli queue add|status --record URL [--queue NAME] [FILE]\n"
    "\n"
    "A keyword queue holds a keyword list on the record's PostgreSQL server, so that several\n"
    "machines harvest it together ('velmofax-cli harvest --record URL --queue NAME'): each\n"
    "takes one line at a time, and a line whose worker died goes back to the queue when its\n"
    "lease ends.\n"
    "\n"
    "add FILE  puts the lines of FILE (a keyword file, GBK, as velmofaxbody.ini) at the queue's\n"
    "          end, each line once: a line the queue holds already is not added again\n"
    "status    the queue's lines waiting, taken, done and failed, the pages of the done lines,\n"
    "          each worker's lines, the notes of lines given back or failed, and the lines that\n"
    "          changed hands: a worker's lease ran out while it was still searching (stalled or\n"
    "          paused), another took the line over, and the first one's pages are a partial\n"
    "          result (UTF-8, fields separated by TAB)\n"
    "\n"
    "  --record URL   the PostgreSQL server, postgresql://host:port/database; the password\n"
    "                 comes from PGPASSWORD, ~/.pgpass or a service file, never from the URL\n"
    "  --queue NAME   the queue (default: default)\n";

// The closing true lets operands through: add, status and FILE all reach RunQueueCommand as
// operands, not as options.
const CommandSyntax kQueueSyntax{
    "queue", kQueueUsage, {{"--record", "URL"}, {"--queue", "NAME"}}, true};

constexpr std::string_view kDefaultQueue = "default";

// Formats counts as "name=count" pairs parted by single spaces, so that a whole set fits in one
// TAB field. It casts 0 up to kPageOutcomeCount - 1 to PageOutcome, so the enumerators must stay
// contiguous from 0. Outcomes with a count of 0 are printed too, which gives every row the same
// pairs in the same order.
std::string Outcomes(const harvest::PageOutcomeCounts& pages) {
    std::string text;
    for (std::size_t i = 0; i < harvest::kPageOutcomeCount; ++i) {
        const auto outcome = static_cast<harvest::PageOutcome>(i);
        text += (i == 0 ? "" : " ") + std::string(harvest::PageOutcomeName(outcome)) + "=" +
                std::to_string(pages[outcome]);
    }
    return text;
}

// Loads the keyword file, converts it line by line and hands the whole list to the queue in one
// call. Errors thrown on the way are left to RunQueueCommand, which turns a UserError into
// kExitFailure.
int Add(const server::KeywordQueue::Options& options, const std::string& url,
        const std::string& queue, const std::string& file) {
    // Reading comes before the KeywordQueue is built, so a file that cannot be opened ends the
    // command without involving the server.
    std::optional<std::string> bytes = host::ReadFileIfPresent(file);
    if (!bytes) {
        PrintErrorUtf8("cannot open keyword file " + file);
        return kExitFailure;
    }
    std::vector<std::string> lines;
    // The text is split while still GBK and each line is converted afterwards. No line is filtered
    // out here: blank and repeated lines go along, and the result reports them as blank or already
    // queued.
    for (const std::string& line : text::SplitMemoLines(files::KeywordTextFromFileBytes(*bytes))) {
        lines.push_back(text::Utf8FromGbk(line));
    }
    server::KeywordQueue keyword_queue(url, options);
    const server::QueueAddResult result = keyword_queue.Add(queue, lines);
    const std::string summary = "queue " + queue + ": added " + std::to_string(result.added) +
                                ", already queued " + std::to_string(result.already_queued) +
                                ", blank " + std::to_string(result.blank) + "\n";
    std::fputs(summary.c_str(), stdout);
    return kExitOk;
}

// Fetches the status once and builds the full report in memory before printing, so an error while
// fetching leaves standard output empty. The report is a block of totals, then the worker table,
// then up to two optional tables, with an empty line before each table header.
int Status(const server::KeywordQueue::Options& options, const std::string& url,
           const std::string& queue) {
    server::KeywordQueue keyword_queue(url, options);
    const server::QueueStatus status = keyword_queue.Status(queue);
    std::string text = "queue\t" + queue + "\n";
    text += "lines\t" + std::to_string(status.Total()) + "\n";
    // The bracketed remark follows a second TAB, so a script that splits on TAB still finds the
    // bare number in the second field.
    text += "waiting\t" + std::to_string(status.waiting) + "\t(given back " +
            std::to_string(status.given_back) + ")\n";
    text += "taken\t" + std::to_string(status.taken) + "\t(lease ended " +
            std::to_string(status.lease_ended) + ")\n";
    text += "done\t" + std::to_string(status.done) + "\n";
    text += "failed\t" + std::to_string(status.failed) + "\n";
    text += "handed over\t" + std::to_string(status.handed_over) + "\n";
    text += "pages\t" + Outcomes(status.pages) + "\n";
    // This header is printed even when there are no workers, unlike those of the notes and
    // handovers below, which appear only with rows to show.
    text += "\nworker\ttaken\tdone\tfailed\tpages\n";
    for (const server::QueueWorkerStatus& worker : status.workers) {
        text += worker.worker + "\t" + std::to_string(worker.taken) + "\t" +
                std::to_string(worker.done) + "\t" + std::to_string(worker.failed) + "\t" +
                Outcomes(worker.pages) + "\n";
    }
    if (!status.notes.empty()) {
        text += "\nline\tstate\tworker\tnote\n";
        for (const server::QueueNotedLine& noted : status.notes) {
            text += noted.line + "\t" + (noted.failed ? "failed" : "waiting") + "\t" +
                    noted.worker + "\t" + noted.note + "\n";
        }
    }
    if (!status.handovers.empty()) {
        text += "\nline\tfrom\tpartial pages\tto\tstate\n";
        for (const server::QueueHandover& handover : status.handovers) {
            text += handover.line + "\t" + handover.from + "\t" + Outcomes(handover.pages) + "\t" +
                    handover.to + "\t" + handover.state + "\n";
        }
    }
    std::fputs(text.c_str(), stdout);
    return kExitOk;
}

}  // namespace

// Checks everything that can be judged from the arguments first, then the URL, and only then
// builds a queue object. Usage mistakes therefore get their answer without a server.
int RunQueueCommand(const Arguments& args) {
    ParsedCommandLine parsed;
    if (const std::optional<int> exit_status = ParseCommandLine(kQueueSyntax, args, parsed)) {
        return *exit_status;
    }
    const std::vector<std::string>& operands = parsed.Operands();
    if (operands.empty() || (operands[0] != "add" && operands[0] != "status")) {
        return UsageError(kQueueSyntax, "needs add or status");
    }
    const bool add = operands[0] == "add";
    // The count includes the subcommand itself: "add words.ini" is two operands, and "status"
    // alone is one.
    if (add && operands.size() != 2) {
        return UsageError(kQueueSyntax, "add needs one keyword FILE");
    }
    if (!add && operands.size() != 1) {
        return UsageError(kQueueSyntax, "status takes no FILE");
    }
    const std::string* url = parsed.Value("--record");
    if (url == nullptr) {
        return UsageError(kQueueSyntax, "needs --record URL");
    }
    const std::string* name = parsed.Value("--queue");
    // Without --queue the default name applies. "--queue=" is different: it is present with an
    // empty value, so it gets past this line and is refused by the next check.
    const std::string queue = name != nullptr ? *name : std::string(kDefaultQueue);
    if (queue.empty()) {
        return UsageError(kQueueSyntax, "--queue needs a name");
    }
    if (const std::optional<int> refused = CheckServerUrlOption(*url)) {
        return *refused;
    }
    try {
        const server::KeywordQueue::Options options;
        // Only the chosen branch is evaluated, so operands[1] is read only for add, where the
        // check above has made sure that it exists.
        return add ? Add(options, *url, queue, operands[1]) : Status(options, *url, queue);
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitFailure;
    }
}

}  // namespace velmofax::cli
