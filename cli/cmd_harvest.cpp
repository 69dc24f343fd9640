// velmofax-cli harvest: a search run with the built-in browser, offscreen, for unattended runs.
// Three steps: the options become settings, the settings and the program directory's files
// prepare the run (engines, keyword lines, record, keyword source, browser), and the run goes
// on until it ends. A step that cannot go on throws CommandExit, reported in one place.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/browser_engine_check.h"
#include "cli/cli_support.h"
#include "cli/command_exit.h"
#include "cli/console_run_window.h"
#include "cli/harvest_recording.h"
#include "cli/harvest_run_loop.h"
#include "cli/harvest_settings.h"
#include "cli/keyword_list_source.h"
#include "cli/queue_keyword_source.h"
#include "files/default_keywords.h"
#include "files/keyword_file.h"
#include "files/progress_file.h"
#include "files/unencodable_keywords.h"
#include "harvest/engine_profiles.h"
#include "host/atomic_file.h"
#include "host/file_contents.h"
#include "host/process_identity.h"
#include "host/program_directory.h"
#include "record/harvest_store.h"
#include "record/run_owner.h"
#include "server/keyword_queue.h"
#include "text/gbk_codec.h"
#include "text/memo_lines.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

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

// What `step` returns; a UserError it throws ends the command with `exit_status`.
template <typename Step>
auto OrExit(int exit_status, Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const UserError& error) {
        throw CommandExit::Gbk(exit_status, error.what());
    }
}

class HarvestCommand {
public:
    HarvestCommand(int& argc, char** argv) : argc_(argc), argv_(argv) {}

    void Prepare(const HarvestSettings& settings);
    int Run();

private:
    // The window's start-up: its defaults, then the keyword file, then the progress file; then
    // the options, which override the files.
    ConsoleRunWindow::Settings WindowSettings(const HarvestSettings& settings,
                                              std::int32_t& keyword_index) const;
    // As root the browser engine would end the program with a line of its own; say why first.
    void CheckBrowserEngine() const;
    // --resume: the run's engines and each one's line; a run whose program died is closed as
    // broken off, so that the window does not offer it again.
    void ResumeRun(std::int64_t run, HarvestRunLoop::Setup& setup);

    int& argc_;
    char** argv_;
    host::ProgramFiles program_files_;
    harvest::EngineTable engines_;
    // Declared before the loop: pages the server was away for are sent once the run is over.
    std::unique_ptr<HarvestRecording> recording_;
    std::unique_ptr<HarvestRunLoop> loop_;
    std::unique_ptr<KeywordSource> source_;
    std::optional<std::string> summary_file_;
};

// How the harvest ended, as the summary names it.
std::string EndingName(int exit_status, bool stopped) {
    switch (exit_status) {
        case kExitOk:
            return stopped ? "stopped" : "finished";
        case kExitBlocked:
            return "blocked";
        case kExitEngineFailing:
            return "engine-failing";
        case kExitRefused:
            return "refused";
        case kExitInterrupted:
            return "interrupted";
        default:
            return "failed";
    }
}

// The run's summary as JSON: per engine its pages by outcome, numbers found and new, its pace;
// for the run the numbers listed, the time and how it ended.
std::string SummaryJson(const HarvestFigures& figures, int exit_status,
                        const QDateTime& started_at) {
    QJsonArray engines;
    for (const harvest::EngineFigures& engine : figures.engines) {
        QJsonObject pages;
        for (std::size_t i = 0; i < harvest::kPageOutcomeCount; ++i) {
            const std::string_view name =
                harvest::PageOutcomeName(static_cast<harvest::PageOutcome>(i));
            pages[QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))] =
                static_cast<qint64>(engine.outcomes.pages[i]);
        }
        QJsonObject entry;
        entry["engine"] = QString::fromStdString(text::Utf8FromGbk(engine.engine_name));
        entry["pages"] = static_cast<qint64>(engine.outcomes.Total());
        entry["outcomes"] = pages;
        entry["numbers"] = static_cast<qint64>(engine.numbers);
        entry["new_numbers"] = static_cast<qint64>(engine.new_numbers);
        entry["pages_per_minute"] = engine.pages_per_minute;
        entry["interval_seconds"] = static_cast<double>(engine.interval_ms) / 1000.0;
        entry["elapsed_seconds"] = static_cast<qint64>(engine.elapsed_seconds);
        engines.append(entry);
    }
    QJsonObject summary;
    summary["started_at"] = started_at.toString(Qt::ISODate);
    summary["ended_at"] = QDateTime::currentDateTime().toString(Qt::ISODate);
    summary["elapsed_seconds"] = static_cast<qint64>(figures.elapsed_seconds);
    summary["ending"] = QString::fromStdString(EndingName(exit_status, figures.stopped));
    summary["exit_status"] = exit_status;
    summary["listed_numbers"] = static_cast<qint64>(figures.listed_numbers);
    summary["engines"] = engines;
    return QJsonDocument(summary).toJson().toStdString();
}

int HarvestCommand::Run() {
    const QDateTime started_at =
        QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc());
    int exit_status = loop_->Run(*source_);
    if (summary_file_) {
        try {
            host::WriteFileAtomically(*summary_file_,
                                      SummaryJson(loop_->Figures(), exit_status, started_at));
        } catch (const UserError& error) {
            PrintError(error.what());
            if (exit_status == kExitOk) {
                exit_status = kExitFailure;
            }
        }
    }
    return exit_status;
}

void HarvestCommand::Prepare(const HarvestSettings& settings) {
    program_files_ = OrExit(
        kExitFailure, [&] { return ProgramFilesOption(settings.dir ? &*settings.dir : nullptr); });
    engines_ = OrExit(kExitRefused, [&] { return EnginesOf(program_files_); });

    HarvestRunLoop::Setup setup;
    setup.window = WindowSettings(settings, setup.keyword_index);
    setup.connectivity_check = settings.connectivity_check;
    setup.progress_lines = settings.progress;
    for (std::size_t i = 1; i < settings.engine_texts.size(); ++i) {
        const std::string engine = OrExit(kExitRefused, [&] {
                                       return EngineOption(engines_, settings.engine_texts[i]);
                                   }).SelectorKey();
        if (engine == setup.window.engine_text ||
            std::find(setup.other_engine_texts.begin(), setup.other_engine_texts.end(), engine) !=
                setup.other_engine_texts.end()) {
            throw CommandExit::Gbk(kExitRefused, text::Gbk("搜索引擎 ") + settings.engine_texts[i] +
                                                     text::Gbk(" 给了两次"));
        }
        setup.other_engine_texts.push_back(engine);
    }
    summary_file_ = settings.summary_file;
    setup.on_event = settings.on_event.value_or(std::string());
    CheckBrowserEngine();

    recording_ = std::make_unique<HarvestRecording>(program_files_.directory,
                                                    settings.record_url.value_or(std::string()));
    if (settings.queue) {
        setup.window.write_progress_file = false;
        if (setup.window.dedupe) {
            setup.listing = NumberPrinter::Listing::kTeam;
            recording_->ListForTeam(settings.queue->name);
        }
    }
    if (settings.resume_run) {
        ResumeRun(*settings.resume_run, setup);
    }
    loop_ = std::make_unique<HarvestRunLoop>(argc_, argv_, engines_, *recording_, std::move(setup));

    if (!settings.queue) {
        source_ = std::make_unique<KeywordListSource>();
        return;
    }
    QueueKeywordSource::Settings queue;
    queue.url = *settings.record_url;
    queue.queue = settings.queue->name;
    queue.worker = settings.queue->worker.value_or(server::DefaultWorkerName());
    queue.lease = settings.queue->lease;
    source_ = OrExit(kExitFailure,
                     [&] { return std::make_unique<QueueKeywordSource>(std::move(queue)); });
}

ConsoleRunWindow::Settings HarvestCommand::WindowSettings(const HarvestSettings& settings,
                                                          std::int32_t& keyword_index) const {
    const std::filesystem::path& dir = program_files_.directory;
    ConsoleRunWindow::Settings window;
    window.program_directory = dir;
    window.engine_text = engines_.FindByName("Baidu")->SelectorKey();
    window.keyword_lines = files::DefaultKeywordLines();
    keyword_index = 0;
    if (!settings.keywords_file) {
        // Unlike the window, which shows its default list and lets the user go on, an unattended
        // run must not search the default keywords in place of a list it cannot read.
        if (std::optional<std::string> text =
                OrExit(kExitFailure, [&] { return files::LoadKeywordFile(dir); })) {
            window.keyword_lines = text::SplitMemoLines(*text);
        }
    }
    try {
        SettingsFromProgress target(window, keyword_index);
        files::ReadProgressFile(dir, target);
    } catch (const UserError& error) {
        // As at the window's start-up: reported, and the run goes on with what was applied.
        PrintError(error.what());
    }

    if (settings.keywords_file) {
        const std::optional<std::string> bytes =
            OrExit(kExitFailure, [&] { return host::ReadFileIfPresent(*settings.keywords_file); });
        if (!bytes) {
            throw CommandExit::Utf8(kExitFailure, "cannot open keyword file " +
                                                      QuotedArgument(*settings.keywords_file));
        }
        const files::KeywordFileEncoding encoding =
            settings.keywords_encoding.value_or(files::GuessKeywordFileEncoding(*bytes));
        if (encoding == files::KeywordFileEncoding::kUtf8) {
            // Said before the run, which searches them as they come out in GBK.
            const std::vector<files::UnencodableLine> unencodable = files::LinesGbkCannotHold(
                files::KeywordTextFromFileBytes(files::WithoutUtf8ByteOrderMark(*bytes)));
            if (!unencodable.empty()) {
                PrintError(files::UnencodableLinesMessage(unencodable));
            }
        }
        window.keyword_lines = OrExit(kExitFailure, [&] {
            return text::SplitMemoLines(
                files::KeywordTextFromFileBytes(files::GbkBytesOfFile(*bytes, encoding)));
        });
    }
    if (!settings.engine_texts.empty()) {
        window.engine_text = OrExit(kExitRefused, [&] {
                                 return EngineOption(engines_, settings.engine_texts.front());
                             }).SelectorKey();
    }
    if (settings.interval_seconds) {
        window.interval_seconds = *settings.interval_seconds;
    }
    if (settings.dedupe) {
        window.dedupe = *settings.dedupe;
    }
    window.kinds = settings.kinds;
    window.start_answer = settings.start_answer;
    window.block_retry_minutes = settings.block_retry_minutes;
    if (settings.block_tries) {
        window.block_tries = *settings.block_tries;
    }
    return window;
}

void HarvestCommand::ResumeRun(std::int64_t run, HarvestRunLoop::Setup& setup) {
    record::HarvestStore* store = recording_->Store();
    if (store == nullptr) {
        throw CommandExit::Utf8(kExitFailure, "--resume needs the harvest record, which is off");
    }
    const std::string number = std::to_string(run);
    std::vector<record::EngineResumption> engines;
    std::optional<record::RunSummary> summary;
    try {
        engines = store->EnginesToResume(run);
        for (record::RunSummary& listed : store->ListRuns()) {
            if (listed.id == run) {
                summary = std::move(listed);
            }
        }
    } catch (const UserError& error) {
        throw CommandExit::Gbk(kExitFailure, error.what());
    }
    if (engines.empty() || !summary) {
        throw CommandExit::Gbk(kExitRefused, text::Gbk("搜索记录里没有第 " + number + " 次搜索"));
    }
    if (summary->state == record::RunState::kOpen) {
        const record::RunOwner self = record::ThisProcess();
        if (summary->owner.host == self.host && summary->owner.process_id > 0 &&
            host::ProcessIsRunning(summary->owner.process_id)) {
            throw CommandExit::Gbk(kExitRefused,
                                   text::Gbk("第 " + number + " 次搜索还在进行（进程 " +
                                             std::to_string(summary->owner.process_id) + "）"));
        }
    }
    setup.other_engine_texts.clear();
    setup.keyword_indexes.clear();
    std::int32_t earliest = engines.front().resume_line;
    for (const record::EngineResumption& engine : engines) {
        const std::string key =
            OrExit(kExitRefused, [&] {
                return EngineOption(engines_, text::GbkFromUtf8(engine.engine_text));
            }).SelectorKey();
        if (setup.keyword_indexes.empty()) {
            setup.window.engine_text = key;
        } else {
            setup.other_engine_texts.push_back(key);
        }
        setup.keyword_indexes.push_back(engine.resume_line);
        earliest = std::min(earliest, engine.resume_line);
    }
    // Each engine's own line, as the run left it.
    setup.window.start_answer.reset();
    if (summary->state == record::RunState::kOpen) {
        try {
            store->CloseBrokenOffRun(run, earliest);
        } catch (const UserError& error) {
            PrintError(error.what());
        }
    }
    PrintError(text::Gbk("继续第 " + number + " 次搜索"));
}

void HarvestCommand::CheckBrowserEngine() const {
    QStringList arguments;
    for (int i = 0; i < argc_; ++i) {
        arguments << QString::fromLocal8Bit(argv_[i]);
    }
    if (const std::optional<std::string> problem =
            browser::BrowserEngineStartProblem(browser::CurrentBrowserEngineSetting(arguments))) {
        throw CommandExit::Gbk(kExitFailure, *problem);
    }
}

}  // namespace

int RunHarvestCommand(int argc, char** argv, const Arguments& args) {
    // Outside the try: what it holds (the record, the browser) is released after the report.
    HarvestCommand command(argc, argv);
    try {
        const std::optional<HarvestSettings> settings = ParseHarvestSettings(args);
        if (!settings) {
            return kExitOk;  // --help
        }
        command.Prepare(*settings);
        return command.Run();
    } catch (const CommandExit& exit) {
        exit.Report();
        return exit.Status();
    }
}

}  // namespace velmofax::cli
