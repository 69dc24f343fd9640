/*
 * Pins the text form of the times in the record: local time to the second, followed by its offset
 * from UTC. IsoTime is given both the instant and the offset, so these results do not depend on
 * the time zone of the machine running the tests. The system clock is checked for its form alone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <regex>
#include <string>

#include "record/record_clock.h"
#include "tests/support/case_name.h"

namespace velmofax::record {
namespace {

using namespace std::chrono;

struct TimeCase {
    const char* name;
    sys_seconds time;
    // Added to the UTC time to get the local one; negative west of UTC.
    seconds offset;
    const char* text;
};

// A case shows as its name in test lists.
void PrintTo(const TimeCase& c, std::ostream* out) {
    *out << c.name;
}

class IsoTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(IsoTimeTest, WritesLocalTimeWithItsOffset) {
    EXPECT_EQ(IsoTime(GetParam().time, GetParam().offset), GetParam().text);
}

// 2024-02-29 23:30:15 UTC.
constexpr sys_seconds kLeapDayEvening = sys_days{2024y / 2 / 29} + 23h + 30min + 15s;

// The cases make the offset carry into the date: 23:30:15 plus 8 hours is 07:30:15 on 1 March, as
// 29 February exists in 2024, and 02:00 on 1 January 2025 minus 5 hours falls in the old year.
// With -09:30 the minus sign covers hours and minutes alike.
INSTANTIATE_TEST_SUITE_P(
    Times, IsoTimeTest,
    ::testing::Values(TimeCase{"Utc", kLeapDayEvening, 0s, "2024-02-29T23:30:15+00:00"},
                      TimeCase{"ChinaIsNextDay", kLeapDayEvening, 8h, "2024-03-01T07:30:15+08:00"},
                      TimeCase{"HalfHourWest", kLeapDayEvening, -(9h + 30min),
                               "2024-02-29T14:00:15-09:30"},
                      TimeCase{"NewYearsEveWestOfUtc", sys_days{2025y / 1 / 1} + 2h, -5h,
                               "2024-12-31T21:00:00-05:00"}),
    testing_support::CaseName());

TEST(IsoTime, DropsFractionsOfASecond) {
    // With 999 ms, rounding to the nearest second would show :16 instead of :15.
    EXPECT_EQ(IsoTime(kLeapDayEvening + 999ms, 0s), "2024-02-29T23:30:15+00:00");
}

TEST(IsoTime, SystemClockGivesTheSameForm) {
    EXPECT_TRUE(std::regex_match(SystemClock()(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")));
}

}  // namespace
}  // namespace velmofax::record
