#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "record/record_error.h"
#include "record/record_schema.h"
#include "record/sqlite_store.h"
#include "tests/record/record_test_data.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"

namespace velmofax::record {
namespace {

using harvest::PageOutcome;
using harvest::RunEnding;
using record_test::Numbers;
using record_test::RecordTestData;
using Strings = std::vector<std::string>;

class SqliteStoreTest : public core_test::TemporaryDirectoryTest {
protected:
    std::filesystem::path File() const { return RecordFilePath(dir_); }

    // One value of the file, read with a connection of its own.
    std::string Query(const std::string& sql) const {
        sqlite3* db = nullptr;
        sqlite3_open_v2(File().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        std::string value = "(error)";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            value = text != nullptr ? reinterpret_cast<const char*>(text) : "(null)";
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    RecordTestData data_;
};

TEST_F(SqliteStoreTest, NewFileIsAVersionedRecordInWriteAheadMode) {
    { SqliteStore store(File()); }
    EXPECT_EQ(Query("PRAGMA user_version"), std::to_string(kRecordSchemaVersion));
    EXPECT_EQ(Query("PRAGMA application_id"), std::to_string(kRecordApplicationId));
    EXPECT_EQ(Query("PRAGMA journal_mode"), "wal");
}

TEST_F(SqliteStoreTest, RunSummaryCountsPagesNumbersAndOutcomes) {
    RunId id = 0;
    {
        SqliteStore store(File());
        RunStart start = data_.Start("Baidu", 2, {"host-a", 77});
        start.engine_text = "http://www.baidu.com";
        id = store.OpenRun(start);
        store.AddPage(id, data_.Page(2, {"0755-12345678", "021-62345678"}));
        store.AddPage(id, data_.Page(2, {"!0755-12345678"}));
        store.AddPage(id, data_.Page(3, {}));
        PageRecord verification = data_.Page(4, {});
        verification.outcome = PageOutcome::kVerification;
        store.AddPage(id, verification);
        store.CloseRun(id, data_.End(RunEnding::kStopped, 5));
    }
    SqliteStore store(File());
    const std::vector<RunSummary> runs = store.ListRuns();
    ASSERT_EQ(runs.size(), 1u);
    const RunSummary& run = runs[0];
    EXPECT_EQ(run.id, id);
    EXPECT_EQ(run.started_at, "2024-05-01T09:00:00+08:00");
    EXPECT_EQ(run.finished_at, "2024-05-01T09:00:05+08:00");
    EXPECT_EQ(run.state, RunState::kStopped);
    EXPECT_EQ(run.engine_text, "http://www.baidu.com");
    EXPECT_EQ(run.engine_name, "Baidu");
    EXPECT_EQ(run.interval_seconds, 8);
    EXPECT_TRUE(run.dedupe);
    EXPECT_EQ(run.start_line, 2);
    EXPECT_EQ(run.last_keyword_line, 4);
    EXPECT_EQ(run.next_keyword_line, 5);
    EXPECT_EQ(run.keyword_count, 20);
    EXPECT_EQ(run.owner, (RunOwner{"host-a", 77}));
    EXPECT_EQ(run.Pages(), 4);
    EXPECT_EQ(run.outcomes[PageOutcome::kResultsWithNumbers], 2);
    EXPECT_EQ(run.outcomes[PageOutcome::kResultsWithoutNumbers], 1);
    EXPECT_EQ(run.outcomes[PageOutcome::kVerification], 1);
    EXPECT_EQ(run.finds, 3);
    EXPECT_EQ(run.listed_numbers, 2);
}

TEST_F(SqliteStoreTest, ListsRunsOldestFirstWithHowEachEnded) {
    SqliteStore store(File());
    const RunId finished = store.OpenRun(data_.Start("Baidu"));
    store.CloseRun(finished, data_.End(RunEnding::kFinished));
    const RunId stopped = store.OpenRun(data_.Start("Google"));
    store.CloseRun(stopped, data_.End(RunEnding::kStopped));
    const RunId open = store.OpenRun(data_.Start("Sogou"));
    store.AddPage(open, data_.Page(0, {"010-12345678"}));

    const std::vector<RunSummary> runs = store.ListRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].id, finished);
    EXPECT_EQ(runs[0].state, RunState::kFinished);
    EXPECT_EQ(runs[1].state, RunState::kStopped);
    EXPECT_EQ(runs[2].id, open);
    EXPECT_EQ(runs[2].state, RunState::kOpen);
    EXPECT_EQ(runs[2].finished_at, "");
    EXPECT_EQ(runs[2].next_keyword_line, std::nullopt);
    EXPECT_EQ(runs[2].listed_numbers, 1);
    // A run without pages has no last keyword line.
    EXPECT_EQ(runs[0].last_keyword_line, std::nullopt);
    EXPECT_EQ(runs[0].Pages(), 0);
}

// Two programs may record at once, so one run's pages can stand between another's.
TEST_F(SqliteStoreTest, RunsKnowTheKeywordsOfTheirFirstAndLastPages) {
    SqliteStore store(File());
    const RunId long_run = store.OpenRun(data_.Start("Baidu"));
    const RunId short_run = store.OpenRun(data_.Start("Google", 3));
    store.AddPage(long_run, data_.Page(0, {"010-12345678"}, "深圳 传真"));
    store.AddPage(short_run, data_.Page(3, {}, "成都 传真"));
    store.AddPage(long_run, data_.Page(1, {}, "东莞 传真"));
    store.AddPage(long_run, data_.Page(2, {}, "广州 传真"));
    store.OpenRun(data_.Start("Sogou", 5));

    const std::vector<RunSummary> runs = store.ListRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].first_keyword, "深圳 传真");
    EXPECT_EQ(runs[0].last_keyword, "广州 传真");
    EXPECT_EQ(runs[0].last_keyword_line, 2);
    EXPECT_EQ(runs[1].first_keyword, "成都 传真");
    EXPECT_EQ(runs[1].last_keyword, "成都 传真");
    EXPECT_EQ(runs[1].last_keyword_line, 3);
    EXPECT_EQ(runs[2].first_keyword, "");
    EXPECT_EQ(runs[2].last_keyword, "");
    EXPECT_EQ(runs[2].last_keyword_line, std::nullopt);
}

TEST_F(SqliteStoreTest, FindsComeBackWithTheirPageAndRun) {
    SqliteStore store(File());
    const RunId id = store.OpenRun(data_.Start("Baidu", 3));
    PageRecord page = data_.Page(3, {"0755-12345678"}, "深圳 机械 传真:");
    page.finds[0].source_line = "深圳某机械厂 传真：0755-12345678, \"总机\"";
    store.AddPage(id, page);

    std::vector<FoundNumber> finds;
    store.ForEachFind({}, [&](const FoundNumber& find) { finds.push_back(find); });
    ASSERT_EQ(finds.size(), 1u);
    const FoundNumber& find = finds[0];
    EXPECT_EQ(find.run, id);
    EXPECT_EQ(find.number, "0755-12345678");
    EXPECT_TRUE(find.appended);
    EXPECT_EQ(find.source_line, "深圳某机械厂 传真：0755-12345678, \"总机\"");
    EXPECT_EQ(find.facts,
              (PhoneFacts{"+8675512345678", true, PhoneType::kFixedLine, "广东省深圳市"}));
    EXPECT_EQ(find.keyword, "深圳 机械 传真:");
    EXPECT_EQ(find.keyword_line, 3);
    EXPECT_EQ(find.page_index, page.page_index);
    EXPECT_EQ(find.address, page.address);
    EXPECT_EQ(find.found_at, page.processed_at);
    EXPECT_EQ(find.engine_name, "Baidu");
    EXPECT_EQ(find.engine_text, "http://www.Baidu.example");
}

// Two runs: the first finds a Shenzhen number, a Shanghai one and the Shenzhen one again
// (skipped); the second another Shenzhen number, one that is not valid, and the Shanghai one.
struct FilterCase {
    const char* name;
    std::vector<int> runs;  // 1 and 2 for the two runs, 99 for none of them
    const char* region;
    bool valid_only;
    bool listed_only;
    bool distinct;
    Strings numbers;
};

// A case shows as its name in test lists.
void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.name;
}

class FindFilterTest : public SqliteStoreTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FindFilterTest, GivesTheFindsThatPassInTheOrderFound) {
    const FilterCase& c = GetParam();
    SqliteStore store(File());
    const RunId first = store.OpenRun(data_.Start("Baidu"));
    store.AddPage(first, data_.Page(0, {"0755-12345678", "021-62345678", "!0755-12345678"}));
    store.CloseRun(first, data_.End());
    const RunId second = store.OpenRun(data_.Start("Google"));
    store.AddPage(second, data_.Page(0, {"0755-87654321"}));
    store.AddPage(second, data_.Page(1, {"0755-1234567", "021-62345678"}));

    FindFilter filter;
    for (int run : c.runs) {
        filter.runs.push_back(run == 1 ? first : run == 2 ? second : 99);
    }
    filter.region_contains = c.region;
    filter.valid_only = c.valid_only;
    filter.listed_only = c.listed_only;
    filter.distinct_numbers = c.distinct;
    EXPECT_EQ(Numbers(store, filter), c.numbers);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FindFilterTest,
    ::testing::Values(
        FilterCase{"Everything",
                   {},
                   "",
                   false,
                   false,
                   false,
                   {"0755-12345678", "021-62345678", "0755-12345678", "0755-87654321",
                    "0755-1234567", "021-62345678"}},
        FilterCase{"OneRun",
                   {2},
                   "",
                   false,
                   false,
                   false,
                   {"0755-87654321", "0755-1234567", "021-62345678"}},
        FilterCase{"BothRunsNamed",
                   {2, 1},
                   "",
                   false,
                   false,
                   false,
                   {"0755-12345678", "021-62345678", "0755-12345678", "0755-87654321",
                    "0755-1234567", "021-62345678"}},
        FilterCase{"NoSuchRun", {99}, "", false, false, false, {}},
        FilterCase{"RegionContains",
                   {},
                   "深圳",
                   false,
                   false,
                   false,
                   {"0755-12345678", "0755-12345678", "0755-87654321"}},
        FilterCase{
            "ValidOnly",
            {},
            "",
            true,
            false,
            false,
            {"0755-12345678", "021-62345678", "0755-12345678", "0755-87654321", "021-62345678"}},
        FilterCase{
            "ListedOnly",
            {},
            "",
            false,
            true,
            false,
            {"0755-12345678", "021-62345678", "0755-87654321", "0755-1234567", "021-62345678"}},
        FilterCase{"DistinctNumbers",
                   {},
                   "",
                   false,
                   false,
                   true,
                   {"0755-12345678", "021-62345678", "0755-87654321", "0755-1234567"}},
        FilterCase{
            "RunRegionAndDistinctTogether", {1, 2}, "上海", true, false, true, {"021-62345678"}}),
    testing_support::CaseName());

TEST_F(SqliteStoreTest, LastOpenRunGivesItsListedNumbersAndWhereItBrokeOff) {
    SqliteStore store(File());
    const RunId earlier = store.OpenRun(data_.Start("Baidu"));
    store.CloseRun(earlier, data_.End());
    const RunId id = store.OpenRun(data_.Start("Sogou", 3, {"host-a", 9}));
    store.AddPage(id, data_.Page(3, {"0755-12345678", "021-62345678"}));
    store.AddPage(id, data_.Page(4, {"!021-62345678", "010-12345678"}));

    const std::optional<UnfinishedRun> open = store.LastOpenRun("host-a");
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->run.id, id);
    EXPECT_EQ(open->run.state, RunState::kOpen);
    EXPECT_EQ(open->run.owner, (RunOwner{"host-a", 9}));
    EXPECT_EQ(open->resume_line, 4);
    EXPECT_EQ(open->listed_numbers, (Strings{"0755-12345678", "021-62345678", "010-12345678"}));

    store.CloseRun(id, data_.End(RunEnding::kStopped, 4));
    EXPECT_FALSE(store.LastOpenRun("host-a").has_value());
}

TEST_F(SqliteStoreTest, OpenRunWithoutPagesResumesAtItsStartingLine) {
    SqliteStore store(File());
    store.OpenRun(data_.Start("Baidu", 7));
    const std::optional<UnfinishedRun> open = store.LastOpenRun("host-a");
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->resume_line, 7);
    EXPECT_TRUE(open->listed_numbers.empty());
}

TEST_F(SqliteStoreTest, LastOpenRunLooksOnlyAtThisMachinesLatestRun) {
    SqliteStore store(File());
    const RunId left_open = store.OpenRun(data_.Start("Baidu", 0, {"host-a", 1}));
    const RunId other_machine = store.OpenRun(data_.Start("Baidu", 0, {"host-b", 2}));
    // host-b's open run is not host-a's business.
    ASSERT_TRUE(store.LastOpenRun("host-a").has_value());
    EXPECT_EQ(store.LastOpenRun("host-a")->run.id, left_open);
    EXPECT_EQ(store.LastOpenRun("host-b")->run.id, other_machine);
    // Once host-a has run again to its end, its older open run is no longer the latest.
    const RunId later = store.OpenRun(data_.Start("Baidu", 0, {"host-a", 3}));
    store.CloseRun(later, data_.End());
    EXPECT_FALSE(store.LastOpenRun("host-a").has_value());
    EXPECT_FALSE(store.LastOpenRun("host-c").has_value());
}

TEST_F(SqliteStoreTest, ClosingARunTwiceKeepsTheFirstEnding) {
    SqliteStore store(File());
    const RunId id = store.OpenRun(data_.Start());
    store.CloseRun(id, data_.End(RunEnding::kStopped, 3));
    store.CloseRun(id, data_.End(RunEnding::kFinished, 9));
    const RunSummary run = store.ListRuns().front();
    EXPECT_EQ(run.state, RunState::kStopped);
    EXPECT_EQ(run.next_keyword_line, 3);
}

TEST_F(SqliteStoreTest, BrokenOffRunIsClosedAsInterruptedAtItsLastPage) {
    SqliteStore store(File());
    const RunId id = store.OpenRun(data_.Start("Baidu", 3, {"host-a", 9}));
    store.AddPage(id, data_.Page(3, {"0755-12345678"}));
    const PageRecord last = data_.Page(4, {"021-62345678"});
    store.AddPage(id, last);
    const RunId empty = store.OpenRun(data_.Start("Google", 6, {"host-a", 10}));

    store.CloseBrokenOffRun(id, 4);
    store.CloseBrokenOffRun(empty, 6);
    // Closing it again, either way, keeps what it says.
    store.CloseBrokenOffRun(id, 9);
    store.CloseRun(id, data_.End(RunEnding::kFinished, 11));

    const std::vector<RunSummary> runs = store.ListRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].state, RunState::kInterrupted);
    EXPECT_EQ(runs[0].finished_at, last.processed_at);
    EXPECT_EQ(runs[0].next_keyword_line, 4);
    EXPECT_EQ(runs[0].listed_numbers, 2);
    // A run without pages ended when it started, as far as anyone can tell.
    EXPECT_EQ(runs[1].state, RunState::kInterrupted);
    EXPECT_EQ(runs[1].finished_at, runs[1].started_at);
    EXPECT_EQ(runs[1].next_keyword_line, 6);
    // Nothing is left to offer back.
    EXPECT_FALSE(store.LastOpenRun("host-a").has_value());
    EXPECT_EQ(Query("SELECT ending FROM runs WHERE id = " + std::to_string(id)), "interrupted");
}

TEST_F(SqliteStoreTest, PageOfAnUnknownRunIsRefusedAndLeavesNothing) {
    SqliteStore store(File());
    EXPECT_THROW(store.AddPage(41, data_.Page(0, {"0755-12345678"})), RecordError);
    EXPECT_TRUE(Numbers(store, {}).empty());
    // The store is still usable.
    const RunId id = store.OpenRun(data_.Start());
    store.AddPage(id, data_.Page(0, {"0755-12345678"}));
    EXPECT_EQ(Numbers(store, {}), Strings{"0755-12345678"});
}

TEST_F(SqliteStoreTest, PagesCommittedBeforeTheProgramIsKilledAreKept) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SqliteStore store(File());
        RecordTestData data;
        const RunId id = store.OpenRun(data.Start());
        store.AddPage(id, data.Page(0, {"0755-12345678", "021-62345678"}));
        store.AddPage(id, data.Page(0, {"010-12345678"}));
        store.AddPage(id, data.Page(1, {}));
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    SqliteStore store(File());
    const std::vector<RunSummary> runs = store.ListRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].state, RunState::kOpen);
    EXPECT_EQ(runs[0].Pages(), 3);
    EXPECT_EQ(Numbers(store, {}), (Strings{"0755-12345678", "021-62345678", "010-12345678"}));
}

TEST_F(SqliteStoreTest, TwoStoresOnOneFileTakingTurnsKeepEveryFind) {
    SqliteStore window(File());
    SqliteStore command_line(File());
    RecordTestData other;
    const RunId a = window.OpenRun(data_.Start("Baidu"));
    const RunId b = command_line.OpenRun(other.Start("Google"));
    for (int i = 0; i < 50; ++i) {
        window.AddPage(a, data_.Page(i, {"0755-12345678", "021-62345678"}));
        command_line.AddPage(b, other.Page(i, {"010-12345678"}));
    }
    window.CloseRun(a, data_.End());
    const std::vector<RunSummary> runs = command_line.ListRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].finds, 100);
    EXPECT_EQ(runs[1].finds, 50);
    EXPECT_EQ(runs[0].state, RunState::kFinished);
    EXPECT_EQ(runs[1].state, RunState::kOpen);
}

TEST_F(SqliteStoreTest, TwoProcessesWritingAtOnceKeepEveryFind) {
    constexpr int kPages = 150;
    std::vector<pid_t> children;
    for (int program = 0; program < 2; ++program) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int code = 0;
            try {
                SqliteStore store(File());
                RecordTestData data;
                const RunId id = store.OpenRun(data.Start(program == 0 ? "Baidu" : "Google"));
                for (int i = 0; i < kPages; ++i) {
                    store.AddPage(id, data.Page(i, {"0755-12345678", "021-62345678", "010-12345678",
                                                    "!0755-12345678"}));
                }
                store.CloseRun(id, data.End());
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    SqliteStore store(File());
    const std::vector<RunSummary> runs = store.ListRuns();
    ASSERT_EQ(runs.size(), 2u);
    for (const RunSummary& run : runs) {
        EXPECT_EQ(run.state, RunState::kFinished);
        EXPECT_EQ(run.Pages(), kPages);
        EXPECT_EQ(run.finds, 4 * kPages);
        EXPECT_EQ(run.listed_numbers, 3 * kPages);
    }
}

// A second program's write transaction on the file, held until released.
class WriteLock {
public:
    explicit WriteLock(const std::filesystem::path& file) {
        sqlite3_open(file.c_str(), &db_);
        sqlite3_busy_timeout(db_, 5000);
        locked_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock() {
        Release();
        sqlite3_close(db_);
    }
    bool Locked() const { return locked_; }
    void Release() {
        if (locked_) {
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
            locked_ = false;
        }
    }

private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

TEST_F(SqliteStoreTest, WriterWaitsWhileTheOtherProgramHoldsTheFileBriefly) {
    SqliteStore store(File());
    const RunId id = store.OpenRun(data_.Start());
    WriteLock lock(File());
    ASSERT_TRUE(lock.Locked());
    // Released well within the store's five seconds of patience.
    std::thread releaser([&lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        lock.Release();
    });
    EXPECT_NO_THROW(store.AddPage(id, data_.Page(0, {"0755-12345678"})));
    releaser.join();
    EXPECT_EQ(Numbers(store, {}), Strings{"0755-12345678"});
}

TEST_F(SqliteStoreTest, FileHeldLongerThanTheBusyTimeoutFailsNamingItThenRecovers) {
    SqliteStore::Options options;
    options.busy_timeout = std::chrono::milliseconds(50);
    SqliteStore store(File(), options);
    const RunId id = store.OpenRun(data_.Start());
    {
        WriteLock lock(File());
        ASSERT_TRUE(lock.Locked());
        try {
            store.AddPage(id, data_.Page(0, {"0755-12345678"}));
            ADD_FAILURE() << "expected a failure";
        } catch (const RecordError& error) {
            const std::string message = text::Utf8FromGbk(error.what());
            EXPECT_NE(
                message.find("无法写入搜索记录 " + File().string() + "：文件正被另一个程序占用"),
                std::string::npos)
                << message;
        }
    }
    store.AddPage(id, data_.Page(1, {"021-62345678"}));
    EXPECT_EQ(Numbers(store, {}), Strings{"021-62345678"});
}

TEST_F(SqliteStoreTest, NormalSyncModeKeepsTheSameRecord) {
    SqliteStore::Options options;
    options.sync = SqliteStore::Sync::kNormal;
    {
        SqliteStore store(File(), options);
        const RunId id = store.OpenRun(data_.Start());
        store.AddPage(id, data_.Page(0, {"0755-12345678"}));
    }
    SqliteStore store(File());
    EXPECT_EQ(Numbers(store, {}), Strings{"0755-12345678"});
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST_F(SqliteStoreTest, VersionOneRecordIsBroughtUpToDateWithItsDataKept) {
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
        const std::string fixture =
            ReadText(std::filesystem::path(VELMOFAX_RECORD_FIXTURES) / "record_v1.sql");
        ASSERT_FALSE(fixture.empty());
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, fixture.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error != nullptr ? error : "");
        sqlite3_close(db);
    }
    ASSERT_EQ(Query("PRAGMA user_version"), "1");

    SqliteStore store(File());
    EXPECT_EQ(Query("PRAGMA user_version"), std::to_string(kRecordSchemaVersion));
    const std::vector<RunSummary> runs = store.ListRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].state, RunState::kFinished);
    EXPECT_EQ(runs[0].engine_name, "Baidu");
    EXPECT_EQ(runs[0].finished_at, "2024-03-01T09:05:00+08:00");
    // Pages of version 1 had no outcome: with numbers or without is what they tell.
    EXPECT_EQ(runs[0].outcomes[PageOutcome::kResultsWithNumbers], 2);
    EXPECT_EQ(runs[0].outcomes[PageOutcome::kResultsWithoutNumbers], 1);
    EXPECT_EQ(runs[0].finds, 4);
    EXPECT_EQ(runs[0].listed_numbers, 3);
    EXPECT_EQ(runs[0].next_keyword_line, std::nullopt);
    EXPECT_EQ(runs[0].owner, RunOwner{});
    EXPECT_EQ(runs[1].state, RunState::kOpen);
    EXPECT_EQ(runs[1].last_keyword_line, 4);

    std::vector<FoundNumber> finds;
    store.ForEachFind({}, [&](const FoundNumber& find) { finds.push_back(find); });
    ASSERT_EQ(finds.size(), 6u);
    EXPECT_EQ(finds[0].source_line, "深圳某机械公司 传真：0755-12345678");
    EXPECT_EQ(finds[0].keyword, "深圳 机械 传真");
    EXPECT_EQ(finds[0].facts.region, "广东省深圳市");
    EXPECT_EQ(finds[5].facts.type, PhoneType::kUnknown);

    // A run of unknown machine left open: offered to any machine.
    const std::optional<UnfinishedRun> open = store.LastOpenRun("host-a");
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->run.id, 2);
    EXPECT_EQ(open->resume_line, 4);
    EXPECT_EQ(open->listed_numbers, (Strings{"010-12345678", "020-8765432"}));

    // The run built anew keeps its ids: pages and finds still belong to their runs, and the
    // open run can be closed as broken off, which version 1 did not know.
    EXPECT_EQ(Query("SELECT count(*) FROM pragma_foreign_key_check"), "0");
    EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");
    store.CloseBrokenOffRun(2, 4);
    EXPECT_EQ(store.ListRuns()[1].state, RunState::kInterrupted);
    EXPECT_EQ(store.ListRuns()[1].listed_numbers, 2);

    // And the record goes on.
    const RunId id = store.OpenRun(data_.Start());
    store.AddPage(id, data_.Page(0, {"0755-12345678"}));
    EXPECT_EQ(store.ListRuns().back().outcomes[PageOutcome::kResultsWithNumbers], 1);
    EXPECT_EQ(id, 3);
    // Foreign keys hold again once the file is up to date.
    EXPECT_THROW(store.AddPage(41, data_.Page(0, {"0755-12345678"})), RecordError);
}

}  // namespace
}  // namespace velmofax::record
