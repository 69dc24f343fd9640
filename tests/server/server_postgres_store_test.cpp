#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "record/record_error.h"
#include "record/record_schema.h"
#include "server/postgres_schema.h"
#include "server/postgres_store.h"
#include "server/server_away_error.h"
#include "tests/record/record_store_behaviour_test.h"
#include "tests/record/record_test_data.h"
#include "tests/server/postgres_test_server.h"
#include "tests/server/server_store_backends.h"
#include "text/gbk_codec.h"

namespace velmofax::server {
namespace {

using record_test::FindFilterTest;
using record_test::Numbers;
using record_test::RecordTestData;
using record_test::StoreBehaviourTest;
using server_test::ScratchSchema;
using Strings = std::vector<std::string>;

// What every store does, on a PostgreSQL server.
INSTANTIATE_TEST_SUITE_P(Record, StoreBehaviourTest,
                         ::testing::Values(server_test::PostgresStores()),
                         record_test::StoreCaseName());
INSTANTIATE_TEST_SUITE_P(Record, FindFilterTest,
                         ::testing::Combine(::testing::Values(server_test::PostgresStores()),
                                            ::testing::ValuesIn(record_test::FilterCases())),
                         record_test::StoreCaseName());

class PostgresStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(schema_.Ready()); }

    // The message of the RecordError that opening a store throws, in UTF-8; "" when it opens.
    std::string OpeningError(const std::string& url) {
        try {
            PostgresStore store(url);
        } catch (const record::RecordError& error) {
            return text::Utf8FromGbk(error.what());
        }
        return {};
    }

    ScratchSchema schema_;
    RecordTestData data_;
};

TEST_F(PostgresStoreTest, EmptyDatabaseGetsTheRecordAndTheQueueAtTheirVersions) {
    { PostgresStore store(schema_.Url()); }
    EXPECT_EQ(schema_.Query("SELECT version FROM velmofax_meta WHERE part = 'record'"),
              std::to_string(record::kRecordSchemaVersion));
    EXPECT_EQ(schema_.Query("SELECT version FROM velmofax_meta WHERE part = 'queue'"),
              std::to_string(kPostgresQueueSchemaVersion));
    // Opening it again changes nothing.
    { PostgresStore store(schema_.Url()); }
    EXPECT_EQ(schema_.Query("SELECT count(*) FROM velmofax_meta"), "2");
}

TEST_F(PostgresStoreTest, AnotherProgramsTablesAreLeftAlone) {
    ASSERT_EQ(schema_.Query("CREATE TABLE runs (who TEXT); INSERT INTO runs VALUES ('theirs')"),
              "");
    const std::string message = OpeningError(schema_.Url());
    EXPECT_NE(message.find("不是本程序的搜索记录"), std::string::npos) << message;
    EXPECT_EQ(schema_.Query("SELECT who FROM runs"), "theirs");
    EXPECT_EQ(schema_.Query("SELECT to_regclass('velmofax_meta') IS NULL"), "t");
}

TEST_F(PostgresStoreTest, RecordOfANewerVersionIsLeftAlone) {
    { PostgresStore store(schema_.Url()); }
    const std::string newer = std::to_string(record::kRecordSchemaVersion + 1);
    ASSERT_EQ(
        schema_.Query("UPDATE velmofax_meta SET version = " + newer + " WHERE part = 'record'"),
        "");
    const std::string message = OpeningError(schema_.Url());
    EXPECT_NE(message.find("由更新版本的程序写成（格式 " + newer + "）"), std::string::npos)
        << message;
    EXPECT_EQ(message.find("velmofax@"), std::string::npos) << message;
}

TEST_F(PostgresStoreTest, SeveralProgramsOpeningAnEmptyDatabaseAtOnceMakeItOnce) {
    std::vector<std::string> failures(4);
    std::vector<std::thread> programs;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        programs.emplace_back([&, i] { failures[i] = OpeningError(schema_.Url()); });
    }
    for (std::thread& program : programs) {
        program.join();
    }
    EXPECT_EQ(failures, Strings(4));
    EXPECT_EQ(schema_.Query("SELECT count(*) FROM velmofax_meta"), "2");
}

TEST_F(PostgresStoreTest, TextsOfEveryKindComeBackAsTheyWere) {
    PostgresStore store(schema_.Url());
    const record::RunId id = store.OpenRun(data_.Start());
    record::PageRecord page = data_.Page(0, {"0755-12345678", "021-62345678", "010-12345678"},
                                         "\"深圳\" {机械}, \\传真\\");
    page.finds[0].source_line = "a \"quoted\" {braced}, back\\slash 和 NULL";
    page.finds[1].source_line = "";
    page.finds[2].source_line = std::string("before") + '\0' + "after";
    store.AddPage(id, page);

    std::vector<record::FoundNumber> finds;
    store.ForEachFind({}, [&](const record::FoundNumber& find) { finds.push_back(find); });
    ASSERT_EQ(finds.size(), 3u);
    EXPECT_EQ(finds[0].source_line, page.finds[0].source_line);
    EXPECT_EQ(finds[0].keyword, page.keyword);
    EXPECT_EQ(finds[1].source_line, "");
    // The server's texts hold no NUL: it stands as U+FFFD.
    EXPECT_EQ(finds[2].source_line,
              "before\xEF\xBF\xBD"
              "after");
}

TEST_F(PostgresStoreTest, PasswordComesFromThePasswordFileAndNeverShows) {
    const std::string password_file = server_test::SharedServerPasswordFile();
    if (password_file.empty()) {
        GTEST_SKIP() << "the server is not the test script's: no role with a password";
    }
    ASSERT_EQ(schema_.Query("GRANT ALL ON SCHEMA " + schema_.Name() + " TO velmofax_pw"), "");
    // The same server and schema, as the role that must give a password.
    std::string url = schema_.Url();
    url.replace(url.find("velmofax@"), 9, "velmofax_pw@");

    ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1);
    try {
        PostgresStore store(url);
        ADD_FAILURE() << "connected without a password";
    } catch (const record::RecordError& error) {
        // Refused, not away: waiting for the server mends nothing.
        EXPECT_EQ(dynamic_cast<const ServerAwayError*>(&error), nullptr);
        const std::string message = text::Utf8FromGbk(error.what());
        EXPECT_TRUE(message.starts_with("无法连接记录服务器 postgresql://127.0.0.1:")) << message;
        EXPECT_EQ(message.find("velmofax_pw@"), std::string::npos) << message;
    }

    ::setenv("PGPASSFILE", password_file.c_str(), 1);
    PostgresStore store(url);
    const record::RunId id = store.OpenRun(data_.Start());
    store.AddPage(id, data_.Page(0, {"0755-12345678"}));
    EXPECT_EQ(Numbers(store, {}), Strings{"0755-12345678"});
    ::unsetenv("PGPASSFILE");
}

TEST_F(PostgresStoreTest, RunOpenedTwiceUnderAReservedIdIsOneRun) {
    PostgresStore store(schema_.Url());
    const record::RunId reserved = store.ReserveRunId();
    record::RunStart start = data_.Start("Baidu", 4);
    start.other_engines = {{"http://www.google.com", "Google"}, {"http://www.yahoo.com", "Yahoo"}};
    store.OpenRunAs(reserved, start);
    store.OpenRunAs(reserved, start);
    const record::RunId next = store.OpenRun(data_.Start("Google"));
    EXPECT_NE(next, reserved);
    const std::vector<record::RunSummary> runs = store.ListRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].id, reserved);
    EXPECT_EQ(runs[0].start_line, 4);
    // Its engines once, as they were given.
    EXPECT_EQ(runs[0].EnginesNamed(), "Baidu+Google+Yahoo");
    EXPECT_EQ(runs[1].EnginesNamed(), "Google");
    EXPECT_EQ(schema_.Query("SELECT string_agg(position || ' ' || engine_text, ',' ORDER BY "
                            "position) FROM run_engines"),
              "1 http://www.google.com,2 http://www.yahoo.com");
}

// Pages sent again after the connection broke, and a team's pages, keep their engine; a team's
// claims and flags stay as they were.
TEST_F(PostgresStoreTest, PagesSentAgainAndTeamPagesKeepTheirEngine) {
    PostgresStore store(schema_.Url());
    record::RunStart start = data_.Start("Baidu");
    start.other_engines = {{"http://www.google.com", "Google"}, {"http://www.yahoo.com", "Yahoo"}};
    const record::RunId run = store.OpenRun(start);
    const auto page = [&](const char* engine, std::int32_t line,
                          std::initializer_list<const char*> numbers) {
        record::PageRecord record = data_.Page(line, numbers);
        record.engine_name = engine;
        return record;
    };
    EXPECT_TRUE(store.AddPageAt(run, 0, page("Google", 3, {"0755-12345678"}), ""));
    EXPECT_TRUE(store.AddPageAt(run, 1, page("Yahoo", 1, {"021-62345678"}), "office"));
    EXPECT_EQ(store.AddTeamPage(run, "office", page("Baidu", 2, {"021-62345678", "010-12345678"})),
              (std::vector<bool>{false, true}));
    EXPECT_EQ(schema_.Query("SELECT string_agg(engine_name || ' ' || keyword_line, ',' ORDER BY "
                            "id) FROM pages"),
              "Google 3,Yahoo 1,Baidu 2");
    const std::vector<record::EngineResumption> engines = store.EnginesToResume(run);
    ASSERT_EQ(engines.size(), 3u);
    EXPECT_EQ(engines[0].resume_line, 2);
    EXPECT_EQ(engines[1].resume_line, 3);
    EXPECT_EQ(engines[2].resume_line, 1);
    EXPECT_EQ(store.TeamRuns("office"), std::vector<record::RunId>{run});
}

TEST_F(PostgresStoreTest, PageSentAgainIsStoredOnce) {
    PostgresStore store(schema_.Url());
    const record::RunId id = store.OpenRun(data_.Start());
    const record::PageRecord first = data_.Page(0, {"0755-12345678"});
    const record::PageRecord second = data_.Page(1, {"021-62345678"});
    EXPECT_TRUE(store.AddPageAt(id, 0, first, ""));
    // Its answer was lost: sent again, it is not stored again.
    EXPECT_FALSE(store.AddPageAt(id, 0, first, ""));
    EXPECT_TRUE(store.AddPageAt(id, 1, second, ""));
    EXPECT_FALSE(store.AddPageAt(id, 0, first, ""));
    EXPECT_EQ(Numbers(store, {}), (Strings{"0755-12345678", "021-62345678"}));
    // A page the writer counted too far ahead is stored all the same rather than lost.
    EXPECT_TRUE(store.AddPageAt(id, 5, data_.Page(2, {"010-12345678"}), ""));
    EXPECT_EQ(store.ListRuns().front().Pages(), 3);
}

TEST_F(PostgresStoreTest, ConnectionEndedByTheServerIsMadeAgain) {
    const std::string marker = "velmofax_" + schema_.Name();
    PostgresStore store(server_test::WithParameter(schema_.Url(), "application_name=" + marker));
    const record::RunId id = store.OpenRun(data_.Start());
    const std::string end_it =
        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
        "WHERE application_name = '" +
        marker + "'";
    ASSERT_EQ(schema_.Query(end_it), "1");
    // A read finds out and tries again on a new connection.
    EXPECT_EQ(store.ListRuns().size(), 1u);
    ASSERT_EQ(schema_.Query(end_it), "1");
    EXPECT_TRUE(Numbers(store, {}).empty());

    ASSERT_EQ(schema_.Query(end_it), "1");
    // A write may have reached the server: it says the server went away and is not repeated...
    EXPECT_THROW(store.AddPage(id, data_.Page(0, {"0755-12345678"})), ServerAwayError);
    // ...and the next call connects again.
    store.AddPage(id, data_.Page(1, {"021-62345678"}));
    EXPECT_EQ(Numbers(store, {}), Strings{"021-62345678"});
}

TEST_F(PostgresStoreTest, RefusedStatementIsNotTakenForAServerAway) {
    PostgresStore store(schema_.Url());
    try {
        store.CloseRun(1, data_.End());  // no such run: nothing to do, no failure
        store.AddPage(41, data_.Page(0, {"0755-12345678"}));
        FAIL() << "a page of no run was taken";
    } catch (const ServerAwayError&) {
        FAIL() << "a refused statement counted as the server going away";
    } catch (const record::RecordError& error) {
        const std::string message = text::Utf8FromGbk(error.what());
        EXPECT_TRUE(message.starts_with("无法写入记录服务器 postgresql://127.0.0.1:")) << message;
        EXPECT_NE(message.find("服务器拒绝了请求"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace velmofax::server
