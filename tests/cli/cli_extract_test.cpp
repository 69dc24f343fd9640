#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/run_tool.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"

namespace velmofax::cli_test {
namespace {

using text::Gbk;

class CliExtractTest : public core_test::TemporaryDirectoryTest {
protected:
    void SetUp() override {
        TemporaryDirectoryTest::SetUp();
        first_ = Page("first.txt", Gbk("深圳市某公司\r\n传真：0755-12345678\r\n") +
                                       "TEL:0755-1 Fax:(021)87654321\r\n");
        second_ =
            Page("second.txt", "FAX:0755-12345678\nno label\n" + Gbk("传真 0755 1234 5678") + "\n");
    }

    std::string Page(const char* name, const std::string& gbk_text) const {
        const std::filesystem::path path = dir_ / name;
        WriteAll(path, gbk_text);
        return path.string();
    }

    std::string first_;
    std::string second_;
};

TEST_F(CliExtractTest, PrintsEveryNumberAppendedAcrossPages) {
    const ToolResult plain = RunTool({"extract", first_, second_});
    EXPECT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.out, "0755-12345678\n021-87654321\n0755-12345678\n075512345678\n");

    // One list across the pages: the second page's 0755-12345678 is a duplicate.
    const ToolResult deduped = RunTool({"extract", "--dedupe", first_, second_});
    EXPECT_EQ(deduped.exit_code, 0) << deduped.err;
    EXPECT_EQ(deduped.out, "0755-12345678\n021-87654321\n075512345678\n");
}

// Other kinds: every find of a line, in the order it stands; as a table, UTF-8 with the
// extension and company apart; de-duplication by kind and value.
TEST_F(CliExtractTest, KindsAndTable) {
    const std::string page =
        Gbk("深圳市华科机械有限公司 电话：0755-12345678 传真：0755-12345678转8001\r\n"
            "手机：138 1234 5678 邮箱：Sales@HuaKe.COM 热线 400-888-8888\r\n"
            "发布日期：2020-01-01 邮编：518000 艺术传真\r\n"
            "电话：0755-12345678\n");
    const ToolResult table = RunTool({"extract", "--kinds", "all", "--tsv"}, page);
    EXPECT_EQ(table.exit_code, 0) << table.err;
    EXPECT_EQ(table.out,
              "phone\t0755-12345678\t\t深圳市华科机械有限公司\n"
              "fax\t0755-12345678\t8001\t深圳市华科机械有限公司\n"
              "mobile\t13812345678\t\t\n"
              "email\tSales@huake.com\t\t\n"
              "hotline\t400-888-8888\t\t\n"
              "phone\t0755-12345678\t\t\n");
    // The same phone number twice is one find; the fax number alike stays: its kind differs.
    EXPECT_EQ(RunTool({"extract", "--kinds", "phone,fax", "--dedupe"}, page).out,
              "0755-12345678\n0755-12345678\n");
    // Fax alone as a table: the number list's numbers with their extension and company.
    EXPECT_EQ(RunTool({"extract", "--tsv"}, page).out,
              "fax\t0755-12345678\t8001\t深圳市华科机械有限公司\n");
    EXPECT_EQ(RunTool({"extract", "--kinds", "fax"}, page).out, "0755-12345678\n");

    const ToolResult bad = RunTool({"extract", "--kinds", "fax,sms"}, page);
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.err.find("\"sms\" is no kind"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out, "");
}

TEST_F(CliExtractTest, ReadsStandardInputWithoutFiles) {
    const std::string page = "FAX:0755-12345678\r\nFAX:0755-12345678";
    EXPECT_EQ(RunTool({"extract"}, page).out, "0755-12345678\n0755-12345678\n");
    EXPECT_EQ(RunTool({"extract", "--dedupe"}, page).out, "0755-12345678\n");
    // "-" names standard input among files.
    EXPECT_EQ(RunTool({"extract", "--dedupe", second_, "-"}, page).out,
              "0755-12345678\n075512345678\n");
    const ToolResult empty = RunTool({"extract"}, "");
    EXPECT_EQ(empty.exit_code, 0);
    EXPECT_EQ(empty.out, "");
}

// Pages of several megabytes are read piece by piece; no label line may be lost or doubled
// where one piece ends and the next begins.
TEST_F(CliExtractTest, LargePageGivesEveryNumberOnce) {
    std::string page;
    std::string expected;
    for (int i = 0; page.size() < 3 * 1024 * 1024; ++i) {
        const std::string number = "0755-" + std::to_string(10000000 + i);
        page += Gbk("某某公司 地址：南山区 电话：0755-1 ") + (i % 2 ? "\r\n" : "\n");
        page += Gbk("传真：") + number + (i % 2 ? "\r\n" : "\n");
        expected += number + "\n";
    }
    const std::string file = Page("large.txt", page);
    const ToolResult from_file = RunTool({"extract", file});
    EXPECT_EQ(from_file.exit_code, 0) << from_file.err;
    EXPECT_TRUE(from_file.out == expected) << from_file.out.size() << " vs " << expected.size();
    const ToolResult from_input = RunTool({"extract", "--dedupe"}, page);
    EXPECT_EQ(from_input.exit_code, 0) << from_input.err;
    EXPECT_TRUE(from_input.out == expected) << from_input.out.size() << " vs " << expected.size();
}

// Every file is opened before anything is printed, so a bad one anywhere prints no numbers.
TEST_F(CliExtractTest, UnreadableFilePrintsNothing) {
    const std::string missing = (dir_ / "missing.txt").string();
    for (const std::string& bad : {missing, dir_.string()}) {
        SCOPED_TRACE(bad);
        const ToolResult result = RunTool({"extract", first_, bad, second_});
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(bad), std::string::npos) << result.err;
    }
}

TEST_F(CliExtractTest, HelpAndBadOptions) {
    const ToolResult help = RunTool({"extract", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind(
                  "usage: velmofax-cli extract [--dedupe] [--kinds LIST] [--tsv] [FILE...]\n", 0),
              0u)
        << help.out;

    const ToolResult bad = RunTool({"extract", "--dedup", first_});
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("--dedup"), std::string::npos) << bad.err;

    // After "--" a name that looks like an option is a file.
    const ToolResult after_dashes = RunTool({"extract", "--", "--dedupe"});
    EXPECT_EQ(after_dashes.exit_code, 1);
    EXPECT_NE(after_dashes.err.find("--dedupe"), std::string::npos) << after_dashes.err;
}

}  // namespace
}  // namespace velmofax::cli_test
