#include "harvest/run_journal.h"

#include <numeric>

namespace velmofax::harvest {

std::string_view PageOutcomeName(PageOutcome outcome) {
    switch (outcome) {
        case PageOutcome::kResultsWithNumbers:
            return "numbers";
        case PageOutcome::kResultsWithoutNumbers:
            return "no-numbers";
        case PageOutcome::kVerification:
            return "verification";
        case PageOutcome::kError:
            return "error";
        case PageOutcome::kNeverCompleted:
            return "never-completed";
        case PageOutcome::kUnrecognised:
            return "unrecognised";
    }
    return "unknown";
}

std::string_view PageOutcomeCaption(PageOutcome outcome) {
    switch (outcome) {
        case PageOutcome::kResultsWithNumbers:
            return "有号码页";
        case PageOutcome::kResultsWithoutNumbers:
            return "无号码页";
        case PageOutcome::kVerification:
            return "验证页";
        case PageOutcome::kError:
            return "出错页";
        case PageOutcome::kNeverCompleted:
            return "未完成页";
        case PageOutcome::kUnrecognised:
            return "页面未识别";
    }
    return "?";
}

std::int64_t PageOutcomeCounts::Total() const {
    // The start value's type is the sum's type: a plain 0 would add in int.
    return std::accumulate(pages.begin(), pages.end(), std::int64_t{0});
}

PageOutcomeCounts& PageOutcomeCounts::operator+=(const PageOutcomeCounts& other) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
        pages[i] += other.pages[i];
    }
    return *this;
}

}  // namespace velmofax::harvest
