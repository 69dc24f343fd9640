#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/request_pace.h"
#include "tests/support/case_name.h"

namespace velmofax::harvest {
namespace {

// What a page did to the pace, one letter each: b a block, g a good page, f another failure.
void Feed(RequestPace& pace, std::string_view pages) {
    for (char page : pages) {
        if (page == 'b') {
            pace.Blocked();
        } else if (page == 'g') {
            pace.Good();
        } else {
            pace.Failed();
        }
    }
}

struct PaceCase {
    const char* name;
    std::string pages;
    std::int64_t interval_ms;  // with a floor of 1000
};
void PrintTo(const PaceCase& c, std::ostream* os) {
    *os << c.name;
}

class RequestPaceTest : public ::testing::TestWithParam<PaceCase> {};

TEST_P(RequestPaceTest, IntervalAfterThePages) {
    RequestPace pace([] { return 0.5; });
    pace.SetFloor(1000);
    Feed(pace, GetParam().pages);
    EXPECT_EQ(pace.CurrentMs(), GetParam().interval_ms);
    // Without spread the wait is the interval.
    EXPECT_EQ(pace.NextWaitMs(), GetParam().interval_ms);
}

const std::string k19Good(19, 'g');
const std::string k20Good(20, 'g');

INSTANTIATE_TEST_SUITE_P(
    Pages, RequestPaceTest,
    ::testing::Values(PaceCase{"StartsAtTheFloor", "", 1000},
                      PaceCase{"GoodPagesNeverGoBelowTheFloor", k20Good + k20Good, 1000},
                      PaceCase{"ABlockDoubles", "b", 2000},
                      PaceCase{"BlocksDoubleUpToSixteenTimesTheFloor", "bbbbbbbb", 16000},
                      PaceCase{"NineteenGoodPagesKeepTheInterval", "bb" + k19Good, 4000},
                      PaceCase{"TwentyGoodPagesHalve", "bb" + k20Good, 2000},
                      PaceCase{"RecoveryStopsHalfAgainAboveTheIntervalThatWasBlocked",
                               "bb" + k20Good + k20Good, 1500},
                      PaceCase{"ALaterBlockMovesWhereRecoveryStops",
                               "b" + k20Good + "b" + k20Good + k20Good, 2250},
                      PaceCase{"AskingAgainDuringABlockTellsNothingOfThePace",
                               "bbb" + k20Good + k20Good + k20Good, 1500},
                      PaceCase{"AFailedPageBetweenBlocksIsNoGoodPage",
                               "bfb" + k20Good + k20Good + k20Good, 1500},
                      PaceCase{"RecoveringNeverSlowsThePaceAtTheCap",
                               "bbbbb"
                               "g"
                               "b" +
                                   k20Good,
                               16000},
                      PaceCase{"AFailureBreaksTheRow", "bb" + k19Good + "f" + k19Good, 4000},
                      PaceCase{"ABlockBreaksTheRow", "b" + k19Good + "b" + k19Good, 4000},
                      PaceCase{"TheRowCountsAfreshAfterAHalving", "bbb" + k20Good + k19Good, 4000}),
    testing_support::CaseName());

struct SpreadCase {
    const char* name;
    double random;
    std::string pages;
    std::int64_t wait_ms;  // with a floor of 1000
};
void PrintTo(const SpreadCase& c, std::ostream* os) {
    *os << c.name;
}

class RequestPaceSpreadTest : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(RequestPaceSpreadTest, WaitIsSpreadAroundTheInterval) {
    const double random = GetParam().random;
    RequestPace pace([random] { return random; });
    pace.SetFloor(1000);
    Feed(pace, GetParam().pages);
    EXPECT_EQ(pace.NextWaitMs(), GetParam().wait_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Spread, RequestPaceSpreadTest,
    ::testing::Values(SpreadCase{"LowestAtTheFloorStaysAtTheFloor", 0.0, "", 1000},
                      SpreadCase{"HighestAtTheFloor", 0.9999, "", 1200},
                      SpreadCase{"LowestWhenBackedOff", 0.0, "bb", 3200},
                      SpreadCase{"HighestWhenBackedOff", 0.9999, "bb", 4800},
                      SpreadCase{"LowestAfterOneBlock", 0.0, "b", 1600},
                      SpreadCase{"ARandomSourceOutOfRangeIsHeldToTheSpread", 7.0, "b", 2400}),
    testing_support::CaseName());

TEST(RequestPaceSystemRandomTest, EveryWaitWithinTheSpreadAndNotAllEqual) {
    RequestPace pace;
    pace.SetFloor(10'000);
    pace.Blocked();
    std::vector<std::int64_t> waits;
    for (int i = 0; i < 200; ++i) {
        waits.push_back(pace.NextWaitMs());
    }
    for (std::int64_t wait : waits) {
        EXPECT_GE(wait, 16'000);
        EXPECT_LE(wait, 24'000);
    }
    EXPECT_NE(*std::min_element(waits.begin(), waits.end()),
              *std::max_element(waits.begin(), waits.end()));
}

TEST(RequestPaceRetryAfterTest, HoldsTheNextWaitOnlyAndNeverShortensIt) {
    RequestPace pace([] { return 0.5; });
    pace.SetFloor(1000);
    pace.Blocked(std::int64_t{3000});
    EXPECT_EQ(pace.NextWaitMs(), 3000);
    EXPECT_EQ(pace.NextWaitMs(), 2000);  // the doubled interval, Retry-After spent
    pace.Blocked(std::int64_t{0});       // a date gone by: the back-off still holds
    EXPECT_EQ(pace.NextWaitMs(), 4000);
    pace.Blocked(std::int64_t{1} << 60);
    EXPECT_EQ(pace.NextWaitMs(), kMaxRetryAfterMs);
}

TEST(RequestPaceFloorTest, ANewFloorStartsAfreshTheSameKeepsTheBackOff) {
    RequestPace pace([] { return 0.5; });
    pace.SetFloor(1000);
    pace.Blocked();
    pace.SetFloor(1000);
    EXPECT_EQ(pace.CurrentMs(), 2000);
    pace.SetFloor(5000);
    EXPECT_EQ(pace.CurrentMs(), 5000);
    // The interval blocked under the old floor is forgotten with it.
    pace.SetFloor(500);
    pace.Blocked();
    Feed(pace, k20Good);
    EXPECT_EQ(pace.CurrentMs(), 750);
    pace.SetFloor(0);
    EXPECT_EQ(pace.FloorMs(), 1);
}

struct RetryAfterCase {
    const char* name;
    const char* value;
    std::optional<std::int64_t> wait_ms;
};
void PrintTo(const RetryAfterCase& c, std::ostream* os) {
    *os << c.name;
}

class RetryAfterTest : public ::testing::TestWithParam<RetryAfterCase> {};

// Now is Mon, 04 Jan 2027 01:00:00 GMT.
TEST_P(RetryAfterTest, HeaderValueAsAWait) {
    using namespace std::chrono;
    const system_clock::time_point now =
        sys_days(year_month_day(year(2027), January, day(4))) + hours(1);
    EXPECT_EQ(RetryAfterMs(GetParam().value, now), GetParam().wait_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RetryAfterTest,
    ::testing::Values(RetryAfterCase{"Seconds", "3", 3000},
                      RetryAfterCase{"SecondsWithSpaces", " 120 ", 120000},
                      RetryAfterCase{"Zero", "0", 0},
                      RetryAfterCase{"SecondsBeyondADayWaitADay", "999999999999", kMaxRetryAfterMs},
                      RetryAfterCase{"ImfDate", "Mon, 04 Jan 2027 01:00:05 GMT", 5000},
                      RetryAfterCase{"ImfDateInThePast", "Sun, 03 Jan 2027 23:00:00 GMT", 0},
                      RetryAfterCase{"ImfDateNextYearWaitsADay", "Tue, 04 Jan 2028 01:00:00 GMT",
                                     kMaxRetryAfterMs},
                      RetryAfterCase{"Rfc850Date", "Monday, 04-Jan-27 01:01:00 GMT", 60000},
                      RetryAfterCase{"AsctimeDate", "Mon Jan  4 01:00:30 2027", 30000},
                      RetryAfterCase{"Empty", "", std::nullopt},
                      RetryAfterCase{"Words", "soon", std::nullopt},
                      RetryAfterCase{"Fraction", "2.5", std::nullopt},
                      RetryAfterCase{"Negative", "-3", std::nullopt},
                      RetryAfterCase{"NoSuchDay", "Wed, 31 Feb 2027 01:00:00 GMT", std::nullopt},
                      RetryAfterCase{"NoSuchHour", "Mon, 04 Jan 2027 25:00:00 GMT", std::nullopt},
                      RetryAfterCase{"NoSuchMonth", "Mon, 04 Foo 2027 01:00:00 GMT", std::nullopt},
                      RetryAfterCase{"NotGmt", "Mon, 04 Jan 2027 01:00:05 PST", std::nullopt},
                      RetryAfterCase{"NoTime", "Mon, 04 Jan 2027 GMT", std::nullopt}),
    testing_support::CaseName());

}  // namespace
}  // namespace velmofax::harvest
