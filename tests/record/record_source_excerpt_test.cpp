/*
 * Tests how a GBK source line becomes a short UTF-8 excerpt. A line within the limit is kept
 * whole; a longer one is cut to a window placed around the fax label, or at the beginning if there
 * is none, with an ellipsis on each side where text was dropped. Lengths count characters, not
 * bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "record/source_excerpt.h"
#include "text/gbk_codec.h"

namespace velmofax::record {
namespace {

using text::Gbk;

// Works on UTF-8 pieces, so the result's length in characters is the piece's characters times the
// count.
std::string Repeat(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(SourceExcerpt, ShortLineIsKeptWholeAsUnicode) {
    EXPECT_EQ(SourceExcerpt(Gbk("深圳某公司 传真：0755-12345678")),
              "深圳某公司 传真：0755-12345678");
    EXPECT_EQ(SourceExcerpt(""), "");
    // Exactly the limit, in two-byte characters: still whole.
    EXPECT_EQ(SourceExcerpt(Gbk(Repeat("传", kExcerptCharacters))),
              Repeat("传", kExcerptCharacters));
}

TEST(SourceExcerpt, LongLineWithoutALabelKeepsItsBeginning) {
    // 800 characters, of which 150 repeats, or 300 characters, are kept.
    const std::string line = Repeat("公司", 400);
    EXPECT_EQ(SourceExcerpt(Gbk(line)), Repeat("公司", 150) + "…");
}

TEST(SourceExcerpt, LongLineIsCutAroundTheLabel) {
    // 500 characters before the label, 500 after.
    const std::string before = Repeat("甲", 500);
    const std::string after = "传真：0755-12345678" + Repeat("乙", 483);
    const std::string excerpt = SourceExcerpt(Gbk(before + after));
    // The 16 is the length of the label and number: 3 characters for 传真： and 13 for 0755-12345678.
    // The ellipses come on top of the limit.
    const std::string expected =
        "…" + Repeat("甲", kExcerptLeadCharacters) + "传真：0755-12345678" +
        Repeat("乙", kExcerptCharacters - kExcerptLeadCharacters - 16) + "…";
    EXPECT_EQ(excerpt, expected);
}

TEST(SourceExcerpt, LabelNearTheEndKeepsTheEndOfTheLine) {
    const std::string line = Repeat("x", 400) + "Fax: 021-62345678";
    const std::string excerpt = SourceExcerpt(line);
    // The 17 is the length of "Fax: 021-62345678". With so little text after the label, the window
    // moves left and stays full instead of coming out short.
    EXPECT_EQ(excerpt, "…" + Repeat("x", kExcerptCharacters - 17) + "Fax: 021-62345678");
}

TEST(SourceExcerpt, CutNeverSplitsACharacter) {
    // Mixed one- and two-byte characters, and a lead byte alone at the very end.
    std::string line;
    for (int i = 0; i < 200; ++i) {
        line += Gbk("传") + "a";
    }
    // The stray byte lies beyond the cut, after 400 whole characters, so it must not appear in the
    // excerpt.
    line += "\xB4";
    const std::string excerpt = SourceExcerpt(line);
    EXPECT_EQ(excerpt, Repeat("传a", 150) + "…");
}

}  // namespace
}  // namespace velmofax::record
