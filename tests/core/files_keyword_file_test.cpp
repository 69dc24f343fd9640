#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/keyword_file.h"
#include "files/unencodable_keywords.h"
#include "tests/core/scoped_file_size_limit.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"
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

struct EncodingCase {
    const char* name;
    std::string bytes;
    KeywordFileEncoding guess;
    std::string gbk;  // the file's bytes as GBK, read in the guessed encoding
};

class KeywordFileEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(KeywordFileEncodingTest, IsGuessedFromTheBytes) {
    const EncodingCase& c = GetParam();
    EXPECT_EQ(GuessKeywordFileEncoding(c.bytes), c.guess);
    EXPECT_EQ(GbkBytesOfFile(c.bytes, c.guess), c.gbk);
}

// "深圳 传真" in UTF-8 and in GBK.
const std::string kUtf8Line = "\xE6\xB7\xB1\xE5\x9C\xB3 \xE4\xBC\xA0\xE7\x9C\x9F\r\n";
const std::string kGbkLine = "\xC9\xEE\xDB\xDA \xB4\xAB\xD5\xE6\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, KeywordFileEncodingTest,
    ::testing::Values(
        EncodingCase{"Utf8WithChinese", kUtf8Line, KeywordFileEncoding::kUtf8, kGbkLine},
        EncodingCase{"ByteOrderMarkIsDropped", "\xEF\xBB\xBF" + kUtf8Line,
                     KeywordFileEncoding::kUtf8, kGbkLine},
        EncodingCase{"ByteOrderMarkBeforeAsciiOnly",
                     "\xEF\xBB\xBF"
                     "fax\r\n",
                     KeywordFileEncoding::kUtf8, "fax\r\n"},
        EncodingCase{"GbkStaysGbk", kGbkLine, KeywordFileEncoding::kGbk, kGbkLine},
        EncodingCase{"AsciiOnlyReadsAsGbk", "fax\r\n", KeywordFileEncoding::kGbk, "fax\r\n"},
        // Well-formed up to a lead byte without its continuation: not UTF-8.
        EncodingCase{"Utf8CutShortIsGbk", kUtf8Line + "\xE4\xBC", KeywordFileEncoding::kGbk,
                     kUtf8Line + "\xE4\xBC"}),
    testing_support::CaseName());

TEST(UnencodableKeywords, LinesAreCountedAsTheListSplitsThem) {
    const std::vector<UnencodableLine> lines = LinesGbkCannotHold(
        "fax\r\n\xEC\x84\x9C\xEC\x9A\xB8 \xE4\xBC\xA0\xE7\x9C\x9F\r\n"
        "\r\nok\n\xF0\x9F\x93\xA0\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].line, 1u);
    EXPECT_EQ(lines[0].gbk_text, "?? \xB4\xAB\xD5\xE6");
    EXPECT_EQ(lines[1].line, 4u);
    EXPECT_EQ(lines[1].gbk_text, "?");
    EXPECT_THAT(LinesGbkCannotHold("fax\n\xE6\xB7\xB1\xE5\x9C\xB3\n"), ::testing::IsEmpty());
}

TEST(UnencodableKeywords, MessageNamesTheFirstLinesAndCountsTheRest) {
    std::vector<UnencodableLine> lines;
    for (std::size_t i = 0; i < kNamedUnencodableLines + 3; ++i) {
        lines.push_back({i * 2, "k?" + std::to_string(i)});
    }
    const std::string message = text::Utf8FromGbk(UnencodableLinesMessage(lines));
    EXPECT_THAT(message, HasSubstr("关键字列表有 8 行含有 GBK 编码无法表示的字符"));
    EXPECT_THAT(message, HasSubstr("\n第 0 行：k?0\n第 2 行：k?1\n"));
    EXPECT_THAT(message, HasSubstr("\n第 8 行：k?4\n另有 3 行"));
    EXPECT_THAT(message, ::testing::Not(HasSubstr("k?5")));

    lines.resize(1);
    EXPECT_THAT(text::Utf8FromGbk(UnencodableLinesMessage(lines)),
                ::testing::EndsWith("：\n第 0 行：k?0"));
}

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
