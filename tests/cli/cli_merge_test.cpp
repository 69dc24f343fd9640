/*
 * Runs the merge command on small files in a temporary folder and checks its exit status, both
 * output streams and the bytes of the merged file. The inputs come out as one sorted list without
 * duplicates, each line ended by CR LF, and the number of lines is printed. The failure tests
 * separate two statuses: 1 when an input cannot be opened, 2 when the arguments are wrong. In both
 * cases they also check that the output file is left as it was, or is not created.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/run_tool.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"

namespace velmofax::cli_test {
namespace {

namespace fs = std::filesystem;

using CliMergeTest = core_test::TemporaryDirectoryTest;

// Four lines go in and three come out, because 0755-2 stands in both files. One copy ends in CR LF
// and the other in a bare LF, so the line break plays no part in the comparison. The digits sort
// before the GBK bytes of 深圳, and the file stays GBK while the count is printed as UTF-8.
TEST_F(CliMergeTest, MergesAndPrintsTheCount) {
    WriteAll(dir_ / "a.txt", "0755-2\r\n0755-1\r\n");
    WriteAll(dir_ / "b.txt", text::Gbk("深圳\r\n0755-2\n"));
    const ToolResult result = RunTool({"merge", "-o", (dir_ / "out.txt").string(),
                                       (dir_ / "a.txt").string(), (dir_ / "b.txt").string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "文件合并整理完毕！共计：3\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadAll(dir_ / "out.txt"), text::Gbk("0755-1\r\n0755-2\r\n深圳\r\n"));
}

// Joining the files byte for byte would make one line of 0755-22222222 and 010-33333333 and give a
// count of 3 instead of 4. The last line of the second file also lacks a break and gains one in
// the output.
TEST_F(CliMergeTest, InputsWithoutAFinalBreakAreNotGlued) {
    WriteAll(dir_ / "a.txt", "0755-11111111\r\n0755-22222222");
    WriteAll(dir_ / "b.txt", "010-33333333\r\n0755-44444444");
    const ToolResult result = RunTool({"merge", "-o", (dir_ / "out.txt").string(),
                                       (dir_ / "a.txt").string(), (dir_ / "b.txt").string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "文件合并整理完毕！共计：4\n");
    EXPECT_EQ(ReadAll(dir_ / "out.txt"),
              "010-33333333\r\n0755-11111111\r\n0755-22222222\r\n0755-44444444\r\n");
}

TEST_F(CliMergeTest, InputsAfterDoubleDashMayBeginWithADash) {
    WriteAll(dir_ / "-in.txt", "2\r\n1\r\n");
    const ToolResult result =
        RunTool({"merge", "-o", (dir_ / "out.txt").string(), "--", (dir_ / "-in.txt").string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(ReadAll(dir_ / "out.txt"), "1\r\n2\r\n");
}

// out.txt is both the output and the first input, and the missing file comes after it. Emptying
// the output before all inputs were open would lose the old line.
TEST_F(CliMergeTest, UnreadableInputFailsAndKeepsTheOutput) {
    WriteAll(dir_ / "out.txt", "old\r\n");
    const fs::path missing = dir_ / "missing.txt";
    const ToolResult result = RunTool({"merge", "-o", (dir_ / "out.txt").string(),
                                       (dir_ / "out.txt").string(), missing.string()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "velmofax-cli: Cannot open file " + missing.string() +
                              ": No such file or directory\n");
    EXPECT_EQ(ReadAll(dir_ / "out.txt"), "old\r\n");
}

// The cases are no arguments, no -o, no input, -o without a value, -o twice and an unknown option.
// in.txt exists, so a refusal cannot come from a missing input.
TEST_F(CliMergeTest, BadUsageIsRefused) {
    WriteAll(dir_ / "in.txt", "1\r\n");
    const std::string in = (dir_ / "in.txt").string();
    const std::string out = (dir_ / "out.txt").string();
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"merge"},
                                               {"merge", in},
                                               {"merge", "-o", out},
                                               {"merge", in, "-o"},
                                               {"merge", "-o", out, "-o", out, in},
                                               {"merge", "--sort", "-o", out, in}}) {
        const ToolResult result = RunTool(args);
        EXPECT_EQ(result.exit_code, 2) << ::testing::PrintToString(args);
        EXPECT_NE(result.err.find("usage: velmofax-cli merge"), std::string::npos);
        // Checked after each run because all cases share one output path; a file left by one would
        // also fail those after it.
        EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
    }
}

TEST_F(CliMergeTest, HelpGoesToStandardOutput) {
    const ToolResult result = RunTool({"merge", "--help"});
    EXPECT_EQ(result.exit_code, 0);
    // rfind with position 0 can only match at the very start, so this is a prefix check: help has
    // to begin with the usage line.
    EXPECT_EQ(result.out.rfind("usage: velmofax-cli merge -o OUTPUT", 0), 0u) << result.out;
}

}  // namespace
}  // namespace velmofax::cli_test
