// What every command does with output that cannot be written and with input far larger than any
// message or line should hold: standard output on a full device, long arguments quoted in
// messages, long lines in extract's input, a named pipe as extract's FILE.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/run_tool.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"

namespace velmofax::cli_test {
namespace {

namespace fs = std::filesystem;

using text::Gbk;

class CliInputOutputTest : public core_test::TemporaryDirectoryTest {
protected:
    std::string Path(const char* name) const { return (dir_ / name).string(); }
};

// Every command that writes to standard output fails with 1 when that output is lost, and says
// so; one that has nothing to write does not.
struct FullOutputCase {
    const char* name;
    std::vector<std::string> args;  // "DIR" and "PAGE" stand for the test's folder and page
    int exit_code;
};

class CliFullOutputTest : public CliInputOutputTest,
                          public ::testing::WithParamInterface<FullOutputCase> {};

TEST_P(CliFullOutputTest, ExitsWithOneNamingStandardOutput) {
    WriteAll(dir_ / "page.txt", Gbk("传真：0755-12345678\r\n"));
    WriteAll(dir_ / "empty.txt", "no numbers\r\n");
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        args.push_back(arg == "DIR"     ? dir_.string()
                       : arg == "PAGE"  ? Path("page.txt")
                       : arg == "EMPTY" ? Path("empty.txt")
                       : arg == "OUT"   ? Path("out.txt")
                                        : arg);
    }
    const ToolResult result = RunTool(args, {}, "/dev/full");
    EXPECT_EQ(result.exit_code, GetParam().exit_code) << result.err;
    if (GetParam().exit_code == 1) {
        EXPECT_EQ(result.err,
                  "velmofax-cli: cannot write standard output: No space left on device\n");
    } else {
        EXPECT_EQ(result.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliFullOutputTest,
    ::testing::Values(FullOutputCase{"Engines", {"engines", "--dir", "DIR"}, 1},
                      FullOutputCase{
                          "Url", {"url", "--dir", "DIR", "http://www.baidu.com", "0", "a"}, 1},
                      FullOutputCase{"Extract", {"extract", "PAGE"}, 1},
                      FullOutputCase{"ExtractWithoutNumbers", {"extract", "EMPTY"}, 0},
                      FullOutputCase{"Merge", {"merge", "-o", "OUT", "PAGE"}, 1},
                      FullOutputCase{"ProgramHelp", {"--help"}, 1},
                      FullOutputCase{"Version", {"--version"}, 1},
                      FullOutputCase{"CommandHelp", {"merge", "--help"}, 1}),
    testing_support::CaseName());

TEST_F(CliInputOutputTest, MergeWithLostOutputStillWritesItsFile) {
    WriteAll(dir_ / "in.txt", "2\r\n1\r\n");
    const ToolResult result =
        RunTool({"merge", "-o", Path("out.txt"), Path("in.txt")}, {}, "/dev/full");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(ReadAll(dir_ / "out.txt"), "1\r\n2\r\n");
}

// A message quotes at most 200 bytes of an argument, then "…".
struct QuotingCase {
    const char* name;
    std::vector<std::string> args;  // "DIR" stands for the test's folder
    std::string before;             // what the message says before the quoted argument
    std::string quoted;             // the quoted part, "…" included
};

class CliQuotingTest : public CliInputOutputTest,
                       public ::testing::WithParamInterface<QuotingCase> {};

TEST_P(CliQuotingTest, QuotesTheStartOfALongArgument) {
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        args.push_back(arg == "DIR" ? dir_.string() : arg);
    }
    const ToolResult result = RunTool(args);
    EXPECT_NE(result.exit_code, 0);
    EXPECT_NE(result.err.find(GetParam().before + GetParam().quoted), std::string::npos)
        << result.err.substr(0, 400);
    // The usage that may follow aside, the message is short.
    EXPECT_LT(result.err.find('\n'), 400u) << result.err.substr(0, 400);
}

const std::string kLong(10'000, 'x');
const std::string kCut = std::string(200, 'x') + "…";
// Chinese characters take two bytes each in GBK: 100 of them fill the 200.
std::string Chinese(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "传";
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CliQuotingTest,
    ::testing::Values(
        QuotingCase{"UnknownCommand", {kLong}, "unknown command '", kCut + "'"},
        QuotingCase{"UnknownOption",
                    {"engines", "--" + kLong},
                    "unknown option '--",
                    std::string(198, 'x') + "…'"},
        QuotingCase{"UnexpectedArgument", {"engines", kLong}, "unexpected argument '", kCut + "'"},
        QuotingCase{"ChineseArgumentCutBetweenCharacters",
                    {"engines", "a" + Chinese(3000)},
                    "unexpected argument '",
                    "a" + Chinese(99) + "…'"},
        QuotingCase{"UnknownEngine",
                    {"url", "--dir", "DIR", kLong, "0", "a"},
                    "不支持的搜索引擎：",
                    kCut + "，请重新选择搜索引擎！"},
        QuotingCase{"PageIndexNotANumber",
                    {"url", "--dir", "DIR", "http://www.baidu.com", std::string(5000, '9'), "a"},
                    "'",
                    std::string(200, '9') + "…' is not a valid integer value"},
        QuotingCase{"MergeInputPath",
                    {"merge", "-o", "/tmp/velmofax-never-written.txt", "/" + kLong},
                    "Cannot open file /",
                    std::string(199, 'x') + "…: File name too long"},
        QuotingCase{"ExtractPath",
                    {"extract", "/" + kLong},
                    "Cannot open file /",
                    std::string(199, 'x') + "…: File name too long"}),
    testing_support::CaseName());

// Only the first 4096 bytes of a line count; extract keeps no more of a line than that, however
// long it is, and what follows its line break counts again.
TEST_F(CliInputOutputTest, ExtractCountsTheStartOfAVeryLongLine) {
    const std::string label = Gbk("传真：");
    std::string page = label + "0755-11111111 " + std::string(4096, ' ') + label + "0755-22222222" +
                       std::string(3 << 20, 'z') + label + "0755-33333333\r\n";
    page += label + "0755-44444444\r\n";
    WriteAll(dir_ / "page.txt", page);
    const std::string expected = "0755-11111111\n0755-44444444\n";
    const ToolResult from_file = RunTool({"extract", Path("page.txt")});
    EXPECT_EQ(from_file.exit_code, 0) << from_file.err;
    EXPECT_EQ(from_file.out, expected);
    const ToolResult from_input = RunTool({"extract"}, page);
    EXPECT_EQ(from_input.out, expected);
}

// A named pipe is opened once: the writer's data all arrives, and nothing waits for a second
// writer. Should the tool open it twice, a helper opens the pipe once more after a generous
// while, so that the test fails instead of hanging.
TEST_F(CliInputOutputTest, ExtractReadsANamedPipeThroughOneOpen) {
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string page = Gbk("传真：0755-12345678\r\n") + "FAX:021-87654321\n";
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            [[maybe_unused]] ssize_t written = ::write(fd, page.data(), page.size());
            ::close(fd);
        }
        for (int i = 0; i < 600 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!done) {
            const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (unblock >= 0) {
                ::close(unblock);
            }
        }
    });
    const ToolResult result = RunTool({"extract", fifo.string()});
    done = true;
    writer.join();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "0755-12345678\n021-87654321\n");
}

}  // namespace
}  // namespace velmofax::cli_test
