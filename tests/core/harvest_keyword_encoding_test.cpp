/*
 * Tests how a GBK keyword line becomes the text put into a search query. The two byte encoders are
 * checked alone first, then KeywordText, which trims the line and picks URL-encoded GBK,
 * percent-encoded UTF-8 or the plain bytes by matching the selector text against the keys of an
 * engine table. The last tests run it over a whole table and over one whose hosts come from a
 * settings file, so the keys are shown to belong to the table passed in and not to fixed
 * addresses.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "harvest/engine_profiles.h"
#include "harvest/keyword_encoding.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"

namespace velmofax::harvest {
namespace {

// "深圳 机械 传真:" in GBK.
const std::string kFirstKeyword = "\xC9\xEE\xDB\xDA \xBB\xFA\xD0\xB5 \xB4\xAB\xD5\xE6:";

struct EncodeCase {
    const char* name;
    // A std::string and not a char pointer, because one case starts with a zero byte and needs its
    // explicit length of 6. The expected outputs are pure ASCII without zeros, so plain literals
    // do for them.
    std::string input;
    const char* url_encoded;
    const char* percent_encoded;
};

class EncoderTest : public ::testing::TestWithParam<EncodeCase> {};

// Each input goes through both encoders, which differ in two ways: the URL form keeps ASCII
// letters and digits and writes a space as "+", while the percent form escapes every byte, so a
// space gives "%20" and "F" gives "%46".
TEST_P(EncoderTest, WritesEveryByteByTheTable) {
    EXPECT_EQ(UrlEncodeKeyword(GetParam().input), GetParam().url_encoded);
    EXPECT_EQ(PercentEncodeBytes(GetParam().input), GetParam().percent_encoded);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EncoderTest,
    ::testing::Values(
        EncodeCase{"Empty", "", "", ""},
        EncodeCase{"LettersAndDigits", "FAX09az", "FAX09az", "%46%41%58%30%39%61%7A"},
        EncodeCase{"FirstKeyword", kFirstKeyword, "%C9%EE%DB%DA+%BB%FA%D0%B5+%B4%AB%D5%E6%3A",
                   "%C9%EE%DB%DA%20%BB%FA%D0%B5%20%B4%AB%D5%E6%3A"},
        EncodeCase{"NoPunctuationPasses", "a-b_c.d*e~f", "a%2Db%5Fc%2Ed%2Ae%7Ef",
                   "%61%2D%62%5F%63%2E%64%2A%65%7E%66"},
        EncodeCase{"PercentAndPlus", "%+", "%25%2B", "%25%2B"},
        // The bytes next to the letter and digit ranges.
        EncodeCase{"RangeEdges", "/:@[`{", "%2F%3A%40%5B%60%7B", "%2F%3A%40%5B%60%7B"},
        EncodeCase{"ControlAndHighBytes", std::string("\0\t\x0F\x7F\x80\xFF", 6),
                   "%00%09%0F%7F%80%FF", "%00%09%0F%7F%80%FF"}),
    testing_support::CaseName());

TEST(Encoders, EveryByteValue) {
    // The counter is an int so that it can reach 256 and end the loop, and so that bytes from 0x80
    // up stay positive in the comparisons and in the %02X format.
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        // Room for the percent sign, two hex digits and the terminating zero.
        char percent[4];
        std::snprintf(percent, sizeof percent, "%%%02X", value);
        // The ranges are spelled out so that the expectation doesn't depend on the locale, as
        // isalnum would.
        const bool alphanumeric = (value >= '0' && value <= '9') ||
                                  (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z');
        const std::string url = value == ' ' ? "+" : alphanumeric ? byte : percent;
        EXPECT_EQ(UrlEncodeKeyword(byte), url) << value;
        EXPECT_EQ(PercentEncodeBytes(byte), percent) << value;
    }
}

// The keyword text for a line and a selector text, with the built-in hosts.
struct KeywordCase {
    const char* name;
    std::string line;  // GBK
    const char* selector_text;
    // A std::string because the plain form returns the GBK bytes themselves, so a case can reuse
    // kFirstKeyword here.
    std::string keyword_text;
};

class KeywordTextTest : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(KeywordTextTest, ChoosesTheEncodingBySelectorText) {
    const KeywordCase& c = GetParam();
    EXPECT_EQ(KeywordText(c.line, c.selector_text, EngineTable()), c.keyword_text);
}

// One selector key for each of the three forms: this one gives URL-encoded GBK, the next plain
// bytes and the last percent-encoded UTF-8.
constexpr const char* kBaidu = "http://www.baidu.com";
constexpr const char* kYoudao = "http://www.youdao.com";
constexpr const char* kLive = "http://www.live.com";

// The UTF-8 form converts before it escapes: the first character is C9 EE in GBK but comes out as
// %E6%B7%B1. ASCII is the same in both, so "abc" shows only the difference in escaping.
INSTANTIATE_TEST_SUITE_P(
    Lines, KeywordTextTest,
    ::testing::Values(
        KeywordCase{"FirstKeywordUrlEncoded", kFirstKeyword, kBaidu,
                    "%C9%EE%DB%DA+%BB%FA%D0%B5+%B4%AB%D5%E6%3A"},
        KeywordCase{"FirstKeywordUtf8", kFirstKeyword, kLive,
                    "%E6%B7%B1%E5%9C%B3%20%E6%9C%BA%E6%A2%B0%20%E4%BC%A0%E7%9C%9F%3A"},
        KeywordCase{"FirstKeywordPlain", kFirstKeyword, kYoudao, kFirstKeyword},
        KeywordCase{"AbcUrlEncoded", "abc", kBaidu, "abc"},
        KeywordCase{"AbcUtf8", "abc", kLive, "%61%62%63"},
        KeywordCase{"FaxUtf8", "FAX", kLive, "%46%41%58"},
        // Trimmed of 0x00-0x20 at both ends; inner spaces stay.
        KeywordCase{"TrimmedUrlEncoded", " \t a b\t \r", kBaidu, "a+b"},
        KeywordCase{"TrimmedUtf8", " \t a b\t \r", kLive, "%61%20%62"},
        KeywordCase{"TrimmedPlain", " \t a b\t \r", kYoudao, "a b"},
        KeywordCase{"BlankUrlEncoded", " \t ", kBaidu, ""},
        KeywordCase{"BlankUtf8", " \t ", kLive, ""}, KeywordCase{"BlankPlain", " \t ", kYoudao, ""},
        KeywordCase{"EmptyLine", "", kLive, ""},
        KeywordCase{"PercentPlusPlain", "%+", kYoudao, "%+"},
        KeywordCase{"PercentPlusUtf8", "%+", kLive, "%25%2B"},
        // The full-width space (A1 A1) is no space to the trim.
        KeywordCase{"FullWidthSpaceStays", "\xA1\xA1x", kBaidu, "%A1%A1x"},
        // Only the exact keys choose: anything else is URL-encoded, unknown engines included.
        KeywordCase{"LiveKeyTrailingSpace", "abc", "http://www.live.com ", "abc"},
        KeywordCase{"LiveKeyOtherCase", "abc", "http://WWW.LIVE.COM", "abc"},
        KeywordCase{"LiveQueryHost", "abc", "http://search.live.com", "abc"},
        KeywordCase{"YoudaoKeyTrailingSlash", "a b", "http://www.youdao.com/", "a+b"},
        KeywordCase{"UnknownEngine", "a b", "nothing", "a+b"},
        KeywordCase{"EmptySelector", "a b", "", "a+b"}),
    testing_support::CaseName());

TEST(KeywordText, EachEngineGetsItsProfilesEncoding) {
    const EngineTable table;
    // The input " a b" tells all three forms apart, and its leading space shows that each one
    // trims first.
    for (const Engine& engine : table.Engines()) {
        const char* expected = "a+b";
        if (engine.Profile().encoding == KeywordEncoding::kPlain) {
            expected = "a b";
        } else if (engine.Profile().encoding == KeywordEncoding::kUtf8Percent) {
            expected = "%61%20%62";
        }
        EXPECT_EQ(KeywordText(" a b", engine.SelectorKey(), table), expected)
            << engine.Profile().name;
    }
    // The loop takes its expectation from the profile itself, so it would still pass if a
    // profile's encoding were changed. These two lines pin the engines that depart from the
    // URL-encoded default.
    EXPECT_EQ(table.FindByName("Youdao")->Profile().encoding, KeywordEncoding::kPlain);
    EXPECT_EQ(table.FindByName("Live")->Profile().encoding, KeywordEncoding::kUtf8Percent);
}

class KeywordTextHostsTest : public core_test::TemporaryDirectoryTest {};

TEST_F(KeywordTextHostsTest, FollowsTheKeysOfTheTableGiven) {
    WriteAll(dir_ / kEngineSettingsFileName, "Live=127.0.0.8:8080\nYoudao=127.0.0.7\n");
    const EngineTable table = EngineTable::FromProgramDirectory(dir_);
    EXPECT_EQ(KeywordText(" a b ", "http://127.0.0.8:8080", table), "%61%20%62");
    EXPECT_EQ(KeywordText(" a b ", "http://127.0.0.7", table), "a b");
    // The built-in keys are no longer theirs.
    EXPECT_EQ(KeywordText(" a b ", kLive, table), "a+b");
    EXPECT_EQ(KeywordText(" a b ", kYoudao, table), "a+b");
}

}  // namespace
}  // namespace velmofax::harvest
