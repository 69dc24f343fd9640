/*
 * Checks which finds a PostgresStore keeps as listed when several workers of one team record
 * pages. Separate stores on one schema play the workers: each opens its own run and adds pages
 * under a team name. The flags that come back, one per find in page order, are compared with what
 * ForEachFind and TeamRuns read from the database. The last test repeats this with threads that
 * claim overlapping numbers at the same time.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/postgres_store.h"
#include "tests/record/record_test_data.h"
#include "tests/server/postgres_test_server.h"

namespace velmofax::server {
namespace {

using record_test::Numbers;
using record_test::RecordTestData;
using server_test::ScratchSchema;
using Flags = std::vector<bool>;
using Strings = std::vector<std::string>;

class TeamNumbersTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the bodies can use the schema
    // without checking it.
    void SetUp() override { ASSERT_TRUE(schema_.Ready()); }

    // The finds of one run: number and whether it stayed listed.
    std::vector<std::pair<std::string, bool>> Finds(PostgresStore& store, record::RunId run) {
        std::vector<std::pair<std::string, bool>> finds;
        record::FindFilter filter;
        // Without this the finds of the other worker's run would be mixed in.
        filter.runs = {run};
        store.ForEachFind(filter, [&](const record::FoundNumber& find) {
            finds.emplace_back(find.number, find.appended);
        });
        return finds;
    }

    ScratchSchema schema_;
    RecordTestData data_;
};

TEST_F(TeamNumbersTest, NumberAnotherWorkerOfTheTeamFoundIsRecordedAsADuplicate) {
    PostgresStore first(schema_.Url());
    PostgresStore second(schema_.Url());
    const record::RunId a = first.OpenRun(data_.Start("Baidu", 0, {"pc-1", 1}));
    const record::RunId b = second.OpenRun(data_.Start("Baidu", 0, {"pc-2", 2}));

    EXPECT_EQ(first.AddTeamPage(a, "office", data_.Page(0, {"0755-12345678", "021-62345678"})),
              (Flags{true, true}));
    // The second worker's own list has not seen 021-62345678; the team has.
    EXPECT_EQ(second.AddTeamPage(b, "office",
                                 data_.Page(1, {"021-62345678", "010-12345678", "!010-12345678"})),
              (Flags{false, true, false}));
    // Refused finds are stored too, with appended false. 021-62345678 was claimed by run a, and
    // the second 010-12345678 repeats the one before it on the same page, so the run holds three
    // rows but lists one number.
    EXPECT_EQ(Finds(second, b),
              (std::vector<std::pair<std::string, bool>>{
                  {"021-62345678", false}, {"010-12345678", true}, {"010-12345678", false}}));
    // The first worker finds a number of the second's again.
    EXPECT_EQ(first.AddTeamPage(a, "office", data_.Page(2, {"010-12345678"})), Flags{false});

    // Another team keeps its own numbers.
    const record::RunId c = second.OpenRun(data_.Start("Google", 0, {"pc-3", 3}));
    // "office" has listed 021-62345678 already, yet "branch" gets true: a number is a duplicate
    // only within its team name.
    EXPECT_EQ(second.AddTeamPage(c, "branch", data_.Page(0, {"021-62345678"})), Flags{true});

    // The team's runs, and with them its distinct numbers in the order first found.
    EXPECT_EQ(first.TeamRuns("office"), (std::vector<record::RunId>{a, b}));
    // Runs a and b hold six finds between them, which come down to three numbers; run c belongs to
    // "branch" and adds nothing.
    EXPECT_EQ(Numbers(first, TeamNumbersFilter(first.TeamRuns("office"))),
              (Strings{"0755-12345678", "021-62345678", "010-12345678"}));
    // A team without runs has no numbers, not everybody's.
    EXPECT_TRUE(first.TeamRuns("nobody").empty());
    // An empty FindFilter reads the finds of every run, as the last test relies on, so a filter
    // built from no runs has to differ from it.
    EXPECT_TRUE(Numbers(first, TeamNumbersFilter(first.TeamRuns("nobody"))).empty());
}

TEST_F(TeamNumbersTest, NumberTwiceOnOnePageIsListedOnce) {
    PostgresStore store(schema_.Url());
    const record::RunId run = store.OpenRun(data_.Start());
    // De-duplication off in the worker's own list: both appended there.
    EXPECT_EQ(store.AddTeamPage(run, "office", data_.Page(0, {"0755-12345678", "0755-12345678"})),
              (Flags{true, false}));
}

TEST_F(TeamNumbersTest, PageSentAgainForTheTeamKeepsItsFlagsAndClaimsItsNumbers) {
    PostgresStore first(schema_.Url());
    PostgresStore second(schema_.Url());
    const record::RunId a = first.OpenRun(data_.Start());
    const record::RunId b = second.OpenRun(data_.Start());
    first.AddTeamPage(a, "office", data_.Page(0, {"0755-12345678"}));
    // Found while the server was away: shown to the user as listed, sent later as it was.
    EXPECT_TRUE(second.AddPageAt(b, 0, data_.Page(0, {"0755-12345678", "021-62345678"}), "office"));
    // Both finds keep the flag they were sent with, even 0755-12345678, which run a has listed
    // before. After AddPageAt one number can therefore be listed in two runs of a team, unlike
    // after AddTeamPage.
    EXPECT_EQ(Finds(second, b), (std::vector<std::pair<std::string, bool>>{
                                    {"0755-12345678", true}, {"021-62345678", true}}));
    // Its new numbers are the team's now.
    EXPECT_EQ(first.AddTeamPage(a, "office", data_.Page(1, {"021-62345678"})), Flags{false});
    // Run b was added to the team by AddPageAt alone, through its last argument.
    EXPECT_EQ(first.TeamRuns("office"), (std::vector<record::RunId>{a, b}));
}

TEST_F(TeamNumbersTest, WorkersClaimingAtOnceListEachNumberOnce) {
    constexpr int kWorkers = 4;
    constexpr int kPages = 30;
    std::vector<std::thread> workers;
    // Sized before the threads start, so each writes only its own slot and no lock is needed.
    std::vector<std::string> failures(kWorkers);
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            try {
                // Each thread has its own store and test data; the schema is what they compete
                // for.
                PostgresStore store(schema_.Url());
                RecordTestData data;
                const record::RunId run = store.OpenRun(data.Start("Baidu", 0, {"pc", w}));
                for (int p = 0; p < kPages; ++p) {
                    // Overlapping numbers, in a different order on each worker.
                    std::vector<std::string> numbers;
                    for (int k = 0; k < 8; ++k) {
                        // For p = 1 and k = 2, worker 0 makes 0755-20001005 (3 + 2 * 1) and worker
                        // 3 makes 0755-20001011 (3 + 2 * 4). Within a page k * (w + 1) stays at 28
                        // or less, below 97, so its eight numbers differ.
                        numbers.push_back("0755-2000" +
                                          std::to_string(1000 + (p * 3 + k * (w + 1)) % 97));
                    }
                    record::PageRecord page = data.Page(p, {});
                    for (const std::string& number : numbers) {
                        page.finds.push_back(
                            record::FindRecord{number, true, "传真：" + number, {}});
                    }
                    store.AddTeamPage(run, "office", page);
                }
            } catch (const std::exception& error) {
                // An exception that left the thread function would end the whole test program, so
                // its text is kept for the check after the joins.
                failures[static_cast<std::size_t>(w)] = error.what();
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(failures, Strings(kWorkers));
    PostgresStore store(schema_.Url());
    std::map<std::string, int> listed;
    std::map<std::string, int> found;
    store.ForEachFind({}, [&](const record::FoundNumber& find) {
        ++found[find.number];
        listed[find.number] += find.appended ? 1 : 0;
    });
    EXPECT_FALSE(found.empty());
    for (const auto& [number, times] : found) {
        // A count of 0 means that no worker got the number, 2 or more that several claimed it;
        // both fail.
        EXPECT_EQ(listed[number], 1) << number << " found " << times << " times";
    }
}

}  // namespace
}  // namespace velmofax::server
