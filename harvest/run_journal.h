#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/contact_extractor.h"

// What a run tells about itself as it goes: when it starts, every page it has processed with
// every number the page yielded, and how it ends. The harvest record listens to it to keep every
// find on disk; the window and the command line count the page outcomes from it.

namespace velmofax::harvest {

// What a processed page turned out to be. The values are stored in the harvest record: append
// new ones at the end, never renumber.
enum class PageOutcome : int {
    kResultsWithNumbers = 0,     // a result page that yielded at least one number
    kResultsWithoutNumbers = 1,  // a result page without numbers
    kVerification = 2,           // the engine asks the user to prove they are a person
    kError = 3,                  // HTTP status 400 or above, or a load that failed
    kNeverCompleted = 4,         // the wait gave up, the watchdog moved on, the renderer died
    kUnrecognised = 5,  // no result entry, number, next page or no-results text where the engine's
                        // profile says what its result entries look like: a changed layout
};
inline constexpr std::size_t kPageOutcomeCount = 6;

// A stable name for each outcome ("numbers", "no-numbers", "verification", "error",
// "never-completed", "unrecognised"): for files, the record and summaries.
std::string_view PageOutcomeName(PageOutcome outcome);

// What the user reads for each outcome ("有号码页", "无号码页", "验证页", "出错页", "未完成页",
// "页面未识别"; UTF-8): the window's page counts and probe's lines.
std::string_view PageOutcomeCaption(PageOutcome outcome);

// How many pages of a run ended in each outcome.
struct PageOutcomeCounts {
    std::array<std::int64_t, kPageOutcomeCount> pages{};

    void Add(PageOutcome outcome) { ++pages[static_cast<std::size_t>(outcome)]; }
    std::int64_t operator[](PageOutcome outcome) const {
        return pages[static_cast<std::size_t>(outcome)];
    }
    std::int64_t Total() const;
    // Adds another's counts, outcome by outcome (several engines' pages together).
    PageOutcomeCounts& operator+=(const PageOutcomeCounts& other);
};

// A run as it starts. Texts are GBK, as everywhere in the core.
struct RunOpening {
    std::string engine_text;  // the selector's text
    std::string engine_name;  // "Baidu", "Google", ... or a user-defined engine's name
    std::int32_t interval_seconds = 0;
    bool dedupe = false;
    std::int32_t start_line = 0;    // the keyword line the run starts at, from 0
    std::size_t keyword_count = 0;  // lines in the keyword list at the start
    // Engines searching the same list side by side in the same run, after this one: empty for
    // a run on one engine. Selector texts and names, in the order given.
    std::vector<std::string> other_engine_texts;
    std::vector<std::string> other_engine_names;
};

// One number that the extractor yielded on a page.
struct PageFind {
    std::string number;       // normal form: digits and "-", beginning with "0"; for other
                              // kinds than fax, the find's value (contact_extractor.h)
    std::string source_line;  // the page line that held the label (GBK, at most 4096 bytes)
    bool appended = false;    // false when it was skipped as listed already
    ContactKind kind = ContactKind::kFax;
    std::string extension;  // digits, when one was written after the number
    std::string company;    // GBK, when the line names one before the find
};

// A page the run has processed.
struct PageReport {
    std::int32_t keyword_line = 0;  // the keyword's line in the list, from 0
    std::string keyword;            // that line as searched (trimmed, GBK)
    std::int32_t page_index = 0;    // the page_index the page's address was composed with
    std::string address;            // as requested (GBK bytes, as the run composed it)
    std::string final_address;      // where the browser ended up after redirects; may be empty
    int http_status = 0;            // 0 when the browser did not tell
    PageOutcome outcome = PageOutcome::kResultsWithoutNumbers;
    std::vector<PageFind> finds;  // in the order found
    std::string engine_name;      // the engine that was asked (its profile's name)
};

enum class RunEnding {
    kFinished = 0,  // went through to its end
    kStopped = 1,   // ended by Stop (or by the command line's interrupt)
};

// Listens to a run. Calls come on the run's thread, in order: RunStarted, any number of
// PageProcessed, then RunEnded (unless the program dies first). A journal must not throw: a
// listener that cannot keep up says so through its own channel and the run goes on.
class RunJournal {
public:
    virtual ~RunJournal() = default;
    virtual void RunStarted(const RunOpening& opening) noexcept = 0;
    virtual void PageProcessed(const PageReport& page) noexcept = 0;
    // keyword_position: what the progress file records for the run (the line of the keyword
    // searched last, from 0), which a following run offers as its starting line.
    virtual void RunEnded(RunEnding ending, std::int32_t keyword_position) noexcept = 0;
};

}  // namespace velmofax::harvest
