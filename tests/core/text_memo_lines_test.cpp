/*
 * Checks how memo text is split into lines and joined again. Splitting takes CR LF or a lone LF as
 * a break and limits a line's length; joining writes CR LF after each line, the last included.
 * That closing break does not count as a further line when text is split.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "text/memo_lines.h"

namespace velmofax::text {
namespace {

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

class MemoLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(MemoLinesTest, SplitsAsTheMemoReadsBack) {
    EXPECT_EQ(SplitMemoLines(GetParam().text), GetParam().lines);
}

// Only the one CR directly before an LF belongs to the break: "a\rb\r\r\nc" keeps its first two
// CRs in the line and loses the third.
INSTANTIATE_TEST_SUITE_P(Texts, MemoLinesTest,
                         ::testing::Values(SplitCase{"Empty", "", {}},
                                           SplitCase{"NoBreak", "a", {"a"}},
                                           SplitCase{"FinalBreakIsNotALine", "a\r\n", {"a"}},
                                           SplitCase{"CrLf", "a\r\nb", {"a", "b"}},
                                           SplitCase{"LoneLf", "a\nb\n", {"a", "b"}},
                                           SplitCase{"OnlyBreaks", "\r\n\r\n", {"", ""}},
                                           SplitCase{"EmptyLineInside", "a\n\nb", {"a", "", "b"}},
                                           SplitCase{"LoneCrStays", "a\rb\r\r\nc", {"a\rb\r", "c"}},
                                           SplitCase{"TrailingCrWithoutLf", "a\r", {"a\r"}}),
                         testing_support::CaseName());

TEST(MemoLines, LongLinesAreCutTo4096Bytes) {
    const std::string long_line(5000, 'x');
    const std::vector<std::string> lines = SplitMemoLines(long_line + "\r\nnext");
    // Two lines, not three: the 904 bytes past the limit are dropped, not carried into a line of
    // their own. The assertion also guards the indexing below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(4096, 'x'));
    EXPECT_EQ(lines[1], "next");
    // A line of exactly 4096 bytes keeps them all, and its CR LF is not part of it.
    EXPECT_EQ(SplitMemoLines(std::string(4096, 'y') + "\r\n")[0].size(), 4096u);
}

TEST(MemoLines, JoinEndsEachLineWithCrLf) {
    EXPECT_EQ(JoinMemoLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(JoinMemoLines({}), "");
}

}  // namespace
}  // namespace velmofax::text
