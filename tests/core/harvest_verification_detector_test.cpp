/*
 * Checks how a page is judged to be a verification page from its address, its GBK text and a flag
 * saying whether it shows results. Two tables of cases drive parameterized suites: one varies the
 * address while the page looks like results, the other keeps a sign-free address and varies the
 * text and the flag. An address sign decides by itself, whereas a text sign counts only when the
 * flag is false. Single tests then cover signs supplied by the caller, matching at character
 * boundaries and the built-in lists. Each test builds its own detector, so no state passes between
 * them.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/verification_detector.h"
#include "tests/support/case_name.h"
#include "text/gbk_codec.h"

namespace velmofax::harvest {
namespace {

// The detector compares GBK bytes, so Chinese literals pass through here first; their UTF-8 bytes
// would differ from the ones it looks for.
std::string G(std::string_view utf8) {
    return text::Gbk(utf8);
}

// --- Addresses ---

struct AddressCase {
    const char* name;
    const char* address;
    bool verification;
};
// GoogleTest finds this overload by argument-dependent lookup, so a failing case prints its name
// instead of the raw bytes of the struct.
void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class VerificationAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(VerificationAddressTest, AddressPartsCountBeforeTheQueryOnly) {
    const AddressCase& c = GetParam();
    const VerificationDetector detector;
    EXPECT_EQ(detector.AddressMatches(c.address), c.verification);
    // An address sign needs no help from the text, and a result page's look does not hide it.
    EXPECT_EQ(detector.IsVerificationPage(c.address, G("百度一下\r\n1 [2] 下一页"), true),
              c.verification);
}

// Signs match in the host or path in either letter case, and everything from '?' or '#' on is
// ignored. "captcha" in a path is enough for a match, but "/baidu?word=captcha" is not one, since
// there it is merely the searched word. The query of ResultPage likewise spells D1E9 D6A4 C2EB, a
// text sign in percent-encoded GBK, and must not count.
INSTANTIATE_TEST_SUITE_P(
    Addresses, VerificationAddressTest,
    ::testing::Values(
        AddressCase{"BaiduCaptchaHost",
                    "https://wappass.baidu.com/static/captcha/tuxing.html?&ak=c27bbc89&backurl=x",
                    true},
        AddressCase{"GoogleSorry", "https://www.google.com/sorry/index?continue=https://www.goo",
                    true},
        AddressCase{"SogouAntispider", "http://www.sogou.com/antispider/?from=%2Fweb%3Fquery",
                    true},
        AddressCase{"CaptchaAnywhereInThePath", "http://127.0.0.1:8080/check/captcha.html", true},
        AddressCase{"UpperCaseHost", "HTTP://WAPPASS.BAIDU.COM/", true},
        AddressCase{"KeywordInTheQuery", "http://127.0.0.1:8080/baidu?word=captcha&pn=0&cl=3",
                    false},
        AddressCase{"SorryInTheFragment", "http://www.example.com/page#/sorry/", false},
        AddressCase{"ResultPage", "http://www.baidu.com/s?wd=%D1%E9%D6%A4%C2%EB&pn=10", false},
        AddressCase{"Empty", "", false}),
    testing_support::CaseName());

TEST(VerificationDetectorTest, AnEnginesOwnSignsJoinTheBuiltInOnes) {
    const std::vector<std::string> parts = {"/Verify/", ""};
    const std::vector<std::string> texts = {G("请拖动滑块完成拼图"), ""};
    const VerificationDetector detector(parts, texts);
    EXPECT_TRUE(detector.AddressMatches("http://so.example/verify/?u=1"));
    EXPECT_TRUE(detector.AddressMatches("http://so.example/sorry/"));
    EXPECT_FALSE(detector.AddressMatches("http://so.example/search?q=verify"));
    EXPECT_TRUE(detector.TextMatches(G("安全检查\r\n请拖动滑块完成拼图\r\n")));
    EXPECT_TRUE(detector.TextMatches(G("unusual traffic")));
    // A sign has to occur whole: this page holds only four of the nine characters of the added
    // sign.
    EXPECT_FALSE(detector.TextMatches(G("拖动滑块")));
    // Empty signs are no signs: they would match everything.
    EXPECT_FALSE(detector.IsVerificationPage("http://so.example/s?q=x", G("结果"), false));
}

// --- Page texts, built like the engines' pages ---

struct TextCase {
    const char* name;
    std::string text;  // GBK
    // Handed to the detector as it stands, so each case must set it to agree with what its text
    // shows.
    bool shows_results;
    bool verification;
};
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class VerificationTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(VerificationTextTest, ShortPagesThatAskForProofAreVerificationPages) {
    const TextCase& c = GetParam();
    const VerificationDetector detector;
    // The address carries no sign, which leaves the decision to the text and the flag.
    EXPECT_EQ(detector.IsVerificationPage("http://127.0.0.1:8080/baidu?word=a&pn=0", c.text,
                                          c.shows_results),
              c.verification);
}

// Results with a snippet that mentions a verification code: a fax label and a pager.
std::string ResultPageMentioning(std::string_view utf8_snippet, bool numbers, bool pager) {
    // The title line already contains "验证码", so every page built here carries a text sign whatever
    // the snippet says.
    std::string page =
        G("百度一下，找到相关结果约 1,230 个\r\n深圳市示例电子有限公司 - 短信验证码模块\r\n");
    page += G(utf8_snippet) + "\r\n";
    if (numbers) {
        page += G("电话：0755-12345678 传真：0755-87654321\r\n");
    }
    page += G("www.dianzi.example/ 2010-5-6 - 百度快照\r\n");
    if (pager) {
        page += G("1 [2] [3] [4] 下一页>\r\n");
    }
    return page;
}

// For the snippet pages the flag is true when numbers or a pager are present: (false, true) and
// (true, false) both count as results, and only (false, false) lets the text sign win. NoResults
// and EmptyPage show that a lack of results is not a sign by itself.
INSTANTIATE_TEST_SUITE_P(
    Pages, VerificationTextTest,
    ::testing::Values(
        TextCase{"BaiduSecurityCheck",
                 G("百度安全验证\r\n网络不给力，请稍后重试\r\n返回首页\r\n问题反馈\r\n"), false,
                 true},
        TextCase{"GoogleUnusualTraffic",
                 "About this page\r\n\r\nOur systems have detected unusual traffic from your "
                 "computer network. This page checks to see if it's really you sending the "
                 "requests, and not a robot.\r\nWhy did this happen?\r\n",
                 false, true},
        TextCase{"SogouAbnormalAccess",
                 G("用户您好，我们的系统检测到您网络中存在异常访问请求。\r\n此验证码用于确认这些"
                   "请求是您的正常行为而不是自动程序发出的，需要您协助验证。\r\n提交\r\n"),
                 false, true},
        TextCase{"HumanCheck", G("请完成人机验证后继续访问\r\n"), false, true},
        TextCase{"AbnormalTraffic", G("检测到异常流量\r\n"), false, true},
        TextCase{"UpperCaseEnglish", "UNUSUAL TRAFFIC FROM YOUR NETWORK\r\n", false, true},
        TextCase{"NoResults", G("抱歉，没有找到与“深圳 机械 传真”相关的网页。\r\n"), false, false},
        TextCase{"EmptyPage", "", false, false},
        TextCase{"SnippetAmongNumbersAndPager",
                 ResultPageMentioning("提供手机验证码接收、短信验证码平台服务", true, true), true,
                 false},
        TextCase{"SnippetWithAPagerOnly",
                 ResultPageMentioning("网站安全验证与人机验证服务", false, true), true, false},
        TextCase{"SnippetWithNumbersOnly", ResultPageMentioning("遇到异常流量怎么办", true, false),
                 true, false},
        // The same page without numbers or pager: nothing tells it from a verification page.
        TextCase{"SnippetWithoutResults", ResultPageMentioning("提供手机验证码接收", false, false),
                 false, true}),
    testing_support::CaseName());

TEST(VerificationDetectorTest, TextsMatchOnlyWhereACharacterBegins) {
    const VerificationDetector detector;
    // "验证码" is D1E9 D6A4 C2EB. Here its bytes stand one byte off, inside the characters B0D1,
    // E9D6, A4C2 and EBB0, each of them GBK: the page does not say "验证码".
    const std::string shifted = "\xB0\xD1\xE9\xD6\xA4\xC2\xEB\xB0";
    // Guards the test data: a plain byte search does find the sign, at offset 1, so the rejections
    // below are due to character boundaries and not to mistyped bytes.
    ASSERT_NE(shifted.find(G("验证码")), std::string::npos);
    EXPECT_FALSE(detector.TextMatches(shifted));
    // After "abc" the false hit starts at byte 4, while the "x" case below has a true one at byte
    // 1. Whether an offset is even or odd therefore proves nothing; characters must be followed
    // from the start, one byte for ASCII and two for these GBK characters.
    EXPECT_FALSE(detector.TextMatches("abc" + shifted + "\r\n" + shifted));
    // The same bytes where a character begins.
    EXPECT_TRUE(detector.TextMatches("\xB0\xD1" + G("验证码")));
    EXPECT_TRUE(detector.TextMatches("x" + G("验证码")));
    EXPECT_TRUE(detector.TextMatches(G("验证码")));
    // After a trail byte that is an ASCII letter ("\x81\x41" is one character), too.
    EXPECT_TRUE(detector.TextMatches("\x81\x41" + G("验证码")));
}

TEST(VerificationDetectorTest, BuiltInSignsAreTheDocumentedOnes) {
    // Exact counts make an added or removed sign fail here until the test is updated, and keep the
    // loops below from passing on empty lists.
    EXPECT_EQ(BuiltinVerificationAddressParts().size(), 5u);
    EXPECT_EQ(BuiltinVerificationTexts().size(), 8u);
    const VerificationDetector detector;
    for (std::string_view part : BuiltinVerificationAddressParts()) {
        EXPECT_TRUE(detector.AddressMatches("http://h.example/x" + std::string(part) + "y"))
            << part;
    }
    for (std::string_view sign : BuiltinVerificationTexts()) {
        // Built-in texts are listed in UTF-8, hence the conversion of each sign, whereas extra
        // texts go to the constructor already in GBK.
        EXPECT_TRUE(detector.TextMatches(G("前言\r\n") + G(sign) + "\r\n")) << sign;
    }
}

}  // namespace
}  // namespace velmofax::harvest
