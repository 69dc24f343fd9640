/*
 * Checks what PhoneFactFinder makes of a number from the list: its international form, whether it
 * is valid, its type and its region. A table runs from well-formed Chinese numbers to broken
 * input, and further tests reuse one finder and turn types into texts and back from stored
 * integers. Broken input is expected to give ordinary facts with type kUnknown rather than an
 * exception.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "record/phone_facts.h"
#include "tests/support/case_name.h"

namespace velmofax::record {
namespace {

struct FactsCase {
    const char* name;
    const char* number;  // in the list's normal form, or an odd one
    // Filled for invalid numbers too, as long as they can be read as digits, so a non-empty value
    // does not mean the number is valid; ask the valid field for that.
    const char* e164;
    bool valid;
    PhoneType type;
    // Exact, or "*" for any place (the place of a mobile block moves between data releases).
    const char* region;
};

// A case shows as its name in test lists.
void PrintTo(const FactsCase& c, std::ostream* out) {
    *out << c.name;
}

// Each case gets a finder of its own, so no result can depend on the cases run before it.
class PhoneFactsTest : public ::testing::TestWithParam<FactsCase> {};

TEST_P(PhoneFactsTest, ReadsTheNumber) {
    const FactsCase& c = GetParam();
    PhoneFactFinder finder;
    const PhoneFacts facts = finder.Of(c.number);
    EXPECT_EQ(facts.e164, c.e164);
    EXPECT_EQ(facts.valid, c.valid);
    EXPECT_EQ(facts.type, c.type);
    // The wildcard still demands some region, so a mobile number whose place is lost fails the
    // test.
    if (std::string_view(c.region) == "*") {
        EXPECT_FALSE(facts.region.empty());
    } else {
        EXPECT_EQ(facts.region, c.region);
    }
}

// For a well-formed number the hyphens and the leading zero go and +86 is put in front:
// 0755-12345678 becomes +8675512345678, and the mobile 013812345678 becomes +8613812345678. A
// country code already present, as in 0086-10-12345678, is not doubled. 0755-1234567 is one digit
// short, so it keeps an international form but is invalid and has no region. Input such as "0---"
// or "0abc" gives an empty form. Toll-free and shared-cost numbers belong to no city, so their
// region is the whole country.
INSTANTIATE_TEST_SUITE_P(
    Numbers, PhoneFactsTest,
    ::testing::Values(FactsCase{"ShenzhenFixedLine", "0755-12345678", "+8675512345678", true,
                                PhoneType::kFixedLine, "广东省深圳市"},
                      FactsCase{"BeijingFixedLine", "010-12345678", "+861012345678", true,
                                PhoneType::kFixedLine, "北京市"},
                      FactsCase{"ShanghaiFixedLine", "021-62345678", "+862162345678", true,
                                PhoneType::kFixedLine, "上海市"},
                      FactsCase{"FuzhouFixedLine", "0591-87654321", "+8659187654321", true,
                                PhoneType::kFixedLine, "福建省福州市"},
                      FactsCase{"FixedLineWithoutHyphen", "075512345678", "+8675512345678", true,
                                PhoneType::kFixedLine, "广东省深圳市"},
                      FactsCase{"CountryCodeLeftInTheNumber", "0086-10-12345678", "+861012345678",
                                true, PhoneType::kFixedLine, "北京市"},
                      FactsCase{"MobileWithTheListsLeadingZero", "013812345678", "+8613812345678",
                                true, PhoneType::kMobile, "*"},
                      FactsCase{"MobileWithHyphens", "0139-1234-5678", "+8613912345678", true,
                                PhoneType::kMobile, "*"},
                      FactsCase{"HyphenRightAfterTheZero", "0-13812345678", "+8613812345678", true,
                                PhoneType::kMobile, "*"},
                      FactsCase{"TollFree800", "0800-1234567", "+868001234567", true,
                                PhoneType::kTollFree, "中国"},
                      FactsCase{"SharedCost400", "0400-800-1234", "+864008001234", true,
                                PhoneType::kSharedCost, "中国"},
                      FactsCase{"ShenzhenNumberOneDigitShort", "0755-1234567", "+867551234567",
                                false, PhoneType::kUnknown, ""},
                      FactsCase{"NoSuchAreaCode", "0123-45678901", "+8612345678901", false,
                                PhoneType::kUnknown, ""},
                      FactsCase{"AllZeros", "00000000000", "+860000000000", false,
                                PhoneType::kUnknown, ""},
                      FactsCase{"HyphensEverywhere", "0-7-5-5-1-2-3", "+860755123", false,
                                PhoneType::kUnknown, ""},
                      FactsCase{"Empty", "", "", false, PhoneType::kUnknown, ""},
                      FactsCase{"HyphensOnly", "0---", "", false, PhoneType::kUnknown, ""},
                      FactsCase{"NotDigits", "0abc", "", false, PhoneType::kUnknown, ""}),
    testing_support::CaseName());

// Asks for another number in between, so a finder that carried anything over from one call to the
// next would give itself away.
TEST(PhoneFacts, SameNumberTwiceGivesTheSameFacts) {
    PhoneFactFinder finder;
    const PhoneFacts first = finder.Of("0755-12345678");
    EXPECT_EQ(finder.Of("021-62345678").region, "上海市");
    EXPECT_EQ(finder.Of("0755-12345678"), first);
}

TEST(PhoneFacts, EveryTypeHasAChineseTextAndUnknownValuesReadAsUnknown) {
    EXPECT_EQ(PhoneTypeText(PhoneType::kFixedLine), "固定电话");
    EXPECT_EQ(PhoneTypeText(PhoneType::kMobile), "移动电话");
    EXPECT_EQ(PhoneTypeText(PhoneType::kFixedLineOrMobile), "固定电话或移动电话");
    EXPECT_EQ(PhoneTypeText(PhoneType::kTollFree), "免费电话");
    EXPECT_EQ(PhoneTypeText(PhoneType::kSharedCost), "分摊付费电话");
    EXPECT_EQ(PhoneTypeText(PhoneType::kVoip), "网络电话");
    EXPECT_EQ(PhoneTypeText(PhoneType::kUnknown), "未知");
    // Types are stored as integers, so each value from 0 up to kUnknown must come back as itself
    // and have a text. The loop relies on kUnknown being the highest value; a type added above it
    // would go unchecked here.
    for (int stored = 0; stored <= static_cast<int>(PhoneType::kUnknown); ++stored) {
        EXPECT_FALSE(PhoneTypeText(PhoneTypeFromStored(stored)).empty()) << stored;
        EXPECT_EQ(static_cast<int>(PhoneTypeFromStored(stored)), stored);
    }
    // Integers that match no known type, as a damaged or newer record might hold, read as kUnknown
    // instead of becoming an enum value nobody handles.
    EXPECT_EQ(PhoneTypeFromStored(12), PhoneType::kUnknown);
    EXPECT_EQ(PhoneTypeFromStored(-1), PhoneType::kUnknown);
    // The text function has a fallback of its own, for an enum value that did not pass through
    // PhoneTypeFromStored.
    EXPECT_EQ(PhoneTypeText(static_cast<PhoneType>(99)), "未知");
}

}  // namespace
}  // namespace velmofax::record
