#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "export/csv_find_writer.h"
#include "export/find_export.h"
#include "record/record_error.h"
#include "record/sqlite_store.h"
#include "tests/core/scoped_file_size_limit.h"
#include "tests/record/record_test_data.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"
#include "text/memo_lines.h"

// posix_spawnp takes the child's environment as an argument. Handing over this process's own lets
// the child see the same PATH and Python settings.
extern char** environ;

namespace velmofax::exporting {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Hands out the finds it holds, whatever the filter; may fail after a number of them.
class ListStore : public record::HarvestStore {
public:
    // Writes are dropped and questions about runs get empty answers. Only ForEachFind has content,
    // so a test fills `finds` directly instead of adding pages.
    record::RunId OpenRun(const record::RunStart&) override { return 1; }
    void AddPage(record::RunId, const record::PageRecord&) override {}
    void CloseRun(record::RunId, const record::RunClose&) override {}
    void CloseBrokenOffRun(record::RunId, std::int32_t) override {}
    std::vector<record::RunSummary> ListRuns() override { return {}; }
    std::optional<record::UnfinishedRun> LastOpenRun(std::string_view) override {
        return std::nullopt;
    }
    void ForEachFind(const record::FindFilter&,
                     const std::function<void(const record::FoundNumber&)>& visit) override {
        // The count is compared before it is raised, so exactly `fail_after` finds are handed out
        // before the throw. With 5, finds 0 to 4 reach `visit` and the sixth throws; a list of
        // just five would end normally.
        std::size_t given = 0;
        for (const record::FoundNumber& find : finds) {
            if (given++ == fail_after) {
                throw record::RecordError(text::Gbk("无法读取搜索记录 velmofax.db：文件已损坏"));
            }
            visit(find);
        }
    }

    std::vector<record::FoundNumber> finds;
    // -1 becomes the largest size_t, an index no list reaches, so the store does not fail unless a
    // test lowers this.
    std::size_t fail_after = static_cast<std::size_t>(-1);
};

// A find with all fields filled in. Only the number and the source line follow the argument: the
// facts stay those of a Shenzhen number, so Find("021-62345678") still exports +8675512345678. The
// page index counts from 0, so 10 comes out as page 11.
record::FoundNumber Find(std::string number) {
    record::FoundNumber find;
    find.run = 1;
    find.number = std::move(number);
    find.appended = true;
    find.source_line = "传真：" + find.number;
    find.facts = {"+8675512345678", true, record::PhoneType::kFixedLine, "广东省深圳市"};
    find.keyword = "深圳 机械 传真";
    find.keyword_line = 0;
    find.page_index = 10;
    find.address = "http://www.baidu.com/s?wd=1";
    find.found_at = "2024-05-01T09:00:01+08:00";
    find.engine_text = "http://www.baidu.com";
    find.engine_name = "Baidu";
    return find;
}

// GoogleTest builds a new fixture for each test, so `store_` starts empty and without a failure
// point every time.
class ExportTest : public core_test::TemporaryDirectoryTest {
protected:
    ListStore store_;
};

// Two runs go into the record and one is exported, so 010-12345678 from the other run must stay
// out. Of the four entries in the chosen run, the one written with "!" must stay out too because
// of `listed_only`, which leaves 3. The upper-case .TXT shows that the extension's case does not
// matter.
TEST_F(ExportTest, TextIsByteForByteWhatSaveWrites) {
    // From a real record: the listed numbers of one run, as the list held them.
    record::SqliteStore store(record::RecordFilePath(dir_));
    record_test::RecordTestData data;
    const record::RunId other = store.OpenRun(data.Start());
    store.AddPage(other, data.Page(0, {"010-12345678"}));
    const record::RunId run = store.OpenRun(data.Start());
    store.AddPage(run, data.Page(0, {"0755-12345678", "021-62345678", "!0755-12345678"}));
    // A second page of the same run: its number has to follow those of page 0, as the comparison
    // with `listed` depends on order.
    store.AddPage(run, data.Page(1, {"013812345678"}));
    const Strings listed{"0755-12345678", "021-62345678", "013812345678"};

    record::FindFilter filter;
    filter.runs = {run};
    filter.listed_only = true;
    const fs::path target = dir_ / "numbers.TXT";
    EXPECT_EQ(ExportFinds(store, filter, target), 3);
    EXPECT_EQ(ReadAll(target), text::JoinMemoLines(listed));
}

TEST_F(ExportTest, CsvHasTheColumnsQuotingAndNoFormulas) {
    store_.finds.push_back(Find("0755-12345678"));
    store_.finds.back().address = "http://www.baidu.com/s?wd=a,b";
    store_.finds.back().source_line = "传真：\"0755-12345678\"\n下一行";
    record::FoundNumber odd = Find("0755-1234567");
    odd.facts = {"+867551234567", false, record::PhoneType::kUnknown, ""};
    odd.keyword = "=HYPERLINK(\"http://x\",\"y\")";
    odd.engine_name = "";
    odd.engine_text = "@SUM(A1)";
    odd.address = "-2+3";
    odd.source_line = "\tTab";
    odd.found_at = "\rCR";
    store_.finds.push_back(odd);

    const fs::path target = dir_ / "finds.csv";
    EXPECT_EQ(ExportFinds(store_, {}, target), 2);
    EXPECT_EQ(
        ReadAll(target),
        "\xEF\xBB\xBF"
        "传真号码,国际格式,地区,类型,有效,关键字,搜索引擎,页码,网页地址,原文,时间,联系方式,分机,"
        "公司\r\n"
        "0755-12345678,\"=\"\"+8675512345678\"\"\",广东省深圳市,固定电话,是,深圳 机械 传真,"
        "Baidu,11,\"http://www.baidu.com/s?wd=a,b\",\"传真：\"\"0755-12345678\"\"\n下一行\","
        "2024-05-01T09:00:01+08:00,传真,,\r\n"
        "0755-1234567,\"=\"\"+867551234567\"\"\",,未知,否,"
        "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",'@SUM(A1),11,'-2+3,'\tTab,\"'\rCR\",传真,,"
        "\r\n");
}

// `cell` is the raw value given to the function and `field` the exact CSV text expected back. The
// name becomes part of the test's name.
struct FieldCase {
    const char* name;
    const char* cell;
    const char* field;
};

// A case shows as its name in test lists.
void PrintTo(const FieldCase& c, std::ostream* out) {
    *out << c.name;
}

class CsvFieldTest : public ::testing::TestWithParam<FieldCase> {};

// The row starts empty, so the result is the field alone: the function adds no comma and leaves
// separators to its caller.
TEST_P(CsvFieldTest, QuotesAndGuards) {
    std::string row;
    AppendCsvField(row, GetParam().cell);
    EXPECT_EQ(row, GetParam().field);
}

// The guard looks at the first character only, so " =1" passes unchanged. It comes before quoting:
// =SUM(A1,B1) gets its apostrophe first and is then wrapped for its comma, which puts the
// apostrophe inside the quotes. A tab calls for the guard but not for quotes; a CR in first place
// calls for both.
INSTANTIATE_TEST_SUITE_P(
    Cells, CsvFieldTest,
    ::testing::Values(FieldCase{"Plain", "0755-12345678", "0755-12345678"},
                      FieldCase{"Empty", "", ""}, FieldCase{"Comma", "a,b", "\"a,b\""},
                      FieldCase{"Quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
                      FieldCase{"LineFeed", "a\nb", "\"a\nb\""},
                      FieldCase{"CarriageReturnInside", "a\rb", "\"a\rb\""},
                      FieldCase{"Equals", "=1+1", "'=1+1"}, FieldCase{"Plus", "+86", "'+86"},
                      FieldCase{"Minus", "-1", "'-1"}, FieldCase{"At", "@A1", "'@A1"},
                      FieldCase{"Tab", "\t1", "'\t1"},
                      FieldCase{"CarriageReturnFirst", "\r1", "\"'\r1\""},
                      FieldCase{"FormulaWithComma", "=SUM(A1,B1)", "\"'=SUM(A1,B1)\""},
                      FieldCase{"EqualsNotFirst", " =1", " =1"},
                      FieldCase{"Chinese", "传真：号码", "传真：号码"}),
    testing_support::CaseName());

class CsvNumberAsTextTest : public ::testing::TestWithParam<FieldCase> {};

// The E.164 cell: "+" and digits as a formula that gives the text; anything else as any cell.
TEST_P(CsvNumberAsTextTest, PlusAndDigitsBecomeAFormulaOfTheText) {
    std::string row;
    AppendCsvNumberAsText(row, GetParam().cell);
    EXPECT_EQ(row, GetParam().field);
}

// The plus sign is optional, and 0086755 keeps its leading zeros because it is wrapped as text. A
// lone "+" has no digits and +1+cmd has more than digits, so both fall back to the ordinary guard.
// An empty cell stays empty and does not become an empty formula.
INSTANTIATE_TEST_SUITE_P(
    Cells, CsvNumberAsTextTest,
    ::testing::Values(FieldCase{"E164", "+8675512345678", "\"=\"\"+8675512345678\"\"\""},
                      FieldCase{"DigitsOnly", "0086755", "\"=\"\"0086755\"\"\""},
                      FieldCase{"Empty", "", ""}, FieldCase{"PlusAlone", "+", "'+"},
                      FieldCase{"FormulaIsGuarded", "+1+cmd", "'+1+cmd"},
                      FieldCase{"QuoteInsideIsGuarded", "+1\"", "\"'+1\"\"\""}),
    testing_support::CaseName());

// An interpreter that has openpyxl: the first python3 on the path, else the system's.
std::optional<std::string> PythonWithOpenpyxl();

// Runs the program with the arguments, giving its standard output; nullopt when it fails.
std::optional<std::string> Output(const std::vector<std::string>& argv) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        return std::nullopt;
    }
    // The child carries out these actions in the order they were added: its standard output
    // becomes the pipe, it drops the read end it has no use for, and its error output goes to
    // /dev/null, so a failed import does not clutter the test log.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The spawn call wants pointers to non-const char. They point into the strings of `argv`,
    // which outlive the call, and the list must end with a null pointer.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t child = 0;
    // The p variant looks up a name without a slash on the PATH, so "python3" works as well as a
    // full path. It returns an error number, with 0 for success, and does not use -1.
    const int spawned = ::posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n;
        // read gives 0 only when no write end is open any more, so the parent had to close its own
        // copy first or this loop would wait forever. Reading comes before waitpid because a child
        // with more output than the pipe holds would otherwise block and never exit.
        while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(pipe_ends[0]);
    // Without a child there is nothing to wait for, but both pipe ends are closed by now.
    if (spawned != 0) {
        return std::nullopt;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal counts as failed just like one with a non-zero exit code, and
    // whatever it printed before that is dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

std::optional<std::string> PythonWithOpenpyxl() {
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        // A successful import prints nothing, so Output gives an empty string. The optional still
        // holds a value and tests true; only a failure gives nullopt.
        if (Output({python, "-c", "import openpyxl"})) {
            return python;
        }
    }
    return std::nullopt;
}

// The workbook as read_xlsx.py prints it.
std::string ReadWorkbook(const std::string& python, const fs::path& file) {
    // A reader that fails gives a fixed text instead of an exception, so the comparison in the
    // test fails and shows it.
    return Output({python, VELMOFAX_READ_XLSX, file.string()}).value_or("(unreadable)");
}

// Column widths of one sheet, counted from 0, taken from the dump's "widths " lines. `seen` rises
// only on such lines because && stops early on others. A sheet number past the last one gives an
// empty list.
std::vector<double> Widths(const std::string& dump, std::size_t sheet) {
    std::istringstream lines(dump);
    std::string line;
    std::size_t seen = 0;
    while (std::getline(lines, line)) {
        if (line.starts_with("widths ") && seen++ == sheet) {
            // "widths " is 7 characters long, so the numbers start right behind it.
            std::istringstream values(line.substr(7));
            std::vector<double> widths;
            double width;
            while (values >> width) {
                widths.push_back(width);
            }
            return widths;
        }
    }
    return {};
}

// The dump without the lines that start with the prefix. Callers drop the widths this way, since
// those are checked as ranges and not as exact text. Each kept line ends in a line feed, even if
// the last one had none.
std::string Lines(std::string_view dump, std::string_view prefix_to_drop) {
    std::string kept;
    std::istringstream lines{std::string(dump)};
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with(prefix_to_drop)) {
            kept += line + "\n";
        }
    }
    return kept;
}

constexpr const char* kHeaderRow =
    "row b:s:传真号码|b:s:国际格式|b:s:地区|b:s:类型|b:s:有效|b:s:关键字|b:s:搜索引擎|b:s:页码|"
    "b:s:网页地址|b:s:原文|b:s:时间|b:s:联系方式|b:s:分机|b:s:公司\n";

TEST_F(ExportTest, WorkbookKeepsNumbersAsTextFreezesTheHeaderAndSpillsOntoMoreSheets) {
    const std::optional<std::string> python = PythonWithOpenpyxl();
    if (!python) {
        GTEST_SKIP() << "python3 with openpyxl is not installed; cannot read the workbook back";
    }
    store_.finds.push_back(Find("0755-12345678"));
    store_.finds.push_back(Find("021-62345678"));
    store_.finds.back().source_line = "控制字符\x01在此 | 竖线";
    store_.finds.back().page_index = 0;
    record::FoundNumber long_line = Find("010-12345678");
    long_line.source_line = std::string(200, 'x');
    long_line.facts = {"", false, record::PhoneType::kUnknown, ""};
    store_.finds.push_back(long_line);

    const fs::path target = dir_ / "finds.xlsx";
    ExportOptions options;
    options.xlsx_rows_per_sheet = 2;
    EXPECT_EQ(ExportFinds(store_, {}, target, options), 3);

    const std::string dump = ReadWorkbook(*python, target);
    EXPECT_EQ(Lines(dump, "widths "),
              std::string("sheet 号码\n"
                          "freeze A2\n") +
                  kHeaderRow +
                  "row s:0755-12345678|s:+8675512345678|s:广东省深圳市|s:固定电话|s:是|"
                  "s:深圳 机械 传真|s:Baidu|n:11|s:http://www.baidu.com/s?wd=1|"
                  "s:传真：0755-12345678|s:2024-05-01T09:00:01+08:00|s:传真|-|-\n"
                  "row s:021-62345678|s:+8675512345678|s:广东省深圳市|s:固定电话|s:是|"
                  "s:深圳 机械 传真|s:Baidu|n:1|s:http://www.baidu.com/s?wd=1|"
                  // A control character is kept as the workbook format writes it.
                  "s:控制字符_x0001_在此 \\| 竖线|s:2024-05-01T09:00:01+08:00|s:传真|-|-\n"
                  "sheet 号码2\n"
                  "freeze A2\n" +
                  kHeaderRow +
                  "row s:010-12345678|-|-|s:未知|s:否|s:深圳 机械 传真|s:Baidu|n:11|"
                  "s:http://www.baidu.com/s?wd=1|s:" +
                  std::string(200, 'x') + "|s:2024-05-01T09:00:01+08:00|s:传真|-|-\n");

    // Columns fit their widest cell, up to a limit.
    const std::vector<double> first = Widths(dump, 0);
    ASSERT_EQ(first.size(), 14u);
    EXPECT_GE(first[0], 13);  // 0755-12345678
    EXPECT_GE(first[2], 12);  // 广东省深圳市, two columns a character
    EXPECT_GE(first[10], 25);
    EXPECT_LT(first[4], 8);  // 有效 and 是
    const std::vector<double> second = Widths(dump, 1);
    ASSERT_EQ(second.size(), 14u);
    EXPECT_GE(second[9], 60);
    EXPECT_LT(second[9], 70);
}

TEST_F(ExportTest, EveryKindCarriesItsExtensionAndCompanyButTextKeepsFaxNumbersOnly) {
    store_.finds.push_back(Find("0755-12345678"));
    record::FoundNumber phone = Find("0755-12345679");
    phone.kind = harvest::ContactKind::kPhone;
    phone.extension = "0801";  // a leading 0 a spreadsheet would drop
    phone.company = "深圳市华科机械有限公司";
    store_.finds.push_back(phone);
    record::FoundNumber mail = Find("Sales@huake.com");
    mail.kind = harvest::ContactKind::kEmail;
    mail.facts = {};
    store_.finds.push_back(mail);

    EXPECT_EQ(ExportFinds(store_, {}, dir_ / "finds.csv"), 3);
    const Strings rows = text::SplitMemoLines(ReadAll(dir_ / "finds.csv"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[1].ends_with(",传真,,")) << rows[1];
    EXPECT_TRUE(rows[2].ends_with(",电话,\"=\"\"0801\"\"\",深圳市华科机械有限公司")) << rows[2];
    EXPECT_TRUE(rows[3].starts_with("Sales@huake.com,,,未知,否,")) << rows[3];
    EXPECT_TRUE(rows[3].ends_with(",电子邮件,,")) << rows[3];

    const std::optional<std::string> python = PythonWithOpenpyxl();
    if (python) {
        EXPECT_EQ(ExportFinds(store_, {}, dir_ / "finds.xlsx"), 3);
        const std::string dump = ReadWorkbook(*python, dir_ / "finds.xlsx");
        EXPECT_NE(dump.find("|s:电话|s:0801|s:深圳市华科机械有限公司\n"), std::string::npos)
            << dump;
        EXPECT_NE(dump.find("|s:电子邮件|-|-\n"), std::string::npos) << dump;
    }

    // The text file is the number file 保存 writes: fax numbers only.
    EXPECT_EQ(ExportFinds(store_, {}, dir_ / "finds.txt"), 1);
    EXPECT_EQ(ReadAll(dir_ / "finds.txt"), "0755-12345678\r\n");
}

TEST_F(ExportTest, EmptyExportStillHasItsHeader) {
    const std::optional<std::string> python = PythonWithOpenpyxl();
    if (!python) {
        GTEST_SKIP() << "python3 with openpyxl is not installed; cannot read the workbook back";
    }
    const fs::path target = dir_ / "none.xlsx";
    EXPECT_EQ(ExportFinds(store_, {}, target), 0);
    EXPECT_EQ(Lines(ReadWorkbook(*python, target), "widths "),
              std::string("sheet 号码\nfreeze A2\n") + kHeaderRow);
    EXPECT_EQ(ExportFinds(store_, {}, dir_ / "none.csv"), 0);
    EXPECT_EQ(ReadAll(dir_ / "none.csv"),
              "\xEF\xBB\xBF传真号码,国际格式,地区,类型,有效,关键字,搜索引擎,页码,网页地址,原文,"
              "时间,联系方式,分机,公司\r\n");
    EXPECT_EQ(ExportFinds(store_, {}, dir_ / "none.txt"), 0);
    EXPECT_EQ(ReadAll(dir_ / "none.txt"), "");
}

struct NameCase {
    const char* name;
    const char* file;
};

// A case shows as its name in test lists.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name;
}

class UnknownFormatTest : public ExportTest, public ::testing::WithParamInterface<NameCase> {};

// The message is compared whole, which is why a try block is used and not EXPECT_THROW. It is held
// in GBK and turned into UTF-8 for the comparison. No entry in the directory means the name is
// refused before a file is created.
TEST_P(UnknownFormatTest, IsRefusedNamingTheFile) {
    const fs::path target = dir_ / GetParam().file;
    try {
        ExportFinds(store_, {}, target);
        FAIL() << "expected a failure";
    } catch (const UserError& error) {
        EXPECT_EQ(
            text::Utf8FromGbk(error.what()),
            "无法导出到 " + target.string() + "：请用扩展名 .txt、.csv 或 .xlsx 选择文件格式。");
    }
    EXPECT_EQ(EntriesInDir(), 0u);
}

// Only the last extension counts, so finds.csv.bak is no CSV, and a trailing dot is no format
// either.
INSTANTIATE_TEST_SUITE_P(Names, UnknownFormatTest,
                         ::testing::Values(NameCase{"OldExcel", "finds.xls"},
                                           NameCase{"NoExtension", "finds"},
                                           NameCase{"BackupOfACsv", "finds.csv.bak"},
                                           NameCase{"DotOnly", "finds."}),
                         testing_support::CaseName());

// The parameter is the extension with its dot, so each test below runs once for each format.
class FailedExportTest : public ExportTest, public ::testing::WithParamInterface<const char*> {
protected:
    fs::path Target() const { return dir_ / (std::string("finds") + GetParam()); }
};

// Five of ten finds are handed out before the record throws. The record's own error must reach the
// caller, the old content must survive, and the single directory entry shows that no half-written
// file stays behind.
TEST_P(FailedExportTest, RecordFailingMidwayLeavesTheOldFileWhole) {
    WriteAll(Target(), "old");
    for (int i = 0; i < 10; ++i) {
        store_.finds.push_back(Find("0755-1234567" + std::to_string(i)));
    }
    store_.fail_after = 5;
    EXPECT_THROW(ExportFinds(store_, {}, Target()), record::RecordError);
    EXPECT_EQ(ReadAll(Target()), "old");
    EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_P(FailedExportTest, FullDiskLeavesTheOldFileWholeAndNamesIt) {
    WriteAll(Target(), "old");
    // Even the text format, which gets only the numbers, passes the limit: 20000 numbers of 13
    // characters are 260000 bytes against 65536. The long source lines add bulk for the other
    // formats.
    for (int i = 0; i < 20000; ++i) {
        store_.finds.push_back(Find("0755-" + std::to_string(10000000 + i)));
        store_.finds.back().source_line = std::string(200, static_cast<char>('a' + i % 26));
    }
    std::string message;
    {
        // The limit covers only the inner block. "old" is written before it and the checks run
        // after it is lifted, so neither is affected.
        core_test::ScopedFileSizeLimit limit(64 * 1024);
        try {
            ExportFinds(store_, {}, Target());
        } catch (const UserError& error) {
            message = error.what();
        }
    }
    // Without an exception `message` stays empty and this check fails, so no separate check for
    // the throw is needed.
    EXPECT_NE(message.find(Target().string()), std::string::npos) << message;
    EXPECT_EQ(ReadAll(Target()), "old");
    EXPECT_EQ(EntriesInDir(), 1u);
}

// The name in the message must be the full path the caller gave, including the folder that does
// not exist.
TEST_P(FailedExportTest, MissingFolderIsNamed) {
    const fs::path target = dir_ / "no-such-folder" / Target().filename();
    store_.finds.push_back(Find("0755-12345678"));
    try {
        ExportFinds(store_, {}, target);
        FAIL() << "expected a failure";
    } catch (const UserError& error) {
        EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FailedExportTest, ::testing::Values(".txt", ".csv", ".xlsx"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                             // Test names may not contain a dot, so the first character is
                             // skipped: ".txt" becomes "txt".
                             return std::string(param_info.param + 1);
                         });

}  // namespace
}  // namespace velmofax::exporting
