#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harvest/engine_profiles.h"
#include "harvest/run_controller.h"
#include "tests/support/case_name.h"
#include "tests/support/run_fakes.h"
#include "tests/support/run_fixture.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::harvest {
namespace {

using fakes::Answer;
using fakes::EndPage;
using fakes::FakeBrowser;
using fakes::FakePage;
using fakes::FakeTimer;
using fakes::FakeWindow;
using fakes::FaxLine;
using fakes::G;
using fakes::Journal;
using fakes::RecordingRunJournal;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One line for each kind of pager, so that every engine's next-page rule holds.
std::string PagerLines() {
    // The four lines are separate because page text is searched line by line; each ends in CRLF. A
    // page made of this text offers a next page whichever engine is selected.
    return G("1 [2] 下一页\r\n1 2 下一页>相关搜索\r\n2 下一页> 3\r\n<<上一页 [2] 下一页>>\r\n");
}

// Two different numbers, so that the list shows which page's text was taken.
constexpr char kNumberA[] = "0755-12345678";
constexpr char kNumberB[] = "0755-87654321";

// Each entry must appear after the one before it.
void ExpectInOrder(const Journal& journal, const std::vector<std::string>& entries) {
    // The search goes on one past the last match, so an entry named three times needs three
    // separate matches. Other journal entries may lie in between.
    std::size_t from = 0;
    for (const std::string& entry : entries) {
        const std::size_t at = journal.Find(entry, from);
        // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
        ASSERT_NE(at, Journal::npos) << "missing or out of order: " << text::Utf8FromGbk(entry);
        from = at + 1;
    }
}

class RunControllerTest : public fakes::RunFixture {
protected:
    // The result of the lookup is dereferenced unchecked, so the name must be one the engine
    // profiles know. The key is the text the tests put into window.engine_text to select that
    // engine.
    std::string Key(std::string_view name) const { return engines.FindByName(name)->SelectorKey(); }
    std::string Query(std::string_view name) const {
        return engines.FindByName(name)->QueryAddress();
    }

    // Serves `first` for the first request and `rest` for every later one.
    void ServeFirstThenRest(FakePage first, FakePage rest) {
        // The test relies on the fake browser recording an address before it asks for the page, so
        // the size is already 1 during the first request. The pages are captured by value because
        // the function runs long after this call has returned.
        browser.page_for = [this, first, rest](const std::string&) {
            return browser.navigations.size() == 1 ? first : rest;
        };
    }
};

// --- Search: the checks before the question ---

enum class Gate { kStarts, kInformation, kError };

// One starting situation and what Search must do with it: start a run, show an information box, or
// throw a UserError. The message is in UTF-8 here and is converted before it is compared.
struct GateCase {
    const char* name;
    const char* local_address;
    bool empty_list;
    bool unknown_engine;
    Gate outcome;
    const char* message;  // UTF-8; nullptr: the unknown-engine message for the selector text
};
// Lets GoogleTest name the row in a failure; the other PrintTo overloads below serve the same end.
void PrintTo(const GateCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds only the parameter interface, because the fixture already derives from testing::Test;
// TestWithParam would bring in a second Test base.
class SearchGateTest : public RunControllerTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(SearchGateTest, RefusesOnlyLoopbackEmptyListAndUnknownEngine) {
    const GateCase& c = GetParam();
    local_address = c.local_address;
    if (c.empty_list) {
        window.keyword_lines.clear();
    }
    // Baidu's key with one more character must count as unknown, so the engine text has to match a
    // key as a whole and not merely start with one.
    if (c.unknown_engine) {
        window.engine_text = Key("Baidu") + "/";
    }
    // Sets up state that a started run would change: the index -1 would become 0 and the number
    // would be cleared from the list. The queued answer lets the rows that do start get past the
    // question.
    run.SetKeywordIndex(-1);
    run.Numbers().Append(kNumberB);
    window.Answer("0");

    if (c.outcome == Gate::kError) {
        // Caught by hand instead of with EXPECT_THROW because the message is checked as well.
        try {
            run.Search();
            FAIL() << "no error";
        } catch (const UserError& error) {
            EXPECT_EQ(error.what(), G(c.message));
        }
    } else {
        run.Search();
    }

    if (c.outcome == Gate::kStarts) {
        EXPECT_THAT(window.informations, IsEmpty());
        EXPECT_EQ(browser.navigations.size(), 1u);
        return;
    }
    if (c.outcome == Gate::kInformation) {
        // A row without a message expects the text that is built from the current engine text.
        const std::string expected =
            c.message != nullptr ? G(c.message) : UnknownEngineMessage(window.engine_text);
        EXPECT_THAT(window.informations, ElementsAre(expected));
    }
    // Nothing of the run is touched: not even the restored -1 becomes 0.
    EXPECT_THAT(window.questions, IsEmpty());
    EXPECT_EQ(run.Variables().keyword_index, -1);
    EXPECT_EQ(run.Numbers().Size(), 1u);
    EXPECT_THAT(browser.navigations, IsEmpty());
    EXPECT_THAT(window.status_history, IsEmpty());
    EXPECT_TRUE(window.search_enabled);
    EXPECT_FALSE(poll_timer.IsActive());
    EXPECT_FALSE(watchdog_timer.IsActive());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchGateTest,
    ::testing::Values(
        GateCase{"Loopback", "127.0.0.1", false, false, Gate::kInformation, "您还没有连接到网上！"},
        GateCase{"LookupFailed", "", false, false, Gate::kStarts, nullptr},
        GateCase{"OtherLoopbackAddress", "127.0.0.2", false, false, Gate::kStarts, nullptr},
        GateCase{"EmptyList", "10.0.0.5", true, false, Gate::kError, "请先输入搜索关键字列表"},
        GateCase{"EmptyListBeforeEngine", "10.0.0.5", true, true, Gate::kError,
                 "请先输入搜索关键字列表"},
        GateCase{"UnknownEngine", "10.0.0.5", false, true, Gate::kInformation, nullptr}),
    testing_support::CaseName());

// --- Search: the starting line ---

struct StartLineCase {
    const char* name;
    // std::nullopt stands for a cancelled question. An empty string is a given answer and fails to
    // convert to a number.
    std::optional<std::string> answer;
    std::optional<int> first_line;  // std::nullopt: no run starts
    bool out_of_range_message;
    bool conversion_error;
};
void PrintTo(const StartLineCase& c, std::ostream* os) {
    *os << c.name;
}

class StartLineTest : public RunControllerTest,
                      public ::testing::WithParamInterface<StartLineCase> {};

TEST_P(StartLineTest, AnswerChoosesTheFirstKeyword) {
    const StartLineCase& c = GetParam();
    // Five lines make 0 to 4 the valid starting lines, so 5 is the first answer out of range.
    window.keyword_lines = {"k0", "k1", "k2", "k3", "k4"};
    // This index is what the question must offer as its default, and what must still stand when no
    // run starts.
    run.SetKeywordIndex(2);
    run.Numbers().Append(kNumberB);
    window.Answer(c.answer);

    if (c.conversion_error) {
        try {
            run.Search();
            FAIL() << "no error";
        } catch (const UserError& error) {
            // The error quotes the answer as typed, so an empty answer gives a message that begins
            // with two quotes.
            EXPECT_EQ(error.what(), "'" + *c.answer + "' is not a valid integer value");
        }
    } else {
        run.Search();
    }

    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.questions[0].caption, G("搜索参数设置"));
    EXPECT_EQ(window.questions[0].prompt, G("请输入关键字搜索起始行数        "));
    EXPECT_EQ(window.questions[0].value, "2");
    if (c.out_of_range_message) {
        EXPECT_THAT(window.messages, ElementsAre(G("搜索起始行数超过关键字列表行数！")));
    } else {
        EXPECT_THAT(window.messages, IsEmpty());
    }

    if (!c.first_line) {
        // A cancelled or unreadable answer must leave the index, the list and the buttons alone,
        // since the list is emptied only after the question has been passed.
        EXPECT_EQ(run.Variables().keyword_index, 2);
        EXPECT_EQ(run.Numbers().Size(), 1u) << "the list stays as it was";
        EXPECT_THAT(browser.navigations, IsEmpty());
        EXPECT_TRUE(window.search_enabled);
        return;
    }
    const std::string line = "k" + std::to_string(*c.first_line);
    EXPECT_THAT(browser.navigations, ElementsAre(Query("Baidu") + line + "&pn=0&cl=3"));
    EXPECT_EQ(run.Variables().keyword_index, *c.first_line + 1);
    EXPECT_EQ(window.status[3], std::to_string(*c.first_line + 1));
    EXPECT_TRUE(run.Numbers().Empty()) << "every run that passes the question empties the list";
}

// A negative answer such as -3 becomes 0 without a word, while 5 and 2147483647 also become 0 but
// with the message. The last line, 4, is taken as it is.
INSTANTIATE_TEST_SUITE_P(
    Answers, StartLineTest,
    ::testing::Values(StartLineCase{"Zero", "0", 0, false, false},
                      StartLineCase{"Negative", "-3", 0, false, false},
                      StartLineCase{"LineCount", "5", 0, true, false},
                      StartLineCase{"FarBeyond", "2147483647", 0, true, false},
                      StartLineCase{"LastLine", "4", 4, false, false},
                      StartLineCase{"Middle", "2", 2, false, false},
                      StartLineCase{"NotANumber", "x", std::nullopt, false, true},
                      StartLineCase{"Empty", "", std::nullopt, false, true},
                      StartLineCase{"Cancelled", std::nullopt, std::nullopt, false, false}),
    testing_support::CaseName());

// CurrentProgress records index 0 as -1, so a restored -1 means the beginning of the list. It is
// raised to 0 before the question is asked, and a cancel does not bring the -1 back.
TEST_F(RunControllerTest, RestoredMinusOneIsOfferedAsZeroAndStaysZeroWhenCancelled) {
    run.SetKeywordIndex(-1);
    Search(std::nullopt);
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.questions[0].value, "0");
    EXPECT_EQ(run.Variables().keyword_index, 0);

    // Other negative values are offered as they are.
    run.SetKeywordIndex(-7);
    Search(std::nullopt);
    EXPECT_EQ(window.questions[1].value, "-7");
    EXPECT_EQ(run.Variables().keyword_index, -7);
}

// The record holds the index less one, which names the line being searched and not the next one.
// INT32_MIN has no smaller neighbour and is written unchanged.
TEST_F(RunControllerTest, CurrentProgressWritesOneLessWithoutOverflow) {
    // This text is no engine's key. The record must carry it as the window shows it, without
    // looking it up.
    window.engine_text = G("自定义");
    window.dedupe = true;
    window.interval_seconds = 42;
    const struct {
        std::int32_t keyword_index;
        std::int32_t position;
    } cases[] = {{0, -1}, {-1, -2}, {5, 4}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX - 1}};
    for (const auto& c : cases) {
        run.SetKeywordIndex(c.keyword_index);
        const files::ProgressRecord record = run.CurrentProgress();
        EXPECT_EQ(record.keyword_position, c.position) << c.keyword_index;
        EXPECT_EQ(record.engine_text, G("自定义"));
        EXPECT_TRUE(record.dedupe);
        EXPECT_EQ(record.interval_seconds, 42);
    }
}

// --- Search: preparing the run ---

TEST_F(RunControllerTest, SearchPreparesTheRunInOrder) {
    // With 3 seconds the poll runs every 3000 ms and the watchdog every 45000 ms, fifteen times as
    // long. The default of 8 seconds gives 8000 and 120000 in the same way.
    window.interval_seconds = 3;
    Search("0");

    // The old poll is stopped before the browsing data is cleared, and the new one starts only
    // after the request has gone out. A tick in between could otherwise take the previous page for
    // the new one.
    ExpectInOrder(
        journal,
        {"keyword lines question", "question 0", "repaint", "search off", "stop on",
         "poll_timer stop", "poll_timer interval 3000", "keep keyword list", "status 1 3",
         "status 5 0", "status 6 " + G("清空IE数据..."), "pause 500", "clear",
         "status 6 " + G("正在搜索..."), "watchdog_timer interval 45000", "watchdog_timer start",
         "status 3 1", "navigate " + Query("Baidu") + "a&pn=0&cl=3", "poll_timer start"});
    const RunVariables& v = run.Variables();
    // The requested address is the keyword's base followed by the page suffix, here ending in
    // "a&pn=" and "0&cl=3". The two are kept apart so that a later page can change the suffix
    // alone.
    EXPECT_EQ(v.url_base, Query("Baidu") + "a&pn=");
    EXPECT_EQ(v.page_suffix, "0&cl=3");
    EXPECT_EQ(v.request_url, browser.LastAddress());
    EXPECT_EQ(v.page_index, 1);
    EXPECT_EQ(v.keyword_index, 1);
    EXPECT_TRUE(v.more_pages);
    EXPECT_FALSE(v.stop_requested);
    EXPECT_EQ(v.found_count, 0);
    // No page is recorded for the watchdog yet, so its first tick can only take note of one.
    EXPECT_EQ(v.watchdog_page, -1);
    EXPECT_EQ(run.PageCompleteFlag(), 0);
    EXPECT_TRUE(poll_timer.IsActive());
    EXPECT_TRUE(watchdog_timer.IsActive());
    EXPECT_EQ(browser.reads, 0) << "nothing is read before a tick decides to";
}

// A navigation that throws must not end the run, neither the first one in Search nor the one that
// follows a processed page.
TEST_F(RunControllerTest, NavigationErrorsAreDiscardedAndThePollStartsAnyway) {
    browser.throw_on_navigate = true;
    // The failing navigation brings no document of its own, so the test puts one in place for the
    // poll to find.
    browser.has_document = true;  // the previous page stays
    browser.default_page.text = PagerLines();
    EXPECT_NO_THROW(Search("0"));
    EXPECT_TRUE(poll_timer.IsActive());
    EXPECT_NO_THROW(CompletePage());
    // The second request comes from the pager on the page that stayed. Both requests count,
    // although both threw.
    EXPECT_EQ(browser.navigations.size(), 2u);
    EXPECT_TRUE(poll_timer.IsActive());
}

// --- A whole run ---

TEST_F(RunControllerTest, RunThroughTheListShowsProgressAndRecordsTheLastLine) {
    window.keyword_lines = {"a", "b"};
    // The page depends on the keyword in the address, so the order of the numbers in the list
    // shows the order in which the keywords were searched.
    browser.page_for = [this](const std::string& address) {
        const bool first_keyword = address.find("word=a&") != std::string::npos;
        return FakePage{FaxLine(first_keyword ? kNumberA : kNumberB) + EndPage()};
    };
    Search("0");
    CompletePage();
    EXPECT_EQ(browser.LastAddress(), Query("Baidu") + "b&pn=0&cl=3");
    CompletePage();

    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA, kNumberB));
    EXPECT_EQ(run.Variables().found_count, 2);
    // Panel 1 holds the number of keyword lines, 3 the line being searched counted from one, 5 the
    // numbers found and 6 the state of the run. The histories show that each changed only when it
    // had something new to tell.
    EXPECT_THAT(window.PanelHistory(1), ElementsAre("2"));
    EXPECT_THAT(window.PanelHistory(3), ElementsAre("1", "2"));
    EXPECT_THAT(window.PanelHistory(5), ElementsAre("0", "1", "2"));
    EXPECT_THAT(window.PanelHistory(6),
                ElementsAre(G("清空IE数据..."), G("正在搜索..."), G("搜索已经结束！")));
    // The progress is written once, at the end. The index stands at 2 after two lines, so position
    // 1, the last line, is recorded.
    ASSERT_EQ(window.progress_writes.size(), 1u);
    EXPECT_EQ(window.progress_writes[0].engine_text, Key("Baidu"));
    EXPECT_EQ(window.progress_writes[0].keyword_position, 1);
    EXPECT_FALSE(window.progress_writes[0].dedupe);
    EXPECT_EQ(window.progress_writes[0].interval_seconds, 8);
    EXPECT_TRUE(window.search_enabled);
    EXPECT_FALSE(window.stop_enabled);
    EXPECT_FALSE(poll_timer.IsActive());
    EXPECT_FALSE(watchdog_timer.IsActive());
    EXPECT_THAT(run.Variables().page_lines, IsEmpty());
    // The window heard each keyword line as it started, and the end.
    EXPECT_THAT(window.shown_keyword_lines, ElementsAre(0, 1, -1));

    // Late ticks of the stopped timers change nothing.
    run.PagePollTick();
    // A tick may still arrive after its timer was stopped, so both tick methods must do nothing
    // once the run is over.
    run.WatchdogTick();
    EXPECT_EQ(browser.navigations.size(), 2u);
    EXPECT_EQ(window.progress_writes.size(), 1u);

    // The next Search offers the line count; taking it restarts from the first line.
    Search(std::nullopt);
    // The index left by the finished run is offered unchanged, although 2 lies one past the last
    // line.
    EXPECT_EQ(window.questions.back().value, "2");
    Search("2");
    EXPECT_THAT(window.messages, ElementsAre(G("搜索起始行数超过关键字列表行数！")));
    EXPECT_EQ(browser.LastAddress(), Query("Baidu") + "a&pn=0&cl=3");
    EXPECT_TRUE(run.Numbers().Empty());
    EXPECT_THAT(window.shown_keyword_lines, ElementsAre(0, 1, -1, 0));
}

// Each page carries the same number. With the switch on, the second keyword's page adds nothing to
// the list or to the count.
TEST_F(RunControllerTest, DedupeSwitchIsHonouredAcrossPages) {
    window.dedupe = true;
    browser.default_page.text = FaxLine(kNumberA) + EndPage();
    Search("0");
    CompletePage();
    CompletePage();
    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA));
    EXPECT_EQ(run.Variables().found_count, 1);

    // The switch is read again while the run goes on, so turning it off lets the next page list
    // the same number a second time.
    window.dedupe = false;
    CompletePage();
    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA, kNumberA));
    EXPECT_EQ(window.status[5], "2");
}

// --- The page poll ---

struct PollCase {
    const char* name;
    // How many ticks find an unfinished document before the tick under test. Each adds one to
    // wait_ticks.
    int waiting_ticks_before;
    bool has_document;
    bool document_complete;
    bool processed;
    int wait_ticks_after;
};
void PrintTo(const PollCase& c, std::ostream* os) {
    *os << c.name;
}

class PollTest : public RunControllerTest, public ::testing::WithParamInterface<PollCase> {};

// A tick has three possible results: without a document it does nothing, with an unfinished one it
// counts up, and with a finished one or after ten waits it reads the page.
TEST_P(PollTest, FollowsTheStateTable) {
    const PollCase& c = GetParam();
    Search("0");
    // These ticks see the document that the fake navigation loaded by default. The two assertions
    // below make sure the row really starts from the state it names.
    for (int i = 0; i < c.waiting_ticks_before; ++i) {
        run.PagePollTick();
    }
    ASSERT_EQ(run.Variables().wait_ticks, c.waiting_ticks_before);
    ASSERT_EQ(browser.reads, 0);
    browser.has_document = c.has_document;
    if (c.document_complete) {
        run.DocumentCompleted();
    }
    // Setting the timer's interval is the visible trace of a tick that did some work, so the
    // number of settings is compared afterwards.
    const std::size_t intervals_before = poll_timer.intervals.size();

    run.PagePollTick();

    EXPECT_EQ(browser.reads, c.processed ? 1 : 0);
    EXPECT_EQ(run.Variables().wait_ticks, c.wait_ticks_after);
    if (!c.has_document) {
        EXPECT_TRUE(poll_timer.IsActive());
        EXPECT_EQ(poll_timer.intervals.size(), intervals_before) << "an empty tick does no work";
    } else if (!c.processed) {
        EXPECT_TRUE(poll_timer.IsActive());
        EXPECT_EQ(browser.navigations.size(), 1u);
    } else {
        // The end page finished keyword "a": the next keyword was requested.
        EXPECT_EQ(browser.navigations.size(), 2u);
    }
}

// With nine waits behind it a tick makes ten and still waits; the next one reads the page and sets
// the count back to 0. Without a document the count stays at 3 even though completion was
// reported, because a missing document is checked first.
INSTANTIATE_TEST_SUITE_P(Rows, PollTest,
                         ::testing::Values(PollCase{"NoDocument", 0, false, false, false, 0},
                                           PollCase{"NoDocumentDespiteComplete", 3, false, true,
                                                    false, 3},
                                           PollCase{"Waiting", 0, true, false, false, 1},
                                           PollCase{"LastWaitingTick", 9, true, false, false, 10},
                                           PollCase{"WaitLimit", 10, true, false, true, 0},
                                           PollCase{"DocumentComplete", 4, true, true, true, 0}),
                         testing_support::CaseName());

// Each round has two ticks without a document and one with an unfinished one. Only the latter
// count, so thirty ticks bring the wait to ten and the next tick with a document reads the page.
TEST_F(RunControllerTest, WithoutDocumentCompleteTheEleventhTickWithADocumentProcesses) {
    Search("0");
    int document_ticks = 0;
    for (int round = 0; round < 10; ++round) {
        browser.has_document = false;
        run.PagePollTick();
        run.PagePollTick();
        browser.has_document = true;
        run.PagePollTick();
        ++document_ticks;
        ASSERT_EQ(browser.reads, 0) << "after " << document_ticks << " ticks with a document";
    }
    run.PagePollTick();
    EXPECT_EQ(browser.reads, 1);
    // The default page ends its keyword, so processing it leads to the request for the second
    // keyword.
    EXPECT_EQ(browser.navigations.size(), 2u);
}

TEST_F(RunControllerTest, ChangedIntervalAppliesFromTheNextTickThatFindsADocument) {
    // Keeps the document away, so that the first tick after the change finds nothing.
    browser.navigation_loads_document = false;
    Search("0");
    EXPECT_EQ(poll_timer.Interval(), 8000);
    EXPECT_EQ(watchdog_timer.Interval(), 120000);

    window.interval_seconds = 3;
    // An empty tick returns before it looks at the interval in the window, so both timers keep
    // their 8-second values.
    run.PagePollTick();
    EXPECT_EQ(poll_timer.Interval(), 8000);
    EXPECT_EQ(watchdog_timer.Interval(), 120000);

    browser.has_document = true;
    // The count is taken before the tick that sees the document, because restarting the watchdog
    // is part of what that tick must do.
    const int watchdog_restarts = watchdog_timer.restarts;
    run.PagePollTick();
    EXPECT_EQ(poll_timer.Interval(), 3000);
    EXPECT_EQ(watchdog_timer.Interval(), 45000);
    EXPECT_TRUE(poll_timer.IsActive());
    EXPECT_EQ(watchdog_timer.restarts, watchdog_restarts + 1)
        << "a page in sight keeps the watchdog quiet";
}

// --- Stop ---

class StopWhileAwaitedTest : public RunControllerTest,
                             public ::testing::WithParamInterface<bool> {};

// Stop does not drop the page already requested. Its numbers are still listed, and only then does
// the run finish, whether or not the page offers another.
TEST_P(StopWhileAwaitedTest, AwaitedPageIsStillProcessedThenTheRunFinishes) {
    const bool page_offers_more = GetParam();
    browser.default_page.text = FaxLine(kNumberA) + (page_offers_more ? PagerLines() : EndPage());
    Search("0");

    run.Stop();
    EXPECT_TRUE(run.Variables().stop_requested);
    EXPECT_EQ(window.status[6], G("终止搜索..."));
    EXPECT_TRUE(window.search_enabled);
    EXPECT_FALSE(window.stop_enabled);
    EXPECT_TRUE(poll_timer.IsActive()) << "the awaited page is still to be processed";
    // The watchdog must be off from here on, or it could request a further page for a run that is
    // meant to end.
    EXPECT_FALSE(watchdog_timer.IsActive());
    EXPECT_THAT(window.progress_writes, IsEmpty());

    CompletePage();
    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA));
    EXPECT_EQ(window.status[6], G("搜索已经结束！"));
    ASSERT_EQ(window.progress_writes.size(), 1u);
    EXPECT_EQ(window.progress_writes[0].keyword_position, 0) << "the keyword being searched";
    EXPECT_EQ(browser.navigations.size(), 1u);
    EXPECT_FALSE(poll_timer.IsActive());

    // The next Search offers the keyword after it.
    Search(std::nullopt);
    EXPECT_EQ(window.questions.back().value, "1");
}

INSTANTIATE_TEST_SUITE_P(Pages, StopWhileAwaitedTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                             // Gives the two cases readable names in place of the bare index
                             // GoogleTest would use.
                             return param_info.param ? "PageOffersMore" : "LastPage";
                         });

// After Stop the poll is still active, waiting for the old page. If Search cleared the data first,
// a tick during the clearing would read that page into the new run and write progress for it.
TEST_F(RunControllerTest, SearchAfterStopStopsTheOldPollBeforeClearing) {
    Search("0");
    run.Stop();
    // Events that arrive while the browser data is cleared must not feed the new run the old
    // page.
    browser.on_clear = [this] { CompletePage(); };
    Search("1");
    EXPECT_EQ(browser.reads, 0);
    EXPECT_THAT(window.progress_writes, IsEmpty());
    EXPECT_EQ(browser.LastAddress(), Query("Baidu") + "b&pn=0&cl=3");
    EXPECT_TRUE(poll_timer.IsActive());
    EXPECT_FALSE(run.Variables().stop_requested);
}

// --- Unreadable pages and the watchdog ---

TEST_F(RunControllerTest, UnreadablePageHaltsTheRun) {
    run.Numbers().Append(kNumberB);  // emptied by Search
    // A page without text stands for one that cannot be read, which is different from a page whose
    // text is empty.
    browser.default_page.text = std::nullopt;
    Search("0");
    try {
        CompletePage();
        FAIL() << "no error";
    } catch (const UserError& error) {
        EXPECT_EQ(error.what(), G("无法读取搜索结果网页的内容"));
    }
    // The poll is off, so the same page is not tried over and over. The watchdog stays on, because
    // it is what takes the run up again if the user does nothing.
    EXPECT_FALSE(poll_timer.IsActive());
    EXPECT_TRUE(watchdog_timer.IsActive());
    EXPECT_EQ(browser.navigations.size(), 1u);
    EXPECT_TRUE(run.Numbers().Empty());
    EXPECT_THAT(run.PageTextLines(), IsEmpty());
    EXPECT_THAT(window.progress_writes, IsEmpty());
    // The run counts as still going: the state text and both buttons stay as they were, so the
    // user can press Stop.
    EXPECT_EQ(window.status[6], G("正在搜索..."));
    EXPECT_FALSE(window.search_enabled);
    EXPECT_TRUE(window.stop_enabled);
}

TEST_F(RunControllerTest, WatchdogRequestsAHaltedRunAgain) {
    // This engine numbers the first keyword's pages from 1, so its page index stands at 2 after
    // the first request.
    window.engine_text = Key("Gougou");
    ServeFirstThenRest(FakePage{std::nullopt}, FakePage{FaxLine(kNumberA) + EndPage()});
    Search("0");
    EXPECT_EQ(browser.LastAddress(), Query("Gougou") + "a&page=1&id=10000001&f=1&t=-1");
    EXPECT_THROW(CompletePage(), UserError);

    // The watchdog acts only when it meets the same page index twice. This tick finds 2 where -1
    // was noted and merely stores it.
    run.WatchdogTick();  // only records the page
    EXPECT_EQ(run.Variables().watchdog_page, 2);
    EXPECT_EQ(browser.navigations.size(), 1u);
    run.WatchdogTick();
    // The second tick requests the page the index points to, page 2, and not the unreadable page
    // 1. The suffix is still that of the first request, since no page was processed that would
    // have changed it.
    EXPECT_EQ(browser.LastAddress(), Query("Gougou") + "a&page=2&id=10000001&f=1&t=-1");
    EXPECT_TRUE(poll_timer.IsActive());

    CompletePage();
    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA));
    // Once a page has been processed the later suffix applies, and the next keyword starts at page
    // 0.
    EXPECT_EQ(browser.LastAddress(), Query("Gougou") + "b&page=0&id=10000001&restype=-1");
}

// The other way out of a halted run: Stop switches the watchdog off, and a new Search starts from
// scratch.
TEST_F(RunControllerTest, StopAndSearchRecoverAHaltedRun) {
    ServeFirstThenRest(FakePage{std::nullopt}, FakePage{FaxLine(kNumberA) + EndPage()});
    Search("0");
    EXPECT_THROW(CompletePage(), UserError);
    run.Stop();
    EXPECT_FALSE(watchdog_timer.IsActive());
    run.WatchdogTick();
    EXPECT_EQ(browser.navigations.size(), 1u) << "a stopped watchdog requests nothing";

    Search("0");
    EXPECT_EQ(browser.navigations.size(), 2u);
    CompletePage();
    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA));
}

// Without a document the poll neither reads nor counts, so the wait limit is of no help and only
// the watchdog can move the run on.
TEST_F(RunControllerTest, WatchdogRequestsAgainWhenNoDocumentEverArrives) {
    browser.navigation_loads_document = false;
    Search("0");
    for (int i = 0; i < 5; ++i) {
        run.PagePollTick();
    }
    EXPECT_EQ(browser.reads, 0);
    EXPECT_EQ(run.Variables().wait_ticks, 0);

    // Two ticks make one request: the first notes page index 1, the second finds it unchanged and
    // asks for that page, which is pn=10.
    run.WatchdogTick();
    EXPECT_EQ(browser.navigations.size(), 1u);
    run.WatchdogTick();
    EXPECT_THAT(browser.navigations,
                ElementsAre(Query("Baidu") + "a&pn=0&cl=3", Query("Baidu") + "a&pn=10&cl=3"));
    // The new request moved the index on, so the watchdog has to note it first and again needs two
    // ticks for the third request.
    run.WatchdogTick();
    run.WatchdogTick();
    EXPECT_EQ(browser.navigations.size(), 3u);
}

// --- Stale page texts ---

enum class Replacer { kWatchdog, kStopThenSearch };

const char* Name(Replacer replacer) {
    return replacer == Replacer::kWatchdog ? "Watchdog" : "StopThenSearch";
}
void PrintTo(Replacer replacer, std::ostream* os) {
    *os << Name(replacer);
}

// A request can be replaced while its page text is still on the way. Each way of replacing it must
// make the controller ignore the old text when it comes.
class StaleTextTest : public RunControllerTest, public ::testing::WithParamInterface<Replacer> {};

TEST_P(StaleTextTest, TextOfAReplacedRequestIsDropped) {
    // The first page holds its answer back until the test releases it. The second holds the other
    // number, so the list shows whose text was used.
    ServeFirstThenRest(FakePage{FaxLine(kNumberA) + EndPage(), Answer::kLater},
                       FakePage{FaxLine(kNumberB) + EndPage()});
    Search("0");
    CompletePage();
    ASSERT_EQ(browser.PendingReads(), 1u);
    EXPECT_FALSE(poll_timer.IsActive()) << "the poll waits for the text";

    // The watchdog replaces the request within the same run, while Stop and Search replace the run
    // itself. Both end with two requests made and the old read still open.
    if (GetParam() == Replacer::kWatchdog) {
        run.WatchdogTick();
        run.WatchdogTick();
    } else {
        run.Stop();
        Search("0");
    }
    ASSERT_EQ(browser.navigations.size(), 2u);
    // The old text names a number and ends its keyword. Were it accepted, the list would hold that
    // number and a further request would go out.
    browser.AnswerPendingReads();
    EXPECT_TRUE(run.Numbers().Empty());
    EXPECT_EQ(browser.navigations.size(), 2u);
    EXPECT_THAT(window.progress_writes, IsEmpty());
    // The late answer must not disturb the poll either, which by now waits for the new request's
    // page.
    EXPECT_TRUE(poll_timer.IsActive());

    CompletePage();
    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberB));
}

INSTANTIATE_TEST_SUITE_P(Replacers, StaleTextTest,
                         ::testing::Values(Replacer::kWatchdog, Replacer::kStopThenSearch),
                         [](const ::testing::TestParamInfo<Replacer>& param_info) {
                             return std::string(Name(param_info.param));
                         });

// While the question is open a stopped run can still receive its page. It has to finish in full
// before the new run begins, or its progress would be lost or mixed with the new run's.
TEST_F(RunControllerTest, PendingPageFinishesTheStoppedRunWhileTheQuestionIsOpen) {
    window.keyword_lines = {"a", "b", "c"};
    ServeFirstThenRest(FakePage{FaxLine(kNumberA) + PagerLines(), Answer::kLater},
                       FakePage{EndPage()});
    Search("0");
    CompletePage();
    run.Stop();

    // The second argument runs while the question is being asked and delivers the page text at
    // that moment. The answer 2 then starts the new run at "c".
    window.Answer("2", [this] { browser.AnswerPendingReads(); });
    run.Search();

    ASSERT_EQ(window.progress_writes.size(), 1u);
    EXPECT_EQ(window.progress_writes[0].keyword_position, 0);
    // The question offers 1, then the old run writes position 0 and idles the buttons, and only
    // after that does the new run switch them over and navigate.
    ExpectInOrder(journal,
                  {"question 1", "progress 0", "status 6 " + G("搜索已经结束！"), "search on",
                   "repaint", "search off", "navigate " + Query("Baidu") + "c&pn=0&cl=3"});
    // The old page added its number while the question was open, so the list must be emptied after
    // the answer and not before it.
    EXPECT_TRUE(run.Numbers().Empty()) << "the new run starts with an empty list";
    EXPECT_EQ(window.status[6], G("正在搜索..."));
    EXPECT_TRUE(poll_timer.IsActive());
    EXPECT_TRUE(watchdog_timer.IsActive());
}

TEST_F(RunControllerTest, TextArrivingAfterTheControllerIsGoneIsIgnored) {
    browser.default_page = FakePage{FaxLine(kNumberA), Answer::kLater};
    {
        // The inner block destroys the controller while its read is pending. The empty local
        // address passes the loopback check, as in the LookupFailed row.
        RunController short_lived(window, browser, poll_timer, watchdog_timer, engines,
                                  [] { return std::string(); });
        window.Answer("0");
        short_lived.Search();
        short_lived.DocumentCompleted();
        short_lived.PagePollTick();
        ASSERT_EQ(browser.PendingReads(), 1u);
    }
    // The fake browser still holds the callback. It must notice that its controller is gone
    // instead of using the destroyed object.
    browser.AnswerPendingReads();
    EXPECT_EQ(browser.navigations.size(), 1u);
}

// --- Keywords and pages ---

struct FollowingKeywordCase {
    // The three addresses are given without the engine's query address, which the test puts in
    // front of each.
    const char* engine;
    const char* first_page;
    const char* second_page;
    const char* next_keyword;
};
void PrintTo(const FollowingKeywordCase& c, std::ostream* os) {
    *os << c.engine;
}

class FollowingKeywordTest : public RunControllerTest,
                             public ::testing::WithParamInterface<FollowingKeywordCase> {};

// The first page offers a next one and the second does not, so three requests show all the
// transitions: first page, following page, next keyword.
TEST_P(FollowingKeywordTest, NextKeywordStartsAtPageZeroWithTheLaterSuffix) {
    const FollowingKeywordCase& c = GetParam();
    window.engine_text = Key(c.engine);
    window.keyword_lines = {"abc", "def"};
    ServeFirstThenRest(FakePage{PagerLines()}, FakePage{EndPage()});
    Search("0");
    CompletePage();
    CompletePage();
    const std::string query = Query(c.engine);
    EXPECT_THAT(browser.navigations,
                ElementsAre(query + c.first_page, query + c.second_page, query + c.next_keyword));
    // Page 0 of the second keyword has been requested, so the index is back at 1.
    EXPECT_EQ(run.Variables().page_index, 1);
}

// Gougou, Soso and Zhongsou start the first keyword at page 1 but each later keyword at 0. Baidu
// counts results, so its second page is pn=10. Gougou is the one engine here whose suffix also
// changes after the first page.
INSTANTIATE_TEST_SUITE_P(
    Engines, FollowingKeywordTest,
    ::testing::Values(
        FollowingKeywordCase{"Gougou", "abc&page=1&id=10000001&f=1&t=-1",
                             "abc&page=2&id=10000001&restype=-1",
                             "def&page=0&id=10000001&restype=-1"},
        FollowingKeywordCase{"Soso", "abc&lr=&sc=web&ch=w.p&filter=1&num=10&gid=&cin=&site=&pg=1",
                             "abc&lr=&sc=web&ch=w.p&filter=1&num=10&gid=&cin=&site=&pg=2",
                             "def&lr=&sc=web&ch=w.p&filter=1&num=10&gid=&cin=&site=&pg=0"},
        FollowingKeywordCase{"Zhongsou", "abc&b=1&n=0&pt=1&dt=1", "abc&b=2&n=0&pt=1&dt=1",
                             "def&b=0&n=0&pt=1&dt=1"},
        FollowingKeywordCase{"Baidu", "abc&pn=0&cl=3", "abc&pn=10&cl=3", "def&pn=0&cl=3"}),
    [](const ::testing::TestParamInfo<FollowingKeywordCase>& param_info) {
        return std::string(param_info.param.engine);
    });

// The number of pages requested for one keyword before the limit ends it, and how the address of
// the last of them ends.
struct PageLimitCase {
    const char* engine;
    int pages_of_first_keyword;
    const char* last_page_tail;
};
void PrintTo(const PageLimitCase& c, std::ostream* os) {
    *os << c.engine;
}

class PageLimitTest : public RunControllerTest,
                      public ::testing::WithParamInterface<PageLimitCase> {};

// Each page offers a next one, so only the engine's limit can bring the run to the second keyword.
TEST_P(PageLimitTest, LimitEndsTheKeywordDespiteANextPage) {
    const PageLimitCase& c = GetParam();
    window.engine_text = Key(c.engine);
    window.keyword_lines = {"a", "b"};
    browser.default_page.text = PagerLines();
    Search("0");
    // The index stays at 1 as long as the first keyword is searched. The bound of 500 requests
    // turns a missing limit into a failed test instead of an endless loop.
    while (run.Variables().keyword_index == 1 && browser.navigations.size() < 500) {
        CompletePage();
    }
    ASSERT_EQ(browser.navigations.size(), static_cast<std::size_t>(c.pages_of_first_keyword) + 1);
    // The last request already belongs to the second keyword, so the one before it is the first
    // keyword's final page.
    const std::string& last = browser.navigations[browser.navigations.size() - 2];
    EXPECT_TRUE(last.ends_with(c.last_page_tail)) << last;
    EXPECT_EQ(run.Variables().keyword_index, 2);
    EXPECT_EQ(run.Variables().page_index, 1);
}

// For Baidu, 75 pages run from pn=0 in steps of 10 to pn=740. Live counts from 1, so its 99th page
// begins at result 981, and Soso numbers its 59 pages from 1 to 59.
INSTANTIATE_TEST_SUITE_P(
    Engines, PageLimitTest,
    ::testing::Values(PageLimitCase{"Baidu", 75, "&pn=740&cl=3"},
                      PageLimitCase{"Google", 75, "&start=740&sa=N"},
                      PageLimitCase{"Yahoo", 99, "&b=980"}, PageLimitCase{"Soso", 59, "&pg=59"},
                      PageLimitCase{"Sogou", 99,
                                    "&page=98&duppid=1&p=40040100&dp=1&w=01019900&dr=1"},
                      PageLimitCase{"Gougou", 75, "&page=75&id=10000001&restype=-1"},
                      PageLimitCase{"Youdao", 49, "&start=480&keyfrom=web.page"},
                      PageLimitCase{"Live", 99, "&first=981&FORM=PERE"},
                      PageLimitCase{"Zhongsou", 99, "&b=99&n=0&pt=1&dt=1"},
                      PageLimitCase{"114search", 99, "&start=980"}),
    [](const ::testing::TestParamInfo<PageLimitCase>& param_info) {
        const std::string name = param_info.param.engine;
        // Changed so that the case name starts with a letter.
        return name == "114search" ? std::string("Search114") : name;
    });

// The engine text is read anew at each step, but the base address made for the current keyword is
// kept. A change in the middle of a keyword therefore gives a mixed address until the next keyword
// begins.
TEST_F(RunControllerTest, EngineChangedToAnotherEngineAppliesFromTheNextStep) {
    window.keyword_lines = {"a", "b"};
    ServeFirstThenRest(FakePage{PagerLines()}, FakePage{EndPage()});
    Search("0");
    window.engine_text = Key("Google");
    CompletePage();
    // The keyword's base stays Baidu's; the page number and suffix are Google's.
    EXPECT_EQ(browser.LastAddress(), Query("Baidu") + "a&pn=10&sa=N");
    // The new keyword gets a base of its own, so from here the whole address is Google's.
    CompletePage();
    EXPECT_EQ(browser.LastAddress(),
              Query("Google") + "b&hl=zh-CN&lr=lang_zh-CN|lang_zh-TW&newwindow=1&start=0&sa=N");
}

// The page is evaluated before the missing engine ends the run. Its number is listed, but its
// pager is not followed.
TEST_F(RunControllerTest, EngineChangedToAnUnknownTextFinishesAtTheProcessingStep) {
    browser.default_page.text = FaxLine(kNumberA) + PagerLines();
    Search("0");
    window.engine_text = "http://www.example.com";
    CompletePage();

    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA)) << "numbers are never lost";
    EXPECT_FALSE(run.PageTextLines().empty());
    EXPECT_FALSE(run.Variables().more_pages);
    EXPECT_EQ(browser.navigations.size(), 1u);
    ASSERT_EQ(window.progress_writes.size(), 1u);
    // The text is recorded as the window shows it, even though no engine belongs to it.
    EXPECT_EQ(window.progress_writes[0].engine_text, "http://www.example.com");
    EXPECT_EQ(window.progress_writes[0].keyword_position, 0);
    EXPECT_EQ(window.status[6], G("搜索已经结束！"));
}

// Here no page arrives, so the unknown text is met only when the watchdog's second tick tries to
// make a request. The run then finishes with its progress written and no request sent.
TEST_F(RunControllerTest, EngineChangedToAnUnknownTextFinishesAtTheRequestStep) {
    browser.navigation_loads_document = false;
    Search("0");
    window.engine_text = "http://www.example.com";
    run.WatchdogTick();
    run.WatchdogTick();
    EXPECT_EQ(browser.navigations.size(), 1u);
    ASSERT_EQ(window.progress_writes.size(), 1u);
    EXPECT_EQ(window.status[6], G("搜索已经结束！"));
    EXPECT_FALSE(poll_timer.IsActive());
}

// The controller keeps an index and not a copy of the lines. After the edit, index 1 means "x"
// where it meant "b" when the run began.
TEST_F(RunControllerTest, KeywordListEditedDuringTheRunIsReadAsItStands) {
    window.keyword_lines = {"a", "b"};
    Search("0");
    window.keyword_lines = {"a", "x", "y"};
    CompletePage();
    EXPECT_EQ(browser.LastAddress(), Query("Baidu") + "x&pn=0&cl=3");
    // The index is now 2 and the list has one line left, so there is nothing more to search and
    // the run ends.
    window.keyword_lines = {"a"};
    CompletePage();
    EXPECT_EQ(browser.navigations.size(), 2u);
    ASSERT_EQ(window.progress_writes.size(), 1u);
    // The position comes from the index, 2 less one, and is not fitted to the shortened list.
    EXPECT_EQ(window.progress_writes[0].keyword_position, 1);
}

// --- Blank keyword lines ---

struct BlankLinesCase {
    // Which lines the window holds, where the run starts, and what must have been searched, passed
    // over and recorded when it ends.
    const char* name;
    std::vector<std::string> lines;
    const char* start;
    std::vector<std::string> searched;  // the keywords asked for, in order
    // Counts only the blank lines from the starting line on.
    std::int32_t passed_over;
    std::int32_t position;  // the progress file's keyword position at the end
};
void PrintTo(const BlankLinesCase& c, std::ostream* os) {
    *os << c.name;
}

class BlankLinesTest : public RunControllerTest,
                       public ::testing::WithParamInterface<BlankLinesCase> {};

// A line that trims to nothing is passed over without a request; the position moves on as if it
// had been searched, so the progress file means what it always meant.
TEST_P(BlankLinesTest, AreNotSearchedAndThePositionMovesOn) {
    const BlankLinesCase& c = GetParam();
    window.keyword_lines = c.lines;
    Search(c.start);
    // The search button comes back when the run is over, which ends the loop; ten pages are more
    // than any row needs. With only blank lines the run is already over and no page is completed.
    for (int page = 0; page < 10 && !window.search_enabled; ++page) {
        CompletePage();
    }
    std::vector<std::string> searched;
    for (const std::string& address : browser.navigations) {
        const std::string prefix = Query("Baidu");
        ASSERT_EQ(address.rfind(prefix, 0), 0u) << address;
        // Cuts the keyword out of the address: it lies between the engine's query address and the
        // page number.
        searched.push_back(address.substr(prefix.size(), address.find("&pn=") - prefix.size()));
    }
    EXPECT_EQ(searched, c.searched);
    if (!browser.navigations.empty()) {
        // The first keyword searched gets the first page's suffix, wherever it stands.
        EXPECT_EQ(browser.navigations[0], Query("Baidu") + c.searched[0] + "&pn=0&cl=3");
    }
    EXPECT_EQ(run.BlankLinesPassedOver(), c.passed_over);
    ASSERT_FALSE(window.blank_line_counts.empty());
    EXPECT_EQ(window.blank_line_counts.front(), 0) << "each run counts from 0";
    EXPECT_EQ(window.blank_line_counts.back(), c.passed_over);
    // The progress is written even when no line was searched at all.
    ASSERT_EQ(window.progress_writes.size(), 1u);
    EXPECT_EQ(window.progress_writes[0].keyword_position, c.position);
    EXPECT_TRUE(window.search_enabled);
    EXPECT_FALSE(poll_timer.IsActive());
    EXPECT_FALSE(watchdog_timer.IsActive());
    EXPECT_THAT(window.messages, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankLinesTest,
    ::testing::Values(BlankLinesCase{"FirstLineSpacesAndTabs", {" \t ", "b"}, "0", {"b"}, 1, 1},
                      BlankLinesCase{"LinesBetween", {"a", "", "  ", "d"}, "0", {"a", "d"}, 2, 3},
                      BlankLinesCase{
                          "ControlCharactersOnly", {"a", "\x01 \x1F", "c"}, "0", {"a", "c"}, 1, 2},
                      BlankLinesCase{"LastLines", {"a", "\t", " "}, "0", {"a"}, 2, 2},
                      BlankLinesCase{"StartingAtABlankLine", {"a", " ", "c"}, "1", {"c"}, 1, 2},
                      BlankLinesCase{"NothingButBlankLines", {"", " ", "\t"}, "0", {}, 3, 2}),
    testing_support::CaseName());

// With only blank lines left there is nothing to go on with: a failing engine ends the run
// without a question.
TEST_F(RunControllerTest, FailingEngineIsNotAskedAboutWhenOnlyBlankLinesAreLeft) {
    std::vector<std::string> lines = {"a", "b", "c", "d", "e"};
    lines.insert(lines.end(), {" ", ""});
    window.keyword_lines = lines;
    // 500, not 503: after a 503 the next request waits for the engine.
    browser.default_page = FakePage{EndPage(), Answer::kNow, LoadStage::kShown, "", 500};
    Search("0");
    for (int page = 0; page < 5; ++page) {
        CompletePage();
    }
    EXPECT_THAT(window.engine_failures, IsEmpty());
    EXPECT_EQ(browser.navigations.size(), 5u);
    EXPECT_TRUE(window.search_enabled);
    EXPECT_EQ(run.BlankLinesPassedOver(), 2);
}

// The window can turn the keyword list down. That comes before the question for the starting line,
// so nothing of the earlier results is lost and the list is not kept.
TEST_F(RunControllerTest, KeywordListRefusedByTheWindowStartsNothing) {
    window.keyword_lines_accepted = false;
    run.Numbers().Append(kNumberA);
    Search("0");
    EXPECT_EQ(window.keyword_list_questions, 1);
    EXPECT_THAT(window.questions, IsEmpty()) << "the starting line is not asked";
    EXPECT_THAT(browser.navigations, IsEmpty());
    EXPECT_EQ(run.Numbers().Size(), 1u);
    EXPECT_EQ(window.keyword_list_keeps, 0);
    EXPECT_TRUE(window.search_enabled);
}

// The rest of an overlong line is dropped and not carried on as a further line, so whatever stands
// there is neither listed nor followed.
TEST_F(RunControllerTest, PageTextLinesBeyond4096BytesAreCut) {
    const std::string filler(4096, 'x');
    // Three lines reach past the cut. The pager and the first label follow 4096 filler bytes. The
    // second label takes six bytes in GBK, so after 4090 fillers its number starts at offset 4096,
    // the first byte cut off.
    browser.default_page.text = filler + G("1 [2] 下一页\r\n") + filler + FaxLine(kNumberA) +
                                std::string(4090, 'y') + FaxLine(kNumberB) + EndPage();
    window.keyword_lines = {"a"};
    Search("0");
    CompletePage();
    ASSERT_FALSE(run.PageTextLines().empty());
    EXPECT_EQ(run.PageTextLines()[0].size(), 4096u);
    EXPECT_TRUE(run.Numbers().Empty()) << "both labels lie at or past the cut";
    // With a single keyword, a pager that was seen would show up here as a second request.
    EXPECT_EQ(browser.navigations.size(), 1u) << "the pager past the cut is not seen";
    EXPECT_EQ(window.progress_writes.size(), 1u);
}

// --- The finish step ---

// A progress file that cannot be written reaches the error boundary, wherever the run ends;
// the run is over all the same, its buttons idle and its numbers kept.
TEST_F(RunControllerTest, FailedProgressWriteEndsTheRunAndReachesTheErrorBoundary) {
    window.keyword_lines = {"a"};
    browser.default_page.text = FaxLine(kNumberA) + EndPage();
    // Makes the fake window throw this text when the progress is to be written.
    window.progress_write_error = G("无法创建文件 velmofaxscan.ini");
    Search("0");
    try {
        CompletePage();
        FAIL() << "no error";
    } catch (const UserError& error) {
        EXPECT_EQ(error.what(), G("无法创建文件 velmofaxscan.ini"));
    }
    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA));
    EXPECT_FALSE(poll_timer.IsActive());
    EXPECT_FALSE(watchdog_timer.IsActive());
    // The write comes before the final status and the buttons in the finish step, yet all of that
    // must be done when it fails. The error is passed on only afterwards.
    EXPECT_EQ(window.status[6], G("搜索已经结束！"));
    EXPECT_TRUE(window.search_enabled);
    EXPECT_FALSE(window.stop_enabled);
}

// Search discards errors of the navigation itself. An error from the finish step can arise in the
// same place and must still reach the caller.
TEST_F(RunControllerTest, FailedProgressWriteOfARunEndedAtItsFirstRequestIsNotSwallowed) {
    window.keyword_lines = {"a"};
    window.progress_write_error = G("无法创建文件 velmofaxscan.ini");
    // 终止 while the browsing data is cleared: the first request finishes the run.
    browser.on_clear = [this] { run.Stop(); };
    window.Answer("0");
    // Search is called directly here, with its answer queued above. The run starts, finds the stop
    // request at its first request and finishes inside this call.
    EXPECT_THROW(run.Search(), UserError);
    // One attempt only: the error must not lead to a second finish step that tries to write again.
    EXPECT_EQ(window.failed_progress_writes, 1);
    EXPECT_TRUE(browser.navigations.empty());
    EXPECT_FALSE(poll_timer.IsActive());
    EXPECT_FALSE(watchdog_timer.IsActive());
    EXPECT_TRUE(window.search_enabled);
    EXPECT_FALSE(window.stop_enabled);
}

// Browsing data that cannot be cleared: told once, however many runs meet it, and each run goes
// on as if it had been cleared.
TEST_F(RunControllerTest, BrowsingDataThatCannotBeClearedIsToldOnceAndTheRunGoesOn) {
    window.keyword_lines = {"a"};
    browser.default_page.text = FaxLine(kNumberA) + EndPage();
    browser.clearing_failure = G("无法清除浏览数据（磁盘已满）");
    // The second run meets the same failure text and must stay silent about it, but it still tries
    // to clear the data, so two clearings stand against one notice.
    for (int run_number = 0; run_number < 2; ++run_number) {
        Search("0");
        EXPECT_EQ(window.status[6], G("正在搜索..."));
        CompletePage();
        EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA));
        EXPECT_EQ(window.status[6], G("搜索已经结束！"));
    }
    EXPECT_EQ(browser.clears, 2);
    EXPECT_THAT(window.notices, ElementsAre(G("无法清除浏览数据（磁盘已满）")));
    // Another failure is news again.
    browser.clearing_failure = G("无法清除浏览数据（内存不足）");
    // The text of the failure decides whether it is told, so a new reason brings a second notice.
    Search("0");
    EXPECT_EQ(window.notices.size(), 2u);
}

// --- The run's journal ---

TEST_F(RunControllerTest, JournalHearsEveryPageWithItsFindsAndTheEnd) {
    // It also writes into the shared journal, so that its entries can be put in order with
    // navigations and progress writes.
    RecordingRunJournal run_journal(&journal);
    run.SetJournal(&run_journal);
    // The blanks around the second keyword show that the report holds the trimmed text.
    window.keyword_lines = {"a", " b "};
    window.dedupe = true;
    const std::string fax_a = FaxLine(kNumberA);
    // The first page has the number twice and a pager; the later ones have it once and end their
    // keyword. That makes two pages for the first keyword and one for the second.
    ServeFirstThenRest(FakePage{fax_a + fax_a + PagerLines()}, FakePage{fax_a + EndPage()});
    Search("0");
    CompletePage();  // "a", page 0: one number listed, its repeat skipped; a pager
    CompletePage();  // "a", page 1: the number again, skipped
    CompletePage();  // " b ", page 0

    ASSERT_EQ(run_journal.openings.size(), 1u);
    const RunOpening& opening = run_journal.openings[0];
    EXPECT_EQ(opening.engine_text, Key("Baidu"));
    EXPECT_EQ(opening.engine_name, "Baidu");
    EXPECT_EQ(opening.start_line, 0);
    EXPECT_EQ(opening.keyword_count, 2u);
    EXPECT_TRUE(opening.dedupe);
    EXPECT_EQ(opening.interval_seconds, 8);

    ASSERT_EQ(run_journal.pages.size(), 3u);
    const PageReport& first = run_journal.pages[0];
    EXPECT_EQ(first.keyword_line, 0);
    EXPECT_EQ(first.keyword, "a");
    EXPECT_EQ(first.page_index, 0);
    EXPECT_EQ(first.address, Query("Baidu") + "a&pn=0&cl=3");
    EXPECT_EQ(first.outcome, PageOutcome::kResultsWithNumbers);
    // A number that de-duplication keeps out of the list is still reported, with appended set to
    // false.
    ASSERT_EQ(first.finds.size(), 2u);
    EXPECT_EQ(first.finds[0].number, kNumberA);
    EXPECT_EQ(first.finds[0].source_line, G("传真：") + kNumberA);
    EXPECT_TRUE(first.finds[0].appended);
    EXPECT_FALSE(first.finds[1].appended) << "listed already";
    EXPECT_EQ(run_journal.pages[1].page_index, 1);
    EXPECT_FALSE(run_journal.pages[1].finds.at(0).appended);
    EXPECT_EQ(run_journal.pages[2].keyword_line, 1);
    EXPECT_EQ(run_journal.pages[2].keyword, "b") << "as searched, trimmed";

    // The second value is the zero-based line of the last keyword searched, the same as the
    // position in the progress file.
    EXPECT_THAT(run_journal.endings, ElementsAre(std::pair(RunEnding::kFinished, 1)));
    // The journal hears of the end before the progress is written, so a failing write cannot keep
    // the ending from it.
    ExpectInOrder(journal, {"run started", "navigate " + first.address, "page processed",
                            "page processed", "page processed", "run finished", "progress 1"});
}

// With more kinds than fax every find of a line goes into the list with its kind, and the
// journal hears its kind, extension and company; de-duplication compares kind and value.
TEST_F(RunControllerTest, KindsBeyondFaxListEveryFind) {
    RecordingRunJournal run_journal(&journal);
    run.SetJournal(&run_journal);
    window.keyword_lines = {"a"};
    window.dedupe = true;
    window.kinds = ContactKinds::All();
    // One line holds a company, a phone number and a fax number of equal digits, the fax with an
    // extension. Only kind and extension tell the two finds apart.
    const std::string line = G("深圳市华科机械有限公司 电话：") + kNumberA + G(" 传真：") +
                             kNumberA + G("转8001") + "\r\n";
    ServeFirstThenRest(FakePage{line + line + EndPage()}, FakePage{EndPage()});
    Search("0");
    CompletePage();

    // The fax number is listed next to the same phone number because the kinds differ. The
    // repeated line adds neither again.
    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA, kNumberA));
    EXPECT_EQ(run.Numbers().KindAt(0), static_cast<std::uint8_t>(ContactKind::kPhone));
    EXPECT_EQ(run.Numbers().KindAt(1), static_cast<std::uint8_t>(ContactKind::kFax));
    ASSERT_EQ(run_journal.pages.size(), 1u);
    const std::vector<PageFind>& finds = run_journal.pages[0].finds;
    // Two finds from each of the two lines, in the order in which they stand in the text.
    ASSERT_EQ(finds.size(), 4u);
    EXPECT_EQ(finds[0].kind, ContactKind::kPhone);
    // The extension belongs to the number it follows, so the phone number before it has none.
    EXPECT_EQ(finds[0].extension, "");
    EXPECT_EQ(finds[1].kind, ContactKind::kFax);
    EXPECT_EQ(finds[1].extension, "8001");
    EXPECT_EQ(finds[1].company, G("深圳市华科机械有限公司"));
    EXPECT_TRUE(finds[1].appended);
    EXPECT_FALSE(finds[2].appended) << "the second line's phone number is listed already";
    EXPECT_FALSE(finds[3].appended);
}

// A page with only a pager is a page of results without numbers. It is reported although Stop was
// pressed before it was processed.
TEST_F(RunControllerTest, JournalTellsAPageWithoutNumbersAndAStoppedRun) {
    RecordingRunJournal run_journal;
    run.SetJournal(&run_journal);
    browser.default_page.text = PagerLines();
    Search("1");
    run.Stop();
    CompletePage();

    ASSERT_EQ(run_journal.pages.size(), 1u);
    EXPECT_EQ(run_journal.pages[0].outcome, PageOutcome::kResultsWithoutNumbers);
    EXPECT_THAT(run_journal.pages[0].finds, IsEmpty());
    EXPECT_THAT(run_journal.endings, ElementsAre(std::pair(RunEnding::kStopped, 1)));
}

// A new Search takes the place of a stopped run whose page is still awaited. That page will not be
// processed, so the old run's ending has to be reported by the Search itself.
TEST_F(RunControllerTest, JournalEndsAStoppedRunWhoseNewSearchReplacesItsPendingPage) {
    RecordingRunJournal run_journal(&journal);
    run.SetJournal(&run_journal);
    Search("2");
    run.Stop();
    Search("0");  // before the stopped run's page was processed

    EXPECT_THAT(run_journal.endings, ElementsAre(std::pair(RunEnding::kStopped, 2)));
    ASSERT_EQ(run_journal.openings.size(), 2u);
    EXPECT_EQ(run_journal.openings[1].start_line, 0);
    // The old run must be closed before the new one opens, or its ending would be counted to the
    // wrong run.
    ExpectInOrder(journal, {"run started", "run stopped", "run started"});

    // A cancelled question leaves the pending run alone.
    Search(std::nullopt);
    EXPECT_EQ(run_journal.endings.size(), 1u);
}

}  // namespace
}  // namespace velmofax::harvest
