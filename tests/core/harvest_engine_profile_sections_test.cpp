// Sections of velmofaxengines.ini: engines the user defines, and built-in engines with changed
// rules.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harvest/engine_profiles.h"
#include "harvest/engine_settings_file.h"
#include "harvest/keyword_encoding.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::harvest {
namespace {

// A new engine with every key, and a built-in one with a changed next-page marker.
constexpr char kSections[] =
    "# engines of our own\n"
    "Google=127.0.0.1:8081\n"
    "\n"
    "[Finder]\n"
    "Selector = https://find.test:8443\n"
    "Query = https://query.find.test/s?ie=utf-8&q=\n"
    "Encoding = utf8\n"
    "PageParameter = &p=\n"
    "PageNumberFactor = 10\n"
    "PageNumberOffset = 1\n"
    "FirstPageSuffix = &from=home\n"
    "LaterPageSuffix = &from=pager\n"
    "StartIndex = 1\n"
    "PageLimit = 20\n"
    "  # a comment inside a section\n"
    "NextPageContains = 下一页\n"
    "NextPageContains = \"] \"\n"
    "NextPageBeginsWith = 1\n"
    "NextPageBeginsWith = \"上一页 \"\n"
    "VerificationAddress = /verify/\n"
    "VerificationText = 请完成安全验证\n"
    "VerificationText = \" 拖动滑块 \"\n"
    "\r\n"
    "[Baidu]\r\n"
    "\tNextPageContains\t=\t下一页>\r\n"
    "[Plain-1]\n"
    "Selector=http://plain.test\n"
    "Query=http://plain.test/find?kw=\n"
    "Encoding=plain\n"
    "PageParameter=&page=\n"
    "PageLimit=5\n"
    "FirstPageSuffix=&x=1\n"
    "NextPageContains=more\n";

// Shared by the plain and the parameterized tests below. A test hands over the text of a settings
// file, the fixture writes it into the test's temporary directory under the name the program looks
// for, and the table is read back through FromProgramDirectory, so the tests cover file reading as
// well as parsing.
class EngineSectionsTest : public core_test::TemporaryDirectoryTest {
protected:
    // The bad-line tests also put this path into the message they expect, so writing the file and
    // checking its name cannot drift apart.
    std::filesystem::path SettingsFile() const { return dir_ / kEngineSettingsFileName; }

    // Writes and parses in one step. A UserError from parsing passes through to the caller;
    // ErrorFromFile and the EXPECT_THROW near the end of the file rely on that.
    EngineTable TableFrom(std::string_view content) {
        WriteAll(SettingsFile(), content);
        return EngineTable::FromProgramDirectory(dir_);
    }

    // The UserError that reading the file throws, as UTF-8; empty when nothing is thrown.
    std::string ErrorFromFile(std::string_view content) {
        // The table itself is dropped, since only the exception matters here. Other exception
        // types are not caught and fail the test.
        try {
            TableFrom(content);
        } catch (const UserError& error) {
            // The message is GBK, while the expected texts in this file are UTF-8 literals, so it
            // is converted before comparing.
            return text::Utf8FromGbk(error.what());
        }
        // An accepted file gives an empty string, which cannot equal an expected message because
        // those start with fixed text. A bad line that is wrongly accepted therefore fails its
        // test.
        return {};
    }

    // OffersNextPage compares GBK bytes, but the cases are written in UTF-8. Without this
    // conversion the Chinese markers would not match.
    static std::vector<std::string> GbkLines(const std::vector<const char*>& utf8_lines) {
        std::vector<std::string> lines;
        for (const char* line : utf8_lines) {
            lines.push_back(text::Gbk(line));
        }
        return lines;
    }
};

TEST_F(EngineSectionsTest, NewEnginesFollowTheBuiltInOnesInFileOrder) {
    const EngineTable table = TableFrom(kSections);
    std::vector<std::string> names;
    for (const Engine& engine : table.Engines()) {
        names.push_back(engine.Profile().name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Baidu", "Google", "Yahoo", "Soso", "Sogou", "Gougou",
                                        "Youdao", "Live", "Zhongsou", "114search", "BaiduHttps",
                                        "SogouHttps", "Bing", "So360", "Finder", "Plain-1"}));
    const Engine* finder = table.FindByName("Finder");
    ASSERT_NE(finder, nullptr);
    EXPECT_FALSE(finder->Profile().built_in);
    EXPECT_TRUE(table.FindByName("Baidu")->Profile().built_in);
    EXPECT_EQ(finder->SelectorKey(), "https://find.test:8443");
    EXPECT_EQ(finder->HomeHost(), "find.test:8443");
    EXPECT_EQ(finder->QueryHost(), "query.find.test");
    EXPECT_EQ(finder->QueryAddress(), "https://query.find.test/s?ie=utf-8&q=");
    EXPECT_EQ(table.Find("https://find.test:8443"), finder);
    EXPECT_EQ(table.Find("http://find.test:8443"), nullptr);
    EXPECT_EQ(finder->StartIndex(), 1);
    EXPECT_FALSE(finder->LimitReached(19));
    EXPECT_TRUE(finder->LimitReached(20));

    // Verification signatures in GBK, quotes keeping the spaces inside them.
    EXPECT_EQ(std::vector<std::string>(finder->ExtraVerificationAddressParts().begin(),
                                       finder->ExtraVerificationAddressParts().end()),
              (std::vector<std::string>{"/verify/"}));
    EXPECT_EQ(std::vector<std::string>(finder->ExtraVerificationTexts().begin(),
                                       finder->ExtraVerificationTexts().end()),
              (std::vector<std::string>{text::Gbk("请完成安全验证"), text::Gbk(" 拖动滑块 ")}));
    EXPECT_TRUE(table.FindByName("Baidu")->ExtraVerificationTexts().empty());

    // A host line still applies beside the sections.
    EXPECT_EQ(table.FindByName("Google")->SelectorKey(), "http://127.0.0.1:8081");
}

// The address a run composes on a new engine, for the keyword line " 传真 a ".
struct SectionAddressCase {
    const char* name;
    const char* engine;
    // The index before factor and offset are applied, so it differs from the number in the address
    // when a section sets them.
    std::int32_t page_index;
    // Chooses between the first-page and later-page suffix independently of page_index: index 0
    // with kLater, as when a run goes on to its next keyword, still takes the later suffix.
    PageKind kind;
    const char* address;
};

// WithParamInterface only adds the case parameter; the test base and the file helpers come from
// EngineSectionsTest.
class SectionAddressTest : public EngineSectionsTest,
                           public ::testing::WithParamInterface<SectionAddressCase> {};

TEST_P(SectionAddressTest, ComposesTheRunsAddress) {
    const SectionAddressCase& c = GetParam();
    const EngineTable table = TableFrom(kSections);
    const Engine* engine = table.FindByName(c.engine);
    ASSERT_NE(engine, nullptr);
    // KeywordText is given the selector text and the table because the encoding depends on the
    // engine. In the expected addresses the outer blanks of the keyword line are gone, while the
    // inner one becomes %20 in utf8, + in gbk and stays a space in plain.
    const std::string keyword = KeywordText(text::Gbk(" 传真 a "), engine->SelectorKey(), table);
    // Base ends with the keyword and PageSuffix adds the page parameter and the suffix, so their
    // sum is the complete address.
    EXPECT_EQ(engine->Base(keyword) + engine->PageSuffix(c.page_index, c.kind), c.address);
}

// Plain-1 gives neither factor nor offset, so its page number is the index itself: index 4 gives
// &page=4. Its expected keyword is spelled in GBK byte escapes. The space after \xE6 also ends
// that escape; a letter a directly behind it would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Engines, SectionAddressTest,
    ::testing::Values(
        // UTF-8, page number 10 * index + 1, the first page's suffix on the run's first page.
        SectionAddressCase{"Utf8FirstPage", "Finder", 1, PageKind::kFirst,
                           "https://query.find.test/s?ie=utf-8&q=%E4%BC%A0%E7%9C%9F%20%61&p=11"
                           "&from=home"},
        SectionAddressCase{"Utf8SecondPage", "Finder", 2, PageKind::kLater,
                           "https://query.find.test/s?ie=utf-8&q=%E4%BC%A0%E7%9C%9F%20%61&p=21"
                           "&from=pager"},
        SectionAddressCase{"Utf8NextKeyword", "Finder", 0, PageKind::kLater,
                           "https://query.find.test/s?ie=utf-8&q=%E4%BC%A0%E7%9C%9F%20%61&p=1"
                           "&from=pager"},
        // The keyword as it is; the later pages take the first page's suffix when none is given.
        SectionAddressCase{"PlainFirstPage", "Plain-1", 0, PageKind::kFirst,
                           "http://plain.test/find?kw=\xB4\xAB\xD5\xE6 a&page=0&x=1"},
        SectionAddressCase{"PlainLaterPage", "Plain-1", 4, PageKind::kLater,
                           "http://plain.test/find?kw=\xB4\xAB\xD5\xE6 a&page=4&x=1"},
        // A built-in engine whose section changes only its rule keeps its addresses.
        SectionAddressCase{"ChangedBaiduKeepsItsAddress", "Baidu", 1, PageKind::kLater,
                           "http://www.baidu.com/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0"
                           "&word=%B4%AB%D5%E6+a&pn=10&cl=3"}),
    testing_support::CaseName());

TEST_F(EngineSectionsTest, GbkEncodingIsTheDefault) {
    // Leaves out the optional keys to show their defaults: gbk keywords, the page number equal to
    // the index, start index 0 and no suffix after it. A single NextPageBeginsWith is enough of a
    // next-page rule, so NextPageContains may be missing.
    const EngineTable table = TableFrom(
        "[Mini]\nSelector = http://mini.test\nQuery = http://mini.test/?q=\n"
        "PageParameter = &n=\nPageLimit = 3\nNextPageBeginsWith = >\n");
    const Engine* mini = table.FindByName("Mini");
    ASSERT_NE(mini, nullptr);
    // Index 2 gives &n=2. The kFirst page adds nothing more, as no FirstPageSuffix is set.
    EXPECT_EQ(mini->Base(KeywordText(text::Gbk("传真 a"), "http://mini.test", table)) +
                  mini->PageSuffix(2, PageKind::kFirst),
              "http://mini.test/?q=%B4%AB%D5%E6+a&n=2");
    EXPECT_EQ(mini->StartIndex(), 0);
}

// A next-page rule from the file: one line holds every "contains" text and begins with one of
// the "begins with" texts.
struct SectionRuleCase {
    const char* name;
    const char* engine;
    // Text lines of a result page in UTF-8, converted by GbkLines before the check.
    std::vector<const char*> lines;
    // True when at least one line satisfies the whole rule by itself; parts of the rule met on
    // different lines do not add up.
    bool offers_next_page;
};

class SectionRuleTest : public EngineSectionsTest,
                        public ::testing::WithParamInterface<SectionRuleCase> {};

TEST_P(SectionRuleTest, ReadsThePagersLines) {
    const SectionRuleCase& c = GetParam();
    const EngineTable table = TableFrom(kSections);
    EXPECT_EQ(table.FindByName(c.engine)->OffersNextPage(GbkLines(c.lines)), c.offers_next_page);
}

// Finder needs 下一页 and "] " on one line that begins with 1 or "上一页 ". So "1 [2]下一页" fails for the
// missing space, and "第1页 [2] 下一页" fails for its beginning alone. In the trail-byte case 跋乱灰场 is
// B0 CF C2 D2 BB D2 B3 A1, and the six bytes from CF on are 下一页. Plain-1 has no beginning to meet,
// but its text is case-sensitive: "more pages" matches and "More" does not.
INSTANTIATE_TEST_SUITE_P(
    Rules, SectionRuleTest,
    ::testing::Values(
        SectionRuleCase{"AllOnOneLine", "Finder", {"结果", "1 [2] 下一页"}, true},
        SectionRuleCase{"BeginsWithTheOtherText", "Finder", {"上一页 [1] 2 下一页"}, true},
        SectionRuleCase{"QuotedSpaceCounts", "Finder", {"1 [2]下一页"}, false},
        SectionRuleCase{"BeginsOtherwise", "Finder", {"第1页 [2] 下一页"}, false},
        SectionRuleCase{"TextsOnTwoLines", "Finder", {"1 [2] ", "下一页"}, false},
        SectionRuleCase{"NoLines", "Finder", {}, false},
        // Compared as GBK bytes: 跋乱灰场 holds the bytes of 下一页 from its second byte.
        SectionRuleCase{"FoundFromATrailByte", "Finder", {"1 [2] 跋乱灰场"}, true},
        // Baidu's rule is replaced as a whole: no brackets, no beginning needed any more.
        SectionRuleCase{"ChangedBaiduMarker", "Baidu", {"第2页 下一页>"}, true},
        SectionRuleCase{"ChangedBaiduOldPager", "Baidu", {"1 [2] [3] 下一页"}, false},
        SectionRuleCase{"ContainsOnly", "Plain-1", {"no", "more pages"}, true},
        SectionRuleCase{"ContainsOnlyMissing", "Plain-1", {"More"}, false}),
    testing_support::CaseName());

TEST_F(EngineSectionsTest, ByteOrderMarkAndBuiltInHostsInASection) {
    const EngineTable table = TableFrom(
        "\xEF\xBB\xBF[Live]\r\nSelector = https://www.bing.com\r\n"
        "Query = https://cn.bing.com/search?q=\r\n");
    const Engine* live = table.FindByName("Live");
    EXPECT_EQ(live->SelectorKey(), "https://www.bing.com");
    EXPECT_EQ(live->QueryAddress(), "https://cn.bing.com/search?q=");
    // The rest of the built-in profile stays: UTF-8 keywords, "&first=", 10 * index + 1.
    EXPECT_EQ(live->Base(KeywordText("ab", live->SelectorKey(), table)) +
                  live->PageSuffix(1, PageKind::kLater),
              "https://cn.bing.com/search?q=%61%62&first=11&FORM=PERE");
    EXPECT_EQ(table.Engines().size(), EngineProfiles().size());
}

// Selector texts must be unique, but the check has to use the texts as the file leaves them, not
// the built-in ones. Otherwise [Old] would be refused for a text that Baidu no longer has.
TEST_F(EngineSectionsTest, AnEngineMayTakeASelectorAnotherOneGaveUp) {
    // Baidu moves to https, so the plain http text is free for a new engine.
    const EngineTable table = TableFrom(
        "[Baidu]\nSelector = https://www.baidu.com\n"
        "[Old]\nSelector = http://www.baidu.com\nQuery = http://old.test/?q=\n"
        "PageParameter = &p=\nPageLimit = 2\nNextPageContains = x\n");
    // The former Baidu text must now lead to the new engine, with no trace of the built-in entry
    // left in the lookup.
    EXPECT_EQ(table.Find("http://www.baidu.com")->Profile().name, "Old");
    EXPECT_EQ(table.Find("https://www.baidu.com")->Profile().name, "Baidu");
}

// Ties the documentation to the parser: a change of keys or rules that makes the example invalid
// fails here.
TEST_F(EngineSectionsTest, ExampleFileInTheDocsIsValid) {
    // VELMOFAX_SOURCE_DIR has to be defined as a string by the build. Binary mode hands the bytes
    // on unchanged, line ends included.
    std::ifstream in(std::string(VELMOFAX_SOURCE_DIR) + "/docs/engines-example.ini",
                     std::ios::binary);
    ASSERT_TRUE(in.good());
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    const EngineTable table = TableFrom(content);
    // More than the ten built-in engines, so the example must define at least one new engine and
    // not just change existing ones.
    EXPECT_GT(table.Engines().size(), 10u);
    for (const Engine& engine : table.Engines()) {
        // Adds the engine's name to a failure inside the loop, which would otherwise not tell
        // which engine it was.
        SCOPED_TRACE(engine.Profile().name);
        // Checked for the built-in engines too: an example section may change a rule but must not
        // leave an engine without one.
        EXPECT_FALSE(engine.Profile().next_page.Empty());
        // The start index must lie below the page limit. With StartIndex = 1 and PageLimit = 1 the
        // limit would be reached before the first page.
        EXPECT_FALSE(engine.LimitReached(engine.StartIndex()));
    }
}

// A bad section line: the message names the file, the line and what is wrong, and quotes the
// line (UTF-8 here).
struct BadSectionCase {
    const char* name;
    // The whole file, byte for byte. Some cases hold bytes that are not valid UTF-8.
    std::string content;
    int bad_line;
    std::string reason;
    // Not always the line as written: a long line is cut and ends in "…", and a character GBK
    // cannot hold shows as "?".
    std::string quoted;
};

class EngineSectionBadLineTest : public EngineSectionsTest,
                                 public ::testing::WithParamInterface<BadSectionCase> {};

TEST_P(EngineSectionBadLineTest, NamesFileLineAndWhatIsWrong) {
    const BadSectionCase& c = GetParam();
    // The entire message is compared, so its wording, punctuation and order are fixed here: file,
    // line number, reason, then the quoted line.
    EXPECT_EQ(ErrorFromFile(c.content), "引擎设置文件 " + SettingsFile().string() + " 第 " +
                                            std::to_string(c.bad_line) + " 行有误，" + c.reason +
                                            "：" + c.quoted);
}

// A complete new engine; rows append or change lines.
const std::string kNewEngine =
    "[Yandex]\n"                                // line 1
    "Selector = https://www.bing.com\n"         // 2
    "Query = https://www.bing.com/search?q=\n"  // 3
    "PageParameter = &first=\n"                 // 4
    "PageLimit = 50\n"                          // 5
    "NextPageContains = 下一页\n";              // 6

BadSectionCase InNewEngine(const char* name, const std::string& line, const std::string& reason) {
    return BadSectionCase{name, kNewEngine + line + "\n", 7, reason, line};
}

// The string constructor that repeats takes a single char, but 页 is three bytes in UTF-8, so whole
// strings are appended. Zero times gives an empty string.
std::string Repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

// The range of PageNumberFactor, shared by its cases: zero, a word, a plus sign and a number too
// large for the integer type all get this one message. PageNumberOffset and StartIndex have ranges
// of their own.
const std::string kNumberRange = "应为 1 到 1000000 之间的整数";

INSTANTIATE_TEST_SUITE_P(
    Lines, EngineSectionBadLineTest,
    ::testing::Values(
        BadSectionCase{"HeaderWithoutBracket", "[Yandex\n", 1, "段落标题应为 [引擎名称]",
                       "[Yandex"},
        BadSectionCase{"HeaderWithTextAfter", "[Yandex] x\n", 1, "段落标题应为 [引擎名称]",
                       "[Yandex] x"},
        BadSectionCase{"NameWithSpace", "[Yandex search]\n", 1,
                       "引擎名称只能由字母、数字、“.”、“_”和“-”组成，至多 40 个字符",
                       "[Yandex search]"},
        BadSectionCase{"EmptyName", "[]\n", 1,
                       "引擎名称只能由字母、数字、“.”、“_”和“-”组成，至多 40 个字符", "[]"},
        BadSectionCase{"NameTooLong", "[" + std::string(41, 'a') + "]\n", 1,
                       "引擎名称只能由字母、数字、“.”、“_”和“-”组成，至多 40 个字符",
                       "[" + std::string(41, 'a') + "]"},
        BadSectionCase{"ChineseName", "[必应]\n", 1,
                       "引擎名称只能由字母、数字、“.”、“_”和“-”组成，至多 40 个字符", "[必应]"},
        BadSectionCase{"NameCaseOfABuiltInEngine", "[baidu]\n", 1,
                       "引擎名称与内置引擎 Baidu 只差大小写", "[baidu]"},
        BadSectionCase{"SectionTwice", kNewEngine + "[Yandex]\n", 7,
                       "引擎 Yandex 的段落已在第 1 行开始", "[Yandex]"},
        BadSectionCase{"BuiltInSectionTwice", "[Sogou]\n[Sogou]\n", 2,
                       "引擎 Sogou 的段落已在第 1 行开始", "[Sogou]"},
        InNewEngine("NoEquals", "Encoding utf8", "应为“设置项 = 值”"),
        InNewEngine("UnknownKey", "Colour = blue", "没有设置项 Colour"),
        // A key is named by its first 40 bytes at most; the line is quoted after it.
        BadSectionCase{"LongUnknownKeyIsCut", kNewEngine + std::string(300, 'k') + " = 1\n", 7,
                       "没有设置项 " + std::string(40, 'k') + "…", std::string(200, 'k') + "…"},
        InNewEngine("KeyInOtherCase", "encoding = utf8", "没有设置项 encoding"),
        InNewEngine("HostLineInASection", "Baidu=127.0.0.1", "主机行应写在第一个段落之前"),
        InNewEngine("KeyTwice", "PageLimit = 60", "设置项 PageLimit 已在第 5 行给出"),
        InNewEngine("SelectorTwice", "Selector = https://cn.bing.com",
                    "设置项 Selector 已在第 2 行给出"),
        InNewEngine("EncodingInCapitals", "Encoding = UTF8", "关键字编码应为 gbk、plain 或 utf8"),
        InNewEngine("SuffixWithSpace", "FirstPageSuffix = \"&form= \"",
                    "只能含有 ASCII 可见字符，不含空格"),
        InNewEngine("SuffixNotAscii", "FirstPageSuffix = &来源=1",
                    "只能含有 ASCII 可见字符，不含空格"),
        InNewEngine("FactorZero", "PageNumberFactor = 0", kNumberRange),
        InNewEngine("FactorNotANumber", "PageNumberFactor = ten", kNumberRange),
        InNewEngine("FactorWithPlus", "PageNumberFactor = +10", kNumberRange),
        InNewEngine("FactorHuge", "PageNumberFactor = 99999999999999999999", kNumberRange),
        InNewEngine("OffsetTooSmall", "PageNumberOffset = -1000001",
                    "应为 -1000000 到 1000000 之间的整数"),
        InNewEngine("StartIndexNegative", "StartIndex = -1", "应为 0 到 1000000 之间的整数"),
        InNewEngine("StartIndexFraction", "StartIndex = 1.5", "应为 0 到 1000000 之间的整数"),
        InNewEngine("EmptyText", "NextPageBeginsWith = \"\"", "文字不能为空"),
        InNewEngine("EmptyVerificationText", "VerificationText =", "文字不能为空"),
        InNewEngine("EmptyLinkSelector", "NextPageLink =", "文字不能为空"),
        InNewEngine("EmptyResultItem", "ResultItem = \"\"", "文字不能为空"),
        BadSectionCase{"NoResultsTextBeyondGbk", kNewEngine + "NoResultsText = 결과 없음\n", 7,
                       "含有 GBK 无法表示的字符", "NoResultsText = ?? ??"},
        InNewEngine(
            "UnknownQuirk", "NextPageQuirk = sometimes",
            "下一页规则的特例应为 none、first-one-at-third-byte 或 last-line-without-google"),
        BadSectionCase{"QuirkTwice", kNewEngine + "NextPageQuirk = none\nNextPageQuirk = none\n", 8,
                       "设置项 NextPageQuirk 已在第 7 行给出", "NextPageQuirk = none"},
        BadSectionCase{"TextGbkCannotHold", kNewEngine + "NextPageContains = 下一页😀\n", 7,
                       "含有 GBK 无法表示的字符", "NextPageContains = 下一页?"},
        // GBK where UTF-8 belongs: quoted as it is, which reads as the GBK it is.
        BadSectionCase{"GbkInsteadOfUtf8", kNewEngine + "VerificationText = \xD1\xE9\xD6\xA4\n", 7,
                       "不是 UTF-8 文字", "VerificationText = 验证"},
        // Selector: http:// or https:// and a host, nothing more.
        BadSectionCase{"SelectorFtp", "[Yandex]\nSelector = ftp://www.bing.com\n", 2,
                       "选择框文字应为 http:// 或 https:// 加主机名（可带端口）",
                       "Selector = ftp://www.bing.com"},
        BadSectionCase{"SelectorWithoutScheme", "[Yandex]\nSelector = www.bing.com\n", 2,
                       "选择框文字应为 http:// 或 https:// 加主机名（可带端口）",
                       "Selector = www.bing.com"},
        BadSectionCase{"SelectorWithPath", "[Yandex]\nSelector = https://www.bing.com/\n", 2,
                       "选择框文字应为 http:// 或 https:// 加主机名（可带端口）",
                       "Selector = https://www.bing.com/"},
        BadSectionCase{"SelectorSchemeInCapitals", "[Yandex]\nSelector = HTTPS://www.bing.com\n", 2,
                       "选择框文字应为 http:// 或 https:// 加主机名（可带端口）",
                       "Selector = HTTPS://www.bing.com"},
        // Query: a host and a path from "/" on.
        BadSectionCase{"QueryWithoutPath", "[Yandex]\nQuery = https://www.bing.com\n", 2,
                       "查询地址应为 http:// 或 https://、主机名（可带端口）和以“/”开始的路径，"
                       "路径只能含有 ASCII 可见字符",
                       "Query = https://www.bing.com"},
        BadSectionCase{"QueryWithSpace", "[Yandex]\nQuery = \"https://bing.test/s?a=b c&q=\"\n", 2,
                       "查询地址应为 http:// 或 https://、主机名（可带端口）和以“/”开始的路径，"
                       "路径只能含有 ASCII 可见字符",
                       "Query = \"https://bing.test/s?a=b c&q=\""},
        BadSectionCase{"QueryBadPort", "[Yandex]\nQuery = https://bing.test:0/s?q=\n", 2,
                       "查询地址应为 http:// 或 https://、主机名（可带端口）和以“/”开始的路径，"
                       "路径只能含有 ASCII 可见字符",
                       "Query = https://bing.test:0/s?q="},
        // Hosts given twice: in a host line and in the engine's section.
        BadSectionCase{"HostsInHostLineAndSection",
                       "Soso=127.0.0.4\n[Soso]\nQuery = http://127.0.0.5/q?w=\n", 3,
                       "引擎 Soso 的主机已在第 1 行给出", "Query = http://127.0.0.5/q?w="},
        // A new engine lacks what it needs; named at its header.
        BadSectionCase{"NewEngineLacksKeys", "# x\n[Yandex]\nSelector = https://www.bing.com\n", 2,
                       "新引擎缺少设置项 Query、PageParameter、PageLimit、NextPageContains",
                       "[Yandex]"},
        BadSectionCase{"NewEngineLacksNextPage",
                       "[Yandex]\nSelector = https://www.bing.com\n"
                       "Query = https://www.bing.com/search?q=\nPageParameter = &first=\n"
                       "PageLimit = 50\n[Sogou]\n",
                       1, "新引擎缺少设置项 NextPageContains", "[Yandex]"},
        // Two engines with one selector text: the later line is the bad one.
        BadSectionCase{"SelectorOfABuiltInEngine",
                       "[Yandex]\nSelector = http://www.baidu.com\n"
                       "Query = https://www.bing.com/search?q=\nPageParameter = &first=\n"
                       "PageLimit = 50\nNextPageContains = 下一页\n",
                       2, "选择框文字与引擎 Baidu 的相同", "Selector = http://www.baidu.com"},
        BadSectionCase{"SelectorOfAnEarlierNewEngine",
                       kNewEngine + "[Bing2]\nQuery = https://www.bing.com/search?q=\n"
                                    "PageParameter = &first=\nPageLimit = 50\n"
                                    "NextPageContains = 下一页\nSelector = https://www.bing.com\n",
                       12, "选择框文字与引擎 Yandex 的相同", "Selector = https://www.bing.com"},
        BadSectionCase{"SelectorOfAHostLine",
                       "Google=www.bing.com\n[Yahoo]\nSelector = http://www.bing.com\n", 3,
                       "选择框文字与引擎 Google 的相同", "Selector = http://www.bing.com"},
        // A long line is quoted up to 200 bytes (of GBK), between two characters.
        BadSectionCase{"LongLineIsCut", kNewEngine + "Colour = " + Repeated("页", 150) + "\n", 7,
                       "没有设置项 Colour", "Colour = " + Repeated("页", 95) + "…"}),
    testing_support::CaseName());

TEST_F(EngineSectionsTest, FirstBadLineOfTheFileIsNamed) {
    // A bad host line before a bad section: the host line is named, as the file always did.
    EXPECT_EQ(ErrorFromFile("Yandex=www.bing.com\n[Yandex]\nColour = blue\n"),
              "引擎设置文件 " + SettingsFile().string() + " 第 1 行有误：Yandex=www.bing.com");
}

TEST_F(EngineSectionsTest, BadFileLeavesTheTableAsItWas) {
    EngineTable table = TableFrom(kSections);
    ASSERT_EQ(table.Engines().size(), EngineProfiles().size() + 2);
    EXPECT_THROW(table = TableFrom(std::string(kSections) + "[Baidu]\n"), UserError);
    EXPECT_EQ(table.Engines().size(), EngineProfiles().size() + 2);
    EXPECT_EQ(table.FindByName("Google")->SelectorKey(), "http://127.0.0.1:8081");
}

}  // namespace
}  // namespace velmofax::harvest
