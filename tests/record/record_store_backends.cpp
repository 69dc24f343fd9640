#include "tests/record/record_store_backends.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "record/sqlite_store.h"

namespace velmofax::record_test {
namespace {

namespace fs = std::filesystem;

class SqliteBackend final : public StoreBackend {
public:
    SqliteBackend() {
        // Shared by all backends of the process. Together with the process id it keeps folders
        // apart, both within one test program and between several running at once.
        static std::atomic<int> counter{0};
        dir_ = fs::temp_directory_path() /
               ("velmofax-store-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids get reused, so a folder left by an earlier program that died could bear the
        // same name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~SqliteBackend() override { fs::remove_all(dir_); }

    bool Ready() const override { return true; }
    std::unique_ptr<record::HarvestStore> Open() override {
        return std::make_unique<record::SqliteStore>(record::RecordFilePath(dir_));
    }
    void LoadVersionOne() override { Load("record_v1.sql"); }
    void LoadVersionThree() override { Load("record_v3.sql"); }
    int Version() override {
        sqlite3* db = nullptr;
        sqlite3_open_v2(record::RecordFilePath(dir_).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        int version = -1;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            version = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return version;
    }

private:
    void Load(const char* fixture) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(record::RecordFilePath(dir_).c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(
            sqlite3_exec(db, ReadFixture(fs::path(VELMOFAX_RECORD_FIXTURES) / fixture).c_str(),
                         nullptr, nullptr, &error),
            SQLITE_OK)
            << (error != nullptr ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    fs::path dir_;
};

}  // namespace

std::string ReadFixture(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    // A missing file does not throw here but yields an empty text, so emptiness is the sign of
    // failure, and an empty fixture fails as well.
    EXPECT_FALSE(out.str().empty()) << file;
    return out.str();
}

StoreKind SqliteStores() {
    // Holds a factory rather than a backend, so the folder is made only when a test asks for it
    // and each call gives a fresh one.
    return {"Sqlite", [] { return std::make_unique<SqliteBackend>(); }};
}

void PrintTo(const StoreKind& kind, std::ostream* out) {
    *out << kind.name;
}

}  // namespace velmofax::record_test
