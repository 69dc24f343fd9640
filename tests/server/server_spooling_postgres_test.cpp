#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "record/record_error.h"
#include "server/open_record.h"
#include "server/page_spool.h"
#include "server/postgres_store.h"
#include "server/postgres_url.h"
#include "server/server_away_error.h"
#include "server/spooling_store.h"
#include "tests/record/record_test_data.h"
#include "tests/server/postgres_test_server.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"

namespace velmofax::server {
namespace {

using namespace std::chrono_literals;
using record_test::Numbers;
using record_test::RecordTestData;
using server_test::PrivateServer;
using server_test::ScratchSchema;
using Strings = std::vector<std::string>;

// A server of the test's own, stopped and started again under the store.
class SpoolingOnPostgresTest : public core_test::TemporaryDirectoryTest {
protected:
    std::unique_ptr<SpoolingStore> Store(const std::string& url) {
        SpoolingStore::Options options;
        options.retry_interval = 0s;  // ask the server again at every page
        return std::make_unique<SpoolingStore>(
            ServerNameOf(url),
            [url]() -> std::unique_ptr<SharedRecord> {
                return std::make_unique<PostgresStore>(url, PostgresStore::Options{5s});
            },
            SpoolFilePath(dir_),
            [this](const std::string& message) { notices_.push_back(text::Utf8FromGbk(message)); },
            options);
    }

    Strings NumbersOn(const std::string& url) {
        PostgresStore store(url);
        return Numbers(store, {});
    }

    static std::string NumberOf(int page) { return "0755-" + std::to_string(20000000 + page); }
    record::PageRecord PageOf(int page) {
        record::PageRecord record = data_.Page(page, {});
        record.finds.push_back(
            record::FindRecord{NumberOf(page), true, "传真：" + NumberOf(page), {}});
        return record;
    }

    RecordTestData data_;
    Strings notices_;
};

TEST_F(SpoolingOnPostgresTest, ServerStoppedMidRunAndStartedAgainLosesNothing) {
    PrivateServer server(dir_ / "server");
    const std::string url = server.Start();
    ASSERT_FALSE(url.empty()) << "the test's own server did not start";
    auto store = Store(url);
    const record::RunId run = store->OpenRun(data_.Start());
    Strings expected;
    for (int page = 0; page < 3; ++page) {
        store->AddPage(run, PageOf(page));
        expected.push_back(NumberOf(page));
    }

    ASSERT_TRUE(server.Stop());
    for (int page = 3; page < 6; ++page) {
        store->AddPage(run, PageOf(page));
        expected.push_back(NumberOf(page));
    }
    EXPECT_TRUE(store->ServerAway());
    EXPECT_EQ(store->PendingPages(), 3);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_TRUE(notices_[0].starts_with("无法"));
    EXPECT_NE(notices_[0].find(ServerNameOf(url)), std::string::npos) << notices_[0];
    EXPECT_NE(notices_[0].find(SpoolFilePath(dir_).string()), std::string::npos) << notices_[0];
    EXPECT_EQ(notices_[0].find("velmofax@"), std::string::npos) << notices_[0];

    ASSERT_FALSE(server.Start().empty());
    for (int page = 6; page < 8; ++page) {
        store->AddPage(run, PageOf(page));
        expected.push_back(NumberOf(page));
    }
    store->CloseRun(run, data_.End());
    EXPECT_FALSE(store->ServerAway());
    EXPECT_EQ(store->PendingPages(), 0);
    EXPECT_EQ(notices_.size(), 2u);

    EXPECT_EQ(NumbersOn(url), expected);
    PostgresStore check(url);
    const std::vector<record::RunSummary> runs = check.ListRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Pages(), 8);
    EXPECT_EQ(runs[0].state, record::RunState::kFinished);
}

TEST_F(SpoolingOnPostgresTest, RunWhileTheServerIsDownReachesItWhenItIsUp) {
    PrivateServer server(dir_ / "server");
    const std::string url = server.Start();
    ASSERT_FALSE(url.empty()) << "the test's own server did not start";
    { PostgresStore made(url); }
    ASSERT_TRUE(server.Stop());

    auto store = Store(url);
    EXPECT_TRUE(store->ServerAway());
    const record::RunId run = store->OpenRun(data_.Start());
    store->AddPage(run, PageOf(0));
    store->AddPage(run, PageOf(1));
    store->CloseRun(run, data_.End());
    EXPECT_EQ(store->PendingPages(), 2);
    EXPECT_EQ(notices_.size(), 1u);
    EXPECT_FALSE(store->Flush());

    ASSERT_FALSE(server.Start().empty());
    EXPECT_TRUE(store->Flush());
    EXPECT_EQ(NumbersOn(url), (Strings{NumberOf(0), NumberOf(1)}));
    // Sent once, also by a program that starts later on the same spool.
    EXPECT_TRUE(Store(url)->Flush());
    EXPECT_EQ(NumbersOn(url), (Strings{NumberOf(0), NumberOf(1)}));
}

// A login or a database the server refuses is no server away: a retry never mends it, so the
// record is off at once, saying what to mend, and nothing is kept locally for ever.
struct LoginRefusal {
    const char* name;
    const char* user;      // replaces the tests' role in the URL
    const char* database;  // replaces the tests' database
    const char* mend;      // what the message tells the user to check
};

void PrintTo(const LoginRefusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class LoginRefusalTest : public core_test::TemporaryDirectoryTest,
                         public ::testing::WithParamInterface<LoginRefusal> {
protected:
    void TearDown() override {
        ::unsetenv("PGPASSFILE");
        core_test::TemporaryDirectoryTest::TearDown();
    }
};

TEST_P(LoginRefusalTest, EndsTheRecordSayingWhatToMendAndKeepsNothing) {
    const LoginRefusal& refusal = GetParam();
    std::string url = server_test::SharedServerUrl();
    ASSERT_FALSE(url.empty());
    url.replace(url.find("velmofax@"), 9, refusal.user);
    url.replace(url.rfind("/velmofax"), 9, std::string("/") + refusal.database);
    // A password file with a password that is not the role's (libpq wants mode 0600).
    const std::filesystem::path password_file = dir_ / "pgpass";
    std::ofstream(password_file) << "*:*:*:velmofax_pw:not-the-password\n";
    std::filesystem::permissions(
        password_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ::setenv("PGPASSFILE", password_file.c_str(), 1);

    Strings notices;
    try {
        OpenRecord(dir_, url, [&](const std::string& message) {
            notices.push_back(text::Utf8FromGbk(message));
        });
        ADD_FAILURE() << "the record opened";
    } catch (const record::RecordError& error) {
        EXPECT_EQ(dynamic_cast<const ServerAwayError*>(&error), nullptr) << "taken for away";
        const std::string message = text::Utf8FromGbk(error.what());
        EXPECT_TRUE(message.starts_with("无法连接记录服务器 " + ServerNameOf(url))) << message;
        EXPECT_NE(message.find("拒绝"), std::string::npos) << message;
        EXPECT_NE(message.find(refusal.mend), std::string::npos) << message;
        EXPECT_EQ(message.find("not-the-password"), std::string::npos) << message;
        EXPECT_EQ(message.find(std::string(refusal.user)), std::string::npos) << message;
        // The server's own code is for telling faults apart, not for the user.
        EXPECT_EQ(message.find("LOCATION"), std::string::npos) << message;
    }
    EXPECT_EQ(notices, Strings{}) << "told the server is away";
    EXPECT_FALSE(std::filesystem::exists(SpoolFilePath(dir_)));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, LoginRefusalTest,
    ::testing::Values(LoginRefusal{"WrongPassword", "velmofax_pw@", "velmofax", "密码"},
                      LoginRefusal{"NoSuchRole", "velmofax_nobody@", "velmofax", "用户名"},
                      LoginRefusal{"NoSuchDatabase", "velmofax@", "velmofax_no_such", "数据库名"}),
    [](const ::testing::TestParamInfo<LoginRefusal>& row) { return row.param.name; });

// Makes the server refuse every page stored in the schema, with the reason "refused for the test".
std::string RefusePages(const ScratchSchema& schema) {
    const std::string function = schema.Name() + ".refuse_pages";
    return schema.Query("CREATE FUNCTION " + function +
                        "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                        "RAISE EXCEPTION 'refused for the test'; END $$; "
                        "CREATE TRIGGER refuse_pages BEFORE INSERT ON " +
                        schema.Name() + ".pages FOR EACH ROW EXECUTE FUNCTION " + function + "()");
}

// The server's schema, with a connection that is away while `away` holds.
class SpoolingRefusalTest : public SpoolingOnPostgresTest {
protected:
    std::unique_ptr<SpoolingStore> StoreOnSchema() {
        SpoolingStore::Options options;
        options.retry_interval = 0s;
        const std::string url = schema_.Url();
        return std::make_unique<SpoolingStore>(
            ServerNameOf(url),
            [this, url]() -> std::unique_ptr<SharedRecord> {
                if (away_) {
                    throw ServerAwayError(
                        text::Gbk("无法连接记录服务器：服务器无法连接或连接已断开"));
                }
                return std::make_unique<PostgresStore>(url);
            },
            SpoolFilePath(dir_),
            [this](const std::string& message) { notices_.push_back(text::Utf8FromGbk(message)); },
            options);
    }

    // A store on the schema that starts while the server is away, with a run opened there.
    std::unique_ptr<SpoolingStore> StoreStartedAway(record::RunId& run) {
        { PostgresStore made(schema_.Url()); }
        away_ = true;
        auto store = StoreOnSchema();
        run = store->OpenRun(data_.Start());
        return store;
    }

    ScratchSchema schema_;
    bool away_ = false;
};

TEST_F(SpoolingRefusalTest, StatementRefusedDuringReplayIsToldOnceAndTheSpoolKept) {
    ASSERT_TRUE(schema_.Ready());
    record::RunId run = 0;
    auto store = StoreStartedAway(run);
    store->AddPage(run, PageOf(0));
    store->AddPage(run, PageOf(1));
    store->CloseRun(run, data_.End());
    ASSERT_EQ(store->PendingPages(), 2);
    ASSERT_EQ(notices_.size(), 1u);

    away_ = false;
    ASSERT_EQ(RefusePages(schema_), "");
    EXPECT_FALSE(store->Flush());
    EXPECT_FALSE(store->ServerAway());
    EXPECT_EQ(store->PendingPages(), 2);
    ASSERT_EQ(notices_.size(), 2u);
    const std::string& refused = notices_[1];
    EXPECT_NE(refused.find("refused for the test"), std::string::npos) << refused;
    EXPECT_NE(refused.find(SpoolFilePath(dir_).string()), std::string::npos) << refused;
    EXPECT_NE(refused.find("velmofax-cli record replay"), std::string::npos) << refused;
    // The same refusal again is not told again; a call the user makes hears it.
    EXPECT_FALSE(store->Flush());
    EXPECT_EQ(notices_.size(), 2u);
    EXPECT_THROW(store->SendKept(), record::RecordError);
    EXPECT_THROW(store->ListRuns(), record::RecordError);

    // Mended, a later program sends the pages, each once.
    store.reset();
    ASSERT_EQ(schema_.Query("DROP TRIGGER refuse_pages ON " + schema_.Name() + ".pages"), "");
    auto later = StoreOnSchema();
    EXPECT_TRUE(later->SendKept());
    EXPECT_EQ(later->PendingPages(), 0);
    EXPECT_EQ(NumbersOn(schema_.Url()), (Strings{NumberOf(0), NumberOf(1)}));
}

TEST_F(SpoolingRefusalTest, RunWhoseNextPageIsRefusedEndsTheRecordKeepingThePage) {
    ASSERT_TRUE(schema_.Ready());
    record::RunId run = 0;
    auto store = StoreStartedAway(run);
    store->AddPage(run, PageOf(0));
    away_ = false;
    ASSERT_EQ(RefusePages(schema_), "");
    // The run's use of the record ends with the reason; its pages stay kept for a replay.
    try {
        store->AddPage(run, PageOf(1));
        ADD_FAILURE() << "the refusal was swallowed";
    } catch (const record::RecordError& error) {
        const std::string message = text::Utf8FromGbk(error.what());
        EXPECT_NE(message.find("refused for the test"), std::string::npos) << message;
        EXPECT_NE(message.find("velmofax-cli record replay"), std::string::npos) << message;
    }
    EXPECT_EQ(store->PendingPages(), 2);
    EXPECT_EQ(notices_.size(), 1u);
}

}  // namespace
}  // namespace velmofax::server
