#include "cli/harvest_settings.h"

#include <string_view>

#include "cli/command_exit.h"
#include "cli/command_line.h"
#include "files/interval_range.h"
#include "server/postgres_url.h"
#include "text/byte_text.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

constexpr const char* kUsage =
    "usage: velmofax-cli harvest [--dir DIR] [--engine ENGINE]... [--keywords FILE]\n"
    "                            [--keywords-encoding gbk|utf8] [--start N]\n"
    "                            [--interval SECONDS] [--dedupe | --no-dedupe] [--kinds LIST]\n"
    "                            [--block-tries N] [--block-retry MINUTES] [--on-event PROGRAM]\n"
    "                            [--no-connectivity-check] [--progress] [--summary FILE]\n"
    "                            [--resume RUN]\n"
    "                            [--record URL [--queue NAME [--worker NAME] [--lease SECONDS]]]\n"
    "\n"
    "Runs a search through the built-in browser, offscreen. Each number found is printed on\n"
    "standard output as soon as it is listed; progress goes to standard error, and at the end a\n"
    "line with how many pages had numbers, none, a verification, an error or never completed.\n"
    "Ctrl-C (or SIGTERM) stops the run like the Stop button: the page being awaited is still\n"
    "read if it comes within a few seconds, then the run finishes and writes the progress file.\n"
    "When standard output cannot be written, the run stops the same way and exits 1.\n"
    "\n"
    "The interval is the least wait between the engine's pages. Each wait is spread by up to a\n"
    "fifth either way (never below the interval); a verification page or an HTTP 429 or 503\n"
    "answer doubles the wait (up to 16 times the interval, longer when the engine's Retry-After\n"
    "says so), and after 20 good pages in a row it halves again, down to the interval. Each\n"
    "progress line shows the wait as it stands. After a 429 or 503 answer the run goes on once\n"
    "the wait is over. When the engine answers with a verification page (a captcha), the\n"
    "run waits the backed-off wait and asks again, up to --block-tries times in a row (default\n"
    "5; with --block-retry it waits that many minutes each time instead); then it stops there\n"
    "and the progress file names that keyword, so the next run resumes at it. After five pages\n"
    "in a row with an error or that never completed (429 and 503 answers too), the run stops.\n"
    "\n"
    "With --engine given more than once, the engines search the keyword list side by side, each\n"
    "in its own browser page at its own pace; a number found on any of them is listed once with\n"
    "--dedupe. A verification page or a failing engine ends that engine's part of the run, and\n"
    "the others go on; the exit status tells it once all have finished. The progress file names\n"
    "the first engine and the smallest keyword position among them; the record keeps each\n"
    "engine's pages. Not with --queue or --record.\n"
    "\n"
    "Defaults come from the program directory (--dir, else the executable's folder when it is\n"
    "writable, else $XDG_DATA_HOME/velmofax, by default ~/.local/share/velmofax): the keyword\n"
    "list from velmofaxbody.ini, and engine, starting line, de-duplication and interval from\n"
    "velmofaxscan.ini, where present; the progress file is rewritten when the run finishes.\n"
    "Every page and number goes into the harvest record (velmofax.db) as the run goes, shared\n"
    "with the window; when it cannot be kept, the run goes on and standard error says so once.\n"
    "With --record the record is on a PostgreSQL server; while the server cannot be reached the\n"
    "run goes on, standard error says so, and the pages are kept in velmofax-spool.db in the\n"
    "program directory and sent when the server is back.\n"
    "\n"
    "With --queue the keyword lines come from that queue on the server ('velmofax-cli queue'),\n"
    "one at a time, each searched from its first page under a lease renewed while its pages are\n"
    "walked, until the queue has none left; several machines may work on one queue. A line the\n"
    "engine blocks with a verification page goes back to the queue with a note, for another\n"
    "machine; so does the line being searched at Ctrl-C. With --dedupe a number that any worker\n"
    "of the queue found before is recorded as a duplicate and not printed. No progress file is\n"
    "written.\n"
    "\n"
    "  --dir DIR                the program directory (engines, keyword and progress files)\n"
    "  --engine ENGINE          the engine: its name or selector key as `velmofax-cli engines`\n"
    "                           lists them, e.g. Baidu or http://www.baidu.com; again for more\n"
    "  --keywords FILE          a keyword list file, one keyword line per line: read as UTF-8\n"
    "                           when it starts with a UTF-8 byte-order mark or is valid UTF-8\n"
    "                           with characters beyond ASCII, else as GBK; lines with\n"
    "                           characters GBK cannot hold are named on standard error\n"
    "  --keywords-encoding gbk|utf8\n"
    "                           read the keyword list file in this encoding, not the guessed one\n"
    "  --start N                the starting line (0 = the first)\n"
    "  --interval SECONDS       the least wait between pages, 1 to 1000 (see the pace above)\n"
    "  --dedupe, --no-dedupe    list each number once, or every time it is found\n"
    "  --kinds LIST             what to look for: fax, phone, mobile, hotline and email,\n"
    "                           comma-separated, or all (default: fax); with more kinds than\n"
    "                           fax each find is printed as its value, and --dedupe compares\n"
    "                           kind and value\n"
    "  --block-tries N          at a verification page, ask again up to N times in a row, 0 to\n"
    "                           100 (default 5; 0: stop at the first)\n"
    "  --block-retry MINUTES    before each new try wait MINUTES (1 to 1440), not the backed-off\n"
    "                           wait\n"
    "  --on-event PROGRAM       run PROGRAM (no shell, no arguments) at a verification page, an\n"
    "                           engine that fails page after page and the end of the run; the\n"
    "                           event and the run's figures are in its environment\n"
    "                           (VELMOFAX_EVENT and others, see the manual page)\n"
    "  --no-connectivity-check  start even when this host has only the loopback address\n"
    "  --progress               a status line per engine on standard error, every 10 s at most:\n"
    "                           pages a minute, numbers and new ones, verification pages, the\n"
    "                           interval and the time left at that pace\n"
    "  --summary FILE           at the end, write the run's summary to FILE as JSON: pages per\n"
    "                           engine and outcome, numbers, time and how it ended\n"
    "  --resume RUN             go on with run RUN of the record (`velmofax-cli runs`), on its\n"
    "                           engines, each from the keyword of its own last page; a run\n"
    "                           whose program died is closed as broken off\n"
    "  --record URL             the record on a PostgreSQL server, postgresql://host:port/db;\n"
    "                           the password comes from PGPASSWORD, ~/.pgpass or a service\n"
    "                           file, never from the URL\n"
    "  --queue NAME             take the keyword lines from this queue (needs --record)\n"
    "  --worker NAME            this worker's name in the queue (default: host:process id)\n"
    "  --lease SECONDS          how long a line stays this worker's without a renewal, 2 to\n"
    "                           3600 (default 120); a dead worker's line goes back after it\n"
    "\n"
    "Exit status: 0 the run finished or was stopped; 1 a file could not be read or written, or\n"
    "the browser engine cannot start; 2 bad usage or a run that cannot start; 3 the run ended at\n"
    "a verification page, out of tries; 4 the engine failed on five pages in a row.\n";

constexpr int kMaxBlockRetryMinutes = 24 * 60;
constexpr int kMaxBlockTries = 100;
constexpr int kMinLeaseSeconds = 2;
constexpr int kMaxLeaseSeconds = 3600;

const CommandSyntax kHarvestSyntax{"harvest",
                                   kUsage,
                                   {{"--dir", "DIR"},
                                    {"--engine", "ENGINE", true},
                                    {"--keywords", "FILE"},
                                    {"--keywords-encoding", "gbk|utf8"},
                                    {"--start", "N"},
                                    {"--interval", "SECONDS"},
                                    {"--dedupe"},
                                    {"--no-dedupe"},
                                    {"--kinds", "LIST"},
                                    {"--block-tries", "N"},
                                    {"--block-retry", "MINUTES"},
                                    {"--on-event", "PROGRAM"},
                                    {"--record", "URL"},
                                    {"--queue", "NAME"},
                                    {"--worker", "NAME"},
                                    {"--lease", "SECONDS"},
                                    {"--no-connectivity-check"},
                                    {"--progress"},
                                    {"--summary", "FILE"},
                                    {"--resume", "RUN"}},
                                   false};

std::optional<std::string> OptionalValue(const ParsedCommandLine& parsed, std::string_view name) {
    const std::string* value = parsed.Value(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(*value);
}

CommandExit Usage(const std::string& message) {
    return CommandExit::Usage(kHarvestSyntax, message);
}

std::optional<HarvestSettings::Queue> QueueOf(const ParsedCommandLine& parsed) {
    const std::string* name = parsed.Value("--queue");
    if (name == nullptr) {
        if (parsed.Has("--worker") || parsed.Has("--lease")) {
            throw Usage("--worker and --lease go with --queue");
        }
        return std::nullopt;
    }
    if (!parsed.Has("--record")) {
        throw Usage("--queue needs --record URL");
    }
    if (parsed.Has("--keywords") || parsed.Has("--start")) {
        throw Usage("--queue gives the keyword lines: no --keywords, --start");
    }
    if (name->empty()) {
        throw Usage("--queue needs a name");
    }
    HarvestSettings::Queue queue;
    queue.name = *name;
    queue.worker = OptionalValue(parsed, "--worker");
    if (const std::string* lease = parsed.Value("--lease")) {
        std::int32_t seconds = 0;
        if (!text::TryParseInteger(*lease, seconds) || seconds < kMinLeaseSeconds ||
            seconds > kMaxLeaseSeconds) {
            throw Usage("--lease wants whole seconds from " + std::to_string(kMinLeaseSeconds) +
                        " to " + std::to_string(kMaxLeaseSeconds));
        }
        queue.lease = std::chrono::seconds(seconds);
    }
    return queue;
}

}  // namespace

std::optional<HarvestSettings> ParseHarvestSettings(const Arguments& args) {
    ParsedCommandLine parsed;
    if (const std::optional<int> exit_status = ParseCommandLine(kHarvestSyntax, args, parsed)) {
        if (*exit_status == kExitOk) {
            return std::nullopt;
        }
        throw CommandExit::Said(*exit_status);
    }
    HarvestSettings settings;
    settings.queue = QueueOf(parsed);
    settings.record_url = OptionalValue(parsed, "--record");
    if (settings.record_url) {
        try {
            server::CheckServerUrl(*settings.record_url);
        } catch (const UserError& error) {
            throw CommandExit::Gbk(kExitRefused, error.what());
        }
    }
    settings.dir = OptionalValue(parsed, "--dir");
    for (const std::string& engine : parsed.Values("--engine")) {
        settings.engine_texts.push_back(text::GbkFromUtf8(engine));
    }
    if (settings.engine_texts.size() > 1 && settings.queue) {
        throw Usage(
            "--queue takes one --engine: a queue's worker searches its lines on one engine");
    }
    settings.keywords_file = OptionalValue(parsed, "--keywords");
    if (const std::string* encoding = parsed.Value("--keywords-encoding")) {
        if (!settings.keywords_file) {
            throw Usage("--keywords-encoding goes with --keywords");
        }
        if (*encoding == "gbk") {
            settings.keywords_encoding = files::KeywordFileEncoding::kGbk;
        } else if (*encoding == "utf8") {
            settings.keywords_encoding = files::KeywordFileEncoding::kUtf8;
        } else {
            throw Usage("--keywords-encoding wants gbk or utf8");
        }
    }
    if (const std::string* start = parsed.Value("--start")) {
        settings.start_answer = text::GbkFromUtf8(*start);
    }
    if (const std::string* interval = parsed.Value("--interval")) {
        std::int32_t seconds = 0;
        const std::string gbk = text::GbkFromUtf8(*interval);
        if (!text::TryParseInteger(gbk, seconds)) {
            throw CommandExit::Gbk(kExitRefused, text::IntegerConversionMessage(gbk));
        }
        settings.interval_seconds = files::ClampInterval(seconds);
    }
    const std::string_view dedupe = parsed.LastOf({"--dedupe", "--no-dedupe"});
    if (!dedupe.empty()) {
        settings.dedupe = dedupe == "--dedupe";
    }
    if (const std::string* list = parsed.Value("--kinds")) {
        std::string bad_name;
        const std::optional<harvest::ContactKinds> kinds =
            harvest::ParseContactKinds(*list, &bad_name);
        if (!kinds) {
            throw Usage(harvest::BadContactKindsMessage(bad_name));
        }
        settings.kinds = *kinds;
    }
    if (const std::string* block_retry = parsed.Value("--block-retry")) {
        std::int32_t minutes = 0;
        if (!text::TryParseInteger(*block_retry, minutes) || minutes < 1 ||
            minutes > kMaxBlockRetryMinutes) {
            throw Usage("--block-retry wants whole minutes from 1 to " +
                        std::to_string(kMaxBlockRetryMinutes));
        }
        settings.block_retry_minutes = minutes;
    }
    if (const std::string* tries = parsed.Value("--block-tries")) {
        std::int32_t count = 0;
        if (!text::TryParseInteger(*tries, count) || count < 0 || count > kMaxBlockTries) {
            throw Usage("--block-tries wants a whole number from 0 to " +
                        std::to_string(kMaxBlockTries));
        }
        settings.block_tries = count;
    }
    if (const std::string* program = parsed.Value("--on-event")) {
        if (program->empty()) {
            throw Usage("--on-event needs a program");
        }
        settings.on_event = *program;
    }
    settings.connectivity_check = !parsed.Has("--no-connectivity-check");
    settings.progress = parsed.Has("--progress");
    settings.summary_file = OptionalValue(parsed, "--summary");
    if (const std::string* run = parsed.Value("--resume")) {
        std::int32_t id = 0;
        if (!text::TryParseInteger(*run, id) || id < 1) {
            throw Usage("--resume wants a run's number, as `velmofax-cli runs` lists it");
        }
        if (!settings.engine_texts.empty() || settings.start_answer || settings.queue) {
            throw Usage(
                "--resume takes the engines and lines from the run: no --engine, --start, "
                "--queue");
        }
        settings.resume_run = id;
    }
    if (settings.summary_file && settings.summary_file->empty()) {
        throw Usage("--summary needs a file name");
    }
    return settings;
}

}  // namespace velmofax::cli
