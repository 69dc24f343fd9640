#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "harvest/run_journal.h"
#include "record/harvest_recorder.h"
#include "server/open_record.h"
#include "tests/cli/run_tool.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/unprivileged_user.h"
#include "text/gbk_codec.h"

namespace velmofax::cli_test {
namespace {

namespace fs = std::filesystem;

struct TestPage {
    std::int32_t keyword_line;
    const char* keyword;  // UTF-8
    std::vector<const char*> numbers;
};

// A record of three runs, as harvests would have left it: a finished Shenzhen run with a valid
// and an invalid number, a stopped Shanghai run that found a Shenzhen number again, and a run
// whose program is still running.
class CliRecordTest : public core_test::TemporaryDirectoryTest {
protected:
    void SetUp() override {
        TemporaryDirectoryTest::SetUp();
        store_ = server::OpenRecord(dir_).store;
        Run("Baidu", {{0, "深圳 传真", {"0755-12345678", "0755-1"}}, {1, "东莞 传真", {}}},
            harvest::RunEnding::kFinished);
        Run("Google", {{0, "上海 传真", {"021-12345678", "0755-12345678"}}},
            harvest::RunEnding::kStopped);
        Run("Soso", {{2, "广州 传真", {"020-12345678"}}}, std::nullopt);
    }

    void Run(const std::string& engine, const std::vector<TestPage>& pages,
             std::optional<harvest::RunEnding> ending) {
        int second = 0;
        record::HarvestRecorder recorder(
            *store_, record::RunOwner{"host-a", 4242},
            [&second] { return "2024-05-01T09:30:" + std::to_string(10 + second++) + "+08:00"; },
            [](const std::string& message) { FAIL() << text::Utf8FromGbk(message); });
        harvest::RunOpening opening;
        opening.engine_text = "http://www." + engine + ".com";
        opening.engine_name = engine;
        opening.interval_seconds = 8;
        opening.start_line = pages.front().keyword_line;
        opening.keyword_count = 3;
        recorder.RunStarted(opening);
        for (const TestPage& page : pages) {
            harvest::PageReport report;
            report.keyword_line = page.keyword_line;
            report.keyword = text::Gbk(page.keyword);
            report.address = "http://example.test/s?wd=" + std::to_string(page.keyword_line);
            report.outcome = page.numbers.empty() ? harvest::PageOutcome::kResultsWithoutNumbers
                                                  : harvest::PageOutcome::kResultsWithNumbers;
            for (const char* number : page.numbers) {
                report.finds.push_back({number, text::Gbk("传真：") + number, true});
            }
            recorder.PageProcessed(report);
        }
        if (ending) {
            recorder.RunEnded(*ending, pages.back().keyword_line);
        }
    }

    std::string Dir() const { return dir_.string(); }

    std::unique_ptr<record::HarvestStore> store_;
};

TEST_F(CliRecordTest, RunsListsEveryRunWithHowItEnded) {
    const ToolResult result = RunTool({"runs", "--dir", Dir()});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out,
              "id\tstarted\tfinished\tengine\tkeywords\tpages\tnumbers\tended\n"
              "1\t2024-05-01T09:30:10+08:00\t2024-05-01T09:30:13+08:00\tBaidu\t0-1\t2\t2\t"
              "finished\n"
              "2\t2024-05-01T09:30:10+08:00\t2024-05-01T09:30:12+08:00\tGoogle\t0\t1\t2\t"
              "stopped\n"
              "3\t2024-05-01T09:30:10+08:00\t-\tSoso\t2\t1\t1\topen\n");
    EXPECT_EQ(result.err, "");
}

struct ExportCase {
    const char* name;
    std::vector<std::string> options;
    std::string numbers;  // the text file written
};

class CliExportTest : public CliRecordTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(CliExportTest, WritesTheChosenRunsNumbers) {
    const fs::path out = dir_ / "out.txt";
    std::vector<std::string> args = {"export", "--dir", Dir(), "-o", out.string()};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const ToolResult result = RunTool(args);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(ReadAll(out), GetParam().numbers);
    const auto rows = std::count(GetParam().numbers.begin(), GetParam().numbers.end(), '\n');
    EXPECT_EQ(result.out, "已导出号码：" + std::to_string(rows) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Choices, CliExportTest,
    ::testing::Values(
        ExportCase{"LatestRunByDefault", {}, "020-12345678\r\n"},
        ExportCase{"OneRun", {"--run", "1"}, "0755-12345678\r\n0755-1\r\n"},
        ExportCase{"TwoRunsInTheOrderFound",
                   {"--run", "2", "--run=1"},
                   "0755-12345678\r\n0755-1\r\n021-12345678\r\n0755-12345678\r\n"},
        ExportCase{"All",
                   {"--all"},
                   "0755-12345678\r\n0755-1\r\n021-12345678\r\n0755-12345678\r\n020-12345678\r\n"},
        ExportCase{"Region", {"--all", "--region", "深圳"}, "0755-12345678\r\n0755-12345678\r\n"},
        ExportCase{"ValidOnlyOnce",
                   {"--all", "--valid-only", "--dedupe"},
                   "0755-12345678\r\n021-12345678\r\n020-12345678\r\n"},
        // The first run found 0755-12345678 already: it is not new in the second.
        ExportCase{
            "NewSinceARun", {"--all", "--new-since", "2"}, "021-12345678\r\n020-12345678\r\n"},
        ExportCase{"NewInTheRunItself", {"--run", "2", "--new-since=2"}, "021-12345678\r\n"}),
    [](const ::testing::TestParamInfo<ExportCase>& row) { return row.param.name; });

TEST_F(CliRecordTest, CsvExportHasTheColumnsAndWhereEachNumberCameFrom) {
    const fs::path out = dir_ / "out.csv";
    const ToolResult result = RunTool({"export", "--dir", Dir(), "--run", "1", "-o", out.string()});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::string csv = ReadAll(out);
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(csv.substr(3, csv.find("\r\n") - 3),
              "传真号码,国际格式,地区,类型,有效,关键字,搜索引擎,页码,网页地址,原文,时间,联系方式,"
              "分机,公司");
    // The international form as a formula that gives the text; the first page is page 1.
    EXPECT_NE(csv.find("\r\n0755-12345678,\"=\"\"+8675512345678\"\"\",广东省深圳市,固定电话,是,"
                       "深圳 传真,Baidu,1,http://example.test/s?wd=0,传真：0755-12345678,"
                       "2024-05-01T09:30:11+08:00,传真,,\r\n"),
              std::string::npos)
        << csv;
}

// The workbook as a spreadsheet program reads it (openpyxl, Debian's python3-openpyxl for the
// system's Python), one line a row.
std::string WorkbookRows(const fs::path& file) {
    const std::string command = "PYTHONIOENCODING=utf-8 /usr/bin/python3 '" VELMOFAX_READ_XLSX
                                "' '" +
                                file.string() + "' 2>&1 | grep '^row '";
    std::string rows;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            rows.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return rows;
}

TEST_F(CliRecordTest, WorkbookExportOpensWithTheColumnsAndNumbersAsText) {
    const fs::path out = dir_ / "out.xlsx";
    const ToolResult result =
        RunTool({"export", "--dir", Dir(), "--all", "--region", "深圳", "-o", out.string()});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "已导出号码：2\n");
    const std::string rows = WorkbookRows(out);
    EXPECT_EQ(rows.substr(0, rows.find('\n')),
              "row b:s:传真号码|b:s:国际格式|b:s:地区|b:s:类型|b:s:有效|b:s:关键字|b:s:搜索引擎|"
              "b:s:页码|b:s:网页地址|b:s:原文|b:s:时间|b:s:联系方式|b:s:分机|b:s:公司");
    EXPECT_NE(rows.find("\nrow s:0755-12345678|s:+8675512345678|s:广东省深圳市|s:固定电话|s:是|"
                        "s:深圳 传真|s:Baidu|"),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find("|s:上海 传真|s:Google|"), std::string::npos) << rows;
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;  // after "export --dir DIR"; "OUT" stands for a file there
    int exit_code;
    std::string message;  // part of standard error
};

class CliExportRefusalTest : public CliRecordTest,
                             public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CliExportRefusalTest, SaysWhyAndWritesNothing) {
    WriteAll(dir_ / "out.txt", "old\r\n");
    std::vector<std::string> args = {"export", "--dir", Dir()};
    for (const std::string& arg : GetParam().args) {
        args.push_back(arg == "OUT" ? (dir_ / "out.txt").string() : arg);
    }
    const ToolResult result = RunTool(args);
    EXPECT_EQ(result.exit_code, GetParam().exit_code);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadAll(dir_ / "out.txt"), "old\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, CliExportRefusalTest,
    ::testing::Values(
        RefusalCase{"NoOutput", {"--all"}, 2, "needs -o FILE"},
        RefusalCase{"UnknownRun", {"--run", "9", "-o", "OUT"}, 2, "搜索记录里没有这次搜索：9"},
        RefusalCase{"RunThatIsNoNumber", {"--run", "x", "-o", "OUT"}, 2, "'x'"},
        RefusalCase{"RunAndAll", {"--run", "1", "--all", "-o", "OUT"}, 2, "cannot go together"},
        RefusalCase{"NewSinceUnknownRun",
                    {"--all", "--new-since", "9", "-o", "OUT"},
                    2,
                    "搜索记录里没有这次搜索：9"},
        RefusalCase{"NewSinceNoRunId", {"--new-since", "last", "-o", "OUT"}, 2, "'last'"},
        RefusalCase{"UnknownFormat", {"--all", "-o", "out.xls"}, 2, "out.xls"}),
    [](const ::testing::TestParamInfo<RefusalCase>& row) { return row.param.name; });

TEST_F(CliRecordTest, UnwritableTargetIsNamedAndLeftWhole) {
    const fs::path folder = dir_ / "locked";
    fs::create_directory(folder);
    WriteAll(folder / "out.csv", "old");
    // Root writes anywhere: the export runs as an ordinary user, owning the program directory.
    core_test::HandToUnprivilegedUser(dir_);
    ::chmod(folder.c_str(), 0555);
    const std::optional<std::string> outcome = core_test::AsUnprivilegedUser([&] {
        const ToolResult result =
            RunTool({"export", "--dir", Dir(), "--all", "-o", (folder / "out.csv").string()});
        return std::to_string(result.exit_code) + "\n" + result.err;
    });
    ::chmod(folder.c_str(), 0755);
    if (!outcome) {
        GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    const std::string exit_code = outcome->substr(0, outcome->find('\n'));
    const std::string err = outcome->substr(exit_code.size() + 1);
    EXPECT_EQ(exit_code, "1") << err;
    EXPECT_NE(err.find((folder / "out.csv").string()), std::string::npos) << err;
    EXPECT_EQ(ReadAll(folder / "out.csv"), "old");
}

TEST_F(CliRecordTest, MissingFolderOfTheTargetIsNamed) {
    const fs::path target = dir_ / "no-such-folder" / "out.xlsx";
    const ToolResult result = RunTool({"export", "--dir", Dir(), "--all", "-o", target.string()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find(target.string()), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(target));
}

using CliForeignRecordTest = core_test::TemporaryDirectoryTest;

// A file that is not a record is named and never overwritten, by either command.
TEST_F(CliForeignRecordTest, IsNamedAndLeftAsItWas) {
    const std::string junk = "0755-12345678\r\nnot a database\r\n";
    WriteAll(dir_ / "velmofax.db", junk);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"runs", "--dir", dir_.string()},
             {"export", "--dir", dir_.string(), "--all", "-o", (dir_ / "out.txt").string()}}) {
        const ToolResult result = RunTool(args);
        EXPECT_EQ(result.exit_code, 1) << args[0];
        EXPECT_NE(result.err.find((dir_ / "velmofax.db").string()), std::string::npos)
            << result.err;
        EXPECT_EQ(ReadAll(dir_ / "velmofax.db"), junk);
    }
    EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

// The commands that read the record make none: a folder without one is named, and stays empty.
TEST_F(CliForeignRecordTest, FolderWithoutARecordIsNamedAndLeftEmpty) {
    const std::string message =
        "velmofax-cli: 文件夹 " + dir_.string() + " 里没有搜索记录（velmofax.db）\n";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"runs", "--dir", dir_.string()},
             {"export", "--dir", dir_.string(), "--all", "-o", (dir_ / "out.txt").string()},
             {"export", "--dir", dir_.string(), "-o", (dir_ / "out.csv").string()}}) {
        const ToolResult result = RunTool(args);
        EXPECT_EQ(result.exit_code, 1) << args[0];
        EXPECT_EQ(result.out, "") << args[0];
        EXPECT_EQ(result.err, message) << args[0];
        EXPECT_EQ(EntriesInDir(), 0u) << args[0];
    }
}

TEST_F(CliForeignRecordTest, EmptyRecordHasNoLatestRunToExport) {
    server::OpenRecord(dir_);
    const ToolResult runs = RunTool({"runs", "--dir", dir_.string()});
    EXPECT_EQ(runs.exit_code, 0) << runs.err;
    EXPECT_EQ(runs.out, "id\tstarted\tfinished\tengine\tkeywords\tpages\tnumbers\tended\n");
    const ToolResult result =
        RunTool({"export", "--dir", dir_.string(), "-o", (dir_ / "out.txt").string()});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find("搜索记录里还没有搜索"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

}  // namespace
}  // namespace velmofax::cli_test
