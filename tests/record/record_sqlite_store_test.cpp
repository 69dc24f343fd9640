#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "record/record_error.h"
#include "record/record_schema.h"
#include "record/sqlite_store.h"
#include "tests/record/record_store_behaviour_test.h"
#include "tests/record/record_test_data.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"

namespace velmofax::record {
namespace {

using harvest::PageOutcome;
using harvest::RunEnding;
using record_test::FindFilterTest;
using record_test::Numbers;
using record_test::RecordTestData;
using record_test::StoreBehaviourTest;
using Strings = std::vector<std::string>;

class SqliteStoreTest : public core_test::TemporaryDirectoryTest {
protected:
    std::filesystem::path File() const { return RecordFilePath(dir_); }

    // One value of the file, read with a connection of its own.
    std::string Query(const std::string& sql) const {
        // "(error)" means the query failed or gave no row, "(null)" that the value was SQL NULL,
        // so a failed comparison tells the two apart.
        sqlite3* db = nullptr;
        sqlite3_open_v2(File().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        std::string value = "(error)";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            // SQLite owns the text and frees it with the statement, so it is copied before the
            // finalize below.
            value = text != nullptr ? reinterpret_cast<const char*>(text) : "(null)";
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    RecordTestData data_;
};

// What every store does, on the record file.
INSTANTIATE_TEST_SUITE_P(Record, StoreBehaviourTest, ::testing::Values(record_test::SqliteStores()),
                         record_test::StoreCaseName());
// Pairs the store with every filter case, so a case added to the shared list runs here without
// further change.
INSTANTIATE_TEST_SUITE_P(Record, FindFilterTest,
                         ::testing::Combine(::testing::Values(record_test::SqliteStores()),
                                            ::testing::ValuesIn(record_test::FilterCases())),
                         record_test::StoreCaseName());

TEST_F(SqliteStoreTest, NewFileIsAVersionedRecordInWriteAheadMode) {
    { SqliteStore store(File()); }
    EXPECT_EQ(Query("PRAGMA user_version"), std::to_string(kRecordSchemaVersion));
    EXPECT_EQ(Query("PRAGMA application_id"), std::to_string(kRecordApplicationId));
    EXPECT_EQ(Query("PRAGMA journal_mode"), "wal");
}

// A second program's write transaction on the file, held until released.
class WriteLock {
public:
    explicit WriteLock(const std::filesystem::path& file) {
        sqlite3_open(file.c_str(), &db_);
        // Lets this connection wait up to five seconds for the lock instead of giving up at once
        // if the file is busy.
        sqlite3_busy_timeout(db_, 5000);
        // BEGIN IMMEDIATE takes the write lock right away; a plain BEGIN would take none until the
        // first write, and the store would not be held up.
        locked_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock() {
        Release();
        sqlite3_close(db_);
    }
    bool Locked() const { return locked_; }
    // Can be called more than once: the flag makes the destructor's call do nothing after an early
    // release.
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

// The lock is already held when the thread starts, so AddPage meets a busy file and has to wait
// about 200 ms.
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
    // Catching any exception here matters beyond the check: leaving the test with the thread still
    // joinable would end the whole program.
    EXPECT_NO_THROW(store.AddPage(id, data_.Page(0, {"0755-12345678"})));
    // The thread uses the lock object, so it must finish before that object is destroyed at the
    // end of the test.
    releaser.join();
    EXPECT_EQ(Numbers(store, {}), Strings{"0755-12345678"});
}

TEST_F(SqliteStoreTest, FileHeldLongerThanTheBusyTimeoutFailsNamingItThenRecovers) {
    SqliteStore::Options options;
    // Far shorter than the default patience, so the test reaches the timeout quickly; the lock is
    // held throughout the attempt.
    options.busy_timeout = std::chrono::milliseconds(50);
    SqliteStore store(File(), options);
    const RunId id = store.OpenRun(data_.Start());
    {
        WriteLock lock(File());
        ASSERT_TRUE(lock.Locked());
        // Caught by hand rather than with EXPECT_THROW because the message must also name the file
        // and the reason.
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
    // The lock went with the inner block, and the same store and run work again. The failed page
    // must have left nothing behind, so only the second number is found.
    store.AddPage(id, data_.Page(1, {"021-62345678"}));
    EXPECT_EQ(Numbers(store, {}), Strings{"021-62345678"});
}

// Two programs (here two connections) that make a new record file at the same moment: both open
// it. The loser of the switch to WAL used to fail at once with "database is locked".
TEST_F(SqliteStoreTest, TwoOpeningANewFileAtOnceBothOpenIt) {
    for (int round = 0; round < 40; ++round) {
        const std::filesystem::path file = dir_ / ("round" + std::to_string(round) + ".db");
        std::atomic<int> ready{0};
        std::string failures[2];
        const auto open = [&](int side) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            try {
                SqliteStore store(file);
            } catch (const RecordError& error) {
                failures[side] = text::Utf8FromGbk(error.what());
            }
        };
        std::thread first(open, 0);
        std::thread second(open, 1);
        first.join();
        second.join();
        ASSERT_EQ(failures[0] + failures[1], "") << "round " << round;
    }
}

TEST_F(SqliteStoreTest, NormalSyncModeKeepsTheSameRecord) {
    SqliteStore::Options options;
    options.sync = SqliteStore::Sync::kNormal;
    {
        SqliteStore store(File(), options);
        const RunId id = store.OpenRun(data_.Start());
        store.AddPage(id, data_.Page(0, {"0755-12345678"}));
    }
    // Reopens the file with default options, which shows that the sync mode affects only how the
    // file is written, not what can be read from it.
    SqliteStore store(File());
    EXPECT_EQ(Numbers(store, {}), Strings{"0755-12345678"});
}

}  // namespace
}  // namespace velmofax::record
