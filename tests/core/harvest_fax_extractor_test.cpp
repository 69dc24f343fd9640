#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "harvest/fax_extractor.h"
#include "harvest/number_list.h"
#include "tests/support/case_name.h"
#include "text/gbk_codec.h"
#include "text/memo_lines.h"

namespace velmofax::harvest {
namespace {

using text::Gbk;

// The numbers that every way in gives for one page: the lines path, the whole-text path, and
// the full rules run on every line with no quick test in front.
struct PageResults {
    std::vector<std::string> lines_path;
    std::vector<std::string> text_path;
    std::vector<std::string> every_line;
};

PageResults ExtractAllWays(std::string_view page, bool dedupe) {
    PageResults results;
    const std::vector<std::string> lines = text::SplitMemoLines(page);
    NumberList by_lines;
    std::string fax_label;
    ExtractFaxNumbers(
        lines, fax_label, by_lines, [dedupe] { return dedupe; }, nullptr);
    results.lines_path = by_lines.Items();

    NumberList by_text;
    ExtractFaxNumbersFromText(page, by_text, dedupe, nullptr);
    results.text_path = by_text.Items();

    NumberList reference;
    for (const std::string& line : lines) {
        std::string number = FaxNumberFromLine(line);
        if (!number.empty() && !(dedupe && reference.Contains(number))) {
            reference.Append(number);
        }
    }
    results.every_line = reference.Items();
    return results;
}

// One line and the number it adds to an empty list ("" for none).
struct LineCase {
    const char* name;
    std::string line;
    std::string number;
};

void ExpectLineYields(const std::string& line, const std::string& number) {
    EXPECT_EQ(FaxNumberFromLine(line), number);
    if (!number.empty()) {
        EXPECT_TRUE(LineMayHoldFaxLabel(line));
    }
    const PageResults results = ExtractAllWays(line, false);
    const std::vector<std::string> expected =
        number.empty() ? std::vector<std::string>{} : std::vector<std::string>{number};
    EXPECT_EQ(results.lines_path, expected);
    EXPECT_EQ(results.text_path, expected);
}

// Lines written as UTF-8 here and converted to GBK, as a page's text reaches the extractor.
class WrittenLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(WrittenLineTest, YieldsTheNumber) {
    ExpectLineYields(Gbk(GetParam().line), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, WrittenLineTest,
    ::testing::Values(
        LineCase{"FullWidthColon", "传真：0755-12345678", "0755-12345678"},
        LineCase{"SpaceSeparatedGroups", "传真 0755 1234 5678", "075512345678"},
        LineCase{"TelHasNoLabel", "TEL:0755-11111111 Fax:0755-22222222", "0755-22222222"},
        LineCase{"ParenthesisedAreaCode", "fax：(0755)12345678", "0755-12345678"},
        LineCase{"PlusCountryCode", "FAX:+86-755-12345678", "0755-12345678"},
        LineCase{"ZeroZeroCountryCode", "FAX:0086-755-12345678", "0755-12345678"},
        LineCase{"ZeroZeroCountryCodeNoHyphen", "FAX:008675512345678", "075512345678"},
        LineCase{"CountryCodeHyphen", "FAX:86-21-12345678", "021-12345678"},
        LineCase{"CountryCodeInParentheses", "Fax:(86)0755-12345678", "0755-12345678"},
        LineCase{"MobileGetsZero", "传真：13812345678", "013812345678"},
        LineCase{"ExtensionCut", "传真：0755-12345678-8001", "0755-12345678"},
        LineCase{"CutSplitsGroup", "传真：0755-1234-5678", "0755-1234-567"},
        LineCase{"ParenthesisedFaxWord", "传真(Fax)：0755-12345678", "0755-12345678"},
        LineCase{"Semicolon", "传真;0755-12345678", "0755-12345678"},
        LineCase{"ThreeHyphens", "FAX:0755---12345678", "0755-12345678"},
        LineCase{"TenDigitsPlusZero", "传真：1234567890", "01234567890"},
        LineCase{"TenCharacters", "FAX:0123456789", ""},
        LineCase{"CountryCodeLeavesTooFew", "FAX:8612345678", ""},
        LineCase{"FaxWordWithoutSeparator", "(Fax) 0755-12345678", ""},
        LineCase{"ChuanZhenWithoutSeparator", "传真0755-12345678", ""},
        LineCase{"SpaceBeforeFullWidthColon", "传真 ： 0755-12345678", ""},
        LineCase{"OnlyFirstLabel", "传真：0755-12345678 传真：0755-87654321", "0755-12345678"},
        LineCase{"FirstLabelWithoutNumber", "传真：无 FAX:0755-87654321", ""}),
    testing_support::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Labels, WrittenLineTest,
    ::testing::Values(
        LineCase{"LabelAtLineEnd", "传真：", ""},
        LineCase{"FaxWordAtLineEnd", "电话 0755-1 Fax", ""},
        LineCase{"SpaceBetweenWordAndColon", "FAX :0755-12345678", ""},
        LineCase{"InsideLongerWord", "TELEFAX:0755-12345678", "0755-12345678"},
        LineCase{"ChuanZhenColonSpace", "传真: 0755-12345678", "0755-12345678"},
        LineCase{"ChuanZhenFullWidthColonSpace", "传真： 0755-12345678", "0755-12345678"},
        LineCase{"HaoMa", "传真号码：0755-12345678", "0755-12345678"},
        LineCase{"Zhi", "传真至：0755-12345678", "0755-12345678"},
        LineCase{"FaxHaoMa", "fax号码：0755-12345678", "0755-12345678"},
        LineCase{"FaxZhi", "Fax至：0755-12345678", "0755-12345678"},
        LineCase{"FaxFullWidthColonSpace", "FAX： 0755-12345678", "0755-12345678"},
        LineCase{"FaxSpace", "fAx 0755-12345678", "0755-12345678"},
        LineCase{"FaxSemicolon", "FAX;0755-12345678", "0755-12345678"},
        LineCase{"FullWidthParentheses", "（fax）：0755-12345678", "0755-12345678"},
        LineCase{"ParenthesesThenSpaceThenColon", "(fax) :0755-12345678", "0755-12345678"},
        LineCase{"FullWidthParenthesesNoSeparator", "（FAX）0755-12345678", ""},
        // Spaces go last, so upper-case letters spaced out still make the label ...
        LineCase{"SpacedCapitals", "F A  X:0755-12345678", "0755-12345678"},
        // ... but lower-case ones were never upper-cased by a row.
        LineCase{"SpacedLowerCase", "f a x:0755-12345678", ""},
        LineCase{"SpacedCapitalsSpaceSeparator", "F A X 0755-12345678", ""},
        LineCase{"TabStays", "传真：\t0755-12345678", ""},
        LineCase{"FullWidthSpaceStays", "传真：　0755-12345678", ""},
        LineCase{"FullWidthSpaceAfterWord", "传真　0755-12345678", ""},
        LineCase{"FullWidthSemicolonIsNoSeparator", "传真；0755-12345678", ""},
        LineCase{"TwoSpacesAfterWord", "传真  0755-12345678", "0755-12345678"},
        // Row 5 leaves two of three spaces; row 10 takes one, and the full-width colon is left.
        LineCase{"ThreeSpacesBeforeColon", "传真   ：0755-12345678", ""}),
    testing_support::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Numbers, WrittenLineTest,
    ::testing::Values(
        LineCase{"FourHyphens", "FAX:0755----12345678", "0755-12345678"},
        LineCase{"FiveHyphens", "FAX:0755-----12345678", "0755--1234567"},
        LineCase{"PlusBetweenHyphens", "FAX:0755-+-12345678", "0755-12345678"},
        LineCase{"ZeroInParentheses", "FAX:+86(0)755-12345678", "0-755-1234567"},
        LineCase{"ZeroZeroThenCountryCodeAgain", "FAX:0086-86-755-12345678", "0755-12345678"},
        LineCase{"LeadingHyphenThenZeroZero", "FAX:-0086-0755-12345678", "0755-12345678"},
        LineCase{"ZeroEightySixThenEightySix", "FAX:086-86-21-12345678", "021-12345678"},
        // Entry 7 is tested once: the second 86 stays.
        LineCase{"EightySixTwice", "FAX:8686-12345678-9", "086-12345678"},
        // A hyphen uncovered by a later entry stays, and the zero goes in front of it.
        LineCase{"UncoveredHyphenStays", "FAX:0086-----755-12345678", "0-755-1234567"},
        LineCase{"TrailingHyphenDoesNotCount", "FAX:0123456789-", ""},
        LineCase{"TrailingHyphenRemovedOnce", "FAX:0755-1234567-", "0755-1234567"},
        LineCase{"HyphenLeftByCut", "FAX:0755-1234567-89", "0755-1234567"},
        LineCase{"RunEndsAtLetter", "FAX:0755-12345678ext9", "0755-12345678"},
        LineCase{"RunEndsAtDot", "FAX:0755.12345678", ""}, LineCase{"EmptyRun", "FAX:", ""},
        LineCase{"FullWidthHyphen", "传真：0755－12345678", "0755-12345678"},
        LineCase{"FullWidthHyphensCollapse", "FAX:0755－－－12345678", "0755-12345678"},
        LineCase{"FullWidthHyphenAndParentheses", "FAX:(0755)－12345678", "0755-12345678"},
        // Other full-width characters still end the run.
        LineCase{"FullWidthLetterEndsRun", "FAX:0755-１２３４５６７８Ａ", "0755-12345678"}),
    testing_support::CaseName());

// Writings the label rules do not know, as pages print them: a line that yields nothing as it
// is written is read once more with 传 真 closed up and full-width digits as ASCII ones.
INSTANTIATE_TEST_SUITE_P(
    Mended, WrittenLineTest,
    ::testing::Values(
        // A no-break space of the page reaches the extractor as an ASCII space.
        LineCase{"SpacesBeforeCountryCode", "传真：  (86)0755-88982169", "0755-88982169"},
        LineCase{"SpaceInsideLabel", "传 真：010-64870663", "010-64870663"},
        LineCase{"SpacesInsideLabel", "传   真：010-64870663", "010-64870663"},
        LineCase{"FullWidthSpaceInsideLabel", "传　真：010-64870663", "010-64870663"},
        LineCase{"MixedSpacesInsideLabel", "传 　 真: 010-64870663", "010-64870663"},
        LineCase{"SpacedLabelThenSpace", "地址：北京 传 真 010-64870663", "010-64870663"},
        LineCase{"SomethingElseInsideLabel", "传、真：010-64870663", ""},
        LineCase{"FullWidthDigits", "传真：０７５５－８８８８８８８８", "0755-88888888"},
        LineCase{"FullWidthDigitsInParentheses", "FAX:（０７５５）８８８８８８８８", ""},
        LineCase{"SomeDigitsFullWidth", "FAX:0755-１2345678", "0755-12345678"},
        LineCase{"SpacedLabelAndFullWidthDigits", "传 真：０１０－６４８７０６６３",
                 "010-64870663"},
        // A line that yields a number as written keeps it, mended or not.
        LineCase{"WrittenNumberWins", "FAX:1234567890１", "01234567890"},
        LineCase{"WrittenLabelWins", "传 真 FAX:0755-12345678 传真：021-87654321", "0755-12345678"},
        // Digits and spaces alone are no label.
        LineCase{"NoLabel", "电话：０７５５－８８８８８８８８", ""}),
    testing_support::CaseName());

// The mended reading walks whole GBK characters: bytes that look like a full-width digit or a
// spaced 传 真 across a character boundary are left as they are.
TEST(MendedLine, MendsWholeCharactersOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xA3\xB0\xA3\xB9", "09"},
        {"\xC4\xA3\xB0\xA1", "\xC4\xA3\xB0\xA1"},            // (C4 A3)(B0 A1)
        {"\x81\xA3\xB5-", "\x81\xA3\xB5-"},                  // (81 A3) then B5 takes "-"
        {"x\xA3", "x\xA3"},                                  // a lone lead byte at the end
        {"\xB4\xAB \xA1\xA1 \xD5\xE6", "\xB4\xAB\xD5\xE6"},  // 传 　 真
        {"\xC4\xB4\xAB \xD5\xE6", "\xC4\xB4\xAB \xD5\xE6"},  // (C4 B4)(AB 20) then 真
        {"\xB4\xAB\xA1 \xD5\xE6", "\xB4\xAB\xA1 \xD5\xE6"},  // (A1 20) is no space
        {"\xB4\xAB  ", "\xB4\xAB  "},                        // 传 and spaces at the end
        {"\xB4\xAB\xA3\xB1 \xD5\xE6",
         "\xB4\xAB"
         "1 \xD5\xE6"},  // 传１ 真: the digit only
        {Gbk("传真 传 真"), Gbk("传真 传真")},
        {"", ""},
    };
    for (const auto& [line, mended] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(MendedLine(line), mended);
    }
}

// Acceptance is 11 to 29 characters after the zero is put in front, then the cut to 13.
TEST(FaxNumberFromLine, AcceptanceBounds) {
    struct Bound {
        std::string raw;
        std::string number;
    };
    const std::vector<Bound> bounds = {
        {"0" + std::string(9, '1'), ""},                           // 10
        {"0" + std::string(10, '1'), "0" + std::string(10, '1')},  // 11
        {std::string(10, '1'), "0" + std::string(10, '1')},        // 10 + the zero
        {std::string(28, '2'), "0" + std::string(12, '2')},        // 29 with the zero
        {std::string(29, '2'), ""},                                // 30 with the zero
        {"0" + std::string(28, '3'), "0" + std::string(12, '3')},  // 29
        {"0" + std::string(29, '3'), ""},                          // 30
        // "+" is removed before lengths count, hyphens are halved first.
        {std::string(40, '+') + "0" + std::string(10, '4'), "0" + std::string(10, '4')},
        {"0" + std::string(4, '5') + std::string(20, '-') + std::string(8, '5'), "05555-----555"},
    };
    for (const Bound& bound : bounds) {
        SCOPED_TRACE(bound.raw);
        ExpectLineYields("FAX:" + bound.raw, bound.number);
    }
}

// The number is looked for in the 255 bytes after the label.
TEST(FaxNumberFromLine, WindowOf255Bytes) {
    const std::string number = "0755-12345678";
    const std::string fits = "FAX:" + std::string(255 - number.size(), '+') + number + "9";
    EXPECT_EQ(FaxNumberFromLine(fits), number);
    const std::string one_over = "FAX:" + std::string(256 - number.size(), '+') + number;
    EXPECT_EQ(FaxNumberFromLine(one_over), "0755-1234567");
}

// Bytes written out where the characters matter: GBK characters whose second byte is an ASCII
// letter or the first byte of a label, next to the labels.
class GbkLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(GbkLineTest, YieldsTheNumber) {
    ExpectLineYields(GetParam().line, GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    WholeCharacters, GbkLineTest,
    ::testing::Values(
        // 0x81 0x66 is one character: its "f" is never upper-cased, so no label.
        LineCase{"TrailLowerF",
                 "\x81"
                 "fax:0755-12345678",
                 ""},
        LineCase{"TrailLowerFBeforeCapitals",
                 "\x81"
                 "fAX:0755-12345678",
                 ""},
        // The label search is byte-wise: "FAX:" may begin on a second byte.
        LineCase{"TrailCapitalF",
                 "\x81"
                 "FAX:0755-12345678",
                 "0755-12345678"},
        // ... but the rows are not: "FAX：" starting on a second byte is not rewritten.
        LineCase{"TrailCapitalFBeforeFullWidthColon",
                 "\x81"
                 "FAX\xA3\xBA"
                 "0755-12345678",
                 ""},
        LineCase{"TrailCapitalFBeforeSpace",
                 "\x81"
                 "FAX 0755-12345678",
                 ""},
        // 乐 (C0 D6) then "fax:" on its own.
        LineCase{"LetterAfterWholeCharacter",
                 "\xC0\xD6"
                 "fax:0755-12345678",
                 "0755-12345678"},
        // C4 B4 is one character, so the bytes of 传真 that follow start mid-character.
        LineCase{"ChuanZhenBytesMisaligned",
                 "\xC4\xB4\xAB\xD5\xE6\xA3\xBA"
                 "0755-12345678",
                 ""},
        // 牟 (C4 B2) then 传真：: aligned.
        LineCase{"ChuanZhenAfterCharacter",
                 "\xC4\xB2\xB4\xAB\xD5\xE6\xA3\xBA"
                 "0755-12345678",
                 "0755-12345678"},
        // A lead byte takes whatever byte follows as its second byte.
        LineCase{"LoneLeadTakesColon", "\x81:FAX:0755-12345678", "0755-12345678"},
        // 0x81 0x28: the "(" of (Fax) is a second byte, so row 2 does not apply.
        LineCase{"TrailParenthesis", "\x81(Fax):0755-12345678", ""},
        LineCase{"LoneLeadAtLineEnd", "FAX:0755-12345678\xB4", "0755-12345678"}),
    testing_support::CaseName());

TEST(ReplaceAllIgnoringCase, ReplacesLeftToRightWithoutRescanning) {
    struct Case {
        std::string text;
        std::string pattern;
        std::string replacement;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"a--b---c----d-----e", "--", "-", "a-b--c--d---e"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"abab", "aba", "x", "xb"},
        {"xFaX fax FAX", "fax", "Q", "xQ Q Q"},
        // The text keeps its own letters where nothing matched.
        {"Fa fAx", "fax", "FAX", "Fa FAX"},
        {"", "a", "b", ""},
        {"a", "aa", "b", "a"},
        // Matches begin only where a character begins.
        {"\x81"
         "fax",
         "fax", "Q",
         "\x81"
         "fax"},
        {"\x81"
         "ffax",
         "fax", "Q",
         "\x81"
         "fQ"},
        {"\xB4\xAB\xD5\xE6", "\xAB\xD5", "Q", "\xB4\xAB\xD5\xE6"},
        {"\xC4\xB4\xB4\xAB\xD5\xE6", "\xB4\xAB\xD5\xE6", "Q", "\xC4\xB4Q"},
        {"\xC4\xB4\xAB\xD5\xE6", "\xB4\xAB\xD5\xE6", "Q", "\xC4\xB4\xAB\xD5\xE6"},
        // A second byte is compared exactly, never case-folded: 0x81 0x66 is not 0x81 0x46.
        {"\x81"
         "f",
         "\x81"
         "F",
         "Q",
         "\x81"
         "f"},
        {"\x81"
         "F",
         "\x81"
         "F",
         "Q", "Q"},
        {"\x81  x", " ", "", "\x81 x"},
        {"ab\x81", "b", "c", "ac\x81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.pattern);
        EXPECT_EQ(ReplaceAllIgnoringCase(c.text, c.pattern, c.replacement), c.result);
    }
}

// The primitive exactly as worded: upper-case the text's single-byte characters and the
// pattern, then walk the text character by character, replacing where the two agree. Slow and
// plain, to hold the fast one to.
std::string UpperCaseSingleBytes(std::string_view text) {
    std::string upper(text);
    for (std::size_t i = 0; i < upper.size();) {
        const auto b = static_cast<unsigned char>(upper[i]);
        if (b >= 0x81 && b <= 0xFE) {
            i += 2;
        } else {
            if (b >= 'a' && b <= 'z') {
                upper[i] = static_cast<char>(b - 0x20);
            }
            ++i;
        }
    }
    return upper;
}

std::string PlainReplaceAll(std::string_view text, std::string_view pattern,
                            std::string_view replacement) {
    const std::string upper_text = UpperCaseSingleBytes(text);
    const std::string upper_pattern = UpperCaseSingleBytes(pattern);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (upper_text.compare(i, pattern.size(), upper_pattern) == 0) {
            out += replacement;
            i += pattern.size();
        } else {
            const auto b = static_cast<unsigned char>(text[i]);
            const std::size_t length = b >= 0x81 && b <= 0xFE ? 2 : 1;
            out += text.substr(i, length);
            i += length;
        }
    }
    return out;
}

TEST(ReplaceAllIgnoringCase, AgreesWithThePlainWordingOnRandomTexts) {
    const std::vector<std::string> alphabet = {
        "f",       "F",    "a",    "A",    "x",    "X",    " ",
        ":",       ";",    "-",    "(",    ")",    "\x81", "\xA3",
        "\xBA",    "\xB4", "\xAB", "\xD5", "\xE6", "Q",    "\xB4\xAB\xD5\xE6",
        "\xA3\xBA"};
    const std::vector<std::string> patterns = {"(Fax) ",
                                               "(Fax)",
                                               "\xA3\xA8"
                                               "FAX\xA3\xA9",
                                               ";",
                                               "  ",
                                               "\xB4\xAB\xD5\xE6\xA3\xBA ",
                                               "\xB4\xAB\xD5\xE6:",
                                               "FAX\xA3\xBA",
                                               "FAX:",
                                               "FAX ",
                                               " ",
                                               "--",
                                               "\xAB\xD5",
                                               "\x81"
                                               "F",
                                               "aXa"};
    std::mt19937 random(99);
    std::uniform_int_distribution<std::size_t> length(0, 24);
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> which(0, patterns.size() - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) {
            text += alphabet[letter(random)];
        }
        const std::string& pattern = patterns[which(random)];
        for (const char* replacement : {"", "FAX:", "Fax"}) {
            ASSERT_EQ(ReplaceAllIgnoringCase(text, pattern, replacement),
                      PlainReplaceAll(text, pattern, replacement))
                << text << " / " << pattern;
        }
    }
}

// Lines that hold no label in any form are turned away by the quick test (that is what keeps
// extraction fast); lines that may hold one are not.
TEST(LineMayHoldFaxLabel, TellsLabelShapes) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},
        {Gbk("深圳市机械有限公司 电话：0755-12345678 地址：南山区"), false},
        {"Linux box max index tax relax", false},
        {Gbk("真的"), false},
        {Gbk("传 a 真"), false},
        {Gbk("传 真"), true},
        {Gbk("传　 真"), true},
        {"F A", false},
        {"A X", false},
        {"f a x", false},
        {"FA x", false},
        {Gbk("传真"), true},
        {"fax", true},
        {"fAX", true},
        {"F   A X", true},
        {"FA  X", true},
        {"\xB4\xAB\xD5\xE6", true},
    };
    for (const auto& [line, may_hold] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(LineMayHoldFaxLabel(line), may_hold);
    }
}

class Extraction : public ::testing::Test {
protected:
    const std::string a_ = "0755-12345678";
    const std::string b_ = "021-87654321";
    std::vector<std::string> lines_ = {Gbk("传真：0755-12345678"),  "no label here",
                                       "FAX:021-87654321",          "FAX:0123",
                                       Gbk("传真：0755 1234 5678"), "Fax:(0755)12345678"};
};

TEST_F(Extraction, DedupeSkipsListedNumbers) {
    for (const bool dedupe : {false, true}) {
        SCOPED_TRACE(dedupe);
        NumberList numbers;
        numbers.Append(b_);  // found on an earlier page
        std::string fax_label = "old";
        std::vector<std::string> reported;
        ExtractFaxNumbers(
            lines_, fax_label, numbers, [dedupe] { return dedupe; },
            [&](const std::string& number) {
                // Reported after the append, with the item in place.
                EXPECT_EQ(numbers.At(numbers.Size() - 1), number);
                reported.push_back(number);
            });
        EXPECT_EQ(fax_label, "FAX:");
        // 075512345678 differs from 0755-12345678: numbers compare as exact text.
        const std::vector<std::string> expected =
            dedupe ? std::vector<std::string>{a_, "075512345678"}
                   : std::vector<std::string>{a_, b_, "075512345678", a_};
        EXPECT_EQ(reported, expected);
        std::vector<std::string> items = {b_};
        items.insert(items.end(), expected.begin(), expected.end());
        EXPECT_EQ(numbers.Items(), items);
    }
}

// The switch is asked once for every number that passes acceptance, when it is found, so a
// user who ticks it mid-page changes what follows only.
TEST_F(Extraction, DedupeIsAskedForEveryAcceptedNumber) {
    std::vector<std::string> lines = lines_;
    lines.push_back("FAX:0755-12345678");
    lines.push_back("FAX:0755-12345678");
    const std::vector<bool> answers = {false, true, false, true, false, true};
    std::size_t asked = 0;
    NumberList numbers;
    std::string fax_label;
    ExtractFaxNumbers(
        lines, fax_label, numbers, [&] { return answers.at(asked++); }, nullptr);
    EXPECT_EQ(asked, answers.size());
    // a (off), b (on, new), 075512345678 (off), a (on: listed, skipped), a (off), a (on,
    // skipped).
    EXPECT_EQ(numbers.Items(), (std::vector<std::string>{a_, b_, "075512345678", a_}));
}

TEST_F(Extraction, EmptyPageAddsNothing) {
    NumberList numbers;
    std::string fax_label;
    int calls = 0;
    ExtractFaxNumbers(
        {}, fax_label, numbers,
        [&] {
            ++calls;
            return true;
        },
        [&](const std::string&) { ++calls; });
    ExtractFaxNumbersFromText("", numbers, true, [&](const std::string&) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(numbers.Empty());
    EXPECT_EQ(fax_label, "FAX:");
}

TEST_F(Extraction, WholeTextGivesWhatTheLinesGive) {
    for (const char* line_break : {"\r\n", "\n"}) {
        std::string page;
        for (const std::string& line : lines_) {
            page += line + line_break;
        }
        for (const bool dedupe : {false, true}) {
            const PageResults results = ExtractAllWays(page, dedupe);
            EXPECT_EQ(results.text_path, results.every_line);
            EXPECT_EQ(results.lines_path, results.every_line);
            EXPECT_EQ(results.every_line.size(), dedupe ? 3u : 4u);
        }
    }
}

// Page lines are cut to 4096 bytes before the rules see them; the cut may shorten a number or
// remove its label altogether, in both paths alike.
TEST(ExtractFaxNumbersFromText, LinesAreCutTo4096Bytes) {
    const std::string label = "FAX:0755-12345678";
    const auto filler = [](std::size_t bytes) { return std::string(bytes, '.'); };
    struct Case {
        std::string page;
        std::vector<std::string> numbers;
    };
    const std::vector<Case> cases = {
        {filler(4096 - label.size()) + label + "\r\nnext", {"0755-12345678"}},
        {filler(4096 - label.size()) + label, {"0755-12345678"}},
        {filler(4097 - label.size()) + label + "\n", {"0755-1234567"}},
        {filler(4093) + label + "\n" + label, {"0755-12345678"}},
        {filler(5000) + label + "\n" + filler(10) + "\r\n" + label + label, {"0755-12345678"}},
        // A lone CR belongs to its line and counts towards the 4096 bytes.
        {filler(4096 - label.size()) + "\r" + label + "\n", {"0755-1234567"}},
        // The label appears only after the cut, in a line holding a label shape before it.
        {"fax" + filler(4096) + label, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.size());
        const PageResults results = ExtractAllWays(c.page, false);
        EXPECT_EQ(results.every_line, c.numbers);
        EXPECT_EQ(results.lines_path, c.numbers);
        EXPECT_EQ(results.text_path, c.numbers);
    }
}

// Random lines built from the pieces labels are made of. The generator is seeded, so a failure
// reproduces.
class RandomLines {
public:
    explicit RandomLines(std::uint32_t seed) : random_(seed) {}

    // Half the lines are shaped like a label and a number, each part drawn from its pieces;
    // the other half are pieces at random.
    std::string Line() {
        static const std::vector<std::string> labels = {Gbk("传真"),
                                                        "FAX",
                                                        "fax",
                                                        "Fax",
                                                        "fAx",
                                                        "F A X",
                                                        "F  AX",
                                                        "f a x",
                                                        "TELEFAX",
                                                        "(Fax) ",
                                                        "(fax)",
                                                        Gbk("（FAX）"),
                                                        Gbk("传"),
                                                        "\xB4\xAB\xD5",
                                                        "FA",
                                                        "\x81"
                                                        "F",
                                                        "\x81"
                                                        "fax",
                                                        "\xC4\xB4\xAB\xD5\xE6",
                                                        "\xC4\xB2\xB4\xAB\xD5\xE6"};
        static const std::vector<std::string> separators = {
            Gbk("："),     ":",         ";",         " ", "  ",      "   ",
            Gbk("号码："), Gbk("至："), Gbk("号码"), "",  Gbk("　"), "\t",
            " :",          Gbk("；"),   Gbk("："),   ":", ": "};
        static const std::vector<std::string> digits = {
            "0755",     "12345678", "0", "9",    "-",    "--",       "---",  Gbk("－"),
            "+",        "(",        ")", "0086", "86",   "086",      "21",   "1234",
            "\xA3",     "ext",      " ", ".",    "0755", "12345678", "1234", "0755-12345678",
            "12345678", "(0755)"};
        static const std::vector<std::string> noise = {
            Gbk("电话"), Gbk("有限公司"), "\x81", "\xC4", Gbk("真"),  "x",   "X",       "A", "a",
            "F",         "TEL:",          " ",    "\r",   "\xD5\xE6", "max", "\xB4\xAB"};
        std::string line;
        if (Pick(2) == 0) {
            line += Pieces(noise, Pick(3));
            line += Pieces(labels, Pick(4) == 0 ? 2 : 1);
            line += Pieces(separators, 1);
            line += Pieces(digits, 2 + Pick(4));
            line += Pieces(noise, Pick(3));
        } else {
            for (std::size_t n = Pick(14); n > 0; --n) {
                const std::vector<std::string>* all[] = {&labels, &separators, &digits, &noise};
                line += Pieces(*all[Pick(4)], 1);
            }
        }
        return line;
    }

    std::mt19937& Engine() { return random_; }

private:
    std::size_t Pick(std::size_t below) {
        return std::uniform_int_distribution<std::size_t>(0, below - 1)(random_);
    }
    std::string Pieces(const std::vector<std::string>& from, std::size_t count) {
        std::string joined;
        for (; count > 0; --count) {
            joined += from[Pick(from.size())];
        }
        return joined;
    }

    std::mt19937 random_;
};

TEST(LineMayHoldFaxLabel, NeverTurnsAwayALineThatYields) {
    RandomLines random(20240531);
    std::size_t yielding = 0;
    const std::size_t kLines = 50000;
    for (std::size_t i = 0; i < kLines; ++i) {
        const std::string line = random.Line();
        if (!FaxNumberFromLine(line).empty()) {
            ++yielding;
            ASSERT_TRUE(LineMayHoldFaxLabel(line)) << line;
        }
    }
    // The pieces must actually make numbers often enough for the comparison to mean anything.
    EXPECT_GT(yielding, kLines / 40);
}

TEST(ExtractFaxNumbersFromText, MatchesTheLinesOnRandomPages) {
    RandomLines random(7);
    std::uniform_int_distribution<int> choice(0, 99);
    for (int page_number = 0; page_number < 200; ++page_number) {
        std::string page;
        const int lines = choice(random.Engine());
        for (int i = 0; i < lines; ++i) {
            const int shape = choice(random.Engine());
            if (shape < 3) {
                // A line near or over the cut.
                page += std::string(4080 + choice(random.Engine()) % 30, '.');
            }
            page += random.Line();
            if (i + 1 < lines || shape % 2 == 0) {
                page += shape < 50 ? "\r\n" : "\n";
            }
        }
        for (const bool dedupe : {false, true}) {
            SCOPED_TRACE(page_number);
            const PageResults results = ExtractAllWays(page, dedupe);
            ASSERT_EQ(results.text_path, results.every_line) << page;
            ASSERT_EQ(results.lines_path, results.every_line) << page;
        }
    }
}

}  // namespace
}  // namespace velmofax::harvest
