/*
 * Checks which recorded run FindBrokenOffRun offers to continue. Each case opens a run under some
 * owner in a fresh record file, adds one page, perhaps closes the run, and then asks as process 10
 * on machine "here". The set of live processes is handed in as a predicate, so no real process is
 * started or killed.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "record/broken_off_run.h"
#include "record/sqlite_store.h"
#include "tests/record/record_test_data.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"

namespace velmofax::record {
namespace {

using record_test::RecordTestData;

// The record's latest run on this machine ("here", process 10 asking) was opened by `owner`.
struct BrokenOffCase {
    const char* name;
    RunOwner owner;
    bool ended;
    // Stands in for the system's process table: a process missing from this set counts as dead.
    std::set<std::int64_t> running;  // processes that run now
    bool offered;
};

// A case shows as its name in test lists.
void PrintTo(const BrokenOffCase& c, std::ostream* out) {
    *out << c.name;
}

class BrokenOffRunTest : public core_test::TemporaryDirectoryTest,
                         public ::testing::WithParamInterface<BrokenOffCase> {};

TEST_P(BrokenOffRunTest, OffersOnlyARunWhoseProgramDied) {
    const BrokenOffCase& c = GetParam();
    SqliteStore store(RecordFilePath(dir_));
    RecordTestData data;
    const RunId id = store.OpenRun(data.Start("Baidu", 5, c.owner));
    store.AddPage(id, data.Page(6, {"0755-12345678"}));
    if (c.ended) {
        store.CloseRun(id, data.End());
    }
    // Captures the case by reference, which is fine because the predicate is used only within this
    // test body.
    const auto running = [&c](std::int64_t process) { return c.running.count(process) > 0; };
    const std::optional<UnfinishedRun> open = FindBrokenOffRun(store, {"here", 10}, running);
    ASSERT_EQ(open.has_value(), c.offered);
    if (open) {
        EXPECT_EQ(open->run.id, id);
        EXPECT_EQ(open->resume_line, 6);
        EXPECT_EQ(open->listed_numbers, std::vector<std::string>{"0755-12345678"});
    }
}

// In AnotherMachine process 20 is not in the set either, yet nothing is offered: a process number
// only means something on its own machine. The owner {"", 0} is offered although 0 is in the set,
// so an unknown owner must not be looked up as a process.
INSTANTIATE_TEST_SUITE_P(
    Runs, BrokenOffRunTest,
    ::testing::Values(BrokenOffCase{"ProgramDied", {"here", 20}, false, {10}, true},
                      BrokenOffCase{"ProgramStillRuns", {"here", 20}, false, {10, 20}, false},
                      BrokenOffCase{"ThisVeryProcess", {"here", 10}, false, {10}, false},
                      BrokenOffCase{"RunEnded", {"here", 20}, true, {10}, false},
                      BrokenOffCase{"AnotherMachine", {"there", 20}, false, {10}, false},
                      BrokenOffCase{
                          "UnknownOwnerFromAnOlderRecord", {"", 0}, false, {10, 0}, true}),
    testing_support::CaseName());

}  // namespace
}  // namespace velmofax::record
