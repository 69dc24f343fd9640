#include "tests/record/record_store_behaviour_test.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "record/contact_key.h"
#include "record/phone_facts.h"
#include "record/record_error.h"
#include "record/record_schema.h"

namespace velmofax::record_test {

using harvest::PageOutcome;
using harvest::RunEnding;
using record::FindFilter;
using record::FoundNumber;
using record::PageRecord;
using record::PhoneFacts;
using record::PhoneType;
using record::RecordError;
using record::RunId;
using record::RunOwner;
using record::RunStart;
using record::RunState;
using record::RunSummary;
using record::UnfinishedRun;
using Strings = std::vector<std::string>;

TEST_P(StoreBehaviourTest, RunSummaryCountsPagesNumbersAndOutcomes) {
    RunId id = 0;
    {
        auto store = Open();
        RunStart start = data_.Start("Baidu", 2, {"host-a", 77});
        start.engine_text = "http://www.baidu.com";
        id = store->OpenRun(start);
        store->AddPage(id, data_.Page(2, {"0755-12345678", "021-62345678"}));
        store->AddPage(id, data_.Page(2, {"!0755-12345678"}));
        store->AddPage(id, data_.Page(3, {}));
        PageRecord verification = data_.Page(4, {});
        verification.outcome = PageOutcome::kVerification;
        store->AddPage(id, verification);
        // The newest outcome is kept by its number like the others.
        PageRecord unrecognised = data_.Page(4, {});
        unrecognised.outcome = PageOutcome::kUnrecognised;
        store->AddPage(id, unrecognised);
        store->CloseRun(id, data_.End(RunEnding::kStopped, 5));
    }
    auto store = Open();
    const std::vector<RunSummary> runs = store->ListRuns();
    ASSERT_EQ(runs.size(), 1u);
    const RunSummary& run = runs[0];
    EXPECT_EQ(run.id, id);
    EXPECT_EQ(run.started_at, "2024-05-01T09:00:00+08:00");
    EXPECT_EQ(run.finished_at, "2024-05-01T09:00:06+08:00");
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
    EXPECT_EQ(run.Pages(), 5);
    EXPECT_EQ(run.outcomes[PageOutcome::kResultsWithNumbers], 2);
    EXPECT_EQ(run.outcomes[PageOutcome::kResultsWithoutNumbers], 1);
    EXPECT_EQ(run.outcomes[PageOutcome::kVerification], 1);
    EXPECT_EQ(run.outcomes[PageOutcome::kUnrecognised], 1);
    EXPECT_EQ(run.finds, 3);
    EXPECT_EQ(run.listed_numbers, 2);
}

TEST_P(StoreBehaviourTest, ListsRunsOldestFirstWithHowEachEnded) {
    auto store = Open();
    // Each run starts after the one before it has ended, at 09:00:00, 09:00:02 and 09:00:04, so
    // the order of opening and the order of start times agree.
    const RunId finished = store->OpenRun(data_.Start("Baidu"));
    store->CloseRun(finished, data_.End(RunEnding::kFinished));
    const RunId stopped = store->OpenRun(data_.Start("Google"));
    store->CloseRun(stopped, data_.End(RunEnding::kStopped));
    const RunId open = store->OpenRun(data_.Start("Sogou"));
    store->AddPage(open, data_.Page(0, {"010-12345678"}));

    const std::vector<RunSummary> runs = store->ListRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].id, finished);
    EXPECT_EQ(runs[0].state, RunState::kFinished);
    EXPECT_EQ(runs[1].state, RunState::kStopped);
    EXPECT_EQ(runs[2].id, open);
    EXPECT_EQ(runs[2].state, RunState::kOpen);
    // This run was not closed, so it has no finish time and no next line: the time reads as an
    // empty string, the line as nullopt.
    EXPECT_EQ(runs[2].finished_at, "");
    EXPECT_EQ(runs[2].next_keyword_line, std::nullopt);
    EXPECT_EQ(runs[2].listed_numbers, 1);
    // A run without pages has no last keyword line.
    EXPECT_EQ(runs[0].last_keyword_line, std::nullopt);
    EXPECT_EQ(runs[0].Pages(), 0);
}

// Two programs may record at once, so one run's pages can stand between another's.
TEST_P(StoreBehaviourTest, RunsKnowTheKeywordsOfTheirFirstAndLastPages) {
    auto store = Open();
    const RunId long_run = store->OpenRun(data_.Start("Baidu"));
    const RunId short_run = store->OpenRun(data_.Start("Google", 3));
    // The pages are recorded in the order long, short, long, long. First and last must be sought
    // among a run's own pages; going by the position in the whole record would mix up the two
    // runs' keywords.
    store->AddPage(long_run, data_.Page(0, {"010-12345678"}, "深圳 传真"));
    store->AddPage(short_run, data_.Page(3, {}, "成都 传真"));
    store->AddPage(long_run, data_.Page(1, {}, "东莞 传真"));
    store->AddPage(long_run, data_.Page(2, {}, "广州 传真"));
    // A run without pages must still be listed, with empty keywords. A query that reaches runs
    // through their pages would drop it.
    store->OpenRun(data_.Start("Sogou", 5));

    const std::vector<RunSummary> runs = store->ListRuns();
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

TEST_P(StoreBehaviourTest, FindsComeBackWithTheirPageAndRun) {
    auto store = Open();
    const RunId id = store->OpenRun(data_.Start("Baidu", 3));
    PageRecord page = data_.Page(3, {"0755-12345678"}, "深圳 机械 传真:");
    // Quotes, braces, a comma, a backslash and Chinese text stand in one line. Such characters
    // have a meaning in SQL or in array and escape notations, so a store that pastes the text into
    // a statement without quoting it properly would alter it or fail.
    page.finds[0].source_line = "深圳某机械厂 传真：0755-12345678, \"总机\" {分机} \\ 转";
    store->AddPage(id, page);

    std::vector<FoundNumber> finds;
    store->ForEachFind({}, [&](const FoundNumber& find) { finds.push_back(find); });
    ASSERT_EQ(finds.size(), 1u);
    const FoundNumber& find = finds[0];
    EXPECT_EQ(find.run, id);
    EXPECT_EQ(find.number, "0755-12345678");
    EXPECT_TRUE(find.appended);
    EXPECT_EQ(find.source_line, page.finds[0].source_line);
    // Page worked out these facts from the number: the leading 0 of 0755-12345678 gives way to
    // +86, which makes +8675512345678. All four fields must survive the trip through the store.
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

TEST_P(StoreBehaviourTest, VisitorThatThrowsStopsTheWalkAndTheStoreGoesOn) {
    auto store = Open();
    const RunId id = store->OpenRun(data_.Start());
    // Makes 100 finds, so plenty are still waiting when the visitor throws at the third.
    for (int i = 0; i < 50; ++i) {
        store->AddPage(id, data_.Page(i, {"0755-12345678", "021-62345678"}));
    }
    int visited = 0;
    EXPECT_THROW(store->ForEachFind({},
                                    [&](const FoundNumber&) {
                                        if (++visited == 3) {
                                            throw std::runtime_error("enough");
                                        }
                                    }),
                 std::runtime_error);
    // Exactly 3 means that no further find was delivered after the exception.
    EXPECT_EQ(visited, 3);
    // A read left open by the broken-off walk could block this write or spoil the next walk. The
    // total is 50 * 2 + 1 = 101.
    store->AddPage(id, data_.Page(50, {"010-12345678"}));
    EXPECT_EQ(Numbers(*store, {}).size(), 101u);
}

// The expected numbers follow from the six finds that the filter test records. Repeats stay unless
// a row asks for distinct numbers, which keeps each number at its first place. Both runs listed
// 021-62345678, so ListedOnly gives it twice and drops just the skipped 0755-12345678. The number
// 0755-1234567 is a digit short, so ValidOnly and RegionContains leave it out.
std::vector<FilterCase> FilterCases() {
    // BothRunsNamed names run 2 first and still expects the finds of run 1 first: the list of runs
    // selects, it does not sort. In the last row the region leaves one find from each run, and
    // asking for distinct numbers turns the two into one.
    return {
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
            "RunRegionAndDistinctTogether", {1, 2}, "上海", true, false, true, {"021-62345678"}},
    };
}

void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(FindFilterTest, GivesTheFindsThatPassInTheOrderFound) {
    const FilterCase& c = std::get<1>(GetParam());
    auto store = backend_->Open();
    const RunId first = store->OpenRun(data_.Start("Baidu"));
    store->AddPage(first, data_.Page(0, {"0755-12345678", "021-62345678", "!0755-12345678"}));
    store->CloseRun(first, data_.End());
    const RunId second = store->OpenRun(data_.Start("Google"));
    store->AddPage(second, data_.Page(0, {"0755-87654321"}));
    store->AddPage(second, data_.Page(1, {"0755-1234567", "021-62345678"}));

    FindFilter filter;
    for (int run : c.runs) {
        // Ids are the store's to give, so the table's 1 and 2 are exchanged for what OpenRun
        // returned. Other values become 99, an id that neither run is expected to have.
        filter.runs.push_back(run == 1 ? first : run == 2 ? second : 99);
    }
    filter.region_contains = c.region;
    filter.valid_only = c.valid_only;
    filter.listed_only = c.listed_only;
    filter.distinct_numbers = c.distinct;
    // Numbers keeps order and repeats, so this comparison checks the sequence of the finds as well
    // as the choice.
    EXPECT_EQ(Numbers(*store, filter), c.numbers);
}

TEST_P(StoreBehaviourTest, LastOpenRunGivesItsListedNumbersAndWhereItBrokeOff) {
    auto store = Open();
    const RunId earlier = store->OpenRun(data_.Start("Baidu"));
    store->CloseRun(earlier, data_.End());
    const RunId id = store->OpenRun(data_.Start("Sogou", 3, {"host-a", 9}));
    store->AddPage(id, data_.Page(3, {"0755-12345678", "021-62345678"}));
    // One page holds a skipped number and a new one, so the list of numbers has to be picked find
    // by find and not page by page.
    store->AddPage(id, data_.Page(4, {"!021-62345678", "010-12345678"}));

    const std::optional<UnfinishedRun> open = store->LastOpenRun("host-a");
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->run.id, id);
    EXPECT_EQ(open->run.state, RunState::kOpen);
    EXPECT_EQ(open->run.owner, (RunOwner{"host-a", 9}));
    // The last page may not have been the last one of its keyword, so the run resumes at that
    // page's line, 4, and not at the line after it.
    EXPECT_EQ(open->resume_line, 4);
    EXPECT_EQ(open->listed_numbers, (Strings{"0755-12345678", "021-62345678", "010-12345678"}));

    // A stopped run has a line to go on from, yet it was closed properly and is no longer offered
    // as unfinished.
    store->CloseRun(id, data_.End(RunEnding::kStopped, 4));
    EXPECT_FALSE(store->LastOpenRun("host-a").has_value());
}

TEST_P(StoreBehaviourTest, OpenRunWithoutPagesResumesAtItsStartingLine) {
    auto store = Open();
    // There is no page to take a line from, so the starting line has to serve. With 7, a resume
    // line of 0 left by default would be noticed.
    store->OpenRun(data_.Start("Baidu", 7));
    const std::optional<UnfinishedRun> open = store->LastOpenRun("host-a");
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->resume_line, 7);
    EXPECT_TRUE(open->listed_numbers.empty());
}

// A run of three engines side by side: one record run naming each, each page with its engine,
// and each engine resumes from its own last page (or the run's start when it had none).
TEST_P(StoreBehaviourTest, EachEngineOfARunResumesFromItsOwnLastPage) {
    auto store = Open();
    RunStart start = data_.Start("Baidu", 2);
    start.other_engines = {{"http://www.google.com", "Google"}, {"http://www.yahoo.com", "Yahoo"}};
    const RunId run = store->OpenRun(start);
    const auto page = [&](const char* engine, std::int32_t line, const char* number) {
        PageRecord record = data_.Page(line, {number});
        record.engine_name = engine;
        store->AddPage(run, record);
    };
    page("Baidu", 2, "0755-10000002");
    page("Google", 2, "0755-20000002");
    page("Baidu", 3, "0755-10000003");
    page("Google", 5, "0755-20000005");
    page("Baidu", 4, "0755-10000004");
    // A run of one engine beside it knows nothing of the other's engines.
    const RunId single = store->OpenRun(data_.Start("Sogou", 6));
    store->AddPage(single, data_.Page(8, {"0755-30000008"}));

    const std::vector<record::EngineResumption> engines = store->EnginesToResume(run);
    ASSERT_EQ(engines.size(), 3u);
    EXPECT_EQ(engines[0].engine_name, "Baidu");
    EXPECT_EQ(engines[0].resume_line, 4);
    EXPECT_EQ(engines[1].engine_text, "http://www.google.com");
    EXPECT_EQ(engines[1].engine_name, "Google");
    EXPECT_EQ(engines[1].resume_line, 5);
    EXPECT_EQ(engines[2].engine_name, "Yahoo");
    EXPECT_EQ(engines[2].resume_line, 2);  // no page yet: the run's starting line
    const std::vector<record::EngineResumption> alone = store->EnginesToResume(single);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].engine_name, "Sogou");
    EXPECT_EQ(alone[0].resume_line, 8);
    EXPECT_TRUE(store->EnginesToResume(single + 1).empty());

    const std::vector<RunSummary> runs = store->ListRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].EnginesNamed(), "Baidu+Google+Yahoo");
    EXPECT_EQ(runs[1].EnginesNamed(), "Sogou");
    EXPECT_EQ(store->LastOpenRun("host-a")->run.other_engine_names, Strings{});
    // Each find is exported with the engine of its page, not the run's first.
    Strings found;
    record::FindFilter filter;
    filter.runs = {run};
    store->ForEachFind(filter, [&](const FoundNumber& find) {
        found.push_back(find.engine_name + " " + find.engine_text + " " + find.number);
    });
    EXPECT_EQ(found, (Strings{"Baidu http://www.Baidu.example 0755-10000002",
                              "Google http://www.google.com 0755-20000002",
                              "Baidu http://www.Baidu.example 0755-10000003",
                              "Google http://www.google.com 0755-20000005",
                              "Baidu http://www.Baidu.example 0755-10000004"}));
}

TEST_P(StoreBehaviourTest, LastOpenRunLooksOnlyAtThisMachinesLatestRun) {
    auto store = Open();
    const RunId left_open = store->OpenRun(data_.Start("Baidu", 0, {"host-a", 1}));
    const RunId other_machine = store->OpenRun(data_.Start("Baidu", 0, {"host-b", 2}));
    // host-b's open run is not host-a's business.
    ASSERT_TRUE(store->LastOpenRun("host-a").has_value());
    // The run of host-b is the newer one, so a search that ignored the machine would return it
    // here.
    EXPECT_EQ(store->LastOpenRun("host-a")->run.id, left_open);
    EXPECT_EQ(store->LastOpenRun("host-b")->run.id, other_machine);
    // Once host-a has run again to its end, its older open run is no longer the latest.
    const RunId later = store->OpenRun(data_.Start("Baidu", 0, {"host-a", 3}));
    store->CloseRun(later, data_.End());
    EXPECT_FALSE(store->LastOpenRun("host-a").has_value());
    EXPECT_FALSE(store->LastOpenRun("host-c").has_value());
}

TEST_P(StoreBehaviourTest, ClosingARunTwiceKeepsTheFirstEnding) {
    auto store = Open();
    const RunId id = store->OpenRun(data_.Start());
    store->CloseRun(id, data_.End(RunEnding::kStopped, 3));
    // The second close brings another ending and another line. It must neither throw nor replace
    // the first: the state stays kStopped and the line stays 3, not 9.
    store->CloseRun(id, data_.End(RunEnding::kFinished, 9));
    const RunSummary run = store->ListRuns().front();
    EXPECT_EQ(run.state, RunState::kStopped);
    EXPECT_EQ(run.next_keyword_line, 3);
}

TEST_P(StoreBehaviourTest, BrokenOffRunIsClosedAsInterruptedAtItsLastPage) {
    auto store = Open();
    const RunId id = store->OpenRun(data_.Start("Baidu", 3, {"host-a", 9}));
    store->AddPage(id, data_.Page(3, {"0755-12345678"}));
    // Kept for its processed_at. CloseBrokenOffRun is given no time, so the finish time must be
    // taken from the run's last page, 09:00:02 here.
    const PageRecord last = data_.Page(4, {"021-62345678"});
    store->AddPage(id, last);
    const RunId empty = store->OpenRun(data_.Start("Google", 6, {"host-a", 10}));

    // The second argument becomes next_keyword_line. The later attempts on this run, with 9 and
    // 11, must not move it from 4.
    store->CloseBrokenOffRun(id, 4);
    store->CloseBrokenOffRun(empty, 6);
    // Closing it again, either way, keeps what it says.
    store->CloseBrokenOffRun(id, 9);
    store->CloseRun(id, data_.End(RunEnding::kFinished, 11));

    const std::vector<RunSummary> runs = store->ListRuns();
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
    EXPECT_FALSE(store->LastOpenRun("host-a").has_value());
}

TEST_P(StoreBehaviourTest, PageOfAnUnknownRunIsRefusedAndLeavesNothing) {
    auto store = Open();
    // No run has been opened, so 41 belongs to none. The page and its find must be refused
    // together; a find written before the run was checked would show up in the next check.
    EXPECT_THROW(store->AddPage(41, data_.Page(0, {"0755-12345678"})), RecordError);
    EXPECT_TRUE(Numbers(*store, {}).empty());
    EXPECT_EQ(store->ListRuns().size(), 0u);
    // The store is still usable.
    const RunId id = store->OpenRun(data_.Start());
    store->AddPage(id, data_.Page(0, {"0755-12345678"}));
    EXPECT_EQ(Numbers(*store, {}), Strings{"0755-12345678"});
}

TEST_P(StoreBehaviourTest, PagesCommittedBeforeTheProgramIsKilledAreKept) {
    // The child opens its store after the fork, because a database connection must not be carried
    // over from one process to another.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto store = backend_->Open();
        RecordTestData data;
        const RunId id = store->OpenRun(data.Start());
        // SIGKILL runs no destructors and flushes nothing, so each page must already be committed
        // when AddPage returns.
        store->AddPage(id, data.Page(0, {"0755-12345678", "021-62345678"}));
        store->AddPage(id, data.Page(0, {"010-12345678"}));
        store->AddPage(id, data.Page(1, {}));
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Makes sure that the child got as far as the kill. Had it ended in another way, the checks
    // below would say nothing about sudden death.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    auto store = Open();
    const std::vector<RunSummary> runs = store->ListRuns();
    ASSERT_EQ(runs.size(), 1u);
    // Nobody closed the run, so it stays open, which is the state that LastOpenRun looks for.
    EXPECT_EQ(runs[0].state, RunState::kOpen);
    EXPECT_EQ(runs[0].Pages(), 3);
    EXPECT_EQ(Numbers(*store, {}), (Strings{"0755-12345678", "021-62345678", "010-12345678"}));
}

TEST_P(StoreBehaviourTest, TwoStoresTakingTurnsKeepEveryFind) {
    // Both stores stay open while their writes alternate, so neither may keep a lock between calls
    // that shuts the other out.
    auto window = Open();
    auto command_line = Open();
    // Gives the second run a clock and page indexes of its own. With data_ alone, both runs would
    // draw on one page counter.
    RecordTestData other;
    const RunId a = window->OpenRun(data_.Start("Baidu"));
    const RunId b = command_line->OpenRun(other.Start("Google"));
    for (int i = 0; i < 50; ++i) {
        window->AddPage(a, data_.Page(i, {"0755-12345678", "021-62345678"}));
        command_line->AddPage(b, other.Page(i, {"010-12345678"}));
    }
    window->CloseRun(a, data_.End());
    // Read through the store that wrote nothing to the first run, so the other store's pages and
    // its close must be visible here: 50 * 2 = 100 finds against 50 * 1.
    const std::vector<RunSummary> runs = command_line->ListRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].finds, 100);
    EXPECT_EQ(runs[1].finds, 50);
    EXPECT_EQ(runs[0].state, RunState::kFinished);
    EXPECT_EQ(runs[1].state, RunState::kOpen);
}

TEST_P(StoreBehaviourTest, TwoProcessesWritingAtOnceKeepEveryFind) {
    // Each child records 150 * 4 = 600 finds, of which 150 * 3 = 450 are listed, so even one lost
    // page shows in the sums.
    constexpr int kPages = 150;
    // Made before the children, so that they do not race to make it.
    Open();
    std::vector<pid_t> children;
    for (int program = 0; program < 2; ++program) {
        // The store made above is a temporary and is gone by now, so the children do not inherit
        // it.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int code = 0;
            // An exception that left this branch would unwind into the test framework inside the
            // child. It becomes exit code 1 instead, which the parent checks, and _exit skips the
            // exit handlers inherited from the parent.
            try {
                auto store = backend_->Open();
                RecordTestData data;
                const RunId id = store->OpenRun(data.Start(program == 0 ? "Baidu" : "Google"));
                for (int i = 0; i < kPages; ++i) {
                    store->AddPage(id, data.Page(i, {"0755-12345678", "021-62345678",
                                                     "010-12345678", "!0755-12345678"}));
                }
                store->CloseRun(id, data.End());
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        children.push_back(child);
    }
    // Both children must have ended before the record is read, otherwise a run could still be open
    // or short of pages.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto store = Open();
    const std::vector<RunSummary> runs = store->ListRuns();
    ASSERT_EQ(runs.size(), 2u);
    // Which child opens its run first is left to chance, so both runs must meet the same
    // expectations and their engine names are not compared.
    for (const RunSummary& run : runs) {
        EXPECT_EQ(run.state, RunState::kFinished);
        EXPECT_EQ(run.Pages(), kPages);
        EXPECT_EQ(run.finds, 4 * kPages);
        EXPECT_EQ(run.listed_numbers, 3 * kPages);
    }
}

TEST_P(StoreBehaviourTest, VersionOneRecordIsBroughtUpToDateWithItsDataKept) {
    backend_->LoadVersionOne();
    ASSERT_EQ(backend_->Version(), 1);

    auto store = Open();
    EXPECT_EQ(backend_->Version(), record::kRecordSchemaVersion);
    const std::vector<RunSummary> runs = store->ListRuns();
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
    store->ForEachFind({}, [&](const FoundNumber& find) { finds.push_back(find); });
    ASSERT_EQ(finds.size(), 6u);
    EXPECT_EQ(finds[0].source_line, "深圳某机械公司 传真：0755-12345678");
    EXPECT_EQ(finds[0].keyword, "深圳 机械 传真");
    EXPECT_EQ(finds[0].facts.region, "广东省深圳市");
    EXPECT_EQ(finds[5].facts.type, PhoneType::kUnknown);

    // A run of unknown machine left open: offered to any machine.
    const std::optional<UnfinishedRun> open = store->LastOpenRun("host-a");
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->run.id, 2);
    EXPECT_EQ(open->resume_line, 4);
    EXPECT_EQ(open->listed_numbers, (Strings{"010-12345678", "020-8765432"}));
    // Its pages name no engine: they are its engine's.
    const std::vector<record::EngineResumption> engines = store->EnginesToResume(2);
    ASSERT_EQ(engines.size(), 1u);
    EXPECT_EQ(engines[0].resume_line, 4);

    // The open run can be closed as broken off, which version 1 did not know.
    store->CloseBrokenOffRun(2, 4);
    EXPECT_EQ(store->ListRuns()[1].state, RunState::kInterrupted);
    EXPECT_EQ(store->ListRuns()[1].listed_numbers, 2);

    // And the record goes on, its runs keeping their ids.
    const RunId id = store->OpenRun(data_.Start());
    store->AddPage(id, data_.Page(0, {"0755-12345678"}));
    EXPECT_EQ(store->ListRuns().back().outcomes[PageOutcome::kResultsWithNumbers], 1);
    EXPECT_EQ(id, 3);
    EXPECT_THROW(store->AddPage(41, data_.Page(0, {"0755-12345678"})), RecordError);
}

}  // namespace velmofax::record_test

namespace velmofax::record_test {
namespace {

using harvest::ContactKind;

// A find of another kind than fax, with its facts as the recorder works them out.
record::FindRecord Contact(ContactKind kind, std::string value, std::string extension = {},
                           std::string company = {}) {
    static record::PhoneFactFinder facts;
    record::FindRecord find;
    find.kind = kind;
    find.number = std::move(value);
    find.appended = true;
    find.source_line = company + " " + find.number;
    if (kind != ContactKind::kEmail) {
        find.facts = facts.Of(find.number);
    }
    find.extension = std::move(extension);
    find.company = std::move(company);
    return find;
}

std::vector<FoundNumber> Finds(record::HarvestStore& store, const FindFilter& filter = {}) {
    std::vector<FoundNumber> finds;
    store.ForEachFind(filter, [&](const FoundNumber& find) { finds.push_back(find); });
    return finds;
}

std::vector<std::string> Keys(const PageRecord& page) {
    std::vector<std::string> keys;
    for (const record::FindRecord& find : page.finds) {
        keys.push_back(record::ContactKey(find.kind, find.number, find.facts.e164, find.extension));
    }
    return keys;
}

}  // namespace

TEST_P(StoreBehaviourTest, VersionThreeRecordKeepsItsFindsAsFaxNumbersKnownAcrossRuns) {
    backend_->LoadVersionThree();
    ASSERT_EQ(backend_->Version(), 3);

    auto store = Open();
    EXPECT_EQ(backend_->Version(), record::kRecordSchemaVersion);
    FindFilter counted;
    counted.seen_counts = true;
    const std::vector<FoundNumber> old = Finds(*store, counted);
    ASSERT_EQ(old.size(), 5u);
    for (const FoundNumber& find : old) {
        EXPECT_EQ(find.kind, ContactKind::kFax) << find.number;
        EXPECT_EQ(find.extension, "") << find.number;
        EXPECT_EQ(find.company, "") << find.number;
    }
    EXPECT_EQ(old[0].source_line, "深圳某机械公司 传真：0755-12345678");
    EXPECT_EQ(old[0].facts.region, "广东省深圳市");
    // The number both runs found: seen first in the first run, last in the second.
    EXPECT_EQ(old[3].number, "0755-12345678");
    EXPECT_EQ(old[3].first_seen, "2024-03-01T09:00:10+08:00");
    EXPECT_EQ(old[3].last_seen, "2024-04-01T09:00:10+08:00");
    EXPECT_EQ(old[3].times_seen, 2);
    // Without an E.164 form a number is known by its normal form.
    EXPECT_EQ(old[2].number, "0999-1234");
    EXPECT_EQ(old[2].times_seen, 1);
    FindFilter new_in_second;
    new_in_second.new_since = 2;
    EXPECT_EQ(Numbers(*store, new_in_second), (Strings{"010-12345678"}));

    // The record goes on with every kind, and knows the old numbers again.
    const RunId id = store->OpenRun(data_.Start());
    EXPECT_EQ(id, 3);
    PageRecord page = data_.Page(0, {"!0755-12345678"});
    page.finds.push_back(
        Contact(ContactKind::kPhone, "0755-12345678", "8001", "深圳某机械有限公司"));
    page.finds.push_back(Contact(ContactKind::kEmail, "Sales@example.com"));
    page.finds.push_back(Contact(ContactKind::kMobile, "13812345678"));
    store->AddPage(id, page);
    const auto seen = store->SeenBefore(id, Keys(page));
    ASSERT_EQ(seen.size(), 1u);
    const record::ContactSeen& fax = seen.at("+8675512345678");
    EXPECT_EQ(fax.first_run, 1);
    EXPECT_EQ(fax.first_seen, "2024-03-01T09:00:10+08:00");
    EXPECT_EQ(fax.last_seen, "2024-04-01T09:00:10+08:00");
    EXPECT_EQ(fax.times, 2);

    store->CloseRun(id, data_.End());
    FindFilter third;
    third.runs = {id};
    third.seen_counts = true;
    const std::vector<FoundNumber> added = Finds(*store, third);
    ASSERT_EQ(added.size(), 4u);
    EXPECT_EQ(added[0].kind, ContactKind::kFax);
    EXPECT_EQ(added[0].times_seen, 3);
    EXPECT_EQ(added[1].kind, ContactKind::kPhone);
    EXPECT_EQ(added[1].number, "0755-12345678");
    EXPECT_EQ(added[1].extension, "8001");
    EXPECT_EQ(added[1].company, "深圳某机械有限公司");
    EXPECT_EQ(added[1].facts.region, "广东省深圳市");
    EXPECT_EQ(added[1].times_seen, 1);  // with its extension, another contact
    EXPECT_EQ(added[2].kind, ContactKind::kEmail);
    EXPECT_EQ(added[2].number, "Sales@example.com");
    EXPECT_EQ(added[2].facts, PhoneFacts{});
    EXPECT_EQ(added[3].kind, ContactKind::kMobile);
    EXPECT_EQ(added[3].facts.type, PhoneType::kMobile);
    const std::vector<RunSummary> runs = store->ListRuns();
    EXPECT_EQ(runs[0].companies, 0);
    EXPECT_EQ(runs[2].companies, 1);
    third.new_since = id;
    EXPECT_EQ(Numbers(*store, third),
              (Strings{"0755-12345678", "Sales@example.com", "13812345678"}));
}

TEST_P(StoreBehaviourTest, ContactsSeenBeforeCountOnlyEarlierRuns) {
    auto store = Open();
    const RunId first = store->OpenRun(data_.Start());
    store->AddPage(first, data_.Page(0, {"0755-12345678"}));
    store->CloseRun(first, data_.End());
    const RunId second = store->OpenRun(data_.Start());
    const PageRecord page = data_.Page(0, {"0755-12345678", "021-62345678", "!021-62345678"});
    store->AddPage(second, page);

    // While the second run goes on, the first run's finds are what was seen before.
    const auto while_running = store->SeenBefore(second, Keys(page));
    ASSERT_EQ(while_running.size(), 1u);
    EXPECT_EQ(while_running.at("+8675512345678").first_run, first);
    EXPECT_EQ(while_running.at("+8675512345678").times, 1);
    EXPECT_EQ(while_running.at("+8675512345678").last_seen, "2024-05-01T09:00:01+08:00");
    store->CloseRun(second, data_.End());
    // Closing it again folds nothing in twice.
    store->CloseRun(second, data_.End());
    // Once it has ended, a contact it found first is still new to it.
    const auto seen_by_second = store->SeenBefore(second, Keys(page));
    ASSERT_EQ(seen_by_second.size(), 1u);
    EXPECT_EQ(seen_by_second.at("+8675512345678").times, 2);
    // A later run sees both runs' finds.
    const auto seen_later = store->SeenBefore(second + 1, Keys(page));
    ASSERT_EQ(seen_later.size(), 2u);
    EXPECT_EQ(seen_later.at("+8675512345678").times, 2);
    EXPECT_EQ(seen_later.at("+862162345678").first_run, second);
    EXPECT_EQ(seen_later.at("+862162345678").times, 2);

    FindFilter new_since;
    new_since.new_since = second;
    EXPECT_EQ(Numbers(*store, new_since), (Strings{"021-62345678", "021-62345678"}));
    new_since.distinct_numbers = true;
    EXPECT_EQ(Numbers(*store, new_since), (Strings{"021-62345678"}));
    new_since.new_since = first;
    EXPECT_EQ(Numbers(*store, new_since), (Strings{"0755-12345678", "021-62345678"}));
}

}  // namespace velmofax::record_test
