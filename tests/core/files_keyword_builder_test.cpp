#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/keyword_builder.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"
#include "text/memo_lines.h"
#include "text/user_error.h"

namespace velmofax::files {
namespace {

using ::testing::HasSubstr;

TEST(KeywordBuilder, DefaultMemosGiveTheTwelveLinesInOrder) {
    const char* const kExpected[] = {
        "广州 服装 传真：", "广州 服装 FAX：", "广州 服装 ",  //
        "广州 服饰 传真：", "广州 服饰 FAX：", "广州 服饰 ",  //
        "广州 制衣 传真：", "广州 制衣 FAX：", "广州 制衣 ",  //
        "广州 时装 传真：", "广州 时装 FAX：", "广州 时装 ",
    };
    std::string expected;
    for (const char* line : kExpected) {
        expected += text::Gbk(line) + "\r\n";
    }
    EXPECT_EQ(CreateKeywordLines(DefaultCategoryText(), DefaultMarkerText()), expected);
    // The markers' colon is the full-width one, not the ASCII colon of the default keyword list.
    EXPECT_THAT(DefaultMarkerText(), HasSubstr("FAX\xA3\xBA\r\n"));
}

struct CreateCase {
    const char* name;
    std::string categories;
    std::string markers;
    std::string result;
};

class CreateKeywordLinesTest : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateKeywordLinesTest, CrossesCategoriesWithMarkers) {
    const CreateCase& c = GetParam();
    EXPECT_EQ(CreateKeywordLines(c.categories, c.markers), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Memos, CreateKeywordLinesTest,
    ::testing::Values(
        CreateCase{"EmptyCategories", "", "m1\r\nm2\r\n", ""},
        CreateCase{"EmptyMarkers", "c1\r\n", "", ""},
        CreateCase{"CategoryOuterMarkerInner", "c1\r\nc2\r\n", "m1\r\nm2\r\n",
                   "c1 m1\r\nc1 m2\r\nc2 m1\r\nc2 m2\r\n"},
        CreateCase{"NoFinalBreakGivesTheSameLines", "c1\r\nc2", "m1\r\nm2",
                   "c1 m1\r\nc1 m2\r\nc2 m1\r\nc2 m2\r\n"},
        CreateCase{"EmptyMiddleCategory", "c1\r\n\r\nc3\r\n", "m\r\n", "c1 m\r\n m\r\nc3 m\r\n"},
        CreateCase{"TwoFinalBreaksMakeAnEmptyMarker", "c\r\n", "m\r\n\r\n", "c m\r\nc \r\n"},
        CreateCase{"OnlyABreakIsOneEmptyLine", "\r\n", "\r\n", " \r\n"},
        CreateCase{"NothingTrimmed", " c \r\n", "\tm \r\n", " c  \tm \r\n"},
        CreateCase{"LongLineReadsAs4096Bytes", std::string(5000, 'c'), "m",
                   std::string(text::kMaxMemoLineBytes, 'c') + " m\r\n"}),
    testing_support::CaseName());

struct AppendCase {
    const char* name;
    std::string list;
    std::string result;
    std::string appended;
};

class AppendLinesTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendLinesTest, EachResultLineOnALineOfItsOwn) {
    const AppendCase& c = GetParam();
    EXPECT_EQ(AppendLines(c.list, c.result), c.appended);
}

INSTANTIATE_TEST_SUITE_P(
    Memos, AppendLinesTest,
    ::testing::Values(
        AppendCase{"ListEndingInBreak", "a\r\n", "x\r\ny\r\n", "a\r\nx\r\ny\r\n"},
        AppendCase{"ListWithoutFinalBreak", "a", "x\r\n", "a\r\nx\r\n"},
        AppendCase{"EmptyList", "", "x\r\ny", "x\r\ny\r\n"},
        AppendCase{"EmptyResultChangesNothing", "a", "", "a"},
        AppendCase{"EmptyResultLineIsALine", "a\r\n", "\r\n", "a\r\n\r\n"},
        AppendCase{"NothingRemovedOrDeduplicated", "x\r\n", "x\r\nx\r\n", "x\r\nx\r\nx\r\n"},
        AppendCase{"AppendedTwice", AppendLines("a\r\n", "x\r\n"), "x\r\n", "a\r\nx\r\nx\r\n"}),
    testing_support::CaseName());

class KeywordListFileTest : public core_test::TemporaryDirectoryTest {};

TEST_F(KeywordListFileTest, SaveWritesTheResultByteForByte) {
    const std::filesystem::path file = dir_ / "list.txt";
    const std::string created = CreateKeywordLines(DefaultCategoryText(), DefaultMarkerText());
    SaveKeywordListFile(file, created);
    EXPECT_EQ(ReadAll(file), created);
    SaveKeywordListFile(file, "typed\r\nby hand");
    EXPECT_EQ(ReadAll(file), "typed\r\nby hand");
    SaveKeywordListFile(file, "");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(ReadAll(file), "");
}

TEST_F(KeywordListFileTest, SaveIntoMissingFolderFailsNamingTheFile) {
    const std::filesystem::path file = dir_ / "gone" / "list.txt";
    try {
        SaveKeywordListFile(file, "x\r\n");
        FAIL() << "expected a failure";
    } catch (const UserError& e) {
        EXPECT_THAT(e.what(), HasSubstr("Cannot create file " + file.string()));
    }
}

}  // namespace
}  // namespace velmofax::files
