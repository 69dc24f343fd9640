#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "harvest/run_journal.h"
#include "record/phone_facts.h"
#include "record/run_owner.h"

// The harvest record: every run, every processed page and every number found on it, kept on
// disk as the run goes. Texts here are UTF-8, unlike the rest of the core: the record is read by
// other tools too (the sqlite3 shell, spreadsheets, a database server), and they all speak
// Unicode. Times are ISO 8601 local times with their offset (record_clock.h).

namespace velmofax::record {

using RunId = std::int64_t;

// A run as it opens.
struct RunStart {
    std::string started_at;
    std::string engine_text;  // the selector's text
    std::string engine_name;  // "Baidu", ... or a user-defined engine's name
    std::int32_t interval_seconds = 0;
    bool dedupe = false;
    std::int32_t start_line = 0;  // from 0
    std::int64_t keyword_count = 0;
    RunOwner owner;
    // The engines searching the list beside the first one in the same run, in the order given;
    // empty for a run on one engine.
    struct OtherEngine {
        std::string engine_text;
        std::string engine_name;
    };
    std::vector<OtherEngine> other_engines;
};

// One number found on a page, with its facts.
struct FindRecord {
    std::string number;       // the list's normal form; for an e-mail, the address
    bool appended = false;    // false when it was skipped as listed already
    std::string source_line;  // the page line that held the label, cut (source_excerpt.h)
    PhoneFacts facts;         // empty for an e-mail
    harvest::ContactKind kind = harvest::ContactKind::kFax;
    std::string extension;  // digits, "" when none was written
    std::string company;    // "" when the line names none
};

// When a contact was seen in the record before, for the number list's mark.
struct ContactSeen {
    RunId first_run = 0;
    std::string first_seen;  // the time of the page it was first found on
    std::string last_seen;
    std::int64_t times = 0;  // finds, duplicates within a run included

    bool operator==(const ContactSeen&) const = default;
};

// A processed page with everything found on it, added in one go.
struct PageRecord {
    std::string processed_at;
    std::int32_t keyword_line = 0;  // from 0
    std::string keyword;
    std::int32_t page_index = 0;
    std::string address;
    std::string final_address;
    int http_status = 0;
    harvest::PageOutcome outcome = harvest::PageOutcome::kResultsWithoutNumbers;
    std::vector<FindRecord> finds;  // in the order found
    std::string engine_name;        // the engine asked; empty: the run's (first) engine
};

struct RunClose {
    std::string finished_at;
    harvest::RunEnding ending = harvest::RunEnding::kFinished;
    std::int32_t next_keyword_line = 0;  // where a following run resumes, from 0
};

// How a run ended. A run whose program died stays open until it is closed as broken off
// (kInterrupted), once the user has been asked about it.
enum class RunState { kOpen, kFinished, kStopped, kInterrupted };

// A run with what it did, for lists of runs.
struct RunSummary {
    RunId id = 0;
    std::string started_at;
    std::string finished_at;  // empty while open
    RunState state = RunState::kOpen;
    std::string engine_text;
    std::string engine_name;
    // The engines that searched beside it in the same run, in order; empty for one engine.
    std::vector<std::string> other_engine_names;
    std::int32_t interval_seconds = 0;
    bool dedupe = false;
    std::int32_t start_line = 0;
    std::optional<std::int32_t> last_keyword_line;  // of its last processed page
    std::string first_keyword;                      // of its first processed page
    std::string last_keyword;                       // of its last processed page
    std::optional<std::int32_t> next_keyword_line;  // set when it ended
    std::int64_t keyword_count = 0;                 // 0 when the record does not know
    RunOwner owner;  // empty host and id 0 when the record does not know
    harvest::PageOutcomeCounts outcomes;
    std::int64_t finds = 0;           // every number found, duplicates included
    std::int64_t listed_numbers = 0;  // the numbers that went into the list
    std::int64_t companies = 0;       // the distinct companies its finds name

    std::int64_t Pages() const { return outcomes.Total(); }
    // "Baidu+Google+Yahoo": every engine of the run (the selector text when a name is missing).
    std::string EnginesNamed() const;
};

// A run that never ended, with what it takes to carry on from it.
struct UnfinishedRun {
    RunSummary run;
    // The keyword line of its last processed page (that keyword may have had more pages), or
    // its starting line when it processed none: from 0.
    std::int32_t resume_line = 0;
    std::vector<std::string> listed_numbers;  // in the order found
};

// One engine of a run, and the keyword line it would go on from: that of its last processed page
// (that keyword may have had more pages), or the run's starting line when it processed none.
struct EngineResumption {
    std::string engine_text;
    std::string engine_name;
    std::int32_t resume_line = 0;
};

// Which finds to go through. Every condition given must hold.
struct FindFilter {
    std::vector<RunId> runs;  // empty: every run
    // Set: only the contacts that no run before this one found (run ids count up), as far as
    // runs that ended tell.
    std::optional<RunId> new_since;
    std::string region_contains;  // empty: any region
    bool valid_only = false;
    bool listed_only = false;       // only the numbers that went into the list
    bool distinct_numbers = false;  // each number once, where it was found first
    // Whether to tell of each find when its contact was first and last found and how often
    // (FoundNumber::first_seen ...): one more join, so only when asked.
    bool seen_counts = false;
};

// A find with where it came from, as exports list it.
struct FoundNumber {
    RunId run = 0;
    std::string number;
    bool appended = false;
    std::string source_line;
    PhoneFacts facts;
    harvest::ContactKind kind = harvest::ContactKind::kFax;
    std::string extension;
    std::string company;
    // By ContactKey, over the runs that ended: when the contact was first and last found and how
    // often. Empty and 0 unless the filter asked for them (FindFilter::seen_counts), for a
    // contact only open runs found, and for a find the record does not hold.
    std::string first_seen;
    std::string last_seen;
    std::int64_t times_seen = 0;
    std::string keyword;
    std::int32_t keyword_line = 0;
    std::int32_t page_index = 0;  // -1 for a number the record does not hold
    std::string address;
    std::string found_at;
    std::string engine_text;
    std::string engine_name;
};

// Where the record is kept. Calls are coarse, one round trip each, so that a store on a server
// costs no more per page than a local file. Every failure throws RecordError, naming the file
// or server; a store that failed may be used again (a lock may have passed), but the run's
// listener turns the record off at the first failure.
class HarvestStore {
public:
    virtual ~HarvestStore() = default;

    virtual RunId OpenRun(const RunStart& start) = 0;
    // The page and all its finds, as one transaction: after a crash either all of it is in the
    // record or none of it.
    virtual void AddPage(RunId run, const PageRecord& page) = 0;
    virtual void CloseRun(RunId run, const RunClose& close) = 0;
    // Ends a run whose program died, as broken off: its end is the time of its last page (of its
    // start when it has none) and a following run resumes at resume_line. A run that has ended
    // already keeps its ending.
    virtual void CloseBrokenOffRun(RunId run, std::int32_t resume_line) = 0;

    // Every run, oldest first.
    virtual std::vector<RunSummary> ListRuns() = 0;
    // The latest run started on this machine (host), or by an unknown machine, when it is
    // still open; nothing when that run ended or there is none.
    virtual std::optional<UnfinishedRun> LastOpenRun(std::string_view host) = 0;
    // The finds that pass the filter, in the order found. A visitor may throw; the walk stops.
    virtual void ForEachFind(const FindFilter& filter,
                             const std::function<void(const FoundNumber&)>& visit) = 0;
    // The run's engines in the order it was given them, each with its own resume line; empty
    // when there is no such run. A store that keeps one engine a run answers from its summary.
    virtual std::vector<EngineResumption> EnginesToResume(RunId run);
    // Of each key (ContactKey) that a run before `run` found, as far as runs that ended tell
    // (their contacts are folded in as they end): its first run, first and last time and how
    // often. Keys never seen before are left out; so is everything by a store that cannot tell.
    virtual std::unordered_map<std::string, ContactSeen> SeenBefore(
        RunId /*run*/, const std::vector<std::string>& /*keys*/) {
        return {};
    }
};

}  // namespace velmofax::record
