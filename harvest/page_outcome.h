#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "harvest/run_journal.h"

namespace velmofax::harvest {

// What the run learnt of a page by the time it left it.
struct PageEvidence {
    bool load_failed = false;    // the browser says the load failed or the answer was no page
    bool text_read = false;      // a text of the page's own document was read
    bool verification = false;   // the verification detector's verdict on that text
    int http_status = 0;         // 0 when the browser did not tell
    bool load_finished = false;  // the browser said the page finished loading
    std::size_t numbers = 0;     // numbers the page yielded
    bool offers_next_page = false;
    // Result entries the profile's selectors found; std::nullopt when the profile names none or
    // they were not read.
    std::optional<std::int64_t> result_items;
    bool no_results_text = false;  // the engine says it found nothing for the keyword
};

// The page's one outcome. A failed load is an error whatever else is known; a page whose text
// never came never completed. Of a page that was read: a verification page first (engines answer
// them with 403 or 429 too), then an HTTP error status, then numbers. A page read after the wait
// gave up on its load counts as never completed unless it showed results (a number or a further
// page): result pages often never finish loading some picture, and their text is whole. A page
// whose result entries were counted and came to none, with no number, no next page and no text
// of the engine saying it found nothing, is unrecognised: the engine's pages may have changed.
PageOutcome DecidePageOutcome(const PageEvidence& page);

// Error and never completed: the outcomes that tell of an engine that does not answer.
bool IsFailure(PageOutcome outcome);

}  // namespace velmofax::harvest
