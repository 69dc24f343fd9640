// The command line's use of a record on a server and of keyword queues, where it refuses: bad
// usage, a password in the server's address (never repeated back), a server that is not there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/run_tool.h"
#include "tests/support/temporary_directory.h"

namespace velmofax::cli_test {
namespace {

struct SharedRecordRefusal {
    const char* name;
    std::vector<std::string> args;  // "DIR" stands for the test's folder
    int exit_code;
    const char* message;
};

void PrintTo(const SharedRecordRefusal& c, std::ostream* out) {
    *out << c.name;
}

class CliSharedRecordRefusalTest : public core_test::TemporaryDirectoryTest,
                                   public ::testing::WithParamInterface<SharedRecordRefusal> {};

TEST_P(CliSharedRecordRefusalTest, SaysWhyWithoutThePassword) {
    WriteAll(dir_ / "keywords.txt", "深圳 机械\r\n");
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        if (arg.starts_with("DIR")) {
            args.push_back(dir_.string() + arg.substr(3));
        } else if (arg == "FILE") {
            args.push_back((dir_ / "keywords.txt").string());
        } else {
            args.push_back(arg);
        }
    }
    const ToolResult result = RunTool(args);
    if (args[0] == "harvest" && result.err.find("this build has no browser") != std::string::npos) {
        GTEST_SKIP() << "a build without the browser has no harvest";
    }
    EXPECT_EQ(result.exit_code, GetParam().exit_code) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("s3cret"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    // Nothing is kept locally for a record that was refused.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "velmofax-spool.db"));
}

const std::string kPasswordUrl = "postgresql://team:s3cret@127.0.0.1:1/velmofax";
const std::string kPasswordParameter = "postgresql://127.0.0.1:1/velmofax?password=s3cret";
// Nothing listens on port 1 of the loopback address: the connection is refused at once.
const std::string kNoServer = "postgresql://127.0.0.1:1/velmofax?connect_timeout=5";

INSTANTIATE_TEST_SUITE_P(
    Refusals, CliSharedRecordRefusalTest,
    ::testing::Values(
        SharedRecordRefusal{
            "QueueWithoutWhatToDo", {"queue", "--record", kNoServer}, 2, "needs add or status"},
        SharedRecordRefusal{"QueueAddWithoutFile",
                            {"queue", "add", "--record", kNoServer},
                            2,
                            "add needs one keyword FILE"},
        SharedRecordRefusal{"QueueWithoutServer", {"queue", "status"}, 2, "needs --record URL"},
        SharedRecordRefusal{"QueuePasswordInUrl",
                            {"queue", "add", "--record", kPasswordUrl, "FILE"},
                            2,
                            "含有密码"},
        SharedRecordRefusal{"QueueServerAway",
                            {"queue", "status", "--record", kNoServer},
                            1,
                            "postgresql://127.0.0.1:1/velmofax"},
        SharedRecordRefusal{"QueueMissingFile",
                            {"queue", "add", "--record", kNoServer, "DIR/none.txt"},
                            1,
                            "none.txt"},
        SharedRecordRefusal{"RunsPasswordParameter",
                            {"runs", "--dir", "DIR", "--record", kPasswordParameter},
                            1,
                            "PGPASSWORD"},
        SharedRecordRefusal{"ExportQueueWithoutServer",
                            {"export", "--dir", "DIR", "--queue", "team", "-o", "DIR/out.csv"},
                            2,
                            "--queue needs --record URL"},
        SharedRecordRefusal{"ExportQueueAndAll",
                            {"export", "--dir", "DIR", "--record", kNoServer, "--queue", "team",
                             "--all", "-o", "DIR/out.csv"},
                            2,
                            "cannot go together"},
        SharedRecordRefusal{"HarvestQueueWithoutServer",
                            {"harvest", "--queue", "team"},
                            2,
                            "--queue needs --record URL"},
        SharedRecordRefusal{
            "HarvestQueueWithKeywords",
            {"harvest", "--record", kNoServer, "--queue", "team", "--keywords", "FILE"},
            2,
            "no --keywords"},
        SharedRecordRefusal{"HarvestLeaseWithoutQueue",
                            {"harvest", "--record", kNoServer, "--lease", "30"},
                            2,
                            "go with --queue"},
        SharedRecordRefusal{"HarvestLeaseTooShort",
                            {"harvest", "--record", kNoServer, "--queue", "team", "--lease", "1"},
                            2,
                            "--lease wants whole seconds from 2 to 3600"},
        SharedRecordRefusal{"HarvestPasswordInUrl",
                            {"harvest", "--dir", "DIR", "--record", kPasswordUrl},
                            2,
                            "含有密码"}),
    [](const ::testing::TestParamInfo<SharedRecordRefusal>& row) { return row.param.name; });

}  // namespace
}  // namespace velmofax::cli_test
