#include "harvest/side_by_side_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmofax::harvest {
namespace {

// What the one journal behind the lanes heard.
class HeardJournal final : public RunJournal {
public:
    void RunStarted(const RunOpening& opening) noexcept override { openings.push_back(opening); }
    void PageProcessed(const PageReport& page) noexcept override {
        pages.push_back(page.engine_name);
    }
    void RunEnded(RunEnding ending, std::int32_t keyword_position) noexcept override {
        endings.emplace_back(ending, keyword_position);
    }

    std::vector<RunOpening> openings;
    std::vector<std::string> pages;
    std::vector<std::pair<RunEnding, std::int32_t>> endings;
};

PageReport PageOf(const char* engine) {
    PageReport page;
    page.engine_name = engine;
    return page;
}

class SideBySideJournalTest : public ::testing::Test {
protected:
    void StartAll() {
        RunOpening opening;
        opening.engine_text = "http://www.baidu.com";
        opening.engine_name = "Baidu";
        opening.start_line = 2;
        for (std::size_t i = 0; i < journal_.Lanes(); ++i) {
            journal_.Lane(i).RunStarted(opening);
        }
    }

    HeardJournal heard_;
    SideBySideJournal journal_{
        &heard_,
        {"http://www.baidu.com", "http://www.google.com", "http://www.yahoo.com"},
        {"Baidu", "Google", "Yahoo"}};
};

TEST_F(SideBySideJournalTest, OneRunNamesEveryEngineAndTakesEveryPage) {
    StartAll();
    ASSERT_EQ(heard_.openings.size(), 1u);
    EXPECT_EQ(heard_.openings[0].start_line, 2);
    EXPECT_EQ(heard_.openings[0].other_engine_names, (std::vector<std::string>{"Google", "Yahoo"}));
    EXPECT_EQ(heard_.openings[0].other_engine_texts,
              (std::vector<std::string>{"http://www.google.com", "http://www.yahoo.com"}));
    journal_.Lane(1).PageProcessed(PageOf("Google"));
    journal_.Lane(0).PageProcessed(PageOf("Baidu"));
    EXPECT_EQ(heard_.pages, (std::vector<std::string>{"Google", "Baidu"}));
}

// The run ends with the last engine: stopped when any engine was, at the smallest position.
TEST_F(SideBySideJournalTest, EndsWithTheLastEngineAtTheSmallestPosition) {
    struct Case {
        const char* name;
        std::vector<std::pair<RunEnding, std::int32_t>> lanes;  // in the order they end
        std::pair<RunEnding, std::int32_t> heard;
    };
    const Case cases[] = {
        {"all through the list",
         {{RunEnding::kFinished, 9}, {RunEnding::kFinished, 9}, {RunEnding::kFinished, 9}},
         {RunEnding::kFinished, 9}},
        {"one blocked early",
         {{RunEnding::kFinished, 9}, {RunEnding::kStopped, 3}, {RunEnding::kFinished, 9}},
         {RunEnding::kStopped, 3}},
        {"the slowest last",
         {{RunEnding::kStopped, 7}, {RunEnding::kStopped, 5}, {RunEnding::kStopped, 6}},
         {RunEnding::kStopped, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard_ = HeardJournal();
        StartAll();
        for (std::size_t i = 0; i < c.lanes.size(); ++i) {
            EXPECT_TRUE(heard_.endings.empty());
            journal_.Lane(i).RunEnded(c.lanes[i].first, c.lanes[i].second);
        }
        ASSERT_EQ(heard_.endings.size(), 1u);
        EXPECT_EQ(heard_.endings[0], c.heard);
    }
}

}  // namespace
}  // namespace velmofax::harvest
