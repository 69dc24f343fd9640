// The number list's export with the record's finds.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "export/listed_number_export.h"
#include "record/listed_number_sources.h"
#include "record/record_error.h"
#include "record/sqlite_store.h"
#include "tests/record/record_test_data.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"

namespace velmofax::exporting {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using text::Gbk;

record::ListedOrigin Recorded(record::RunId run) {
    return record::ListedOrigin{run, "http://www.baidu.com", "Baidu"};
}

class ListedNumberExportTest : public core_test::TemporaryDirectoryTest {
protected:
    // The CSV's rows without its header, each cut to the given columns (no cell here holds a
    // comma or a quote).
    Strings CsvRows(const fs::path& file, std::initializer_list<int> columns) const {
        std::istringstream lines(ReadAll(file));
        std::string line;
        Strings rows;
        std::getline(lines, line);  // the header
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            Strings cells;
            std::istringstream fields(line);
            std::string cell;
            while (std::getline(fields, cell, ',')) {
                cells.push_back(cell);
            }
            if (line.ends_with(',')) {
                cells.emplace_back();
            }
            std::string row;
            for (int column : columns) {
                if (!row.empty()) {
                    row += '|';
                }
                row += static_cast<std::size_t>(column) < cells.size() ? cells[column] : "?";
            }
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(ListedNumberExportTest, RowsCarryTheirFindsOrWhatTheListKnows) {
    record::SqliteStore store(record::RecordFilePath(dir_));
    record_test::RecordTestData data;
    const record::RunId first = store.OpenRun(data.Start("Baidu"));
    store.AddPage(first,
                  data.Page(0, {"0755-12345678", "021-62345678", "!0755-12345678"}, "深圳 机械"));
    store.AddPage(first, data.Page(1, {"010-12345678"}, "北京 酒店"));
    const record::RunId second = store.OpenRun(data.Start("Google"));
    store.AddPage(second, data.Page(0, {"020-87654321", "0755-12345678"}, "广州 服装"));

    // The list: the first run put back with de-duplication on while the second run's Shenzhen
    // number was listed already, then the second run's numbers, the last of which came after the
    // record had stopped working, then a number put in by hand.
    const Strings numbers{"021-62345678",  "010-12345678",  "020-87654321",
                          "0755-12345678", "0571-88889999", "0755-1234567"};
    record::ListedNumberSources sources;
    sources.Label(0, 1, Gbk("深圳 机械"), Recorded(first));
    sources.Label(1, 2, Gbk("北京 酒店"), Recorded(first));
    sources.Label(2, 4, Gbk("广州 服装"), Recorded(second));
    sources.Label(4, 5, Gbk("杭州 纺织"),
                  record::ListedOrigin{std::nullopt, "http://g.example", ""});

    const fs::path target = dir_ / "list.csv";
    EXPECT_EQ(ExportListedNumbers(&store, numbers, sources, target), 6);
    // number | region | valid | keyword | engine | page (from 1) | address | line
    EXPECT_EQ(CsvRows(target, {0, 2, 4, 5, 6, 7, 8, 9}),
              (Strings{
                  "021-62345678|上海市|是|深圳 机械|Baidu|1|http://www.example.com/s?wd=0&pn=0|"
                  "传真：021-62345678",
                  "010-12345678|北京市|是|北京 酒店|Baidu|2|http://www.example.com/s?wd=1&pn=1|"
                  "传真：010-12345678",
                  "020-87654321|广东省广州市|是|广州 服装|Google|1|"
                  "http://www.example.com/s?wd=0&pn=0|传真：020-87654321",
                  "0755-12345678|广东省深圳市|是|广州 服装|Google|1|"
                  "http://www.example.com/s?wd=0&pn=0|传真：0755-12345678",
                  "0571-88889999|浙江省杭州市|是|杭州 纺织|http://g.example|||",
                  "0755-1234567||否|||||",
              }));
}

TEST_F(ListedNumberExportTest, RecordedRowsMissingFromTheRecordStillGetTheirRows) {
    record::SqliteStore store(record::RecordFilePath(dir_));
    record_test::RecordTestData data;
    const record::RunId run = store.OpenRun(data.Start("Baidu"));
    store.AddPage(run, data.Page(0, {"0755-12345678"}, "深圳"));
    // The record turned off after the first page: the run's later rows are not in it, and a
    // record that is not there at all leaves every row bare.
    const Strings numbers{"0755-12345678", "021-62345678", "0755-12345678"};
    record::ListedNumberSources sources;
    sources.Label(0, 3, Gbk("深圳"), Recorded(run));

    EXPECT_EQ(ExportListedNumbers(&store, numbers, sources, dir_ / "a.csv"), 3);
    EXPECT_EQ(CsvRows(dir_ / "a.csv", {0, 5, 7}),
              (Strings{"0755-12345678|深圳|1", "021-62345678|深圳|", "0755-12345678|深圳|"}));

    EXPECT_EQ(ExportListedNumbers(nullptr, numbers, sources, dir_ / "b.csv"), 3);
    EXPECT_EQ(CsvRows(dir_ / "b.csv", {0, 2, 5, 7}),
              (Strings{"0755-12345678|广东省深圳市|深圳|", "021-62345678|上海市|深圳|",
                       "0755-12345678|广东省深圳市|深圳|"}));

    // A bare row keeps the kind the list gave it; an address has no region.
    const Strings contacts{"13812345678", "sales@huake.com"};
    const std::vector<std::uint8_t> kinds{static_cast<std::uint8_t>(harvest::ContactKind::kMobile),
                                          static_cast<std::uint8_t>(harvest::ContactKind::kEmail)};
    EXPECT_EQ(ExportListedNumbers(nullptr, contacts, sources, dir_ / "c.csv", {}, &kinds), 2);
    EXPECT_EQ(CsvRows(dir_ / "c.csv", {0, 2, 11}),
              (Strings{"13812345678|江苏省连云港市|手机", "sales@huake.com||电子邮件"}));
}

// A record that fails as soon as it is read.
class BrokenStore : public record::HarvestStore {
public:
    record::RunId OpenRun(const record::RunStart&) override { return 1; }
    void AddPage(record::RunId, const record::PageRecord&) override {}
    void CloseRun(record::RunId, const record::RunClose&) override {}
    void CloseBrokenOffRun(record::RunId, std::int32_t) override {}
    std::vector<record::RunSummary> ListRuns() override { return {}; }
    std::optional<record::UnfinishedRun> LastOpenRun(std::string_view) override {
        return std::nullopt;
    }
    void ForEachFind(const record::FindFilter&,
                     const std::function<void(const record::FoundNumber&)>&) override {
        throw record::RecordError(Gbk("无法读取搜索记录 velmofax.db：文件已损坏"));
    }
};

TEST_F(ListedNumberExportTest, RecordFailureLeavesTheOldFileWhole) {
    WriteAll(dir_ / "list.xlsx", "old");
    BrokenStore store;
    record::ListedNumberSources sources;
    sources.Label(0, 1, Gbk("深圳"), Recorded(1));
    EXPECT_THROW(ExportListedNumbers(&store, {"0755-12345678"}, sources, dir_ / "list.xlsx"),
                 record::RecordError);
    EXPECT_EQ(ReadAll(dir_ / "list.xlsx"), "old");
    EXPECT_EQ(EntriesInDir(), 1u);
}

}  // namespace
}  // namespace velmofax::exporting
