#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "files/keyword_file.h"
#include "tests/core/scoped_file_size_limit.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "text/user_error.h"

namespace velmofax::files {
namespace {

using ::testing::HasSubstr;

struct BytesCase {
    const char* name;
    std::string bytes;
    std::string text;
};

class KeywordTextTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(KeywordTextTest, LineBreaksBecomeCrLf) {
    EXPECT_EQ(KeywordTextFromFileBytes(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeywordTextTest,
    ::testing::Values(BytesCase{"Empty", "", ""},
                      BytesCase{"CrLfUnchanged", "a\r\nb\r\n", "a\r\nb\r\n"},
                      BytesCase{"NoFinalBreakStaysSo", "a\r\nb", "a\r\nb"},
                      BytesCase{"LfOnly", "a\nb\n\nc", "a\r\nb\r\n\r\nc"},
                      BytesCase{"LoneCr", "a\rb\r", "a\r\nb\r\n"},
                      // CR CR LF is a lone CR and then a CR LF: two breaks.
                      BytesCase{"CrBeforeCrLf", "a\r\r\nb", "a\r\n\r\nb"},
                      BytesCase{"LfCr", "a\n\rb", "a\r\n\r\nb"},
                      BytesCase{"ZeroByteEndsTheText", std::string("a\r\nb\0c\nd", 8), "a\r\nb"},
                      BytesCase{"ZeroByteFirst", std::string("\0a", 2), ""},
                      BytesCase{"GbkBytesUntouched", "\xC9\xEE\xDB\xDA \xB4\xAB\xD5\xE6:\n",
                                "\xC9\xEE\xDB\xDA \xB4\xAB\xD5\xE6:\r\n"}),
    testing_support::CaseName());

class KeywordFileTest : public core_test::TemporaryDirectoryTest {
protected:
    std::filesystem::path File() const { return dir_ / kKeywordFileName; }
};

TEST_F(KeywordFileTest, AbsentFileIsNotAnEmptyOne) {
    EXPECT_EQ(LoadKeywordFile(dir_), std::nullopt);
    WriteAll(File(), "");
    EXPECT_EQ(LoadKeywordFile(dir_), std::optional<std::string>(""));
}

TEST_F(KeywordFileTest, LfOnlyFileIsWrittenBackWithCrLf) {
    WriteAll(File(), "a 1\nb 2\n");
    const std::optional<std::string> text = LoadKeywordFile(dir_);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "a 1\r\nb 2\r\n");
    SaveKeywordFile(dir_, *text);
    EXPECT_EQ(ReadAll(File()), "a 1\r\nb 2\r\n");
}

TEST_F(KeywordFileTest, SaveWritesTheTextByteForByte) {
    const std::string text = std::string("x\r\n\r\n\xB4\xAB\xD5\xE6\r\nlast", 15);
    SaveKeywordFile(dir_, text);
    EXPECT_EQ(ReadAll(File()), text);
    SaveKeywordFile(dir_, "");
    EXPECT_EQ(ReadAll(File()), "");
    EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(KeywordFileTest, FailedSaveKeepsTheOldFileAndNamesIt) {
    WriteAll(File(), "old\r\n");
    std::string error;
    {
        core_test::ScopedFileSizeLimit limit(1024);
        try {
            SaveKeywordFile(dir_, std::string(8192, 'k'));
        } catch (const UserError& e) {
            error = e.what();
        }
    }
    EXPECT_THAT(error, HasSubstr(File().string()));
    EXPECT_EQ(ReadAll(File()), "old\r\n");
    EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(KeywordFileTest, SaveIntoMissingFolderFailsNamingTheFile) {
    const std::filesystem::path missing = dir_ / "gone";
    try {
        SaveKeywordFile(missing, "a\r\n");
        FAIL() << "expected a failure";
    } catch (const UserError& e) {
        EXPECT_THAT(e.what(), HasSubstr((missing / kKeywordFileName).string()));
    }
}

TEST_F(KeywordFileTest, UnreadableFileFailsNamingIt) {
    std::filesystem::create_directory(File());
    try {
        LoadKeywordFile(dir_);
        FAIL() << "expected a failure";
    } catch (const UserError& e) {
        EXPECT_THAT(e.what(), HasSubstr(File().string()));
    }
}

}  // namespace
}  // namespace velmofax::files
