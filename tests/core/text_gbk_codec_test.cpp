#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "text/gbk_codec.h"

namespace velmofax::text {
namespace {

struct CodecCase {
    const char* name;
    const char* utf8;
    std::string gbk;
};

class GbkCodecTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(GbkCodecTest, ConvertsBothWays) {
    const CodecCase& c = GetParam();
    EXPECT_EQ(GbkFromUtf8(c.utf8), c.gbk);
    EXPECT_EQ(Utf8FromGbk(c.gbk), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, GbkCodecTest,
    ::testing::Values(CodecCase{"Empty", "", ""}, CodecCase{"Ascii", "abc FAX:", "abc FAX:"},
                      CodecCase{"ChineseKeyword", "深圳 机械 传真:",
                                "\xC9\xEE\xDB\xDA\x20\xBB\xFA\xD0\xB5\x20\xB4\xAB\xD5\xE6\x3A"},
                      CodecCase{"FullWidthPunctuation", "传真：（FAX）",
                                "\xB4\xAB\xD5\xE6\xA3\xBA\xA3\xA8\x46\x41\x58\xA3\xA9"},
                      CodecCase{"FullWidthHyphen", "0755－12345678",
                                "0755\xA3\xAD"
                                "12345678"},
                      // Code page 936 as Windows has it: 0x80 is the euro sign.
                      CodecCase{"EuroSignIs0x80", "€", "\x80"}),
    testing_support::CaseName());

TEST(GbkCodec, CharactersOutsideGbkBecomeQuestionMarks) {
    EXPECT_EQ(GbkFromUtf8("a\xE0\xB8\x81"
                          "b"),
              "a?b");                                 // Thai ko kai
    EXPECT_EQ(GbkFromUtf8("\xF0\x9F\x98\x80"), "?");  // an emoji, outside the BMP
    const std::u16string lone_surrogate = u"x\xD800y";
    EXPECT_EQ(GbkFromUtf16(lone_surrogate), "x?y");
}

struct HoldsCase {
    const char* name;
    std::string utf8;
    bool held;
};

class GbkHoldsTest : public ::testing::TestWithParam<HoldsCase> {};

// What a keyword list is warned about: only characters that a search would not send as typed.
TEST_P(GbkHoldsTest, SaysWhetherConversionLosesNothing) {
    EXPECT_EQ(GbkHoldsUtf8(GetParam().utf8), GetParam().held);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GbkHoldsTest,
    ::testing::Values(HoldsCase{"Empty", "", true}, HoldsCase{"Ascii", "fax: 0755", true},
                      HoldsCase{"Chinese", "深圳 机械 传真：", true},
                      HoldsCase{"QuestionMarkOfItsOwn", "传真?", true},
                      HoldsCase{"EuroSign", "€", true}, HoldsCase{"Korean", "서울 传真", false},
                      HoldsCase{"EmojiOutsideTheBmp", "传真 \xF0\x9F\x93\xA0", false},
                      HoldsCase{"IllFormedUtf8", "a\xC3", false}),
    testing_support::CaseName());

TEST(GbkCodec, BytesThatAreNotGbkBecomeReplacementCharacters) {
    EXPECT_EQ(Utf16FromGbk("a\xB4"), u"a\uFFFD");       // lone lead byte at the end
    EXPECT_EQ(Utf16FromGbk("\xB4\x20z"), u"\uFFFD z");  // lead byte without a trail byte
}

// Page text: the spaces GBK lacks read as spaces, every other character as GbkFromUtf16 gives
// it ("?" for what GBK lacks, the full-width space kept).
TEST(GbkCodec, PageTextSpacesGbkLacksBecomeSpaces) {
    struct Case {
        std::u16string page;
        std::string gbk;
    };
    const std::vector<Case> cases = {
        {u"传真：\u00A0\u00A0(86)0755-88982169", Gbk("传真：  (86)0755-88982169")},
        {u"a\u2000b\u200Ac\u202Fd\u205Fe", "a b c d e"},
        // Neighbours of the ranges are not spaces: U+1FFF is no character, and the zero-width
        // U+200B and U+2060 are dropped, as every conversion drops them.
        {u"\u1FFFx\u200By\u2060\u2030", "?xy\xA1\xEB"},
        {u"传真　0755\u0E01", Gbk("传真　0755?")},
        {u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8FromGbk(c.gbk));
        EXPECT_EQ(GbkFromPageText(c.page), c.gbk);
    }
    // Without a page's spaces the text converts as any other.
    EXPECT_EQ(GbkFromUtf16(u"a\u00A0b"), "a?b");
}

TEST(GbkCodec, Utf16RoundTripKeepsLineBreaks) {
    const std::u16string page = u"第一行\n传真：0755-1\r\n";
    EXPECT_EQ(Utf16FromGbk(GbkFromUtf16(page)), page);
}

}  // namespace
}  // namespace velmofax::text
