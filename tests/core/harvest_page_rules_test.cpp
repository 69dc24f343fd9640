// The rules that see the document: next-page links and result entries by CSS selector (matched
// by the browser, handed over as PageFacts), how the engines file gives and mends them, and a
// profile written back as a section of the file.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "harvest/engine_profiles.h"
#include "harvest/engine_settings_file.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"

namespace velmofax::harvest {
namespace {

const Engine& Named(const EngineTable& table, std::string_view name) {
    const Engine* engine = table.FindByName(name);
    if (engine == nullptr) {
        throw std::logic_error("no engine " + std::string(name));
    }
    return *engine;
}

std::vector<std::string> Gbk(std::initializer_list<const char*> utf8_lines) {
    std::vector<std::string> lines;
    for (const char* line : utf8_lines) {
        lines.push_back(text::Gbk(line));
    }
    return lines;
}

// A page of a built-in engine of today: its visible lines and the link facts the browser found.
struct NextPageCase {
    const char* name;
    const char* engine;
    std::vector<std::string> lines;
    std::vector<bool> links;  // beside the profile's NextPageLink selectors
    NextPageFinding expected;
};

class NextPageDecisionTest : public ::testing::TestWithParam<NextPageCase> {};

TEST_P(NextPageDecisionTest, EitherRuleOffersTheNextPage) {
    const NextPageCase& c = GetParam();
    const EngineTable table;
    PageFacts facts;
    facts.next_page_links = c.links;
    const NextPageFinding finding = Named(table, c.engine).FindNextPage(c.lines, facts);
    EXPECT_EQ(finding.text_line, c.expected.text_line);
    EXPECT_EQ(finding.link_selector, c.expected.link_selector);
    EXPECT_EQ(finding.Offered(), c.expected.Offered());
}

constexpr NextPageFinding kNeither{};
constexpr NextPageFinding kByText{true, std::nullopt};
constexpr NextPageFinding kByLink{false, 0};
constexpr NextPageFinding kByBoth{true, 0};

INSTANTIATE_TEST_SUITE_P(
    Pages, NextPageDecisionTest,
    ::testing::Values(
        // Bing's arrow has a title and no visible text: only the link rule sees it.
        NextPageCase{"BingArrowWithoutText", "Bing", Gbk({"1", "2", "3"}), {true}, kByLink},
        NextPageCase{"BingLastPage", "Bing", Gbk({"1", "2", "3"}), {false}, kNeither},
        // 360 Search's pager and its result count on one line.
        NextPageCase{"So360PagerAndCountOnOneLine",
                     "So360",
                     Gbk({"12345678910下一页找到相关结果约16,100,000个"}),
                     {true},
                     kByBoth},
        // A pager hidden by the page's style: its link is in the document, its text is not.
        NextPageCase{"So360HiddenPager", "So360", Gbk({"找到相关结果约100个"}), {true}, kByLink},
        // Text alone, when the document was not looked at (no facts).
        NextPageCase{
            "BaiduTextWithoutFacts", "BaiduHttps", Gbk({"< 上一页", "下一页 >"}), {}, kByText},
        NextPageCase{"BaiduLastPage", "BaiduHttps", Gbk({"< 上一页", "1", "2"}), {false}, kNeither},
        NextPageCase{"SogouNextLink", "SogouHttps", Gbk({"下一页"}), {true}, kByBoth},
        NextPageCase{"EmptyPage", "SogouHttps", {}, {false}, kNeither}),
    testing_support::CaseName());

TEST(NextPageDecision, TheFirstMatchingSelectorIsNamed) {
    PageFacts facts;
    facts.next_page_links = {false, true, true};
    EXPECT_EQ(DecideNextPage(false, facts), (NextPageFinding{false, 1}));
    EXPECT_EQ(DecideNextPage(true, PageFacts{}), kByText);
}

TEST(TodaysEngines, AskForTheirSelectorsAndKnowTheirNoResultsText) {
    const EngineTable table;
    for (const char* name : {"BaiduHttps", "SogouHttps", "Bing", "So360"}) {
        SCOPED_TRACE(name);
        const Engine& engine = Named(table, name);
        const PageQuery query = engine.DocumentQuery();
        EXPECT_FALSE(query.next_page_links.empty());
        EXPECT_FALSE(query.result_items.empty());
        EXPECT_FALSE(engine.Profile().next_page.Empty());
        EXPECT_FALSE(engine.Profile().no_results_texts.empty());
        EXPECT_TRUE(engine.ShowsNoResults(engine.Profile().no_results_texts[0] + "x"));
        EXPECT_FALSE(engine.ShowsNoResults(text::Gbk("找到相关结果约100个")));
    }
    // The ten original engines ask for nothing: their pages are read as they always were.
    for (std::size_t i = 0; i < kOriginalEngineCount; ++i) {
        EXPECT_TRUE(table.Engines()[i].DocumentQuery().Empty())
            << table.Engines()[i].Profile().name;
    }
}

class PageRuleSectionsTest : public core_test::TemporaryDirectoryTest {
protected:
    EngineTable TableFrom(std::string_view content) {
        WriteAll(dir_ / kEngineSettingsFileName, content);
        return EngineTable::FromProgramDirectory(dir_);
    }
};

TEST_F(PageRuleSectionsTest, ASectionsLinesReplaceTheEnginesListOfThatKey) {
    const EngineTable table = TableFrom(
        "[Bing]\n"
        "NextPageLink = a.next\n"
        "NextPageLink = \"nav a[title='下一页']\"\n"
        "NoResultsText = 没有结果\n");
    const EngineProfile& bing = Named(table, "Bing").Profile();
    EXPECT_EQ(bing.next_page_links,
              (std::vector<std::string>{"a.next", text::Gbk("nav a[title='下一页']")}));
    EXPECT_EQ(bing.no_results_texts, Gbk({"没有结果"}));
    // What the section does not give stays built in.
    EXPECT_EQ(bing.result_items, Named(EngineTable(), "Bing").Profile().result_items);
    EXPECT_EQ(bing.next_page, Named(EngineTable(), "Bing").Profile().next_page);
}

TEST_F(PageRuleSectionsTest, ANewEngineMayHaveALinkRuleAlone) {
    const EngineTable table = TableFrom(
        "[Finder]\nSelector = http://find.test\nQuery = http://find.test/s?q=\n"
        "PageParameter = &p=\nPageLimit = 9\nNextPageLink = #next\nResultItem = .hit\n");
    const Engine& finder = Named(table, "Finder");
    EXPECT_TRUE(finder.Profile().next_page.Empty());
    PageFacts facts;
    facts.next_page_links = {true};
    const std::vector<std::string> lines = Gbk({"1 2 3 下一页", "x"});
    EXPECT_EQ(finder.FindNextPage(lines, facts), kByLink);
    // Its text rule tests nothing and so holds on no line.
    EXPECT_EQ(finder.FindNextPage(lines, PageFacts{}), kNeither);
    EXPECT_FALSE(finder.OffersNextPage(lines));
    EXPECT_EQ(finder.DocumentQuery(), (PageQuery{{"#next"}, {".hit"}}));
}

TEST_F(PageRuleSectionsTest, AQuirkIsGivenByName) {
    const EngineTable table = TableFrom(
        "[Finder]\nSelector = http://find.test\nQuery = http://find.test/s?q=\n"
        "PageParameter = &p=\nPageLimit = 9\nNextPageQuirk = last-line-without-google\n"
        "NextPageContains = next\n");
    EXPECT_EQ(Named(table, "Finder").Profile().next_page.quirk,
              NextPageRule::Quirk::kLastLineWithoutGoogle);
}

// A file made before the engines of today were built in, as the old example had it: Baidu moved
// to https. The file keeps working; the built-in engine of today steps aside.
TEST_F(PageRuleSectionsTest, AFileThatGaveASelectorOfTodayKeepsIt) {
    const EngineTable table = TableFrom(
        "[Baidu]\nSelector = https://www.baidu.com\nQuery = https://www.baidu.com/s?ie=utf-8&wd=\n"
        "Encoding = utf8\n");
    EXPECT_EQ(table.Find("https://www.baidu.com"), table.FindByName("Baidu"));
    EXPECT_EQ(table.FindByName("BaiduHttps"), nullptr);
    EXPECT_NE(table.FindByName("SogouHttps"), nullptr);
    EXPECT_EQ(table.Engines().size(), EngineProfiles().size() - 1);
}

// What the section gives, compared as the run uses it: PageLimit is written with a factor of 1.
void ExpectSameEngine(const EngineProfile& read, const EngineProfile& original) {
    EngineProfile expected = original;
    expected.limit = (original.limit + original.limit_factor - 1) / original.limit_factor;
    expected.limit_factor = 1;
    EXPECT_EQ(read.name, expected.name);
    EXPECT_EQ(Engine(read).SelectorKey(), Engine(expected).SelectorKey());
    EXPECT_EQ(Engine(read).QueryAddress(), Engine(expected).QueryAddress());
    EXPECT_EQ(read.encoding, expected.encoding);
    EXPECT_EQ(read.page_parameter, expected.page_parameter);
    EXPECT_EQ(read.page_number_factor, expected.page_number_factor);
    EXPECT_EQ(read.page_number_offset, expected.page_number_offset);
    EXPECT_EQ(read.first_page_suffix, expected.first_page_suffix);
    EXPECT_EQ(read.later_page_suffix, expected.later_page_suffix);
    EXPECT_EQ(read.start_index, expected.start_index);
    EXPECT_EQ(read.limit, expected.limit);
    EXPECT_EQ(read.limit_factor, expected.limit_factor);
    EXPECT_EQ(read.next_page, expected.next_page);
    EXPECT_EQ(read.verification_address_parts, expected.verification_address_parts);
    EXPECT_EQ(read.verification_texts, expected.verification_texts);
    EXPECT_EQ(read.next_page_links, expected.next_page_links);
    EXPECT_EQ(read.result_items, expected.result_items);
    EXPECT_EQ(read.no_results_texts, expected.no_results_texts);
    for (std::int32_t index : {0, 1, 74, 75, 76, 98, 99, 100}) {
        EXPECT_EQ(Engine(read).LimitReached(index), Engine(original).LimitReached(index)) << index;
    }
}

TEST_F(PageRuleSectionsTest, EveryBuiltInProfileWrittenAsASectionReadsBackTheSame) {
    for (const EngineProfile& profile : EngineProfiles()) {
        SCOPED_TRACE(profile.name);
        const std::string section = ProfileSection(profile);
        const EngineTable table = TableFrom(section);
        ExpectSameEngine(Named(table, profile.name).Profile(), profile);
    }
}

TEST_F(PageRuleSectionsTest, ANewEngineWrittenAsASectionReadsBackTheSame) {
    const std::string file =
        "[Finder]\nSelector = https://find.test:8443\nQuery = https://q.find.test/s?q=\n"
        "Encoding = plain\nPageParameter = &p=\nFirstPageSuffix = &a=1\nPageLimit = 20\n"
        "NextPageContains = \" 下一页 \"\nNextPageContains = \"\"x\"\"\nNextPageBeginsWith = 1\n"
        "ResultItem = li.hit\nVerificationText = 请验证\n";
    const EngineTable table = TableFrom(file);
    const EngineProfile& finder = Named(table, "Finder").Profile();
    EXPECT_EQ(finder.next_page.line_contains, Gbk({" 下一页 ", "\"x\""}));
    const std::string section = ProfileSection(finder);
    EXPECT_NE(section.find("LaterPageSuffix = &a=1\n"), std::string::npos) << section;
    ExpectSameEngine(Named(TableFrom(section), "Finder").Profile(), finder);
}

}  // namespace
}  // namespace velmofax::harvest
