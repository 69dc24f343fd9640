/*
 * Checks that the merge's short keys order lines exactly as the ICU keys of MergeOrder do. The
 * fixture builds one MergeOrder per test suite, sorts lines by its keys, then walks neighbouring
 * lines and compares the verdict of CompareShort with that of the ICU keys. A table of pairs pins
 * the expected order itself, while two-character lines and pseudo-random number-like lines widen
 * the agreement check. A last test fixes which lines get a short key and when that key counts as
 * truncated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "files/merge_order.h"
#include "tests/support/case_name.h"
#include "text/gbk_codec.h"

namespace velmofax::files {
namespace {

// Reduces a comparison result to -1, 0 or 1, because std::string::compare promises a sign but no
// particular size.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

// How the merge compares two printable-ASCII lines without ICU.
int CompareShort(const std::string& a, const std::string& b) {
    ShortKey key_a;
    ShortKey key_b;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so do not
    // compile in a function returning int.
    EXPECT_TRUE(MakeShortKey(a, key_a)) << a;
    EXPECT_TRUE(MakeShortKey(b, key_b)) << b;
    if (key_a != key_b) {
        return key_a < key_b ? -1 : 1;
    }
    // Equal keys settle the matter only if nothing was cut off. Asking key_a is enough here, as
    // the two keys have just compared equal.
    if (!key_a.Truncated()) {
        return 0;
    }
    // Truncated keys that are equal show just a common beginning, so the uncut keys have to
    // decide.
    return Sign(FullShortKey(a).compare(FullShortKey(b)));
}

class MergeOrderTest : public ::testing::Test {
protected:
    // Runs once for each suite that uses this fixture, the pair suite included. The suites share
    // order_ one after another, so teardown deletes it and sets it to null before the next suite
    // makes its own.
    static void SetUpTestSuite() { order_ = new MergeOrder(); }
    static void TearDownTestSuite() {
        delete order_;
        order_ = nullptr;
    }

    std::vector<std::string> SortedByKey(const std::vector<std::string>& lines) const {
        std::vector<std::pair<std::string, std::string>> keyed;
        for (const std::string& line : lines) {
            keyed.emplace_back(order_->Key(line), line);
        }
        // Compares keys alone, so lines with equal keys keep their input order.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> sorted;
        for (auto& [key, line] : keyed) {
            sorted.push_back(std::move(line));
        }
        return sorted;
    }

    // Short keys must order like ICU: sort by ICU and check every neighbouring pair, which for two
    // total orders is the same as checking every pair.
    void ExpectShortKeysAgreeWithIcu(const std::vector<std::string>& lines) const {
        // The list must not be empty, because front() is read straight away.
        const std::vector<std::string> sorted = SortedByKey(lines);
        std::string previous_key = order_->Key(sorted.front());
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            std::string key = order_->Key(sorted[i]);
            const int icu = Sign(previous_key.compare(key));
            ASSERT_EQ(CompareShort(sorted[i - 1], sorted[i]), icu)
                << "'" << sorted[i - 1] << "' vs '" << sorted[i] << "'";
            // Carries the key forward so that the walk computes it once per line.
            previous_key = std::move(key);
        }
    }

    static MergeOrder* order_;
};

MergeOrder* MergeOrderTest::order_ = nullptr;

TEST_F(MergeOrderTest, SortsTheWindowsWordSortExample) {
    const std::vector<std::string> expected = {"co_op", "coat", "comb", "coop", "co-op",
                                               "cork",  "went", "were", "we're"};
    std::vector<std::string> shuffled = expected;
    // The stable sort would leave lines with equal keys in this reversed order, so a match also
    // proves that the nine keys differ.
    std::reverse(shuffled.begin(), shuffled.end());
    EXPECT_EQ(SortedByKey(shuffled), expected);
    ExpectShortKeysAgreeWithIcu(expected);
}

struct PairCase {
    const char* name;
    const char* a;  // UTF-8, made GBK for the comparison
    const char* b;
    int expected;  // sign of Compare(a, b)
};

class MergeOrderPairTest : public MergeOrderTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(MergeOrderPairTest, ComparesLikeWordSortIgnoringCase) {
    const PairCase& c = GetParam();
    const std::string a = text::Gbk(c.a);
    const std::string b = text::Gbk(c.b);
    EXPECT_EQ(order_->Compare(a, b), c.expected);
    // Swapping the arguments must flip the sign; for an expected 0 both directions give 0.
    EXPECT_EQ(order_->Compare(b, a), -c.expected);
    ShortKey unused;
    // Lines with Chinese, full-width or tab characters get no short key, so for them the ICU
    // verdict stands alone.
    if (MakeShortKey(a, unused) && MakeShortKey(b, unused)) {
        EXPECT_EQ(CompareShort(a, b), c.expected);
    }
}

// Hyphens break ties rather than count as characters: without its hyphen 0755-1234 reads 07551234,
// which is below 07551235, so the last digit decides. Against 07551234 itself nothing but the
// hyphen differs, and the line that has it comes second.
INSTANTIATE_TEST_SUITE_P(
    Lines, MergeOrderPairTest,
    ::testing::Values(PairCase{"CaseIgnored", "0755-1234x12", "0755-1234X12", 0},
                      PairCase{"CaseIgnoredInWords", "Fax Ext", "FAX ext", 0},
                      PairCase{"HyphenMakesDistinctAndSortsAfter", "07551234", "0755-1234", -1},
                      PairCase{"HyphenWeighsLessThanADigit", "0755-1234", "07551235", -1},
                      PairCase{"HyphenWeighsLessThanALongerLine", "0755-1234", "075512340", -1},
                      PairCase{"HyphenFurtherLeftFirst", "0755-1234", "07551-234", -1},
                      PairCase{"OneHyphenBeforeTwo", "0755-1234", "0755--1234", -1},
                      PairCase{"HyphenBeforeApostrophe", "0755-1234", "0755'1234", -1},
                      PairCase{"TrailingSpaceMakesDistinct", "0755", "0755 ", -1},
                      PairCase{"SpaceCountsLikeACharacter", "0755 2", "07551", -1},
                      PairCase{"UnderscoreBeforeLetters", "co_op", "coat", -1},
                      PairCase{"DigitsBeforeLetters", "9", "a", -1},
                      PairCase{"ShorterFirst", "0755", "07550", -1}, PairCase{"Empty", "", "0", -1},
                      PairCase{"EmptyBeforeHyphen", "", "-", -1},
                      PairCase{"ChineseInPinyinOrder", "北京", "上海", -1},
                      PairCase{"DigitsBeforeChinese", "0755", "北京", -1},
                      PairCase{"LettersBeforeChinese", "fax", "北京", -1},
                      PairCase{"FullWidthLettersFoldToo", "ＦＡＸ", "ｆａｘ", 0},
                      PairCase{"FullWidthDigitsAreNotAsciiDigits", "０７５５", "0755", 1},
                      PairCase{"HyphenInChineseLine", "深圳0755-1", "深圳07551", 1},
                      PairCase{"TabBeforeSpace", "0755\t1", "0755 1", -1}),
    testing_support::CaseName());

TEST_F(MergeOrderTest, ShortKeysAgreeWithIcuOnAllPrintableAsciiPairs) {
    ASSERT_TRUE(order_->ShortKeysAgree());
    std::vector<std::string> lines = {""};
    // Covers the 95 characters 0x20 to 0x7E, giving 1 + 95 + 95 * 95 = 9121 lines.
    for (char a = 0x20; a < 0x7F; ++a) {
        lines.emplace_back(1, a);
        for (char b = 0x20; b < 0x7F; ++b) {
            // The braces make a string of the two characters; parentheses would read a as a repeat
            // count.
            lines.push_back(std::string{a, b});
        }
    }
    ExpectShortKeysAgreeWithIcu(lines);
}

TEST_F(MergeOrderTest, ShortKeysAgreeWithIcuOnNumberLikeLines) {
    // Mostly digits, with the characters that matter to the order mixed in; lengths from empty
    // to far beyond what fits a short key, so that cut-off keys are compared too.
    const std::string alphabet = "0123456789012345678901234567890123456789--''  xXeEtT_.,()/+#";
    // A fixed seed gives the same lines on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    std::vector<std::string> lines;
    for (int i = 0; i < 6000; ++i) {
        const std::size_t length = random() % (i % 3 == 0 ? 60 : 16);
        std::string line;
        for (std::size_t k = 0; k < length; ++k) {
            line += alphabet[random() % alphabet.size()];
        }
        lines.push_back(line);
        // Near neighbours: the same line with a changed case, a hyphen moved or dropped.
        std::string variant = line;
        // An empty line has no position to change, and the modulo below would divide by zero.
        if (!variant.empty()) {
            const std::size_t at = random() % variant.size();
            variant[at] = variant[at] == '-' ? '\'' : static_cast<char>(std::toupper(variant[at]));
            // The position is below the size, so the added hyphen lands before an existing
            // character, not at the end.
            variant.insert(random() % variant.size(), "-");
        }
        lines.push_back(variant);
    }
    ExpectShortKeysAgreeWithIcu(lines);
}

TEST_F(MergeOrderTest, ShortKeysAreOnlyForPrintableAscii) {
    ShortKey key;
    EXPECT_TRUE(MakeShortKey("0755-1234 x12", key));
    EXPECT_FALSE(key.Truncated());
    // Length is no reason to refuse a key: forty digits still succeed and are just marked as
    // truncated.
    EXPECT_TRUE(MakeShortKey(std::string(40, '9'), key));
    EXPECT_TRUE(key.Truncated());
    for (const std::string& line :
         std::vector<std::string>{"0755\t1", "0755\x7F", "\x80", text::Gbk("深圳")}) {
        EXPECT_FALSE(MakeShortKey(line, key)) << line;
    }
}

}  // namespace
}  // namespace velmofax::files
