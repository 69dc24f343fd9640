/*
 * Runs MergeNumberFiles on real files in a temporary directory and compares the output byte for
 * byte. The usual path is to write the contents as numbered input files, merge them and read back
 * the result with its line count. Failing merges go through one helper that also checks that the
 * old output survives and that no stray file is left. The remaining tests cover progress reports,
 * the completion text and a large mixed input compared with a simple sort-by-key model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "files/merge_order.h"
#include "files/number_merge.h"
#include "tests/core/scoped_file_size_limit.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::files {
namespace {

namespace fs = std::filesystem;

class NumberMergeTest : public core_test::TemporaryDirectoryTest {
protected:
    // Writes each content to a file of its own, in order.
    std::vector<fs::path> Inputs(const std::vector<std::string>& contents) const {
        // The paths come back in the order of the contents. That order matters to the tests, since
        // of several equal lines the merge keeps the one met first.
        std::vector<fs::path> paths;
        for (std::size_t i = 0; i < contents.size(); ++i) {
            paths.push_back(dir_ / ("in" + std::to_string(i) + ".txt"));
            WriteAll(paths.back(), contents[i]);
        }
        return paths;
    }

    // A merge that must fail: the message, with the output left as it was and no stray files.
    std::string FailingMerge(const std::vector<fs::path>& inputs, const fs::path& output) {
        // Counted after the caller has made its files and before the merge, so a temporary file
        // left behind shows up as a different count.
        const std::size_t entries = EntriesInDir();
        std::string message;
        try {
            MergeNumberFiles(inputs, output);
            // ADD_FAILURE records the failure and carries on, which a function returning a string
            // needs; FAIL would not compile here.
            ADD_FAILURE() << "the merge did not fail";
        } catch (const UserError& error) {
            message = error.what();
        }
        // The caller must have written exactly this text to the output beforehand.
        EXPECT_EQ(ReadAll(output), "old\r\n");
        EXPECT_EQ(EntriesInDir(), entries);
        return message;
    }
};

struct MergeCase {
    const char* name;
    std::vector<std::string> inputs;  // UTF-8, written as GBK
    std::string output;               // UTF-8
    // Counts the distinct lines written, not the lines read.
    std::size_t line_count;
};

class NumberMergeCaseTest : public NumberMergeTest,
                            public ::testing::WithParamInterface<MergeCase> {};

TEST_P(NumberMergeCaseTest, WritesTheDistinctLinesInOrder) {
    const MergeCase& c = GetParam();
    std::vector<std::string> contents;
    for (const std::string& input : c.inputs) {
        contents.push_back(text::Gbk(input));
    }
    const fs::path output = dir_ / "merged.txt";
    const MergeResult result = MergeNumberFiles(Inputs(contents), output);
    // Both sides are GBK bytes, so line breaks and the choice among equal lines are checked
    // exactly.
    EXPECT_EQ(ReadAll(output), text::Gbk(c.output));
    EXPECT_EQ(result.line_count, c.line_count);
}

// Breaks may be CRLF, LF or CR, and the output has CRLF throughout. In "3\n2\r1\r\r\n" the first
// CR after 1 ends that line and the CRLF behind it ends an empty one, so four lines come out, the
// empty one first. An input without bytes adds no line, whereas a bare "\r\n" adds one empty line.
// Of 0755-1X2 and 0755-1x2 the first met stays, but 07551234 and 0755-1234 are distinct and both
// stay.
INSTANTIATE_TEST_SUITE_P(
    Inputs, NumberMergeCaseTest,
    ::testing::Values(
        MergeCase{"DuplicatesAcrossInputs",
                  {"0755-2\r\n0755-1\r\n", "0755-3\r\n0755-1\r\n"},
                  "0755-1\r\n0755-2\r\n0755-3\r\n",
                  3},
        // The end of an input ends its last line, whatever break it has or has not.
        MergeCase{"LastLineWithoutBreakEndsAtTheEndOfItsInput",
                  {"0755-11111111\r\n0755-22222222", "010-33333333\r\n0755-44444444"},
                  "010-33333333\r\n0755-11111111\r\n0755-22222222\r\n0755-44444444\r\n",
                  4},
        MergeCase{"NoInputEndsWithABreak", {"3", "1", "2"}, "1\r\n2\r\n3\r\n", 3},
        MergeCase{"InputsWithAndWithoutFinalBreaks",
                  {"4\n", "3", "", "2\r\n1", "5\r"},
                  "1\r\n2\r\n3\r\n4\r\n5\r\n",
                  5},
        MergeCase{
            "CrEndingAnInputDoesNotPairWithTheNextLf", {"2\r", "\n1\r\n"}, "\r\n1\r\n2\r\n", 3},
        MergeCase{"LoneLfAndLoneCrEndLines", {"3\n2\r1\r\r\n"}, "\r\n1\r\n2\r\n3\r\n", 4},
        MergeCase{"EmptyLinesBecomeOneFirstLine", {"5\r\n\r\n3\r\n", "\r\n"}, "\r\n3\r\n5\r\n", 3},
        MergeCase{"CaseOnlyDifferenceKeepsTheFirstMet",
                  {"0755-1X2\r\n", "0755-1x2\r\n0755-1X2\r\n"},
                  "0755-1X2\r\n",
                  1},
        MergeCase{"HyphenOnlyDifferenceKeepsBothTogether",
                  {"07551235\r\n0755-1234\r\n", "07551234\r\n"},
                  "07551234\r\n0755-1234\r\n07551235\r\n",
                  3},
        MergeCase{"TrailingSpaceKeepsBoth", {"0755 \r\n0755\r\n"}, "0755\r\n0755 \r\n", 2},
        MergeCase{"AllInputsEmpty", {"", ""}, "", 0},
        MergeCase{"ChineseAndNumbers",
                  {"深圳 传真\r\n0755-1\r\n", "北京 传真\r\nfax\r\n深圳 传真\r\n"},
                  "0755-1\r\nfax\r\n北京 传真\r\n深圳 传真\r\n",
                  4},
        // Control characters weigh nothing, so ICU finds these equal although only the second
        // line fits a short key: the two ways of comparing must meet.
        MergeCase{"IgnorableCharacterMakesDuplicateAcrossKeyKinds",
                  {"12\x01\r\n12\r\n11\r\n"},
                  "11\r\n12\x01\r\n",
                  2},
        MergeCase{"ShortKeyedLineMetBeforeItsIcuDuplicate",
                  {"12\r\n12\x01\r\n13\x01\r\n"},
                  "12\r\n13\x01\r\n",
                  2}),
    testing_support::CaseName());

TEST_F(NumberMergeTest, SingleInputIsLeftAlone) {
    const std::vector<fs::path> inputs = Inputs({"3\r\n1\r\n3\r\n2"});
    const MergeResult result = MergeNumberFiles(inputs, dir_ / "merged.txt");
    EXPECT_EQ(result.line_count, 3u);
    EXPECT_EQ(ReadAll(dir_ / "merged.txt"), "1\r\n2\r\n3\r\n");
    EXPECT_EQ(ReadAll(inputs[0]), "3\r\n1\r\n3\r\n2");
}

TEST_F(NumberMergeTest, OutputThatIsAlsoAnInputKeepsItsOldLines) {
    const std::vector<fs::path> inputs = Inputs({"2\r\n", "4\r\n3\r\n"});
    const fs::path output = inputs[1];
    const MergeResult result = MergeNumberFiles({inputs[0], output, inputs[0]}, output);
    EXPECT_EQ(result.line_count, 3u);
    EXPECT_EQ(ReadAll(output), "2\r\n3\r\n4\r\n");
    // Just the two input files remain, so the replacement left no temporary file.
    EXPECT_EQ(EntriesInDir(), 2u);
}

// The length 6 is passed with the literal because a string made from the pointer alone would stop
// at the first zero byte and hold just "2". The bad input stands between two good ones, so the
// message has to pick out the right path.
TEST_F(NumberMergeTest, ZeroByteInAnInputFailsNamingIt) {
    const fs::path output = dir_ / "merged.txt";
    WriteAll(output, "old\r\n");
    // Text in a 16-bit encoding is the usual way a zero byte gets in.
    const std::vector<fs::path> inputs = Inputs({"1\r\n", std::string("2\0\r\0\n\0", 6), "3\r\n"});
    const std::string message = FailingMerge(inputs, output);
    EXPECT_EQ(message,
              text::Gbk("文件 " + inputs[1].string() + " 含有零字节，不是文本文件，未合并"));
}

struct UnreadableCase {
    const char* name;
    const char* file_name;
    // When false nothing is created, which makes the path a missing file.
    bool is_folder;
    const char* reason;
};

class NumberMergeUnreadableTest : public NumberMergeTest,
                                  public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(NumberMergeUnreadableTest, FailsNamingTheInputAndKeepsTheOutput) {
    const UnreadableCase& c = GetParam();
    const fs::path output = dir_ / "merged.txt";
    WriteAll(output, "old\r\n");
    const fs::path unreadable = dir_ / c.file_name;
    if (c.is_folder) {
        fs::create_directory(unreadable);
    }
    std::vector<fs::path> inputs = Inputs({"1\r\n", "2\r\n"});
    // Placed second, so a readable input comes before the failing one and another after it.
    inputs.insert(inputs.begin() + 1, unreadable);
    EXPECT_EQ(FailingMerge(inputs, output),
              "Cannot open file " + unreadable.string() + ": " + c.reason);
}

// The reasons are the system's own error texts for a missing file and for reading a directory.
INSTANTIATE_TEST_SUITE_P(
    Inputs, NumberMergeUnreadableTest,
    ::testing::Values(UnreadableCase{"Missing", "missing.txt", false, "No such file or directory"},
                      UnreadableCase{"Folder", "folder.txt", true, "Is a directory"}),
    testing_support::CaseName());

TEST_F(NumberMergeTest, FullDiskFailsAndKeepsTheOutput) {
    const fs::path output = dir_ / "merged.txt";
    WriteAll(output, "old\r\n");
    std::string numbers;
    // Each line takes 15 bytes with its break, about 1.5 MB in total, far above the 64 KiB limit
    // set below.
    for (int i = 0; i < 100000; ++i) {
        numbers += "0755-" + std::to_string(10000000 + i) + "\r\n";
    }
    const std::vector<fs::path> inputs = Inputs({numbers});
    std::string message;
    {
        // Set after the input is written, since the limit would stop that write too, and confined
        // to this block so that it ends with the merge.
        core_test::ScopedFileSizeLimit limit(64 * 1024);
        message = FailingMerge(inputs, output);
    }
    // rfind with position 0 tests for a prefix; the reason that follows the path is left open.
    EXPECT_EQ(message.rfind("Cannot write file " + output.string(), 0), 0u) << message;
}

TEST_F(NumberMergeTest, ReportsProgressInAFewRisingSteps) {
    std::string numbers;
    // 7 and 300007 share no factor, so the first 300007 values are distinct and scattered, and the
    // remaining 99993 lines repeat earlier ones. The largest product, 7 * 399999 = 2799993, fits
    // an int.
    for (int i = 0; i < 400000; ++i) {
        numbers += std::to_string(7 * i % 300007) + "\r\n";
    }
    std::vector<int> reported;
    MergeNumberFiles(Inputs({numbers}), dir_ / "merged.txt",
                     [&](int percent) { reported.push_back(percent); });
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    // Together with the sorted check, no equal neighbours means that the values strictly rise.
    EXPECT_EQ(std::adjacent_find(reported.begin(), reported.end()), reported.end());
    EXPECT_EQ(reported.back(), 100);
    EXPECT_LE(reported.size(), 40u);
    // Reading, sorting and writing each report on their way.
    for (const int middle : {20, 50, 85}) {
        // Looks for a report near each phase: above 5 and up to 30, above 35 and up to 60, above
        // 70 and up to 95.
        EXPECT_TRUE(std::any_of(reported.begin(), reported.end(), [&](int p) {
            return p > middle - 15 && p <= middle + 10;
        })) << middle;
    }
}

// A merge of many lines of every kind must match the plain definition: the lines in the order of
// their keys, the first met of each key.
TEST_F(NumberMergeTest, MatchesSortingByKeyOnMixedInput) {
    std::mt19937 random(7);
    // No piece holds a CR, LF or zero byte, so a generated line stays one line once it is in a
    // file.
    const std::vector<std::string> pieces = {"0",
                                             "1",
                                             "2",
                                             "3",
                                             "7",
                                             "9",
                                             "-",
                                             "'",
                                             " ",
                                             "x",
                                             "X",
                                             "ext",
                                             "EXT",
                                             "\t",
                                             text::Gbk("传真"),
                                             text::Gbk("深"),
                                             text::Gbk("０")};
    std::vector<std::string> lines;
    for (int i = 0; i < 30000; ++i) {
        // The first line has nothing to copy, and lines.size() would be a zero divisor.
        if (i > 0 && random() % 5 == 0) {
            lines.push_back(lines[random() % lines.size()]);  // an exact duplicate
            continue;
        }
        std::string line = "0";
        // One line in fifty may get up to 39 pieces after the leading 0, the others up to 11.
        const std::size_t length = random() % (i % 50 == 0 ? 40 : 12);
        for (std::size_t k = 0; k < length; ++k) {
            // Mostly digits, as in number files.
            line += random() % 3 != 0 ? std::string(1, static_cast<char>('0' + random() % 10))
                                      : pieces[random() % pieces.size()];
        }
        lines.push_back(line);
    }
    std::vector<std::string> contents(3);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Cuts the list into three consecutive runs of 10000 lines: index 9999 gives 0, 10000
        // gives 1 and 29999 gives 2. Reading the files in order therefore meets the lines in list
        // order, as the model below assumes. The breaks alternate between CRLF and LF.
        contents[i * 3 / lines.size()] += lines[i] + (i % 2 == 0 ? "\r\n" : "\n");
    }

    const MergeOrder order;
    std::vector<std::pair<std::string, std::size_t>> keyed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        keyed.emplace_back(order.Key(lines[i]), i);
    }
    // The pairs compare by key and then by index, so among equal keys the line met first comes
    // first.
    std::sort(keyed.begin(), keyed.end());
    std::string expected;
    std::size_t expected_count = 0;
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        // Takes the first entry of each run of equal keys, which is the line the merge has to
        // keep.
        if (i == 0 || keyed[i].first != keyed[i - 1].first) {
            expected += lines[keyed[i].second] + "\r\n";
            ++expected_count;
        }
    }

    const MergeResult result = MergeNumberFiles(Inputs(contents), dir_ / "merged.txt");
    EXPECT_EQ(result.line_count, expected_count);
    // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing both long texts.
    EXPECT_TRUE(ReadAll(dir_ / "merged.txt") == expected);
}

TEST(MergeCompletionText, IsTheStatusTextWithTheCount) {
    EXPECT_EQ(MergeCompletionText(0), text::Gbk("文件合并整理完毕！共计：0"));
    // The count is written as bare digits, without a thousands separator.
    EXPECT_EQ(MergeCompletionText(12345), text::Gbk("文件合并整理完毕！共计：12345"));
}

}  // namespace
}  // namespace velmofax::files
