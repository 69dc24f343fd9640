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
    EXPECT_EQ(TrimSpaceAndControl(std::string("\0a b\x20", 5)), "a b");
    EXPECT_EQ(TrimSpaceAndControl(" \t \r\n"), "");
    EXPECT_EQ(TrimSpaceAndControl(""), "");
    // GBK bytes are all above 0x20 and stay, the full-width space included.
    EXPECT_EQ(TrimSpaceAndControl(" \xA1\xA1\xB4\xAB "), "\xA1\xA1\xB4\xAB");
}

struct IntegerCase {
    const char* name;
    const char* text;
    bool valid;
    std::int32_t value;
};

class ParseIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ParseIntegerTest, ReadsDecimalWholeNumbers) {
    const IntegerCase& c = GetParam();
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
        FAIL();
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
    }
    EXPECT_EQ(IntegerConversionMessage(""), "'' is not a valid integer value");
}

}  // namespace
}  // namespace velmofax::text
