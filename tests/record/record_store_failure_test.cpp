/*
 * Puts the SQLite store in front of files, folders and disks it cannot use, and checks that it
 * throws a RecordError with a message naming the file and leaves what it found unchanged. A
 * typical test prepares the file, reads its bytes, tries to open it and compares message and bytes
 * afterwards. The bytes are read while no connection is open, since SQLite may keep recent changes
 * in a separate log until the last one closes.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "record/record_error.h"
#include "record/record_schema.h"
#include "record/sqlite_store.h"
#include "tests/core/scoped_file_size_limit.h"
#include "tests/record/record_test_data.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/unprivileged_user.h"
#include "text/gbk_codec.h"

namespace velmofax::record {
namespace {

namespace fs = std::filesystem;
using record_test::Numbers;
using record_test::RecordTestData;

using core_test::AsUnprivilegedUser;

// The message of the RecordError that opening the file throws, in UTF-8; "" when it opens.
std::string OpeningError(const fs::path& file) {
    // The store lives inside the try block, so after a successful opening it is closed again
    // before the function returns. The error text is in GBK and is converted to compare with the
    // UTF-8 literals of the tests.
    try {
        SqliteStore store(file);
    } catch (const RecordError& error) {
        return text::Utf8FromGbk(error.what());
    }
    return {};
}

class StoreFailureTest : public core_test::TemporaryDirectoryTest {
protected:
    void TearDown() override {
        // A test may have taken write permission off the folder, and without it nothing in the
        // folder can be deleted. It is given back before the base class takes over.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        TemporaryDirectoryTest::TearDown();
    }
    fs::path File() const { return RecordFilePath(dir_); }

    // Makes a record with one run of two pages, closed, as a file without its log.
    void MakeRecord(std::size_t pages = 2) {
        // When this store is destroyed at the end of the function, SQLite moves the log into the
        // main file. The bytes read afterwards are therefore the whole record.
        SqliteStore store(File());
        RecordTestData data;
        const RunId id = store.OpenRun(data.Start());
        for (std::size_t i = 0; i < pages; ++i) {
            store.AddPage(
                id, data.Page(static_cast<std::int32_t>(i), {"0755-12345678", "021-62345678"}));
        }
        store.CloseRun(id, data.End());
    }

    // Works on a new file and on an existing one: run after MakeRecord, it changes the record
    // already there. Closing the connection puts the result into the file before a test reads it.
    void MakeDatabase(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // The file is as it was, and SQLite left nothing beside it.
    void ExpectUntouched(const std::string& bytes) {
        EXPECT_EQ(ReadAll(File()), bytes);
        EXPECT_FALSE(fs::exists(File().string() + "-wal"));
        EXPECT_FALSE(fs::exists(File().string() + "-shm"));
        EXPECT_FALSE(fs::exists(File().string() + "-journal"));
    }
};

struct JunkCase {
    const char* name;
    std::string bytes;
};

// A case shows as its name in test lists.
void PrintTo(const JunkCase& c, std::ostream* out) {
    *out << c.name;
}

class JunkFileTest : public StoreFailureTest, public ::testing::WithParamInterface<JunkCase> {};

TEST_P(JunkFileTest, IsNamedAndLeftAsItWas) {
    // The same bytes serve as the file's content and as the expectation at the end, so a changed,
    // shortened or lengthened file fails.
    WriteAll(File(), GetParam().bytes);
    const std::string message = OpeningError(File());
    EXPECT_EQ(message,
              File().string() +
                  " 不是本程序的搜索记录，程序没有改动它。请把它移走或改名，程序会另建一个。");
    ExpectUntouched(GetParam().bytes);
}

// A linear congruential generator with a fixed seed, so each run of the tests sees the same junk.
// Unsigned arithmetic wraps at 32 bits, and the top byte is taken because the low bits of such a
// generator repeat quickly. The first state is 3554416254, which gives the byte 0xD3.
std::string JunkBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<char>(state >> 24);
    }
    return bytes;
}

// The explicit length 16 keeps the zero byte that ends the SQLite header; a plain C string would
// stop before it. This case gets past a check of the header alone, while OneByte is too short to
// have a header.
INSTANTIATE_TEST_SUITE_P(
    Files, JunkFileTest,
    ::testing::Values(JunkCase{"RandomBytes", JunkBytes(10000)},
                      JunkCase{"NumberList", "0755-12345678\r\n021-62345678\r\n"},
                      JunkCase{"OneByte", "x"},
                      JunkCase{"DatabaseHeaderThenJunk",
                               std::string("SQLite format 3\0", 16) + JunkBytes(8000)}),
    testing_support::CaseName());

TEST_F(StoreFailureTest, EmptyFileBecomesARecord) {
    WriteAll(File(), "");
    // SQLite takes a file of no bytes for an empty database, so this one is filled rather than
    // refused. The second store then opens what the first one made.
    EXPECT_EQ(OpeningError(File()), "");
    SqliteStore store(File());
    EXPECT_TRUE(store.ListRuns().empty());
}

TEST_F(StoreFailureTest, AnotherProgramsDatabaseIsLeftAlone) {
    // A sound database without an application_id, which therefore reads as 0, as in a new one. It
    // holds a table, though, so it must not be treated like the empty file.
    MakeDatabase(
        "CREATE TABLE contacts (name TEXT, fax TEXT);"
        "INSERT INTO contacts VALUES ('x', '0755-12345678');");
    const std::string bytes = ReadAll(File());
    EXPECT_NE(OpeningError(File()).find("不是本程序的搜索记录"), std::string::npos);
    ExpectUntouched(bytes);
}

TEST_F(StoreFailureTest, DatabaseWithAnotherApplicationIdIsLeftAlone) {
    MakeDatabase("PRAGMA application_id = 1234; CREATE TABLE t (x);");
    const std::string bytes = ReadAll(File());
    EXPECT_NE(OpeningError(File()).find("不是本程序的搜索记录"), std::string::npos);
    ExpectUntouched(bytes);
}

TEST_F(StoreFailureTest, RecordOfANewerVersionIsLeftAlone) {
    MakeRecord();
    const std::string newer = std::to_string(kRecordSchemaVersion + 1);
    // Only the version number changes and the data stays valid, so the refusal can rest on nothing
    // else. The bytes are read after this step because it rewrites the file.
    MakeDatabase("PRAGMA user_version = " + newer);
    const std::string bytes = ReadAll(File());
    EXPECT_EQ(OpeningError(File()), "无法打开搜索记录 " + File().string() +
                                        " 由更新版本的程序写成（格式 " + newer +
                                        "），本程序没有改动它。");
    ExpectUntouched(bytes);
}

TEST_F(StoreFailureTest, DamagedRecordIsNamedAndNeverRepaired) {
    MakeRecord(200);
    std::string bytes = ReadAll(File());
    // Makes sure that there are at least two pages of 4096 bytes beyond which to find data, so the
    // junk covers more than a few stray bytes.
    ASSERT_GT(bytes.size(), 8192u);
    // The schema page keeps its header; everything after the first page turns to junk.
    const std::string junk = JunkBytes(bytes.size() - 4096);
    bytes.replace(4096, junk.size(), junk);
    WriteAll(File(), bytes);

    std::string message;
    // With the first page intact, the opening itself may succeed and the damage may show only when
    // runs or finds are read. All three steps share one try block, and whichever throws first
    // supplies the message.
    try {
        SqliteStore store(File());
        store.ListRuns();
        store.ForEachFind({}, [](const FoundNumber&) {});
    } catch (const RecordError& error) {
        message = text::Utf8FromGbk(error.what());
    }
    EXPECT_NE(message.find(File().string() + "：文件已损坏"), std::string::npos) << message;
    // Compared after the store is gone, so a write on closing would be noticed too.
    EXPECT_EQ(ReadAll(File()), bytes);
}

TEST_F(StoreFailureTest, MissingFolderIsNamed) {
    const fs::path file = dir_ / "no-such-folder" / "velmofax.db";
    EXPECT_NE(OpeningError(file).find("无法打开搜索记录 " + file.string() + "："),
              std::string::npos);
    // The missing folder must not be created as a side effect.
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

TEST_F(StoreFailureTest, FolderInPlaceOfTheFileIsNamed) {
    fs::create_directory(File());
    EXPECT_NE(OpeningError(File()).find("无法打开搜索记录 " + File().string() + "："),
              std::string::npos);
}

TEST_F(StoreFailureTest, ReadOnlyFolderIsNamedAndGetsNoFile) {
    // Root may write anywhere, so the attempt runs as an ordinary user.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    const fs::path file = File();
    const std::optional<std::string> message =
        AsUnprivilegedUser([&] { return OpeningError(file); });
    // Without a change of user the permissions prove nothing, so the test is skipped instead of
    // passing.
    if (!message) {
        GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    EXPECT_NE(message->find("无法打开搜索记录 " + file.string() + "："), std::string::npos)
        << *message;
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(StoreFailureTest, ReadOnlyFileIsNamedAndLeftAsItWas) {
    MakeRecord();
    // The folder is opened to everyone, so the ordinary user can reach the file and only the
    // file's own permissions stand in the way.
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(File(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string bytes = ReadAll(File());
    const fs::path file = File();
    const std::optional<std::string> message =
        AsUnprivilegedUser([&] { return OpeningError(file); });
    if (!message) {
        GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    EXPECT_EQ(*message, "无法打开搜索记录 " + file.string() +
                            "：文件只读，无法写入（attempt to write a readonly database）");
    EXPECT_EQ(ReadAll(File()), bytes);
}

TEST_F(StoreFailureTest, FullDiskLosesOnlyThePageInHand) {
    SqliteStore store(File());
    RecordTestData data;
    const RunId id = store.OpenRun(data.Start());
    store.AddPage(id, data.Page(0, {"0755-12345678"}));
    // A page far larger than what the disk has left.
    PageRecord big = data.Page(1, {"021-62345678", "010-12345678"});
    // Two finds of 300000 bytes each make 600000 bytes, against 8192 bytes of room.
    for (FindRecord& find : big.finds) {
        find.source_line = std::string(300000, 'x');
    }
    std::string message;
    {
        // The log exists while the store is open and is counted with the main file. The limit ends
        // with this block, which gives the next page its room back.
        const auto used = fs::file_size(File()) + fs::file_size(File().string() + "-wal");
        core_test::ScopedFileSizeLimit limit(used + 8192);
        try {
            store.AddPage(id, big);
        } catch (const RecordError& error) {
            message = text::Utf8FromGbk(error.what());
        }
    }
    EXPECT_NE(message.find("无法写入搜索记录 " + File().string() + "："), std::string::npos)
        << message;
    // The store goes on once there is room again, without the failed page.
    store.AddPage(id, data.Page(2, {"020-12345678"}));
    // Neither number of the failed page may appear, which shows that it was undone as a whole.
    EXPECT_EQ(Numbers(store, {}), (std::vector<std::string>{"0755-12345678", "020-12345678"}));
}

}  // namespace
}  // namespace velmofax::record
