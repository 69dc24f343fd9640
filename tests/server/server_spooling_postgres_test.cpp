#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/page_spool.h"
#include "server/postgres_store.h"
#include "server/postgres_url.h"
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

}  // namespace
}  // namespace velmofax::server
