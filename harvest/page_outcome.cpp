#include "harvest/page_outcome.h"

namespace velmofax::harvest {

PageOutcome DecidePageOutcome(const PageEvidence& page) {
    if (page.load_failed) {
        return PageOutcome::kError;
    }
    if (!page.text_read) {
        return PageOutcome::kNeverCompleted;
    }
    if (page.verification) {
        return PageOutcome::kVerification;
    }
    if (page.http_status >= 400) {
        return PageOutcome::kError;
    }
    if (page.numbers > 0) {
        return PageOutcome::kResultsWithNumbers;
    }
    if (!page.load_finished && !page.offers_next_page) {
        return PageOutcome::kNeverCompleted;
    }
    if (page.result_items == 0 && !page.offers_next_page && !page.no_results_text) {
        return PageOutcome::kUnrecognised;
    }
    return PageOutcome::kResultsWithoutNumbers;
}

bool IsFailure(PageOutcome outcome) {
    return outcome == PageOutcome::kError || outcome == PageOutcome::kNeverCompleted;
}

}  // namespace velmofax::harvest
