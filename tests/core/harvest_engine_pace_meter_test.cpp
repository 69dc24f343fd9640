#include "harvest/engine_pace_meter.h"

#include <gtest/gtest.h>

namespace velmofax::harvest {
namespace {

PageReport Page(std::int32_t line, PageOutcome outcome, std::vector<bool> appended = {}) {
    PageReport page;
    page.keyword_line = line;
    page.outcome = outcome;
    for (const bool listed : appended) {
        page.finds.push_back(PageFind{"0755-12345678", "", listed});
    }
    return page;
}

TEST(EnginePaceMeter, CountsPagesAndNumbersApartFromNewOnes) {
    EnginePaceMeter meter("Baidu", 3);
    meter.Started(0, 0, 10);
    meter.PageProcessed(Page(0, PageOutcome::kResultsWithNumbers, {true, false, true}), 1000);
    meter.PageProcessed(Page(0, PageOutcome::kVerification), 2000);
    const EngineFigures figures = meter.Figures(60'000);
    EXPECT_EQ(figures.engine_name, "Baidu");
    EXPECT_EQ(figures.outcomes.Total(), 2);
    EXPECT_EQ(figures.outcomes[PageOutcome::kVerification], 1);
    EXPECT_EQ(figures.numbers, 3);
    EXPECT_EQ(figures.new_numbers, 2);
    EXPECT_EQ(figures.interval_ms, 3000);
    EXPECT_DOUBLE_EQ(figures.pages_per_minute, 2.0);
}

// The pace may wait a fraction of a second more than whole seconds; the figures and their text
// keep it.
TEST(EnginePaceMeter, KeepsTheCurrentIntervalToTheMillisecond) {
    EnginePaceMeter meter("Baidu", 1);
    meter.SetCurrentInterval(1250);
    meter.Started(0, 0, 10);
    EXPECT_EQ(meter.Figures(1000).interval_ms, 1250);
    EXPECT_EQ(DecimalSeconds(1250), "1.3");
    EXPECT_EQ(DecimalSeconds(1562), "1.6");
    EXPECT_EQ(DecimalSeconds(2000), "2");
    EXPECT_EQ(DecimalSeconds(16049), "16");
}

// The time left follows the lines still to search at the pace of the lines done so far.
TEST(EnginePaceMeter, EstimatesTheTimeLeftFromTheLinesDone) {
    struct Case {
        const char* name;
        std::int32_t start_line;
        std::int32_t line_now;
        std::int64_t now_ms;
        std::optional<std::int64_t> seconds_left;
    };
    const Case cases[] = {
        {"nothing done yet: no estimate", 0, 0, 30'000, std::nullopt},
        {"two of ten lines in 20 s: 8 lines left at 10 s", 0, 2, 20'000, 80},
        {"from line 5: the lines before it do not count", 5, 7, 20'000, 30},
        {"on the last line", 0, 9, 90'000, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnginePaceMeter meter("Baidu", 1);
        meter.Started(0, c.start_line, 10);
        meter.PageProcessed(Page(c.line_now, PageOutcome::kResultsWithoutNumbers), c.now_ms);
        EXPECT_EQ(meter.Figures(c.now_ms).seconds_left, c.seconds_left);
    }
}

TEST(EnginePaceMeter, StopsTheClockWhenTheEngineHasFinished) {
    EnginePaceMeter meter("Google", 1);
    meter.Started(1000, 0, 4);
    meter.PageProcessed(Page(1, PageOutcome::kResultsWithoutNumbers), 11'000);
    meter.Finished(31'000);
    const EngineFigures figures = meter.Figures(600'000);
    EXPECT_EQ(figures.elapsed_seconds, 30);
    EXPECT_EQ(figures.seconds_left, 0);
    EXPECT_DOUBLE_EQ(figures.pages_per_minute, 2.0);
}

}  // namespace
}  // namespace velmofax::harvest
