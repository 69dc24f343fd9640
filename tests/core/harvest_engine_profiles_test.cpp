#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "harvest/engine_profiles.h"
#include "harvest/keyword_encoding.h"
#include "tests/support/case_name.h"
#include "text/gbk_codec.h"

namespace velmofax::harvest {
namespace {

// Turns a failed lookup into an exception, so a misspelt engine name in a case fails its test with
// that name instead of dereferencing null. In a test that loops over cases, the throw ends the
// whole loop. The reference comes out of the table, so the table has to outlive it; the tests keep
// theirs in a local for that reason.
const Engine& EngineNamed(const EngineTable& table, std::string_view name) {
    const Engine* engine = table.FindByName(name);
    if (engine == nullptr) {
        throw std::logic_error("no engine " + std::string(name));
    }
    return *engine;
}

TEST(EngineProfiles, TheTenThenTheEnginesOfTodayInSelectorOrder) {
    std::vector<std::string_view> names;
    for (const EngineProfile& profile : EngineProfiles()) {
        names.push_back(profile.name);
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{
                         "Baidu", "Google", "Yahoo", "Soso", "Sogou", "Gougou", "Youdao", "Live",
                         "Zhongsou", "114search", "BaiduHttps", "SogouHttps", "Bing", "So360"}));
    // The table binds the profiles to hosts in the same order.
    const EngineTable table;
    ASSERT_EQ(table.Engines().size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(table.Engines()[i].Profile().name, names[i]);
    }
}

// The address a run composes: url_base for the keyword line "abc", then the engine's PageSuffix.
struct AddressCase {
    // GoogleTest accepts only letters, digits and underscores here, and the name must be unique
    // within the suite.
    const char* name;  // test name
    // Spelt exactly as in the profile; the lookup is case-sensitive, so "baidu" would find
    // nothing.
    const char* engine;
    // Counted the engine's own way: Soso, Gougou and Zhongsou begin at 1, the others at 0. The
    // second page of a run is therefore 2 for the former and 1 for the latter.
    std::int32_t page_index;
    // Changes the outcome only in Gougou's rows: page 3 ends in "&f=1&t=-1" as kFirst, while later
    // pages end in "&restype=-1". For the other engines, the index alone makes the difference.
    PageKind kind;
    // Compared byte for byte, so parameter order, empty parameters and the unescaped "|" in
    // Google's address all count.
    const char* address;
};

class EngineAddressTest : public ::testing::TestWithParam<AddressCase> {};

// For BaiduLast the base gives everything up to and including "&pn=", with "abc" already placed
// after "word=". The suffix for index 74 is then 74 * 10 followed by the tail, "740&cl=3". Neither
// part is a usable address alone, and a character moved from one to the other goes unnoticed here;
// the suffix tests further down catch that.
TEST_P(EngineAddressTest, ComposesTheRunsAddress) {
    const AddressCase& c = GetParam();
    // Default construction means the built-in hosts, so the expected addresses don't depend on a
    // settings file.
    const EngineTable table;
    const Engine& engine = EngineNamed(table, c.engine);
    // The keyword text is made for one particular engine, hence the selector key and the table.
    // Live's expected addresses carry "abc" as %61%62%63, the hex codes of its letters, where the
    // other engines show it plain.
    const std::string keyword = KeywordText("abc", engine.SelectorKey(), table);
    EXPECT_EQ(engine.Base(keyword) + engine.PageSuffix(c.page_index, c.kind), c.address);
}

constexpr PageKind kFirst = PageKind::kFirst;
// Tells which suffix is wanted, not which index: the NextKeyword rows pair index 0 with kLater,
// even for engines whose runs start at 1.
constexpr PageKind kLater = PageKind::kLater;

// Per engine: the run's first page (start index, first-page suffix), its second page, the first
// page of a following keyword (index 0, later-page suffix) and the last page the limit allows.
INSTANTIATE_TEST_SUITE_P(
    Engines, EngineAddressTest,
    ::testing::Values(
        AddressCase{"BaiduFirst", "Baidu", 0, kFirst,
                    "http://www.baidu.com/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0&word=abc&pn=0&cl=3"},
        AddressCase{"BaiduSecond", "Baidu", 1, kLater,
                    "http://www.baidu.com/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0&word=abc&pn=10&cl=3"},
        AddressCase{"BaiduNextKeyword", "Baidu", 0, kLater,
                    "http://www.baidu.com/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0&word=abc&pn=0&cl=3"},
        AddressCase{
            "BaiduLast", "Baidu", 74, kLater,
            "http://www.baidu.com/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0&word=abc&pn=740&cl=3"},
        AddressCase{"GoogleFirst", "Google", 0, kFirst,
                    "http://www.google.com/search?q=abc&hl=zh-CN&lr=lang_zh-CN|lang_zh-TW"
                    "&newwindow=1&start=0&sa=N"},
        AddressCase{"GoogleSecond", "Google", 1, kLater,
                    "http://www.google.com/search?q=abc&hl=zh-CN&lr=lang_zh-CN|lang_zh-TW"
                    "&newwindow=1&start=10&sa=N"},
        AddressCase{"GoogleNextKeyword", "Google", 0, kLater,
                    "http://www.google.com/search?q=abc&hl=zh-CN&lr=lang_zh-CN|lang_zh-TW"
                    "&newwindow=1&start=0&sa=N"},
        AddressCase{"GoogleLast", "Google", 74, kLater,
                    "http://www.google.com/search?q=abc&hl=zh-CN&lr=lang_zh-CN|lang_zh-TW"
                    "&newwindow=1&start=740&sa=N"},
        AddressCase{"YahooFirst", "Yahoo", 0, kFirst,
                    "http://www.yahoo.cn/s?p=abc&pid=hp&v=web&b=0"},
        AddressCase{"YahooSecond", "Yahoo", 1, kLater,
                    "http://www.yahoo.cn/s?p=abc&pid=hp&v=web&b=10"},
        AddressCase{"YahooNextKeyword", "Yahoo", 0, kLater,
                    "http://www.yahoo.cn/s?p=abc&pid=hp&v=web&b=0"},
        AddressCase{"YahooLast", "Yahoo", 98, kLater,
                    "http://www.yahoo.cn/s?p=abc&pid=hp&v=web&b=980"},
        AddressCase{"SosoFirst", "Soso", 1, kFirst,
                    "http://www.soso.com/q?w=abc&lr=&sc=web&ch=w.p&filter=1&num=10&gid=&cin=&site="
                    "&pg=1"},
        AddressCase{"SosoSecond", "Soso", 2, kLater,
                    "http://www.soso.com/q?w=abc&lr=&sc=web&ch=w.p&filter=1&num=10&gid=&cin=&site="
                    "&pg=2"},
        AddressCase{"SosoNextKeyword", "Soso", 0, kLater,
                    "http://www.soso.com/q?w=abc&lr=&sc=web&ch=w.p&filter=1&num=10&gid=&cin=&site="
                    "&pg=0"},
        AddressCase{"SosoLast", "Soso", 59, kLater,
                    "http://www.soso.com/q?w=abc&lr=&sc=web&ch=w.p&filter=1&num=10&gid=&cin=&site="
                    "&pg=59"},
        AddressCase{"SogouFirst", "Sogou", 0, kFirst,
                    "http://www.sogou.com/web?query=abc&pid=58009401&page=0"
                    "&duppid=1&p=40040100&dp=1&w=01019900&dr=1"},
        AddressCase{"SogouSecond", "Sogou", 1, kLater,
                    "http://www.sogou.com/web?query=abc&pid=58009401&page=1"
                    "&duppid=1&p=40040100&dp=1&w=01019900&dr=1"},
        AddressCase{"SogouNextKeyword", "Sogou", 0, kLater,
                    "http://www.sogou.com/web?query=abc&pid=58009401&page=0"
                    "&duppid=1&p=40040100&dp=1&w=01019900&dr=1"},
        AddressCase{"SogouLast", "Sogou", 98, kLater,
                    "http://www.sogou.com/web?query=abc&pid=58009401&page=98"
                    "&duppid=1&p=40040100&dp=1&w=01019900&dr=1"},
        AddressCase{"GougouFirst", "Gougou", 1, kFirst,
                    "http://search.gougou.com/bfs?search=abc&page=1&id=10000001&f=1&t=-1"},
        AddressCase{"GougouSecond", "Gougou", 2, kLater,
                    "http://search.gougou.com/bfs?search=abc&page=2&id=10000001&restype=-1"},
        AddressCase{"GougouNextKeyword", "Gougou", 0, kLater,
                    "http://search.gougou.com/bfs?search=abc&page=0&id=10000001&restype=-1"},
        AddressCase{"GougouLast", "Gougou", 75, kLater,
                    "http://search.gougou.com/bfs?search=abc&page=75&id=10000001&restype=-1"},
        // The watchdog asks again with the first-page suffix at whatever index the run is at.
        AddressCase{"GougouFirstSuffixLaterIndex", "Gougou", 3, kFirst,
                    "http://search.gougou.com/bfs?search=abc&page=3&id=10000001&f=1&t=-1"},
        AddressCase{"YoudaoFirst", "Youdao", 0, kFirst,
                    "http://www.youdao.com/search?q=abc&start=0&keyfrom=web.page"},
        AddressCase{"YoudaoSecond", "Youdao", 1, kLater,
                    "http://www.youdao.com/search?q=abc&start=10&keyfrom=web.page"},
        AddressCase{"YoudaoNextKeyword", "Youdao", 0, kLater,
                    "http://www.youdao.com/search?q=abc&start=0&keyfrom=web.page"},
        AddressCase{"YoudaoLast", "Youdao", 48, kLater,
                    "http://www.youdao.com/search?q=abc&start=480&keyfrom=web.page"},
        AddressCase{"LiveFirst", "Live", 0, kFirst,
                    "http://search.live.com/results.aspx?q=%61%62%63&first=1&FORM=PERE"},
        AddressCase{"LiveSecond", "Live", 1, kLater,
                    "http://search.live.com/results.aspx?q=%61%62%63&first=11&FORM=PERE"},
        AddressCase{"LiveNextKeyword", "Live", 0, kLater,
                    "http://search.live.com/results.aspx?q=%61%62%63&first=1&FORM=PERE"},
        AddressCase{"LiveLast", "Live", 98, kLater,
                    "http://search.live.com/results.aspx?q=%61%62%63&first=981&FORM=PERE"},
        AddressCase{"ZhongsouFirst", "Zhongsou", 1, kFirst,
                    "http://p.zhongsou.com/p?w=abc&b=1&n=0&pt=1&dt=1"},
        AddressCase{"ZhongsouSecond", "Zhongsou", 2, kLater,
                    "http://p.zhongsou.com/p?w=abc&b=2&n=0&pt=1&dt=1"},
        AddressCase{"ZhongsouNextKeyword", "Zhongsou", 0, kLater,
                    "http://p.zhongsou.com/p?w=abc&b=0&n=0&pt=1&dt=1"},
        AddressCase{"ZhongsouLast", "Zhongsou", 99, kLater,
                    "http://p.zhongsou.com/p?w=abc&b=99&n=0&pt=1&dt=1"},
        AddressCase{"Search114First", "114search", 0, kFirst,
                    "http://www.114search.com/search_web.html?id=1&fm=index&bt=s&st=web&kw=abc"
                    "&start=0"},
        AddressCase{"Search114Second", "114search", 1, kLater,
                    "http://www.114search.com/search_web.html?id=1&fm=index&bt=s&st=web&kw=abc"
                    "&start=10"},
        AddressCase{"Search114NextKeyword", "114search", 0, kLater,
                    "http://www.114search.com/search_web.html?id=1&fm=index&bt=s&st=web&kw=abc"
                    "&start=0"},
        AddressCase{"Search114Last", "114search", 98, kLater,
                    "http://www.114search.com/search_web.html?id=1&fm=index&bt=s&st=web&kw=abc"
                    "&start=980"},
        // The engines of today: UTF-8 keywords, their public address formats.
        AddressCase{"BaiduHttpsSecond", "BaiduHttps", 1, kLater,
                    "https://www.baidu.com/s?ie=utf-8&wd=%61%62%63&pn=10"},
        AddressCase{"SogouHttpsFirst", "SogouHttps", 0, kFirst,
                    "https://www.sogou.com/web?ie=utf8&query=%61%62%63&page=1"},
        AddressCase{"BingThird", "Bing", 2, kLater,
                    "https://cn.bing.com/search?q=%61%62%63&first=21"},
        AddressCase{"So360Second", "So360", 1, kLater,
                    "https://www.so.com/s?ie=utf-8&q=%61%62%63&pn=2"}),
    testing_support::CaseName());

// Start index and the last page index the limit lets a keyword reach.
struct LimitCase {
    const char* engine;
    // The same index as in the engine's "First" address case.
    std::int32_t start_index;
    // Inclusive, and equal to the index in the engine's "Last" address case, so a new limit has to
    // be entered in both tables. Pages per run are last - start + 1: Baidu's 0 to 74 and Gougou's
    // 1 to 75 both come to 75 pages.
    std::int32_t last_page_index;
};

TEST(EngineLimits, LastPageRequestedPerEngine) {
    const LimitCase cases[] = {{"Baidu", 0, 74},     {"Google", 0, 74},     {"Yahoo", 0, 98},
                               {"Soso", 1, 59},      {"Sogou", 0, 98},      {"Gougou", 1, 75},
                               {"Youdao", 0, 48},    {"Live", 0, 98},       {"Zhongsou", 1, 99},
                               {"114search", 0, 98}, {"BaiduHttps", 0, 75}, {"SogouHttps", 0, 99},
                               {"Bing", 0, 49},      {"So360", 0, 49}};
    const EngineTable table;
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.engine);
        const Engine& engine = EngineNamed(table, c.engine);
        EXPECT_EQ(engine.StartIndex(), c.start_index);
        // The test runs after a page, on that page's index plus one: the page at
        // last_page_index is still requested, the one after it is not.
        EXPECT_FALSE(engine.LimitReached(c.last_page_index));
        EXPECT_TRUE(engine.LimitReached(c.last_page_index + 1));
        EXPECT_FALSE(engine.LimitReached(0));
        EXPECT_FALSE(engine.LimitReached(-1));
        EXPECT_TRUE(engine.LimitReached(INT32_MAX));
    }
}

TEST(EnginePageSuffix, PageNumbersTakeSixtyFourBitsAndNoLeadingZeros) {
    const EngineTable table;
    // page_index * 10 + 1 overflows 32 bits at the top of page_index's range.
    EXPECT_EQ(EngineNamed(table, "Live").PageSuffix(INT32_MAX, PageKind::kFirst),
              "21474836471&FORM=PERE");
    // -2147483648 * 10 also leaves the 32-bit range, this time at the bottom.
    EXPECT_EQ(EngineNamed(table, "Baidu").PageSuffix(INT32_MIN, PageKind::kLater),
              "-21474836480&cl=3");
    // Negative indexes are multiplied like others, not clamped to 0.
    EXPECT_EQ(EngineNamed(table, "Baidu").PageSuffix(-1, PageKind::kFirst), "-10&cl=3");
    // Zero still yields one digit, and Yahoo adds nothing after the number.
    EXPECT_EQ(EngineNamed(table, "Yahoo").PageSuffix(0, PageKind::kFirst), "0");
    // Soso writes the index itself, without the factor 10.
    EXPECT_EQ(EngineNamed(table, "Soso").PageSuffix(7, PageKind::kLater), "7");
}

struct SelectionCase {
    const char* selector_text;
    const char* engine;  // nullptr: no engine
};

TEST(EngineSelection, ExactBytesOnly) {
    const SelectionCase cases[] = {
        {"http://www.baidu.com", "Baidu"},
        {"http://www.google.com", "Google"},
        {"http://www.yahoo.cn", "Yahoo"},
        {"http://www.soso.com", "Soso"},
        {"http://www.sogou.com", "Sogou"},
        {"http://www.gougou.com", "Gougou"},
        {"http://www.youdao.com", "Youdao"},
        {"http://www.live.com", "Live"},
        {"http://www.zhongsou.com", "Zhongsou"},
        {"http://www.114search.com", "114search"},
        {"http://www.baidu.com/", nullptr},
        {"http://www.baidu.com ", nullptr},
        {" http://www.baidu.com", nullptr},
        {"HTTP://www.baidu.com", nullptr},
        {"http://www.Baidu.com", nullptr},
        {"www.baidu.com", nullptr},
        {"https://www.baidu.com", "BaiduHttps"},
        {"https://www.sogou.com", "SogouHttps"},
        {"https://cn.bing.com", "Bing"},
        {"https://www.so.com", "So360"},
        {"http://cn.bing.com", nullptr},
        {"http://www.baidu.co", nullptr},
        {"", nullptr},
        // A query host that differs from the home host does not select.
        {"http://search.live.com", nullptr},
        {"http://search.gougou.com", nullptr},
        {"http://p.zhongsou.com", nullptr},
    };
    const EngineTable table;
    for (const SelectionCase& c : cases) {
        const Engine* engine = table.Find(c.selector_text);
        if (c.engine == nullptr) {
            EXPECT_EQ(engine, nullptr) << '"' << c.selector_text << '"';
        } else {
            ASSERT_NE(engine, nullptr) << c.selector_text;
            EXPECT_EQ(engine->Profile().name, c.engine);
            EXPECT_EQ(engine->SelectorKey(), c.selector_text);
        }
    }
    EXPECT_EQ(table.FindByName("baidu"), nullptr);
    EXPECT_EQ(table.Find(std::string("http://www.baidu.com\0", 21)), nullptr);
}

// The message is GBK while the literals here are UTF-8, so the expected texts go through Gbk
// first.
TEST(EngineSelection, UnknownEngineMessageQuotesTheTextAsItIs) {
    EXPECT_EQ(UnknownEngineMessage("http://www.baidu.com/"),
              text::Gbk("不支持的搜索引擎：http://www.baidu.com/，请重新选择搜索引擎！"));
    // The selector text is GBK already and goes in unchanged.
    EXPECT_EQ(UnknownEngineMessage(text::Gbk("百度")),
              text::Gbk("不支持的搜索引擎：百度，请重新选择搜索引擎！"));
    // Empty text gets the same message, with nothing between the colon and the comma.
    EXPECT_EQ(UnknownEngineMessage(""), text::Gbk("不支持的搜索引擎：，请重新选择搜索引擎！"));
}

// A page for the next-page rules: lines written in UTF-8 here, GBK when the rule sees them.
// Some lines are chosen for their GBK bytes: 癧 is B0 5B and 癩 is B0 5D (trail bytes "[" and
// "]"); 跋乱灰场 is B0 CF C2 D2 BB D2 B3 A1, which holds the bytes of 下一页 from its second byte.
struct NextPageCase {
    const char* name;
    const char* engine;
    // In page order, which matters for Google, whose rule looks at the last line. An empty list
    // stands for a page without lines.
    std::vector<const char*> lines;
    // Not simply false for an empty page: Google reports a next page there, Baidu and 114search do
    // not.
    bool offers_next_page;
};

class NextPageRuleTest : public ::testing::TestWithParam<NextPageCase> {};

TEST_P(NextPageRuleTest, ReadsThePagersLines) {
    const NextPageCase& c = GetParam();
    std::vector<std::string> lines;
    for (const char* line : c.lines) {
        // Converting first is essential, because the rules count and match bytes. In "第1页" the
        // first character takes two bytes in GBK, putting "1" at byte 3 as Sogou's rule wants; in
        // UTF-8 it takes three, putting "1" at byte 4.
        lines.push_back(text::Gbk(line));
    }
    const EngineTable table;
    // Judges the page's text only; whether the page limit still permits another request is
    // LimitReached's separate answer.
    EXPECT_EQ(EngineNamed(table, c.engine).OffersNextPage(lines), c.offers_next_page);
}

// Most rejected rows miss one condition of an otherwise accepted line, so a failure points at the
// condition that changed. Sogou's byte position counts from 1 and concerns the first "1" only: in
// "p1 [2]" it is byte 2, in "第21页 [1]" byte 4, and both are refused although the rest of the line
// fits. Google works the other way round: with "帮助" as last line and no 下一页, the answer is true,
// because "Google" is missing from that line.
INSTANTIATE_TEST_SUITE_P(
    Rules, NextPageRuleTest,
    ::testing::Values(
        // Baidu: 下一页, "[" and "]", and begins with 上一页 or "1", all on one line.
        NextPageCase{"BaiduPagerOfFirstPage", "Baidu", {"相关搜索", "1 [2] [3] 下一页"}, true},
        NextPageCase{"BaiduPagerOfLaterPage", "Baidu", {"上一页 [1] 2 [3] 下一页"}, true},
        NextPageCase{"BaiduWithoutBrackets", "Baidu", {"1 2 3 下一页"}, false},
        NextPageCase{"BaiduWithoutClosingBracket", "Baidu", {"1 [2 [3 下一页"}, false},
        NextPageCase{"BaiduLeadingSpace", "Baidu", {" 1 [2] [3] 下一页"}, false},
        NextPageCase{"BaiduBeginsOtherwise", "Baidu", {"第1页 [2] [3] 下一页"}, false},
        NextPageCase{"BaiduConditionsOnTwoLines", "Baidu", {"1 [2] [3]", "下一页"}, false},
        NextPageCase{"BaiduBracketsAsTrailBytes", "Baidu", {"1 癧2癩 下一页"}, true},
        NextPageCase{"BaiduMarkerFromTrailByte", "Baidu", {"1 [2] 跋乱灰场"}, true},
        NextPageCase{"BaiduEmptyPage", "Baidu", {}, false},
        // Google: 下一页 anywhere; else the last line decides: without "Google" there is more.
        NextPageCase{"GoogleMarker", "Google", {"下一页", "Copyright 2008 Google"}, true},
        NextPageCase{
            "GoogleLastLineNamesGoogle", "Google", {"结果", "Copyright 2008 Google"}, false},
        NextPageCase{
            "GoogleGoogleNotOnLastLine", "Google", {"Copyright 2008 Google", "帮助"}, true},
        NextPageCase{"GoogleEmptyLastLine", "Google", {"Copyright 2008 Google", ""}, true},
        NextPageCase{"GoogleCaseSensitive", "Google", {"google"}, true},
        NextPageCase{"GoogleEmptyPage", "Google", {}, true},
        // Yahoo: 下一页>相关搜索 and begins with <上一页 or "1".
        NextPageCase{"YahooFirstPage", "Yahoo", {"1 2 3 下一页>相关搜索"}, true},
        NextPageCase{"YahooLaterPage", "Yahoo", {"<上一页 1 2 3 下一页>相关搜索"}, true},
        NextPageCase{"YahooSpaceInMarker", "Yahoo", {"1 2 3 下一页> 相关搜索"}, false},
        NextPageCase{"YahooPreviousWithoutAngle", "Yahoo", {"上一页 1 2 下一页>相关搜索"}, false},
        NextPageCase{"YahooBeginsOtherwise", "Yahoo", {"2 3 下一页>相关搜索"}, false},
        // Soso: " 下一页> " with both spaces.
        NextPageCase{"SosoMarker", "Soso", {"1 2 3 下一页> "}, true},
        NextPageCase{"SosoMarkerAtLineStart", "Soso", {"下一页> 1 2 3"}, false},
        NextPageCase{"SosoNoTrailingSpace", "Soso", {"1 2 3 下一页>"}, false},
        NextPageCase{"SosoSpaceBeforeAngle", "Soso", {"1 2 3 下一页 > "}, false},
        // Sogou: 下一页>>, "[" and "]", and begins with <<上一页 or has its first "1" at byte 3.
        NextPageCase{"SogouLaterPage", "Sogou", {"<<上一页 [1] 2 [3] 下一页>>"}, true},
        NextPageCase{"SogouFirstOneAfterChinese", "Sogou", {"第1页 [2] [3] 下一页>>"}, true},
        NextPageCase{"SogouFirstOneAtByteTwo", "Sogou", {"p1 [2] 下一页>>"}, false},
        NextPageCase{"SogouFirstOneAtByteThreeAscii", "Sogou", {"p 1 [2] 下一页>>"}, true},
        NextPageCase{"SogouBeginsWithOne", "Sogou", {"1 [2] [3] 下一页>>"}, false},
        NextPageCase{"SogouFirstOneAtByteFour", "Sogou", {"第21页 [1] 下一页>>"}, false},
        NextPageCase{"SogouWithoutBrackets", "Sogou", {"第1页 2 3 下一页>>"}, false},
        NextPageCase{"SogouSingleAngle", "Sogou", {"第1页 [2] [3] 下一页>"}, false},
        NextPageCase{"SogouBracketsAsTrailBytes", "Sogou", {"第1页 癧2癩 下一页>>"}, true},
        // Gougou and Zhongsou: "] 下一页".
        NextPageCase{"GougouMarker", "Gougou", {"[1] [2] 下一页"}, true},
        NextPageCase{"GougouNoSpace", "Gougou", {"[1] [2]下一页"}, false},
        NextPageCase{"GougouNoBracket", "Gougou", {"1 2 下一页"}, false},
        NextPageCase{"GougouBracketAsTrailByte", "Gougou", {"1 癩 下一页"}, true},
        NextPageCase{"ZhongsouMarker", "Zhongsou", {"[1] [2] 下一页"}, true},
        NextPageCase{"ZhongsouNoSpace", "Zhongsou", {"[2]下一页"}, false},
        // Youdao, Live, 114search: 下一页 anywhere.
        NextPageCase{"YoudaoMarker", "Youdao", {"结果", "上一页 下一页"}, true},
        NextPageCase{"YoudaoSplitMarker", "Youdao", {"下一 页"}, false},
        NextPageCase{"YoudaoMarkerFromTrailByte", "Youdao", {"跋乱灰场"}, true},
        NextPageCase{"LiveMarker", "Live", {"下一页"}, true},
        NextPageCase{"LiveNoMarker", "Live", {"上一页", ""}, false},
        NextPageCase{"Search114Marker", "114search", {"1 2 下一页"}, true},
        NextPageCase{"Search114EmptyPage", "114search", {}, false}),
    testing_support::CaseName());

}  // namespace
}  // namespace velmofax::harvest
