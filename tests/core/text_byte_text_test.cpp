/*
 * Checks the byte-level text helpers: trimming, decimal parsing, shortening text for messages and
 * recognising UTF-8. The integer and quoting tables feed parameterised fixtures, so each row runs
 * as a test of its own, while the UTF-8 table is looped over inside one test. The throwing and the
 * non-throwing parser get the same rows and must agree on them. The cut fixed by the quoting rows
 * is expected again inside the integer conversion message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/case_name.h"
#include "text/byte_text.h"
#include "text/user_error.h"

namespace velmofax::text {
namespace {

TEST(TrimSpaceAndControl, RemovesBytesUpToSpaceAtBothEndsOnly) {
    EXPECT_EQ(TrimSpaceAndControl(" \t abc \x01"), "abc");
    // The explicit length keeps the leading NUL in the input; built from the literal alone, the
    // string would end there and the case would only test empty text.
    EXPECT_EQ(TrimSpaceAndControl(std::string("\0a b\x20", 5)), "a b");
    EXPECT_EQ(TrimSpaceAndControl(" \t \r\n"), "");
    EXPECT_EQ(TrimSpaceAndControl(""), "");
    // GBK bytes are all above 0x20 and stay, the full-width space included.
    EXPECT_EQ(TrimSpaceAndControl(" \xA1\xA1\xB4\xAB "), "\xA1\xA1\xB4\xAB");
}

// In a row with valid false, value is filler and is not compared.
struct IntegerCase {
    const char* name;
    const char* text;
    bool valid;
    std::int32_t value;
};

class ParseIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ParseIntegerTest, ReadsDecimalWholeNumbers) {
    const IntegerCase& c = GetParam();
    // No row parses to this number, so a failed call that still wrote something, even 0, would
    // show.
    std::int32_t value = 12345;
    EXPECT_EQ(TryParseInteger(c.text, value), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(ParseInteger(c.text), c.value);
    } else {
        EXPECT_EQ(value, 12345) << "a failed conversion leaves the target alone";
        EXPECT_THROW(ParseInteger(c.text), UserError);
    }
}

// Spaces are accepted in front but not behind. The upper limit is tested from both sides:
// 2147483647 is 2^31 - 1 and passes, one more must be refused instead of wrapping to a negative
// number.
INSTANTIATE_TEST_SUITE_P(Texts, ParseIntegerTest,
                         ::testing::Values(IntegerCase{"Zero", "0", true, 0},
                                           IntegerCase{"Negative", "-3", true, -3},
                                           IntegerCase{"PlusSign", "+7", true, 7},
                                           IntegerCase{"LeadingSpaces", "  12", true, 12},
                                           IntegerCase{"Largest", "2147483647", true, 2147483647},
                                           IntegerCase{"Smallest", "-2147483648", true, INT32_MIN},
                                           IntegerCase{"Empty", "", false, 0},
                                           IntegerCase{"Letter", "x", false, 0},
                                           IntegerCase{"SignAlone", "-", false, 0},
                                           IntegerCase{"TrailingSpace", "5 ", false, 0},
                                           IntegerCase{"Fraction", "1.5", false, 0},
                                           IntegerCase{"OneOverLargest", "2147483648", false, 0},
                                           IntegerCase{"Hexadecimal", "0x10", false, 0}),
                         testing_support::CaseName());

TEST(ParseInteger, MessageQuotesTheText) {
    try {
        ParseInteger("abc");
        // Reached only if nothing was thrown; without it, a parser that accepted the text would
        // pass this test unnoticed.
        FAIL();
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
    }
    EXPECT_EQ(IntegerConversionMessage(""), "'' is not a valid integer value");
}

// Messages quote at most 200 bytes of what they were given, cut between GBK characters, then
// "…" (A1 AD in GBK).
struct QuotedCase {
    const char* name;
    std::string input;
    std::string quoted;
};

class QuotedInputTest : public ::testing::TestWithParam<QuotedCase> {};

TEST_P(QuotedInputTest, CutsAtTwoHundredBytesBetweenCharacters) {
    EXPECT_EQ(QuotedInput(GetParam().input), GetParam().quoted);
}

// These two bytes come on top of the 200, so a shortened quote can be 202 bytes long.
const std::string kEllipsis = "\xA1\xAD";
const std::string kTwoBytes = "\xB4\xAB";  // 传

std::string Times(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

// In CharacterAcrossTheCut the input is 1 + 2 * 101 = 203 bytes. The "a" and 99 characters fill
// 199, and the next character would need bytes 200 and 201, so the quote stops at 199 before the
// ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuotedInputTest,
    ::testing::Values(
        QuotedCase{"Empty", "", ""}, QuotedCase{"Short", "abc", "abc"},
        QuotedCase{"ExactlyTwoHundred", std::string(200, 'a'), std::string(200, 'a')},
        QuotedCase{"OneMore", std::string(201, 'a'), std::string(200, 'a') + kEllipsis},
        QuotedCase{"TwoByteCharactersFit", Times(kTwoBytes, 101),
                   Times(kTwoBytes, 100) + kEllipsis},
        // The 200th byte would start a character: it is left out with it.
        QuotedCase{"CharacterAcrossTheCut", "a" + Times(kTwoBytes, 101),
                   "a" + Times(kTwoBytes, 99) + kEllipsis},
        // A lead byte without its trail byte still counts as two.
        QuotedCase{"LoneLeadBytes", std::string(300, '\x81'), std::string(200, '\x81') + kEllipsis},
        QuotedCase{"HugeText", std::string(1 << 20, 'z'), std::string(200, 'z') + kEllipsis}),
    testing_support::CaseName());

TEST(ParseInteger, MessageQuotesALongTextShort) {
    EXPECT_EQ(IntegerConversionMessage(std::string(1000, '5')),
              "'" + std::string(200, '5') + kEllipsis + "' is not a valid integer value");
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

// The refused rows include near misses: F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80
// 80 would be the one after it. C0 AF spells "/" in two bytes where one is enough, and ED A0 80
// would be U+D800.
TEST(IsUtf8, AcceptsWellFormedTextOnly) {
    const Utf8Case cases[] = {
        {"empty", "", true},
        {"ascii", "abc\x7F", true},
        {"chinese", "\xE4\xBC\xA0\xE7\x9C\x9F", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"largest", "\xF4\x8F\xBF\xBF", true},
        {"gbk", "\xB4\xAB\xD5\xE6", false},
        {"cut short", "\xE4\xBC", false},
        {"lone trail byte", "\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above the largest", "\xF4\x90\x80\x80", false},
        {"bad lead byte", "\xF8\x88\x80\x80\x80", false},
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(IsUtf8(c.bytes), c.valid) << c.name;
    }
}

}  // namespace
}  // namespace velmofax::text
