// The number list's sources: which keyword and run each row came from.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record/listed_number_sources.h"
#include "text/gbk_codec.h"

namespace velmofax::record {
namespace {

using Strings = std::vector<std::string>;
using text::Gbk;

ListedOrigin Recorded(RunId run) {
    return ListedOrigin{run, "http://www.baidu.com", "Baidu"};
}

// Every row's keyword (UTF-8), "-" for a row nobody labelled.
Strings Keywords(const ListedNumberSources& sources, std::size_t rows) {
    Strings keywords;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string_view keyword = sources.KeywordOf(row);
        keywords.push_back(keyword.empty() ? "-" : text::Utf8FromGbk(keyword));
    }
    return keywords;
}

TEST(ListedNumberSourcesTest, EachRowKnowsItsKeywordAndRun) {
    ListedNumberSources sources;
    sources.Label(0, 2, Gbk("深圳 机械"), Recorded(1));
    sources.Label(2, 3, Gbk("深圳 机械"), Recorded(1));  // the next page of the same keyword
    sources.Label(4, 6, Gbk("上海 食品"), ListedOrigin{});
    sources.Label(5, 7, Gbk("北京"), Recorded(2));  // starts inside the last one: cut
    sources.Label(7, 7, Gbk("空"), Recorded(2));    // a page that listed nothing

    EXPECT_EQ(Keywords(sources, 9), (Strings{"深圳 机械", "深圳 机械", "深圳 机械", "-",
                                             "上海 食品", "上海 食品", "北京", "-", "-"}));
    // The two pages of one keyword make one stretch; a keyword is stored once.
    ASSERT_EQ(sources.Stretches().size(), 3u);
    EXPECT_EQ(sources.Stretches()[0].end, 3u);
    EXPECT_EQ(sources.Stretches()[2].first, 6u);
    EXPECT_EQ(sources.Origin(sources.StretchOf(1)->origin).run, 1);
    EXPECT_EQ(sources.Origin(sources.StretchOf(4)->origin).run, std::nullopt);
    EXPECT_EQ(sources.StretchOf(3), nullptr);

    sources.Label(7, 8, Gbk("深圳 机械"), Recorded(1));
    EXPECT_EQ(sources.Stretches().back().keyword, sources.Stretches().front().keyword);

    sources.Clear();
    EXPECT_TRUE(sources.Stretches().empty());
    EXPECT_EQ(Keywords(sources, 2), (Strings{"-", "-"}));
    sources.Label(0, 1, Gbk("广州"), Recorded(3));
    EXPECT_EQ(Keywords(sources, 1), Strings{"广州"});
}

}  // namespace
}  // namespace velmofax::record
