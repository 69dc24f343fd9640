// The run controller and what its pages turn out to be: page outcomes, verification pages (the
// pause and the way on), failing engines, pages that never come or whose renderer dies, and Stop
// with such a page. Fakes for the browser, timers and window; ticks called by hand.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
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

using Action = VerificationResponse::Action;

// Text with a link to a second page, so the controller asks for the same keyword's next page.
// Pages built with EndPage() offer none, and taking one moves the run on to the next keyword.
std::string PagerLines() {
    return G("1 [2] 下一页\r\n");
}
// One number and no further page: completing such a page uses up its keyword with a single
// request, which lets the tests equate requests with keywords.
FakePage Results(std::string_view number) {
    return FakePage{FaxLine(number) + EndPage()};
}
// Baidu's check as it looks after the redirect: a short text, no pager.
FakePage BaiduCheck() {
    // The final address differs from the address asked for, and both the text and the address
    // point to a check. The outcome test expects this address in the report, beside the original
    // one.
    FakePage page{G("百度安全验证\r\n网络不给力，请稍后重试\r\n返回首页\r\n问题反馈\r\n")};
    page.final_address = "https://wappass.baidu.com/static/captcha/tuxing.html?ak=c27bbc89";
    return page;
}
// The text holds a number that is none of the three constants below, so a controller that read the
// page after a failed load would show up at once in the number list.
FakePage FailedLoad(std::string error = "net::ERR_CONNECTION_REFUSED") {
    FakePage page{FaxLine("0755-11110000") + EndPage()};  // what the browser still shows
    page.stage = LoadStage::kFailed;
    page.error = std::move(error);
    return page;
}

// Three different numbers, so that the list at the end of a run shows which pages were read and in
// what order.
constexpr char kNumberA[] = "0755-12345678";
constexpr char kNumberB[] = "0755-87654321";
constexpr char kNumberC[] = "021-55556666";

class RunPagesTest : public fakes::RunFixture {
protected:
    // The body runs after run_journal has been constructed, so the controller is handed a finished
    // object although it belongs to the base class and was built earlier.
    RunPagesTest() { run.SetJournal(&run_journal); }

    std::string Address(std::string_view keyword, int pn = 0) const {
        return engines.FindByName("Baidu")->QueryAddress() + std::string(keyword) +
               "&pn=" + std::to_string(pn) + "&cl=3";
    }
    // Each keyword's page; a keyword not named gets the default page.
    // Keywords "a" and "b": "a" shows Baidu's check until `passed`, then its results.
    void ServeCheckForAUntilPassed(const bool& passed) {
        browser.page_for = [&passed](const std::string& address) {
            if (address.find("word=a&") != std::string::npos) {
                return passed ? Results(kNumberA) : BaiduCheck();
            }
            return Results(kNumberB);
        };
        window.keyword_lines = {"a", "b"};
    }
    void Serve(std::vector<std::pair<std::string, FakePage>> pages) {
        browser.page_for = [this, pages = std::move(pages)](const std::string& address) {
            for (const auto& [keyword, page] : pages) {
                if (address.find("word=" + keyword + "&") != std::string::npos) {
                    return page;
                }
            }
            return browser.default_page;
        };
    }
    // Ticks until the poll gives up waiting for DocumentComplete and takes the page, and past
    // the wait for an engine that answered 429 or 503.
    void WaitOutThePoll() {
        for (int i = 0; i <= RunController::kWaitLimitTicks; ++i) {
            run.PagePollTick();
        }
        WaitOutABusyEngine();
    }
    void WaitOutABusyEngine() {
        if (window.status[6] == G("引擎繁忙，稍后继续...")) {
            run.WatchdogTick();
        }
    }
    std::vector<PageOutcome> Outcomes() const {
        std::vector<PageOutcome> outcomes;
        for (const PageReport& page : run_journal.pages) {
            outcomes.push_back(page.outcome);
        }
        return outcomes;
    }
    bool Finished() const { return !window.progress_writes.empty() && window.search_enabled; }

    RecordingRunJournal run_journal{&journal};
};

// --- The outcome of each page ---

struct OutcomeCase {
    // Names the case in the test's own name and, through PrintTo, in failure messages.
    const char* name;
    FakePage page;
    bool document_complete;  // false: the poll gives up waiting for it
    PageOutcome outcome;
    std::vector<std::string> numbers;
    // Whether the controller may ask the browser for the page's text at all. It is false for
    // failed loads, where the text on show belongs to something else.
    bool text_read;
};
// GoogleTest finds this overload through the type's namespace and prints the name instead of the
// raw bytes of the struct. The other case types below do the same.
void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class PageOutcomeRunTest : public RunPagesTest,
                           public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(PageOutcomeRunTest, EveryPageGetsOneOutcomeAndTheRunCountsThem) {
    const OutcomeCase& c = GetParam();
    Serve({{"a", c.page}});
    Search();
    if (c.document_complete) {
        CompletePage();
        WaitOutABusyEngine();
    } else {
        WaitOutThePoll();
    }

    ASSERT_EQ(run_journal.pages.size(), 1u);
    const PageReport& report = run_journal.pages[0];
    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_EQ(report.address, Address("a"));
    EXPECT_EQ(report.final_address,
              c.page.final_address.empty() ? Address("a") : c.page.final_address);
    EXPECT_EQ(report.http_status, c.page.http_status);
    EXPECT_EQ(run.Numbers().Items(), c.numbers);
    EXPECT_EQ(browser.reads, c.text_read ? 1 : 0);
    EXPECT_EQ(run.OutcomeCounts()[c.outcome], 1);
    EXPECT_EQ(run.OutcomeCounts().Total(), 1);
    EXPECT_EQ(window.outcome_counts.pages, run.OutcomeCounts().pages);
    if (c.outcome == PageOutcome::kVerification) {
        EXPECT_THAT(browser.navigations, ElementsAre(Address("a")));
    } else {
        EXPECT_EQ(browser.navigations.size(), 2u) << "the run went on";
    }
}

// Takes the page by value, so it can wrap a freshly built page and the wrappers can be nested.
FakePage WithStatus(FakePage page, int status) {
    page.http_status = status;
    return page;
}
// A page whose load has not ended. With std::nullopt as text nothing has arrived; with a text it
// is a page that is partly there.
FakePage Underway(FakePage page) {
    page.stage = LoadStage::kUnderway;
    return page;
}

// The cases fix which sign wins when several are present. A 429 whose text speaks of unusual
// traffic is a check, not an error. A snippet with a word for verification codes stays a result
// page, since it comes with a number and a pager. A half-loaded page counts as results if it holds
// a number and as never completed if it does not.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageOutcomeRunTest,
    ::testing::Values(
        OutcomeCase{
            "Numbers", Results(kNumberA), true, PageOutcome::kResultsWithNumbers, {kNumberA}, true},
        OutcomeCase{
            "NoNumbers", FakePage{EndPage()}, true, PageOutcome::kResultsWithoutNumbers, {}, true},
        OutcomeCase{"RedirectToACaptcha", BaiduCheck(), true, PageOutcome::kVerification, {}, true},
        OutcomeCase{"PlainCheckAnsweredWith429",
                    WithStatus(FakePage{"Our systems have detected unusual traffic from your "
                                        "computer network.\r\n"},
                               429),
                    true,
                    PageOutcome::kVerification,
                    {},
                    true},
        OutcomeCase{"SnippetMentioningACodeAmongResults",
                    FakePage{G("短信验证码平台 - 示例科技\r\n") + FaxLine(kNumberA) + PagerLines()},
                    true,
                    PageOutcome::kResultsWithNumbers,
                    {kNumberA},
                    true},
        OutcomeCase{"Status503",
                    WithStatus(FakePage{G("服务暂不可用\r\n") + EndPage()}, 503),
                    true,
                    PageOutcome::kError,
                    {},
                    true},
        OutcomeCase{"Status403WithANumber",
                    WithStatus(Results(kNumberA), 403),
                    true,
                    PageOutcome::kError,
                    {kNumberA},
                    true},
        OutcomeCase{"ConnectionRefused", FailedLoad(), true, PageOutcome::kError, {}, false},
        OutcomeCase{"Download", FailedLoad("download"), false, PageOutcome::kError, {}, false},
        OutcomeCase{"NeverArrived",
                    Underway(FakePage{std::nullopt}),
                    false,
                    PageOutcome::kNeverCompleted,
                    {},
                    true},
        OutcomeCase{"HalfAPageWithNumbers",
                    Underway(Results(kNumberA)),
                    false,
                    PageOutcome::kResultsWithNumbers,
                    {kNumberA},
                    true},
        OutcomeCase{"HalfAPageWithoutResults",
                    Underway(FakePage{EndPage()}),
                    false,
                    PageOutcome::kNeverCompleted,
                    {},
                    true}),
    testing_support::CaseName());

TEST_F(RunPagesTest, AnAnswerThatIsNoPageNeverListsThePreviousPageAgain) {
    // The browser keeps the page before a download (and before a load that never arrives) on
    // show; its numbers must not come again under the next keyword.
    FakePage download = FailedLoad("download");
    // Gives the download the same text as the page before it. If the controller read it, kNumberA
    // would be found a second time, under "b".
    download.text = FaxLine(kNumberA) + EndPage();
    FakePage never = Underway(FakePage{std::nullopt});
    Serve({{"a", Results(kNumberA)}, {"b", download}, {"c", never}});
    // The fourth keyword is there to show that the run goes on after the page that never arrives.
    window.keyword_lines = {"a", "b", "c", "d"};
    Search();
    CompletePage();
    CompletePage();
    WaitOutThePoll();
    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA));
    EXPECT_THAT(Outcomes(), ElementsAre(PageOutcome::kResultsWithNumbers, PageOutcome::kError,
                                        PageOutcome::kNeverCompleted));
    EXPECT_EQ(browser.LastAddress(), Address("d"));
}

// --- A failing engine ---

struct FailingCase {
    const char* name;
    // One letter is one keyword with a single page, so a position in this string is also the
    // keyword's position in the run.
    std::string pages;  // per keyword: 'f' failed load, 'n' never arrives, 'g' good, '5' status 503
    std::vector<bool> answers;
    int questions;
    bool stopped;  // the run ended at a question
    int requests;
};
void PrintTo(const FailingCase& c, std::ostream* os) {
    *os << c.name;
}

class FailingEngineTest : public RunPagesTest, public ::testing::WithParamInterface<FailingCase> {};

// Plays a run from a string of page kinds and checks how often the window was asked, how the run
// ended and where a later run would resume.
TEST_P(FailingEngineTest, FivePagesRunningThatFailAskWhetherToGoOn) {
    const FailingCase& c = GetParam();
    window.keyword_lines.clear();
    std::vector<std::pair<std::string, FakePage>> pages;
    for (std::size_t i = 0; i < c.pages.size(); ++i) {
        const std::string keyword = "k" + std::to_string(i);
        window.keyword_lines.push_back(keyword);
        switch (c.pages[i]) {
            case 'f':
                pages.emplace_back(keyword, FailedLoad());
                break;
            case 'n':
                pages.emplace_back(keyword, Underway(FakePage{std::nullopt}));
                break;
            case '5':
                pages.emplace_back(keyword, WithStatus(FakePage{EndPage()}, 503));
                break;
            default:
                pages.emplace_back(keyword, Results(kNumberA));
                break;
        }
    }
    Serve(pages);
    window.go_on_answers.assign(c.answers.begin(), c.answers.end());
    Search();
    // One full wait per page is the most a run can need. The bound makes a run that never ends
    // fail at the assertion below instead of looping for ever.
    for (std::size_t i = 0; i < c.pages.size() && !Finished(); ++i) {
        WaitOutThePoll();
    }

    ASSERT_TRUE(Finished());
    EXPECT_EQ(static_cast<int>(window.engine_failures.size()), c.questions);
    for (const EngineFailure& failure : window.engine_failures) {
        EXPECT_EQ(failure.engine_name, "Baidu");
        // The question comes exactly when the limit is reached, so the number of pages it reports
        // is the limit itself and never more.
        EXPECT_EQ(failure.pages, RunController::kFailingEngineLimit);
    }
    EXPECT_EQ(static_cast<int>(browser.navigations.size()), c.requests);
    ASSERT_EQ(run_journal.endings.size(), 1u);
    // Only a "no" at the question makes the ending kStopped. A run whose last pages all failed
    // still counts as finished.
    EXPECT_EQ(run_journal.endings[0].first, c.stopped ? RunEnding::kStopped : RunEnding::kFinished);
    // The progress file names the keyword searched last, so a later run resumes there.
    EXPECT_EQ(run_journal.endings[0].second, c.requests - 1);
    // Positions start at zero and each keyword takes one request, so five requests leave the
    // position at 4, the keyword whose failure led to the question.
    EXPECT_EQ(window.progress_writes.back().keyword_position, c.requests - 1);
}

// In "fffnfgg" the page that never arrives counts like a failed load, so the fifth page brings the
// question and "no" leaves five requests. In "fffff5fffg" the "yes" resets the count, and the four
// failures after it stay below five. In "ffffgffffg" the good page splits eight failures into four
// and four. In "fffff" the fifth failure is also the last keyword, so there is nothing to ask
// about.
INSTANTIATE_TEST_SUITE_P(
    Runs, FailingEngineTest,
    ::testing::Values(FailingCase{"FourFailuresAskNothing", "ffffg", {}, 0, false, 5},
                      FailingCase{
                          "FifthFailureAsksAndNoEndsTheRun", "fffnfgg", {false}, 1, true, 5},
                      FailingCase{"YesGoesOnAndCountsAfresh", "fffff5fffg", {true}, 1, false, 10},
                      FailingCase{"AGoodPageStartsTheCountAgain", "ffffgffffg", {}, 0, false, 10},
                      FailingCase{"ErrorStatusesCountToo", "55555g", {false}, 1, true, 5},
                      FailingCase{"NothingIsAskedWhenNothingIsLeft", "fffff", {}, 0, false, 5}),
    testing_support::CaseName());

// The fifth page differs from the four before it, which shows that the question quotes the latest
// error and not the first.
struct LastErrorCase {
    const char* name;
    FakePage fifth;
    const char* last_error;  // UTF-8
};
void PrintTo(const LastErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class FailingEngineErrorTest : public RunPagesTest,
                               public ::testing::WithParamInterface<LastErrorCase> {};

TEST_P(FailingEngineErrorTest, TheQuestionNamesTheLastError) {
    const LastErrorCase& c = GetParam();
    // Six keywords, because the question is asked only while something is left to search: with
    // five, the fifth failure would simply end the run.
    window.keyword_lines = {"a", "b", "c", "d", "e", "f"};
    Serve({{"e", c.fifth}});
    // The pages for "a" to "d" all fail with this other error, which must not appear in the
    // question.
    browser.default_page = FailedLoad("net::ERR_NAME_NOT_RESOLVED");
    window.go_on_answers = {false};
    Search();
    for (int i = 0; i < 5; ++i) {
        WaitOutThePoll();
    }
    ASSERT_EQ(window.engine_failures.size(), 1u);
    EXPECT_EQ(window.engine_failures[0].last_error, G(c.last_error));
    // The window's sentence gives the engine, the number of pages and the last error. The error is
    // appended unchanged, also where it is the browser's own English text.
    EXPECT_EQ(EngineFailureText(window.engine_failures[0]),
              G("搜索引擎 Baidu 连续 5 个页面出错或未能完成，最后一次：") + G(c.last_error));
    // Answering "no" ends the run, so neither timer may be left running to request another page.
    EXPECT_FALSE(poll_timer.IsActive());
    EXPECT_FALSE(watchdog_timer.IsActive());
}

// The error text is picked by how the page failed: the status for an error answer, the browser's
// own words if it gave any, a general sentence if those are empty, and a different sentence for a
// page that never completed.
INSTANTIATE_TEST_SUITE_P(
    Pages, FailingEngineErrorTest,
    ::testing::Values(LastErrorCase{"Status", WithStatus(FakePage{EndPage()}, 503), "HTTP 503"},
                      LastErrorCase{"BrowsersError", FailedLoad(), "net::ERR_CONNECTION_REFUSED"},
                      LastErrorCase{"FailedWithoutAWord", FailedLoad(""), "网页载入失败"},
                      LastErrorCase{"NeverArrived", Underway(FakePage{std::nullopt}),
                                    "网页未能载入完成"}),
    testing_support::CaseName());

// --- Verification pages ---

TEST_F(RunPagesTest, VerificationPausesUntilALaterLoadIsNoCheckThenAsksAgain) {
    // Stands for the user passing the check: while it is false, every look at the page for "a"
    // shows the check again.
    bool passed = false;
    ServeCheckForAUntilPassed(passed);
    Search();
    CompletePage();

    ASSERT_TRUE(run.PausedAtVerification());
    ASSERT_EQ(window.blocked_pages.size(), 1u);
    const BlockedPage& blocked = window.blocked_pages[0];
    EXPECT_EQ(blocked.engine_name, "Baidu");
    EXPECT_EQ(blocked.address, Address("a"));
    EXPECT_EQ(blocked.final_address, BaiduCheck().final_address);
    EXPECT_EQ(blocked.keyword, "a");
    // The keyword's line counts from zero, whereas the attempt below counts from one.
    EXPECT_EQ(blocked.keyword_line, 0);
    EXPECT_EQ(blocked.attempt, 1);
    // Both timers rest during the pause, so the user may take as long as needed without the page
    // being given up as stuck.
    EXPECT_FALSE(poll_timer.IsActive());
    EXPECT_FALSE(watchdog_timer.IsActive());
    EXPECT_EQ(window.status[6], G("引擎要求验证，请在浏览器中完成，完成后自动继续"));
    EXPECT_FALSE(window.search_enabled);
    EXPECT_TRUE(window.stop_enabled);

    // Late ticks, and a load that is still the check (a new picture), change nothing.
    run.PagePollTick();
    run.WatchdogTick();
    run.DocumentCompleted();
    EXPECT_TRUE(run.PausedAtVerification());
    EXPECT_EQ(browser.navigations.size(), 1u);

    // Passed: the engine sends the user back to the results.
    passed = true;
    run.DocumentCompleted();
    EXPECT_FALSE(run.PausedAtVerification());
    // The results shown after the check are not taken as they are. The controller requests the
    // blocked address once more and reads that answer through its normal path, hence the same
    // address twice.
    EXPECT_THAT(browser.navigations, ElementsAre(Address("a"), Address("a")));
    EXPECT_TRUE(poll_timer.IsActive());
    EXPECT_TRUE(watchdog_timer.IsActive());
    EXPECT_EQ(window.status[6], G("正在搜索..."));
    CompletePage();
    CompletePage();
    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA, kNumberB));
    // The check appears once although it was loaded twice: loads during the pause are only tested
    // for being a check and are not reported.
    EXPECT_THAT(Outcomes(),
                ElementsAre(PageOutcome::kVerification, PageOutcome::kResultsWithNumbers,
                            PageOutcome::kResultsWithNumbers));
    EXPECT_EQ(window.status[6], G("搜索已经结束！"));
    EXPECT_THAT(run_journal.endings, ElementsAre(std::pair(RunEnding::kFinished, 1)));
}

// An engine's own signs, from its profile, count as the built-in ones do: for the page a run
// asks for and for the later loads that tell whether the check was passed.
struct OwnSignCase {
    // The signs go into the engine's profile, and the check is a page that nothing but these signs
    // gives away.
    const char* name;
    std::vector<std::string> address_parts;
    std::vector<std::string> texts;
    FakePage check;
};
void PrintTo(const OwnSignCase& c, std::ostream* os) {
    *os << c.name;
}

class OwnVerificationSignTest : public RunPagesTest,
                                public ::testing::WithParamInterface<OwnSignCase> {};

// Runs the same pages twice. The first run, with the unchanged profile, proves that the page is no
// check by itself, so the pause in the second run can come only from the added signs.
TEST_P(OwnVerificationSignTest, AnEnginesOwnSignsPauseTheRunUntilTheyAreGone) {
    const OwnSignCase& c = GetParam();
    bool passed = false;
    browser.page_for = [&](const std::string& address) {
        if (address.find("word=a&") != std::string::npos) {
            return passed ? Results(kNumberA) : c.check;
        }
        return Results(kNumberB);
    };
    window.keyword_lines = {"a", "b"};

    // Without the signs the page is an empty result page and the run goes on.
    Search();
    CompletePage();
    EXPECT_FALSE(run.PausedAtVerification());
    ASSERT_EQ(Outcomes().size(), 1u);
    EXPECT_EQ(Outcomes()[0], PageOutcome::kResultsWithoutNumbers);
    CompletePage();
    ASSERT_TRUE(Finished());

    // Works on a copy of the built-in profiles, so the change stays within this test. The first
    // profile has to be the engine being searched, or the signs would have no effect.
    std::vector<EngineProfile> profiles(EngineProfiles().begin(), EngineProfiles().end());
    profiles[0].verification_address_parts = c.address_parts;
    profiles[0].verification_texts = c.texts;
    // Replaced between two runs, while no page is awaited. The controller has to pick up the new
    // table at the next Search().
    engines = EngineTable(std::move(profiles));
    // Forgets the first run's reports and requests, so that the sizes checked below count the
    // second run alone.
    run_journal.pages.clear();
    browser.navigations.clear();
    Search();
    CompletePage();
    ASSERT_TRUE(run.PausedAtVerification());
    EXPECT_EQ(Outcomes(), std::vector<PageOutcome>{PageOutcome::kVerification});

    run.DocumentCompleted();  // still the check
    EXPECT_TRUE(run.PausedAtVerification());
    EXPECT_EQ(browser.navigations.size(), 1u);

    passed = true;
    run.DocumentCompleted();
    EXPECT_FALSE(run.PausedAtVerification());
    CompletePage();
    CompletePage();
    // The order also shows that each run starts with an empty list: the first run found only
    // kNumberB, which would otherwise stand first.
    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA, kNumberB));
}

FakePage At(FakePage page, std::string final_address) {
    page.final_address = std::move(final_address);
    return page;
}

// The text sign is only part of a line and sits on a page that otherwise ends like a result page.
// The address sign is matched against the final address, not the one requested, and needs no
// telling text on the page.
INSTANTIATE_TEST_SUITE_P(
    Signs, OwnVerificationSignTest,
    ::testing::Values(
        OwnSignCase{
            "Text", {}, {G("访问太频繁")}, FakePage{G("访问太频繁，请稍后再试\r\n") + EndPage()}},
        OwnSignCase{"AddressPart",
                    {"/wait/human"},
                    {},
                    At(FakePage{G("请稍候\r\n")}, "https://www.baidu.com/wait/human?from=s")}),
    testing_support::CaseName());

// No page is awaited during the pause, so Stop() can end the run by itself, without the grace
// ticks it allows a page that is still loading.
TEST_F(RunPagesTest, StopAtAVerificationPageFinishesAtOnce) {
    Serve({{"b", BaiduCheck()}});
    Search();
    CompletePage();
    CompletePage();
    ASSERT_TRUE(run.PausedAtVerification());

    run.Stop();
    EXPECT_FALSE(run.PausedAtVerification());
    EXPECT_EQ(window.status[6], G("搜索已经结束！"));
    EXPECT_TRUE(window.search_enabled);
    EXPECT_FALSE(poll_timer.IsActive());
    ASSERT_EQ(window.progress_writes.size(), 1u);
    // "b" is the second keyword, hence position 1. A later run resumes at the blocked keyword, not
    // after it.
    EXPECT_EQ(window.progress_writes[0].keyword_position, 1) << "the blocked keyword";
    EXPECT_THAT(run_journal.endings, ElementsAre(std::pair(RunEnding::kStopped, 1)));

    // A load after the end is no reason to ask again.
    run.DocumentCompleted();
    EXPECT_EQ(browser.navigations.size(), 2u);
}

// A renderer that dies while the run is paused at a verification page takes nothing with it:
// the run asks for the blocked page again when it would have (at once in the fresh page for the
// user to pass, or at the retry) and goes on once the check is passed.
struct PausedRendererCase {
    const char* name;
    // The window's answer to the blocked page, which decides who makes the next request: the
    // user's load or the watchdog timer.
    VerificationResponse response;
};
void PrintTo(const PausedRendererCase& c, std::ostream* os) {
    *os << c.name;
}

class PausedRendererTest : public RunPagesTest,
                           public ::testing::WithParamInterface<PausedRendererCase> {};

TEST_P(PausedRendererTest, ARendererThatDiesDuringTheVerificationPauseLosesNothing) {
    bool passed = false;
    ServeCheckForAUntilPassed(passed);
    window.verification_responses = {GetParam().response};
    Search();
    CompletePage();
    ASSERT_TRUE(run.PausedAtVerification());

    // The page on show is lost, but its outcome was already reported as a check. The controller
    // therefore replaces the page and stays paused, and does not count the keyword as never
    // completed as well.
    run.RendererTerminated();
    EXPECT_EQ(browser.replaced_pages, 1);
    EXPECT_TRUE(run.PausedAtVerification());
    EXPECT_FALSE(poll_timer.IsActive());
    EXPECT_EQ(run.OutcomeCounts()[PageOutcome::kVerification], 1);
    EXPECT_EQ(run.OutcomeCounts()[PageOutcome::kNeverCompleted], 0);

    passed = true;
    if (GetParam().response.action == Action::kWaitForUser) {
        // The blocked page in the fresh page, where the user passes the check.
        EXPECT_EQ(browser.LastAddress(), Address("a"));
        // The request for the fresh page was made as soon as the renderer died. This load shows
        // the check passed, after which the controller asks for "a" again as usual.
        run.DocumentCompleted();
    } else {
        // While a retry is due, the watchdog timer carries the delay, so its tick is the moment at
        // which the blocked page is asked for again.
        run.WatchdogTick();
    }
    EXPECT_FALSE(run.PausedAtVerification());
    EXPECT_EQ(browser.LastAddress(), Address("a"));
    CompletePage();
    CompletePage();
    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA, kNumberB));
    EXPECT_TRUE(Finished());
    EXPECT_THAT(run_journal.endings, ElementsAre(std::pair(RunEnding::kFinished, 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PausedRendererTest,
    ::testing::Values(PausedRendererCase{"WaitingForTheUser", {Action::kWaitForUser, 0}},
                      PausedRendererCase{"AskingAgainLater", {Action::kAskAgainLater, 60000}}),
    testing_support::CaseName());

TEST_F(RunPagesTest, AskingAgainLaterGivesUpAfterTheAnswersRunOut) {
    Serve({{"a", BaiduCheck()}});
    window.verification_responses = {{Action::kAskAgainLater, 60000},
                                     {Action::kAskAgainLater, 60000},
                                     {Action::kAskAgainLater, 60000},
                                     {Action::kStop, 0}};
    Search();
    CompletePage();
    for (int retry = 1; retry <= 3; ++retry) {
        ASSERT_TRUE(run.PausedAtVerification());
        EXPECT_FALSE(poll_timer.IsActive());
        EXPECT_TRUE(watchdog_timer.IsActive());
        EXPECT_EQ(watchdog_timer.Interval(), 60000);
        EXPECT_EQ(window.status[6], G("引擎要求验证，稍后再试..."));
        run.WatchdogTick();
        EXPECT_EQ(browser.navigations.size(), static_cast<std::size_t>(retry + 1));
        EXPECT_EQ(browser.LastAddress(), Address("a"));
        // The watchdog again, fifteen intervals of the pace, which doubled at each block.
        EXPECT_EQ(watchdog_timer.Interval(), 120000 << retry);
        CompletePage();
    }
    ASSERT_EQ(window.blocked_pages.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(window.blocked_pages[static_cast<std::size_t>(i)].attempt, i + 1);
    }
    EXPECT_TRUE(Finished());
    EXPECT_EQ(window.progress_writes[0].keyword_position, 0);
    EXPECT_THAT(run_journal.endings, ElementsAre(std::pair(RunEnding::kStopped, 0)));
    EXPECT_EQ(run.OutcomeCounts()[PageOutcome::kVerification], 4);
}

TEST_F(RunPagesTest, APageAskedForAgainThatShowsResultsEndsTheAttempts) {
    browser.page_for = [&](const std::string& address) {
        if (address.find("word=b&") != std::string::npos) {
            return Results(kNumberB);
        }
        // The first request gets the check and the second the results, so it is the retry itself
        // that changes the page.
        return browser.navigations.size() == 1 ? BaiduCheck() : Results(kNumberA);
    };
    window.keyword_lines = {"a", "b"};
    window.verification_responses = {{Action::kAskAgainLater, 1000}};
    Search();
    CompletePage();
    run.WatchdogTick();
    CompletePage();
    CompletePage();
    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA, kNumberB));
    EXPECT_TRUE(Finished());
    EXPECT_THAT(run_journal.endings, ElementsAre(std::pair(RunEnding::kFinished, 1)));
}

// --- Pages that never come ---

TEST_F(RunPagesTest, ARendererThatDiesGivesItsPageUpAndTheRunGoesOn) {
    // "b" answers a read only when told to, which leaves its text outstanding at the moment its
    // renderer dies.
    Serve({{"a", Results(kNumberA)},
           {"b", FakePage{FaxLine(kNumberB) + EndPage(), Answer::kLater}},
           {"c", Results(kNumberC)}});
    Search();
    CompletePage();
    CompletePage();  // "b": its text is on its way
    ASSERT_EQ(browser.PendingReads(), 1u);

    run.RendererTerminated();
    EXPECT_EQ(browser.replaced_pages, 1);
    EXPECT_EQ(browser.LastAddress(), Address("b"));
    EXPECT_TRUE(poll_timer.IsActive());
    // The next keyword is not requested at once. It waits for one ordinary poll tick, 8 seconds
    // here, so a dying renderer does not shorten the pause between requests.
    EXPECT_EQ(poll_timer.Interval(), 8000);
    run.WatchdogTick();
    run.WatchdogTick();
    EXPECT_EQ(browser.LastAddress(), Address("b")) << "the watchdog waits for the tick";
    run.PagePollTick();
    EXPECT_EQ(browser.LastAddress(), Address("c"));
    // The answer arrives while "c" is awaited. It must be dropped, or kNumberB would be listed and
    // taken for the text of "c".
    browser.AnswerPendingReads();  // the dead page's text, too late
    CompletePage();

    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA, kNumberC));
    EXPECT_THAT(Outcomes(),
                ElementsAre(PageOutcome::kResultsWithNumbers, PageOutcome::kNeverCompleted,
                            PageOutcome::kResultsWithNumbers));
    EXPECT_TRUE(Finished());
}

// Covers both ends of the keyword list: no page has been read before the first death, and no
// keyword is left after the second, so there the tick has to end the run.
TEST_F(RunPagesTest, ARendererThatDiesOnTheFirstOrLastKeyword) {
    Search();
    run.RendererTerminated();  // before "a" was ever read
    run.PagePollTick();
    EXPECT_EQ(browser.LastAddress(), Address("b"));
    EXPECT_FALSE(Finished());
    CompletePage();
    run.RendererTerminated();  // "c", the last
    run.PagePollTick();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(window.progress_writes[0].keyword_position, 2);
    EXPECT_THAT(Outcomes(),
                ElementsAre(PageOutcome::kNeverCompleted, PageOutcome::kResultsWithoutNumbers,
                            PageOutcome::kNeverCompleted));

    // Between runs there is nothing to give up; the browser still gets a fresh page.
    run.RendererTerminated();
    // One fresh page for each of the three deaths, but the last one adds no request because no run
    // is under way.
    EXPECT_EQ(browser.replaced_pages, 3);
    EXPECT_EQ(browser.navigations.size(), 3u);
}

struct StuckCase {
    const char* name;
    std::vector<std::string> keywords;
    // An index into keywords, counted from zero.
    std::size_t stuck;  // the keyword whose text never comes
    int interval_seconds = 8;
    int watchdog_ticks = 1;  // before the page is given up
};
void PrintTo(const StuckCase& c, std::ostream* os) {
    *os << c.name;
}

class StuckTextTest : public RunPagesTest, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(StuckTextTest, TextThatNeverComesEndsItsKeywordAfterOneWatchdogInterval) {
    const StuckCase& c = GetParam();
    window.keyword_lines = c.keywords;
    window.interval_seconds = c.interval_seconds;
    // The stuck page would offer a further page if it were read, so the test can tell giving up
    // the keyword from merely skipping to its next page.
    Serve({{c.keywords[c.stuck], FakePage{FaxLine(kNumberA) + PagerLines(), Answer::kNever}}});
    Search();
    for (std::size_t i = 0; i < c.stuck; ++i) {
        CompletePage();
    }
    CompletePage();  // the stuck page: its text is asked for and never comes
    ASSERT_EQ(browser.UnansweredReads(), 1u);
    // Once the text has been asked for, the poll rests and the watchdog is the only thing that can
    // free the run.
    EXPECT_FALSE(poll_timer.IsActive());
    // 15000 milliseconds for each second of the poll interval: 8 gives 120000, 5 gives 75000 and 1
    // gives 15000. At 15 seconds it takes four ticks to reach the full minute, which is why
    // ShortInterval expects 4 and LongInterval 1.
    EXPECT_EQ(watchdog_timer.Interval(), c.interval_seconds * 15000);

    for (int tick = 1; tick < c.watchdog_ticks; ++tick) {
        run.WatchdogTick();
        EXPECT_EQ(browser.replaced_pages, 0) << "at least a minute for the text";
    }
    run.WatchdogTick();
    EXPECT_EQ(browser.replaced_pages, 1);
    EXPECT_EQ(run_journal.pages.back().outcome, PageOutcome::kNeverCompleted);
    EXPECT_EQ(run_journal.pages.back().keyword, c.keywords[c.stuck]);
    if (c.stuck + 1 < c.keywords.size()) {
        // Never the stuck keyword's next page, and never the end of the run.
        EXPECT_EQ(browser.LastAddress(), Address(c.keywords[c.stuck + 1]));
        EXPECT_FALSE(Finished());
        // The limit of 20 requests keeps a run that never finishes from hanging the test.
        while (!Finished() && browser.navigations.size() < 20) {
            CompletePage();
        }
    }
    EXPECT_TRUE(Finished());
    // One request for each keyword: the stuck page is neither asked for again nor followed by its
    // second page.
    EXPECT_EQ(browser.navigations.size(), c.keywords.size());
}

INSTANTIATE_TEST_SUITE_P(Keywords, StuckTextTest,
                         ::testing::Values(StuckCase{"First", {"a", "b", "c"}, 0},
                                           StuckCase{"Middle", {"a", "b", "c"}, 1},
                                           StuckCase{"Last", {"a", "b", "c"}, 2},
                                           StuckCase{"Only", {"a"}, 0},
                                           // Whatever the poll interval, a minute at least.
                                           StuckCase{"ShortInterval", {"a", "b"}, 0, 1, 4},
                                           StuckCase{"LongInterval", {"a", "b"}, 0, 5, 1}),
                         testing_support::CaseName());

TEST_F(RunPagesTest, WatchdogAfterAKeywordsLastPageGoesOnToTheNextKeyword) {
    // "b" never loads anything; the page before it ("a") offered no further page.
    browser.on_navigate = [this](const std::string& address) {
        const bool nothing = address.find("word=b&") != std::string::npos;
        // For "b" the navigation brings no document and the old one is gone too, so there is
        // nothing left that could be mistaken for its page.
        browser.navigation_loads_document = !nothing;
        browser.has_document = browser.has_document && !nothing;
    };
    Search();
    CompletePage();
    ASSERT_EQ(browser.LastAddress(), Address("b"));
    // Two ticks must be enough to give up "b" and ask for "c". No page of "a" may be asked for,
    // although "a" was the last page that was read.
    run.WatchdogTick();
    run.WatchdogTick();
    EXPECT_EQ(browser.LastAddress(), Address("c"));
    EXPECT_FALSE(Finished());
    CompletePage();
    EXPECT_TRUE(Finished());
    EXPECT_THAT(Outcomes(),
                ElementsAre(PageOutcome::kResultsWithoutNumbers, PageOutcome::kNeverCompleted,
                            PageOutcome::kResultsWithoutNumbers));
}

TEST_F(RunPagesTest, WatchdogNeverAsksForAPagePastTheLimit) {
    // Baidu stops at page_index 75 (pn=750). Page 74 never loads; its page before offered more.
    const std::string last_page = Address("a", 740);
    // Every page offers another one, so only the engine's limit can end the keyword.
    browser.default_page.text = PagerLines();
    browser.on_navigate = [&](const std::string& address) {
        browser.navigation_loads_document = address != last_page;
        browser.has_document = browser.has_document && address != last_page;
    };
    Search();
    // Page indexes 0 to 74 take 75 requests, so the bound of 100 is reached only if the run goes
    // wrong.
    while (browser.LastAddress() != last_page && browser.navigations.size() < 100) {
        CompletePage();
    }
    ASSERT_EQ(browser.LastAddress(), last_page);
    run.WatchdogTick();
    run.WatchdogTick();
    EXPECT_EQ(browser.LastAddress(), Address("b"));
    for (const std::string& address : browser.navigations) {
        EXPECT_NE(address, Address("a", 750));
    }
}

// --- Stop with a page that never comes ---

struct StopCase {
    const char* name;
    FakePage page;
    bool document;  // the navigation leaves a document behind
    bool complete;  // DocumentComplete arrives before Stop
    // Poll ticks after Stop() until the run has ended, counting the one that ends it.
    int ticks_to_finish;
};
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopBoundTest : public RunPagesTest, public ::testing::WithParamInterface<StopCase> {};

// Whatever the awaited page does, Stop() must end the run in a known number of ticks, with its
// progress written once and its page reported as never completed.
TEST_P(StopBoundTest, StopEndsTheRunWithinAFewTicksWithTheProgressWritten) {
    const StopCase& c = GetParam();
    browser.default_page = c.page;
    browser.navigation_loads_document = c.document;
    Search();
    if (c.complete) {
        try {
            CompletePage();
        } catch (const UserError&) {
            // The unreadable page halts the run until the watchdog or Stop.
        }
    }
    run.Stop();
    EXPECT_TRUE(poll_timer.IsActive());
    // Stop() does not end the run by itself while a page is awaited. It switches the poll to a
    // shorter rhythm of its own, and the ticks then decide.
    EXPECT_EQ(poll_timer.Interval(), RunController::kStopTickMs);
    int ticks = 0;
    while (!Finished() && ticks < 100) {
        ++ticks;
        try {
            // A tick may report the unreadable page as a UserError. The loop swallows it and looks
            // at Finished(), since the run has to end even when the tick throws.
            run.PagePollTick();
        } catch (const UserError&) {
        }
    }
    EXPECT_EQ(ticks, c.ticks_to_finish);
    ASSERT_EQ(window.progress_writes.size(), 1u);
    EXPECT_EQ(window.progress_writes[0].keyword_position, 0);
    EXPECT_THAT(Outcomes(), ElementsAre(PageOutcome::kNeverCompleted));
    EXPECT_THAT(run_journal.endings, ElementsAre(std::pair(RunEnding::kStopped, 0)));
    EXPECT_FALSE(poll_timer.IsActive());
    // The awaited page is the only one ever requested: once Stop() has been called, no tick may
    // ask for another.
    EXPECT_EQ(browser.navigations.size(), 1u);
}

// The first three cases use up all the grace ticks, and the next tick gives the page up. The
// unreadable page has already failed before Stop(), so there is nothing to wait for and the first
// tick ends the run.
INSTANTIATE_TEST_SUITE_P(
    Pages, StopBoundTest,
    ::testing::Values(StopCase{"TextNeverComes", FakePage{EndPage(), Answer::kNever}, true, true,
                               RunController::kStopGraceTicks + 1},
                      StopCase{"NoDocument", FakePage{EndPage()}, false, false,
                               RunController::kStopGraceTicks + 1},
                      StopCase{"NeverCompletes", Underway(FakePage{EndPage()}), true, false,
                               RunController::kStopGraceTicks + 1},
                      StopCase{"Unreadable", FakePage{std::nullopt}, true, true, 1}),
    testing_support::CaseName());

TEST_F(RunPagesTest, StopRightAfterARendererDiedFinishesAtTheKeywordItWasOn) {
    // The signal that ends the program reaches its renderers first.
    Search();
    CompletePage();
    run.RendererTerminated();
    run.Stop();
    // The tick that would otherwise have asked for "c" ends the run instead, so the requests stay
    // at two and the position stays at "b", which was never read.
    run.PagePollTick();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(browser.navigations.size(), 2u);
    EXPECT_EQ(window.progress_writes[0].keyword_position, 1);
    EXPECT_THAT(run_journal.endings, ElementsAre(std::pair(RunEnding::kStopped, 1)));
}

TEST_F(RunPagesTest, ARendererThatDiesWhileTheRunStopsFinishesItAtOnce) {
    Search();
    run.Stop();
    // The reverse order of the test above: the run is already stopping and its awaited page can no
    // longer come, so it ends here without a further tick.
    run.RendererTerminated();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(window.progress_writes[0].keyword_position, 0);
    EXPECT_THAT(Outcomes(), ElementsAre(PageOutcome::kNeverCompleted));
    EXPECT_FALSE(poll_timer.IsActive());
}

TEST_F(RunPagesTest, StopTakesTheAwaitedPageAtTheNextTickOnceItHasLoaded) {
    // A page with a number that is still loading. The fake reads default_page anew each time, so
    // changing its stage below completes the page already requested.
    browser.default_page = Underway(Results(kNumberA));
    Search();
    run.Stop();
    run.PagePollTick();
    EXPECT_FALSE(Finished());
    browser.default_page.stage = LoadStage::kShown;
    // Stopping does not throw away a page that arrives within the grace ticks: its number is
    // listed and its outcome is a normal one.
    run.PagePollTick();
    EXPECT_TRUE(Finished());
    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberA));
    EXPECT_THAT(Outcomes(), ElementsAre(PageOutcome::kResultsWithNumbers));
}

// --- The pace: engines that answer "not now", back-off and recovery ---

struct BusyCase {
    const char* name;
    int http_status;
    const char* retry_after;
    LoadStage stage;  // the engine's own page, or the browser's error page when it sent none
    int interval_seconds;
    int wait_ms;  // before the same page is asked for again
};
void PrintTo(const BusyCase& c, std::ostream* os) {
    *os << c.name;
}

class BusyEngineTest : public RunPagesTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyEngineTest, NextRequestWaitsTheBackedOffInterval) {
    const BusyCase& c = GetParam();
    window.interval_seconds = c.interval_seconds;
    window.keyword_lines = {"a", "b"};
    FakePage busy{G("<html>Too Many Requests</html>\r\n")};
    busy.http_status = c.http_status;
    busy.retry_after = c.retry_after;
    busy.stage = c.stage;
    Serve({{"a", busy}, {"b", Results(kNumberB)}});
    Search();
    CompletePage();

    EXPECT_FALSE(poll_timer.IsActive());
    ASSERT_TRUE(watchdog_timer.IsActive());
    EXPECT_EQ(watchdog_timer.Interval(), c.wait_ms);
    EXPECT_EQ(window.status[6], G("引擎繁忙，稍后继续..."));
    ASSERT_EQ(window.busy_engines.size(), 1u);
    EXPECT_EQ(window.busy_engines[0].engine_name, "Baidu");
    EXPECT_EQ(window.busy_engines[0].http_status, c.http_status);
    EXPECT_EQ(window.busy_engines[0].wait_ms, c.wait_ms);
    EXPECT_EQ(run.Pace().CurrentMs(), 2000 * c.interval_seconds);
    // A frame that finishes meanwhile does not cut the wait short.
    run.DocumentCompleted();
    run.PagePollTick();
    EXPECT_EQ(browser.navigations.size(), 1u);

    run.WatchdogTick();
    ASSERT_EQ(browser.navigations.size(), 2u);
    EXPECT_EQ(browser.LastAddress(), Address("b"));
    EXPECT_EQ(poll_timer.Interval(), 2000 * c.interval_seconds) << "at the backed-off pace";
    EXPECT_EQ(window.status[6], G("正在搜索..."));
    CompletePage();
    EXPECT_THAT(run.Numbers().Items(), ElementsAre(kNumberB));
    EXPECT_TRUE(Finished());
    EXPECT_EQ(run.OutcomeCounts()[PageOutcome::kError], 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BusyEngineTest,
    ::testing::Values(
        BusyCase{"TooManyRequestsWithRetryAfter", 429, "3", LoadStage::kShown, 1, 3000},
        BusyCase{"RetryAfterShorterThanTheBackOff", 429, "1", LoadStage::kShown, 1, 2000},
        BusyCase{"UnavailableWithoutRetryAfter", 503, "", LoadStage::kShown, 8, 16000},
        BusyCase{"RetryAfterThatIsNoWait", 503, "later", LoadStage::kShown, 1, 2000},
        BusyCase{"OnTheBrowsersErrorPage", 429, "5", LoadStage::kFailed, 1, 5000}),
    testing_support::CaseName());

TEST_F(RunPagesTest, BusyAnswersInARowAskAboutTheFailingEngineBeforeTheWait) {
    window.interval_seconds = 1;
    window.keyword_lines = {"a", "b", "c", "d", "e", "f"};
    browser.default_page = FakePage{EndPage(), Answer::kNow, LoadStage::kShown, "", 429};
    window.go_on_answers = {false};
    Search();
    CompletePage();
    for (int page = 1; page < RunController::kFailingEngineLimit; ++page) {
        run.WatchdogTick();
        CompletePage();
    }
    EXPECT_EQ(browser.navigations.size(), 5u);
    ASSERT_EQ(window.engine_failures.size(), 1u);
    EXPECT_EQ(window.engine_failures[0].last_error, "HTTP 429");
    EXPECT_EQ(window.busy_engines.size(), 4u);
    EXPECT_TRUE(Finished());
    // Waits of 2, 4, 8 and 16 s, then the cap.
    EXPECT_EQ(run.Pace().CurrentMs(), 16000);
}

TEST_F(RunPagesTest, BusyAnswerOnTheLastKeywordFinishesWithoutAWait) {
    window.keyword_lines = {"a"};
    browser.default_page = FakePage{EndPage(), Answer::kNow, LoadStage::kShown, "", 503};
    Search();
    CompletePage();
    EXPECT_TRUE(Finished());
    EXPECT_THAT(window.busy_engines, IsEmpty());
}

TEST_F(RunPagesTest, StopWhileWaitingForABusyEngineFinishesAtOnce) {
    browser.default_page = FakePage{EndPage(), Answer::kNow, LoadStage::kShown, "", 503};
    Search();
    CompletePage();
    ASSERT_TRUE(watchdog_timer.IsActive());
    run.Stop();
    EXPECT_TRUE(Finished());
    EXPECT_EQ(browser.navigations.size(), 1u);
    EXPECT_EQ(window.progress_writes[0].keyword_position, 0);
}

TEST_F(RunPagesTest, PaceBacksOffAtAVerificationAndRecoversAfterTwentyGoodPages) {
    window.interval_seconds = 1;
    window.keyword_lines = {"a"};
    for (int i = 1; i <= 20; ++i) {
        window.keyword_lines.push_back("k" + std::to_string(i));
    }
    bool passed = false;
    browser.page_for = [&passed](const std::string& address) {
        if (!passed && address.find("word=a&") != std::string::npos) {
            return BaiduCheck();
        }
        return Results(kNumberB);
    };
    window.verification_responses = {{Action::kAskAgainLater, 1}};
    Search();
    CompletePage();
    ASSERT_EQ(window.blocked_pages.size(), 1u);
    EXPECT_EQ(window.blocked_pages[0].backed_off_wait_ms, 2000);
    EXPECT_THAT(window.request_intervals, ElementsAre(1000, 2000));

    passed = true;
    run.WatchdogTick();
    EXPECT_EQ(poll_timer.Interval(), 2000) << "the page asked again at the backed-off pace";
    for (int good = 1; good <= 20; ++good) {
        CompletePage();
        // Not back to the interval that was blocked: half again above it.
        EXPECT_EQ(poll_timer.Interval(), good < 20 ? 2000 : 1500) << "after good page " << good;
    }
    EXPECT_THAT(window.request_intervals, ElementsAre(1000, 2000, 1500));
}

}  // namespace
}  // namespace velmofax::harvest

namespace velmofax::harvest {
namespace {

// A page of Bing with `entries` result entries and no number; `next` when its arrow link is there.
FakePage Page(std::int64_t entries, bool next = false) {
    FakePage page{std::string("x\r\n")};
    page.facts.next_page_links = {next};
    page.facts.result_items = entries;
    return page;
}

// An engine of today, whose profile counts result entries: its pages as the browser reads them.
class LayoutChangeTest : public RunPagesTest {
protected:
    LayoutChangeTest() {
        window.engine_text = engines.FindByName("Bing")->SelectorKey();
        window.keyword_lines = {"a", "b", "c", "d"};
    }
    void Walk(int pages) {
        Search();
        for (int i = 0; i < pages; ++i) {
            CompletePage();
        }
    }
};

TEST_F(LayoutChangeTest, TheBrowserIsAskedForTheEnginesSelectors) {
    browser.default_page = Page(10);
    Walk(1);
    ASSERT_FALSE(browser.queries.empty());
    EXPECT_EQ(browser.queries[0], engines.FindByName("Bing")->DocumentQuery());
}

TEST_F(LayoutChangeTest, TheArrowLinkAloneLeadsToTheNextPage) {
    browser.page_for = [](const std::string& address) {
        return Page(10, address.ends_with("&first=1"));
    };
    window.keyword_lines = {"a"};
    Walk(2);
    ASSERT_EQ(browser.navigations.size(), 2u);
    EXPECT_NE(browser.navigations[1].find("&first=11"), std::string::npos)
        << browser.navigations[1];
    EXPECT_TRUE(Finished());
}

TEST_F(LayoutChangeTest, ThreeUnrecognisedPagesInARowAreToldOnce) {
    browser.default_page = Page(0);
    Walk(4);
    EXPECT_THAT(Outcomes(), ElementsAre(PageOutcome::kUnrecognised, PageOutcome::kUnrecognised,
                                        PageOutcome::kUnrecognised, PageOutcome::kUnrecognised));
    ASSERT_EQ(window.layout_changes.size(), 1u);
    EXPECT_EQ(window.layout_changes[0].engine_name, "Bing");
    EXPECT_EQ(window.layout_changes[0].selector_key, "https://cn.bing.com");
    EXPECT_EQ(window.layout_changes[0].pages, 3);
    // The run went on through every keyword.
    EXPECT_TRUE(Finished());
    EXPECT_EQ(browser.navigations.size(), 4u);
    // A new run tells again.
    window.layout_changes.clear();
    Walk(4);
    EXPECT_EQ(window.layout_changes.size(), 1u);
}

// Each row: the keywords' pages, in order; whether the run tells of a changed layout.
struct RowCase {
    const char* name;
    std::vector<FakePage> pages;
    bool told;
};
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class LayoutChangeRowTest : public LayoutChangeTest,
                            public ::testing::WithParamInterface<RowCase> {};

TEST_P(LayoutChangeRowTest, OnlyThreeInARowTell) {
    const RowCase& c = GetParam();
    // One page a keyword, by the request it answers.
    browser.page_for = [&](const std::string&) {
        const std::size_t request = browser.navigations.size() - 1;
        return request < c.pages.size() ? c.pages[request] : Page(10);
    };
    window.keyword_lines.assign(c.pages.size(), "k");
    Walk(static_cast<int>(c.pages.size()));
    EXPECT_EQ(window.layout_changes.size(), c.told ? 1u : 0u);
}

FakePage NoResults() {
    // Bing's own words for a keyword it found nothing for.
    FakePage page{G("没有与此相关的结果: 某某某\r\n")};
    page.facts.next_page_links = {false};
    page.facts.result_items = 0;
    return page;
}
FakePage WithNumber() {
    FakePage page{FaxLine(kNumberA)};
    page.facts.next_page_links = {false};
    page.facts.result_items = 0;
    return page;
}
FakePage Unread() {
    // A browser that did not look (no facts): the text alone decides, as for the ten engines.
    return FakePage{std::string("x\r\n")};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LayoutChangeRowTest,
    ::testing::Values(
        RowCase{"ThreeUnrecognised", {Page(0), Page(0), Page(0)}, true},
        RowCase{
            "KeywordsWithoutResults", {NoResults(), NoResults(), NoResults(), NoResults()}, false},
        RowCase{"AResultPageBreaksTheRow", {Page(0), Page(0), Page(3), Page(0), Page(0)}, false},
        RowCase{"ANumberMakesAResultPage", {Page(0), WithNumber(), Page(0), Page(0)}, false},
        RowCase{"NoFactsNoJudgement", {Unread(), Unread(), Unread(), Unread()}, false}),
    testing_support::CaseName());

// The facts come with the text or not at all: a page whose script never yields is given up after
// one watchdog interval, as when only its text is read.
TEST_F(LayoutChangeTest, FactsThatNeverComeAreBoundedLikeTheText) {
    FakePage stuck = Page(10, true);
    stuck.answer = Answer::kNever;
    browser.default_page = stuck;
    window.keyword_lines = {"a", "b"};
    Search();
    CompletePage();
    ASSERT_EQ(browser.UnansweredReads(), 1u);
    ASSERT_EQ(browser.queries.size(), 1u);
    EXPECT_FALSE(browser.queries[0].Empty());
    run.WatchdogTick();
    EXPECT_EQ(browser.replaced_pages, 1);
    ASSERT_FALSE(run_journal.pages.empty());
    EXPECT_EQ(run_journal.pages.back().outcome, PageOutcome::kNeverCompleted);
    EXPECT_EQ(browser.navigations.size(), 2u);  // the next keyword, not the stuck one's page 2
}

TEST_F(LayoutChangeTest, FactsForAnotherEngineAreNotUsed) {
    // The selector's text changed to Baidu while Bing's page was read: Baidu asks for its own.
    window.engine_text = engines.FindByName("BaiduHttps")->SelectorKey();
    FakePage page = Page(0, true);
    page.facts.next_page_links = {true, true};  // not the size of Baidu's query
    browser.default_page = page;
    window.keyword_lines = {"a"};
    Walk(1);
    EXPECT_THAT(Outcomes(), ElementsAre(PageOutcome::kResultsWithoutNumbers));
    EXPECT_EQ(browser.navigations.size(), 1u);
}

}  // namespace
}  // namespace velmofax::harvest
