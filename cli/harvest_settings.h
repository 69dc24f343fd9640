#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "files/keyword_file.h"
#include "harvest/contact_extractor.h"

namespace velmofax::cli {

// A harvest as its command line asks for it, every value checked. What is not given comes from
// the program directory's files when the harvest is prepared.
struct HarvestSettings {
    std::optional<std::string> dir;
    // GBK, in the order given; several search the list side by side in one run.
    std::vector<std::string> engine_texts;
    std::optional<std::string> keywords_file;  // as given
    // What the keywords file is written in; none: guessed from its bytes.
    std::optional<files::KeywordFileEncoding> keywords_encoding;
    std::optional<std::string> start_answer;  // GBK, the answer to the starting-line question
    std::optional<int> interval_seconds;      // within the interval field's range
    std::optional<bool> dedupe;
    harvest::ContactKinds kinds = harvest::ContactKinds::FaxOnly();
    std::optional<int> block_retry_minutes;
    std::optional<int> block_tries;
    std::optional<std::string> on_event;  // the program to run at a run's events, as given
    bool connectivity_check = true;
    std::optional<std::string> record_url;  // a server's URL without a password
    // Goes on with this run of the record, each of its engines from its own line.
    std::optional<std::int64_t> resume_run;
    bool progress = false;                    // a status line per engine now and then
    std::optional<std::string> summary_file;  // the run's summary as JSON, as given

    // The keyword lines come from a queue on the record's server.
    struct Queue {
        std::string name;
        std::optional<std::string> worker;  // none: this host and process
        std::chrono::seconds lease{120};
    };
    std::optional<Queue> queue;
};

// The harvest command's options as settings; std::nullopt after --help (the usage is on
// standard output). Throws CommandExit for bad usage and bad values, each as the command has
// always reported it.
std::optional<HarvestSettings> ParseHarvestSettings(const Arguments& args);

}  // namespace velmofax::cli
