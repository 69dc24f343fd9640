// velmofax-cli harvest: a search run with the built-in browser, offscreen, for unattended runs.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "browser/browser_engine_check.h"
#include "browser/browsing_session.h"
#include "browser/error_boundary.h"
#include "browser/qt_run_timer.h"
#include "browser/web_browser.h"
#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "cli/console_run_window.h"
#include "cli/harvest_recording.h"
#include "cli/queue_harvest.h"
#include "files/default_keywords.h"
#include "files/interval_range.h"
#include "files/keyword_file.h"
#include "files/progress_file.h"
#include "harvest/engine_profiles.h"
#include "harvest/run_controller.h"
#include "host/file_contents.h"
#include "host/local_address.h"
#include "server/keyword_queue.h"
#include "server/postgres_url.h"
#include "text/byte_text.h"
#include "text/gbk_codec.h"
#include "text/memo_lines.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

constexpr const char* kUsage =
    "usage: velmofax-cli harvest [--dir DIR] [--engine TEXT] [--keywords FILE] [--start N]\n"
    "                            [--interval SECONDS] [--dedupe | --no-dedupe]\n"
    "                            [--block-retry MINUTES] [--no-connectivity-check]\n"
    "                            [--record URL [--queue NAME [--worker NAME] [--lease SECONDS]]]\n"
    "\n"
    "Runs a search through the built-in browser, offscreen. Each number found is printed on\n"
    "standard output as soon as it is listed; progress goes to standard error, and at the end a\n"
    "line with how many pages had numbers, none, a verification, an error or never completed.\n"
    "Ctrl-C (or SIGTERM) stops the run like the Stop button: the page being awaited is still\n"
    "read if it comes within a few seconds, then the run finishes and writes the progress file.\n"
    "When standard output cannot be written, the run stops the same way and exits 1.\n"
    "\n"
    "When the engine answers with a verification page (a captcha), the run stops there and the\n"
    "progress file names that keyword, so the next run resumes at it; with --block-retry it\n"
    "waits and asks for the page again, up to three times, first. After five pages in a row\n"
    "with an error or that never completed, the run stops.\n"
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
    "  --engine TEXT            the engine selector's text, e.g. http://www.baidu.com\n"
    "  --keywords FILE          a keyword list file (GBK, one keyword line per line)\n"
    "  --start N                the starting line (0 = the first)\n"
    "  --interval SECONDS       seconds between polls of the page, 1 to 1000\n"
    "  --dedupe, --no-dedupe    list each number once, or every time it is found\n"
    "  --block-retry MINUTES    at a verification page, wait MINUTES (1 to 1440) and ask again\n"
    "  --no-connectivity-check  start even when this host has only the loopback address\n"
    "  --record URL             the record on a PostgreSQL server, postgresql://host:port/db;\n"
    "                           the password comes from PGPASSWORD, ~/.pgpass or a service\n"
    "                           file, never from the URL\n"
    "  --queue NAME             take the keyword lines from this queue (needs --record)\n"
    "  --worker NAME            this worker's name in the queue (default: host:process id)\n"
    "  --lease SECONDS          how long a line stays this worker's without a renewal, 2 to\n"
    "                           3600 (default 120); a dead worker's line goes back after it\n"
    "\n"
    "Exit status: 0 the run finished or was stopped; 1 a file could not be read or written, or\n"
    "the browser engine cannot start; 2 bad usage or a run that cannot start; 3 the engine asked\n"
    "for a verification; 4 the engine failed on five pages in a row.\n";

constexpr int kMaxBlockRetryMinutes = 24 * 60;
constexpr int kDefaultLeaseSeconds = 120;
constexpr int kMinLeaseSeconds = 2;
constexpr int kMaxLeaseSeconds = 3600;

struct Options {
    std::optional<std::string> dir;
    std::optional<std::string> engine;    // UTF-8
    std::optional<std::string> keywords;  // path
    std::optional<std::string> start;     // UTF-8
    std::optional<std::string> interval;  // UTF-8
    std::optional<bool> dedupe;
    std::optional<std::string> block_retry;  // UTF-8
    bool connectivity_check = true;
    std::optional<std::string> record;  // the server's URL
    std::optional<std::string> queue;
    std::optional<std::string> worker;
    std::optional<std::string> lease;  // UTF-8
};

const CommandSyntax kHarvestSyntax{"harvest",
                                   kUsage,
                                   {{"--dir", "DIR"},
                                    {"--engine", "TEXT"},
                                    {"--keywords", "FILE"},
                                    {"--start", "N"},
                                    {"--interval", "SECONDS"},
                                    {"--dedupe"},
                                    {"--no-dedupe"},
                                    {"--block-retry", "MINUTES"},
                                    {"--record", "URL"},
                                    {"--queue", "NAME"},
                                    {"--worker", "NAME"},
                                    {"--lease", "SECONDS"},
                                    {"--no-connectivity-check"}},
                                   false};

std::optional<std::string> OptionalValue(const ParsedCommandLine& parsed, std::string_view name) {
    const std::string* value = parsed.Value(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(*value);
}

Options OptionsFrom(const ParsedCommandLine& parsed) {
    Options options;
    options.dir = OptionalValue(parsed, "--dir");
    options.engine = OptionalValue(parsed, "--engine");
    options.keywords = OptionalValue(parsed, "--keywords");
    options.start = OptionalValue(parsed, "--start");
    options.interval = OptionalValue(parsed, "--interval");
    const std::string_view dedupe = parsed.LastOf({"--dedupe", "--no-dedupe"});
    if (!dedupe.empty()) {
        options.dedupe = dedupe == "--dedupe";
    }
    options.block_retry = OptionalValue(parsed, "--block-retry");
    options.connectivity_check = !parsed.Has("--no-connectivity-check");
    options.record = OptionalValue(parsed, "--record");
    options.queue = OptionalValue(parsed, "--queue");
    options.worker = OptionalValue(parsed, "--worker");
    options.lease = OptionalValue(parsed, "--lease");
    return options;
}

// Start-up values from the progress file, applied one by one as the window applies them.
class SettingsFromProgress final : public files::ProgressTarget {
public:
    SettingsFromProgress(ConsoleRunWindow::Settings& settings, std::int32_t& keyword_index)
        : settings_(settings), keyword_index_(keyword_index) {}
    void SetEngineText(const std::string& text) override { settings_.engine_text = text; }
    void SetKeywordIndex(std::int32_t index) override { keyword_index_ = index; }
    void SetDedupe(bool dedupe) override { settings_.dedupe = dedupe; }
    void SetInterval(int seconds) override { settings_.interval_seconds = seconds; }

private:
    ConsoleRunWindow::Settings& settings_;
    std::int32_t& keyword_index_;
};

// Tells the window of every page asked for, so the terminal shows the run's progress.
class LoggingBrowser final : public harvest::Browser {
public:
    LoggingBrowser(harvest::Browser& inner, ConsoleRunWindow& window)
        : inner_(inner), window_(window) {}
    void Navigate(const std::string& address) override {
        window_.RequestMade(address);
        inner_.Navigate(address);
    }
    bool HasDocument() const override { return inner_.HasDocument(); }
    void ReadBodyText(std::function<void(std::optional<std::string>)> done) override {
        inner_.ReadBodyText(std::move(done));
    }
    harvest::PageLoad CurrentLoad() const override { return inner_.CurrentLoad(); }
    void ReplacePage() noexcept override { inner_.ReplacePage(); }
    void ClearBrowsingData() noexcept override { inner_.ClearBrowsingData(); }

private:
    harvest::Browser& inner_;
    ConsoleRunWindow& window_;
};

// The terminal is for the run's own lines; Qt's and the browser engine's chatter about graphics
// backends and the like is shown only with VELMOFAX_DEBUG set.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg || type == QtCriticalMsg ||
        qEnvironmentVariableIsSet("VELMOFAX_DEBUG")) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
}

// Ctrl-C reaches the event loop through a socket pair, the one safe way out of a signal handler.
int g_signal_fds[2] = {-1, -1};

void OnInterrupt(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(g_signal_fds[0], &byte, 1);
}

}  // namespace

int RunHarvestCommand(int argc, char** argv, const Arguments& args) {
    ParsedCommandLine parsed;
    if (const std::optional<int> exit_status = ParseCommandLine(kHarvestSyntax, args, parsed)) {
        return *exit_status;
    }
    const Options options = OptionsFrom(parsed);
    if (options.queue && !options.record) {
        return UsageError(kHarvestSyntax, "--queue needs --record URL");
    }
    if (options.queue && (options.keywords || options.start)) {
        return UsageError(kHarvestSyntax,
                          "--queue gives the keyword lines: no --keywords, --start");
    }
    if (!options.queue && (options.worker || options.lease)) {
        return UsageError(kHarvestSyntax, "--worker and --lease go with --queue");
    }
    if (options.queue && options.queue->empty()) {
        return UsageError(kHarvestSyntax, "--queue needs a name");
    }
    int lease_seconds = kDefaultLeaseSeconds;
    if (options.lease && (!text::TryParseInteger(*options.lease, lease_seconds) ||
                          lease_seconds < kMinLeaseSeconds || lease_seconds > kMaxLeaseSeconds)) {
        return UsageError(kHarvestSyntax, "--lease wants whole seconds from " +
                                              std::to_string(kMinLeaseSeconds) + " to " +
                                              std::to_string(kMaxLeaseSeconds));
    }
    if (options.record) {
        try {
            server::CheckServerUrl(*options.record);
        } catch (const UserError& error) {
            PrintError(error.what());
            return kExitRefused;
        }
    }

    host::ProgramFiles program_files;
    try {
        program_files = ProgramFilesOption(options.dir ? &*options.dir : nullptr);
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitFailure;
    }
    const std::filesystem::path dir = program_files.directory;
    harvest::EngineTable engines;
    try {
        engines = EnginesOf(program_files);
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitRefused;
    }

    // The window's start-up: its defaults, then the keyword file, then the progress file.
    ConsoleRunWindow::Settings settings;
    settings.program_directory = dir;
    settings.engine_text = engines.FindByName("Baidu")->SelectorKey();
    settings.keyword_lines = files::DefaultKeywordLines();
    std::int32_t keyword_index = 0;
    if (!options.keywords) {
        // Unlike the window, which shows its default list and lets the user go on, an unattended
        // run must not search the default keywords in place of a list it cannot read.
        try {
            if (std::optional<std::string> text = files::LoadKeywordFile(dir)) {
                settings.keyword_lines = text::SplitMemoLines(*text);
            }
        } catch (const UserError& error) {
            PrintError(error.what());
            return kExitFailure;
        }
    }
    try {
        SettingsFromProgress target(settings, keyword_index);
        files::ReadProgressFile(dir, target);
    } catch (const UserError& error) {
        // As at the window's start-up: reported, and the run goes on with what was applied.
        PrintError(error.what());
    }

    // Options override the files.
    if (options.keywords) {
        try {
            std::optional<std::string> bytes = host::ReadFileIfPresent(*options.keywords);
            if (!bytes) {
                PrintErrorUtf8("cannot open keyword file " + QuotedArgument(*options.keywords));
                return kExitFailure;
            }
            settings.keyword_lines = text::SplitMemoLines(files::KeywordTextFromFileBytes(*bytes));
        } catch (const UserError& error) {
            PrintError(error.what());
            return kExitFailure;
        }
    }
    if (options.engine) {
        settings.engine_text = text::GbkFromUtf8(*options.engine);
    }
    if (options.interval) {
        std::int32_t seconds = 0;
        const std::string gbk = text::GbkFromUtf8(*options.interval);
        if (!text::TryParseInteger(gbk, seconds)) {
            PrintError(text::IntegerConversionMessage(gbk));
            return kExitRefused;
        }
        settings.interval_seconds = files::ClampInterval(seconds);
    }
    if (options.dedupe) {
        settings.dedupe = *options.dedupe;
    }
    if (options.start) {
        settings.start_answer = text::GbkFromUtf8(*options.start);
    }
    if (options.block_retry) {
        std::int32_t minutes = 0;
        if (!text::TryParseInteger(*options.block_retry, minutes) || minutes < 1 ||
            minutes > kMaxBlockRetryMinutes) {
            return UsageError(kHarvestSyntax, "--block-retry wants whole minutes from 1 to " +
                                                  std::to_string(kMaxBlockRetryMinutes));
        }
        settings.block_retry_minutes = minutes;
    }

    // As root the browser engine would end the program with a line of its own; say why first.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (const std::optional<std::string> problem =
            browser::BrowserEngineStartProblem(browser::CurrentBrowserEngineSetting(arguments))) {
        PrintError(*problem);
        return kExitFailure;
    }

    HarvestRecording recording(dir, options.record ? *options.record : std::string());

    // The browser needs a GUI application; nobody sees it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(QuietQtMessages);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);

    int exit_code = kExitOk;
    const browser::ErrorSink print_error = [](const std::string& message) { PrintError(message); };

    std::unique_ptr<harvest::RunController> controller;
    browser::QtRunTimer poll_timer(
        8000, [&] { browser::RunGuarded(print_error, [&] { controller->PagePollTick(); }); });
    browser::QtRunTimer watchdog_timer(
        60000, [&] { browser::RunGuarded(print_error, [&] { controller->WatchdogTick(); }); });
    browser::BrowsingSession session;
    browser::WebBrowser web_browser(session, print_error);
    if (options.queue) {
        settings.write_progress_file = false;
        settings.print_numbers = !settings.dedupe;
    }
    const bool team_dedupe = options.queue && settings.dedupe;
    ConsoleRunWindow window(std::move(settings));
    LoggingBrowser browser(web_browser, window);

    std::function<std::string()> local_address = [] { return std::string(); };
    if (options.connectivity_check) {
        local_address = [] { return host::GetLocalAddress(); };
    }
    controller = std::make_unique<harvest::RunController>(window, browser, poll_timer,
                                                          watchdog_timer, engines, local_address);
    controller->SetKeywordIndex(keyword_index);
    std::unique_ptr<QueueHarvest> queue;
    if (options.queue) {
        QueueHarvest::Settings queue_settings;
        queue_settings.url = *options.record;
        queue_settings.queue = *options.queue;
        queue_settings.worker = options.worker ? *options.worker : server::DefaultWorkerName();
        queue_settings.lease = std::chrono::seconds(lease_seconds);
        queue_settings.team_dedupe = team_dedupe;
        try {
            queue = std::make_unique<QueueHarvest>(std::move(queue_settings), *controller, window,
                                                   recording, [&app](int code) { app.exit(code); });
        } catch (const UserError& error) {
            PrintError(error.what());
            return kExitFailure;
        }
        controller->SetJournal(queue.get());
    } else {
        controller->SetJournal(recording.Journal());
    }
    window.ShowNumbersOf(controller->Numbers());
    web_browser.SetDocumentCompleteHandler([&] { controller->DocumentCompleted(); });
    web_browser.SetRendererTerminatedHandler([&] { controller->RendererTerminated(); });

    // How the finished run ends the command.
    const auto finished_exit_code = [&window] {
        PrintError(window.OutcomeSummary());
        if (window.EndedBlocked()) {
            return kExitBlocked;
        }
        if (window.EndedForFailingEngine()) {
            return kExitEngineFailing;
        }
        return kExitOk;
    };
    bool stopping_for_lost_output = false;
    window.SetStateChanged([&] {
        if (window.OutputLost() && !stopping_for_lost_output && !window.RunFinished()) {
            // As Stop: the progress file names the keyword (a queue's line goes back), so a
            // later run finds its numbers again. Queued, since the run is in the middle of a
            // page here.
            stopping_for_lost_output = true;
            QTimer::singleShot(0, &app, [&] {
                browser::RunGuarded(print_error, [&] {
                    if (queue != nullptr) {
                        queue->Stop();
                    } else {
                        controller->Stop();
                    }
                });
            });
        }
        if (queue != nullptr) {
            queue->StateChanged();
            return;
        }
        if (window.ProgressWriteFailed()) {
            exit_code = kExitFailure;
            app.exit(exit_code);
        } else if (window.RunFinished()) {
            exit_code = finished_exit_code();
            app.exit(exit_code);
        }
    });

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_fds) != 0) {
        PrintErrorUtf8("cannot set up the interrupt handler");
        return kExitFailure;
    }
    QSocketNotifier interrupt(g_signal_fds[1], QSocketNotifier::Read);
    int interrupts = 0;
    QObject::connect(&interrupt, &QSocketNotifier::activated, [&] {
        char byte = 0;
        [[maybe_unused]] ssize_t ignored = ::read(g_signal_fds[1], &byte, 1);
        if (++interrupts > 1) {
            // A second Ctrl-C does not wait for the page.
            app.exit(130);
            return;
        }
        browser::RunGuarded(print_error, [&] {
            if (queue != nullptr) {
                queue->Stop();
            } else {
                controller->Stop();
            }
        });
    });
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    if (queue != nullptr) {
        if (const std::optional<int> ends = queue->Start()) {
            return *ends;
        }
        const int exit_status = app.exec();
        recording.EndOpenRun(0);
        return exit_status;
    }

    bool search_failed = false;
    browser::RunGuarded(
        [&](const std::string& message) {
            PrintError(message);
            search_failed = true;
        },
        [&] { controller->Search(); });
    if (search_failed || !window.RunStarted()) {
        return kExitRefused;
    }
    if (window.RunFinished() || window.ProgressWriteFailed()) {
        return exit_code;
    }
    const int exit_status = app.exec();
    recording.EndOpenRun(controller->CurrentProgress().keyword_position);
    return exit_status;
}

}  // namespace velmofax::cli
