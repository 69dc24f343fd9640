#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "record/harvest_recorder.h"
#include "record/record_error.h"
#include "record/sqlite_store.h"
#include "tests/record/record_test_data.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"

namespace velmofax::record {
namespace {

using harvest::PageOutcome;
using harvest::RunEnding;
using text::Gbk;

// Keeps what it is given; fails the call it is told to with the message it is told.
class FakeStore : public HarvestStore {
public:
    // Each override logs its call first and keeps its data afterwards, so a call that fails shows
    // up in calls but leaves nothing in starts, pages or closes.
    RunId OpenRun(const RunStart& start) override {
        Call("open");
        starts.push_back(start);
        // Hands out 7, then 8 and so on, which lets a test tell the first run's rows from the
        // second's.
        return next_id++;
    }
    void AddPage(RunId run, const PageRecord& page) override {
        Call("page");
        pages.emplace_back(run, page);
    }
    void CloseRun(RunId run, const RunClose& close) override {
        Call("close");
        closes.emplace_back(run, close);
    }
    void CloseBrokenOffRun(RunId, std::int32_t) override { Call("close broken off"); }
    std::vector<RunSummary> ListRuns() override { return {}; }
    std::optional<UnfinishedRun> LastOpenRun(std::string_view) override { return std::nullopt; }
    void ForEachFind(const FindFilter&, const std::function<void(const FoundNumber&)>&) override {}

    std::vector<std::string> calls;
    std::string fail_at;  // "open", "page" or "close"
    // Chooses a plain std::runtime_error over a RecordError, to show that the recorder also copes
    // with exceptions that are not the store's own.
    bool fail_with_other_exception = false;
    std::vector<RunStart> starts;
    std::vector<std::pair<RunId, PageRecord>> pages;
    std::vector<std::pair<RunId, RunClose>> closes;
    RunId next_id = 7;

private:
    // Logs before it throws, so the failing call is the last entry in calls if the recorder then
    // stops using the store.
    void Call(const std::string& what) {
        calls.push_back(what);
        if (what == fail_at) {
            if (fail_with_other_exception) {
                throw std::runtime_error("out of luck");
            }
            // The message is GBK, as the recorder passes it on in its report and the test decodes
            // that report from GBK.
            throw RecordError(Gbk("无法写入搜索记录 /x/velmofax.db：磁盘已满"));
        }
    }
};

// Texts are GBK here, and the tests expect UTF-8 in the store, so a missing conversion shows up as
// a mismatch.
harvest::RunOpening Opening() {
    harvest::RunOpening opening;
    opening.engine_text = Gbk("百度 http://www.baidu.com");
    opening.engine_name = "Baidu";
    opening.interval_seconds = 8;
    opening.dedupe = true;
    opening.start_line = 3;
    opening.keyword_count = 12;
    return opening;
}

// One page with two finds, of which only the first is marked as appended to the number list. The
// keyword line is a parameter so that a test can move on through the keywords.
harvest::PageReport Report(std::int32_t keyword_line = 3) {
    harvest::PageReport page;
    page.keyword_line = keyword_line;
    page.keyword = Gbk("深圳 机械 传真:");
    page.page_index = 10;
    // The address carries raw GBK bytes in its query, so it needs converting just like the visible
    // texts.
    page.address = "http://www.baidu.com/s?wd=" + Gbk("深圳") + "&pn=10";
    page.final_address = "http://www.baidu.com/s?wd=x";
    page.http_status = 200;
    page.outcome = PageOutcome::kResultsWithNumbers;
    page.finds.push_back({"0755-12345678", Gbk("深圳某机械厂 传真：0755-12345678"), true});
    page.finds.push_back({"013812345678", Gbk("手机 13812345678 传真同号"), false});
    return page;
}

class HarvestRecorderTest : public ::testing::Test {
protected:
    // The recorder's callbacks capture the fixture and it works on the fixture's store, so it must
    // not outlive the test body. Each call gives a new recorder on the same store and clock.
    HarvestRecorder MakeRecorder() {
        return HarvestRecorder(
            store_, {"here", 99}, [this] { return data_.NextTime(); },
            [this](const std::string& message) { reports_.push_back(message); });
    }

    FakeStore store_;
    record_test::RecordTestData data_;
    std::vector<std::string> reports_;
};

// Follows one whole run through the recorder. The test clock moves on one second per reading, so
// the times :00, :01 and :02 also show that the start, the page and the end each read it exactly
// once, in that order.
TEST_F(HarvestRecorderTest, HandsTheStoreUnicodeTextsFactsAndTimes) {
    HarvestRecorder recorder = MakeRecorder();
    recorder.RunStarted(Opening());
    recorder.PageProcessed(Report());
    recorder.RunEnded(RunEnding::kStopped, 4);

    ASSERT_EQ(store_.starts.size(), 1u);
    const RunStart& start = store_.starts[0];
    EXPECT_EQ(start.started_at, "2024-05-01T09:00:00+08:00");
    EXPECT_EQ(start.engine_text, "百度 http://www.baidu.com");
    EXPECT_EQ(start.engine_name, "Baidu");
    EXPECT_EQ(start.interval_seconds, 8);
    EXPECT_TRUE(start.dedupe);
    EXPECT_EQ(start.start_line, 3);
    EXPECT_EQ(start.keyword_count, 12);
    // The owner comes from the recorder's constructor, not from the opening; it is what later
    // tells whether the run's program is still alive.
    EXPECT_EQ(start.owner, (RunOwner{"here", 99}));

    ASSERT_EQ(store_.pages.size(), 1u);
    EXPECT_EQ(store_.pages[0].first, 7);
    const PageRecord& page = store_.pages[0].second;
    EXPECT_EQ(page.processed_at, "2024-05-01T09:00:01+08:00");
    EXPECT_EQ(page.keyword_line, 3);
    EXPECT_EQ(page.keyword, "深圳 机械 传真:");
    EXPECT_EQ(page.page_index, 10);
    EXPECT_EQ(page.address, "http://www.baidu.com/s?wd=深圳&pn=10");
    EXPECT_EQ(page.final_address, "http://www.baidu.com/s?wd=x");
    EXPECT_EQ(page.http_status, 200);
    EXPECT_EQ(page.outcome, PageOutcome::kResultsWithNumbers);
    ASSERT_EQ(page.finds.size(), 2u);
    EXPECT_EQ(page.finds[0].number, "0755-12345678");
    EXPECT_TRUE(page.finds[0].appended);
    EXPECT_EQ(page.finds[0].source_line, "深圳某机械厂 传真：0755-12345678");
    // The report holds only the number; the region and type are worked out on the way to the
    // store.
    EXPECT_EQ(page.finds[0].facts.region, "广东省深圳市");
    EXPECT_EQ(page.finds[1].number, "013812345678");
    EXPECT_FALSE(page.finds[1].appended);
    EXPECT_EQ(page.finds[1].facts.type, PhoneType::kMobile);

    ASSERT_EQ(store_.closes.size(), 1u);
    EXPECT_EQ(store_.closes[0].first, 7);
    EXPECT_EQ(store_.closes[0].second.finished_at, "2024-05-01T09:00:02+08:00");
    EXPECT_EQ(store_.closes[0].second.ending, RunEnding::kStopped);
    EXPECT_EQ(store_.closes[0].second.next_keyword_line, 4);
    // Reports are for failures, so a run that goes well stays silent.
    EXPECT_TRUE(reports_.empty());
}

// The id outlasts the end of its run: CurrentRun still gives 7 after RunEnded, and only RunIsOpen
// changes. Code that wants to know whether a run is in progress must ask RunIsOpen.
TEST_F(HarvestRecorderTest, RemembersEachRunsId) {
    HarvestRecorder recorder = MakeRecorder();
    EXPECT_EQ(recorder.CurrentRun(), std::nullopt);
    recorder.RunStarted(Opening());
    EXPECT_EQ(recorder.CurrentRun(), 7);
    EXPECT_TRUE(recorder.RunIsOpen());
    recorder.RunEnded(RunEnding::kFinished, 12);
    EXPECT_EQ(recorder.CurrentRun(), 7);
    EXPECT_FALSE(recorder.RunIsOpen());
    recorder.RunStarted(Opening());
    recorder.PageProcessed(Report());
    EXPECT_EQ(recorder.CurrentRun(), 8);
    EXPECT_EQ(store_.pages.back().first, 8);
}

// Events before the first start and after an end are dropped without touching the store. The log
// therefore holds one open and one close, although the recorder was told of two pages and two
// endings.
TEST_F(HarvestRecorderTest, PagesOutsideARunAreNotRecorded) {
    HarvestRecorder recorder = MakeRecorder();
    recorder.PageProcessed(Report());
    recorder.RunEnded(RunEnding::kFinished, 0);
    recorder.RunStarted(Opening());
    recorder.RunEnded(RunEnding::kFinished, 4);
    recorder.PageProcessed(Report());
    EXPECT_EQ(store_.calls, (std::vector<std::string>{"open", "close"}));
}

struct FailureCase {
    const char* name;
    const char* fail_at;
    bool other_exception;
    // Includes the failing call itself; whatever the recorder does after it must not add an entry.
    std::vector<std::string> calls;  // what reached the store
    const char* report;              // the one report, UTF-8
};

// A case shows as its name in test lists.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class RecorderFailureTest : public HarvestRecorderTest,
                            public ::testing::WithParamInterface<FailureCase> {};

// Every case plays the same six events: start, two pages, end, then a new start and page. Wherever
// the failure falls, the later events must not reach the store, not even the second run's start,
// so a recorder that is off stays off.
TEST_P(RecorderFailureTest, TurnsItselfOffAndSaysSoOnce) {
    const FailureCase& c = GetParam();
    store_.fail_at = c.fail_at;
    store_.fail_with_other_exception = c.other_exception;
    HarvestRecorder recorder = MakeRecorder();
    recorder.RunStarted(Opening());
    recorder.PageProcessed(Report());
    recorder.PageProcessed(Report(4));
    recorder.RunEnded(RunEnding::kFinished, 5);
    recorder.RunStarted(Opening());
    recorder.PageProcessed(Report());

    EXPECT_EQ(store_.calls, c.calls);
    ASSERT_EQ(reports_.size(), 1u);
    // The report arrives in GBK; decoding it lets the table hold UTF-8 texts.
    EXPECT_EQ(text::Utf8FromGbk(reports_[0]), c.report);
    EXPECT_TRUE(recorder.IsOff());
    EXPECT_FALSE(recorder.RunIsOpen());
}

constexpr const char* kDiskFull = "搜索记录已停用：无法写入搜索记录 /x/velmofax.db：磁盘已满";

// The call lists follow from where the failure falls: failing at "page" stops after the first
// page, while failing at "close" lets both pages through first. The report is a fixed prefix
// followed by the exception's own text.
INSTANTIATE_TEST_SUITE_P(
    Failures, RecorderFailureTest,
    ::testing::Values(
        FailureCase{"OpeningTheRun", "open", false, {"open"}, kDiskFull},
        FailureCase{"AddingAPage", "page", false, {"open", "page"}, kDiskFull},
        FailureCase{"ClosingTheRun", "close", false, {"open", "page", "page", "close"}, kDiskFull},
        FailureCase{
            "SomethingElse", "page", true, {"open", "page"}, "搜索记录已停用：out of luck"}),
    testing_support::CaseName());

// Here both the store and the report function fail. The recorder must swallow the second exception
// too and still end up switched off.
TEST_F(HarvestRecorderTest, ReportThatThrowsDoesNotReachTheRun) {
    store_.fail_at = "page";
    HarvestRecorder recorder(
        store_, {}, [this] { return data_.NextTime(); },
        [](const std::string&) { throw std::runtime_error("no status bar"); });
    recorder.RunStarted(Opening());
    recorder.PageProcessed(Report());  // would end the program were anything to escape
    EXPECT_TRUE(recorder.IsOff());
}

class RecorderOnFileTest : public core_test::TemporaryDirectoryTest {};

TEST_F(RecorderOnFileTest, RunThatNeverEndedCanBePutBack) {
    SqliteStore store(RecordFilePath(dir_));
    record_test::RecordTestData data;
    std::vector<std::string> reports;
    {
        // The inner block destroys the recorder without RunEnded, which leaves the run open in the
        // file just as a crash would; its destructor must therefore not close the run.
        HarvestRecorder recorder(
            store, {"here", 99}, [&data] { return data.NextTime(); },
            [&](const std::string& message) { reports.push_back(message); });
        recorder.RunStarted(Opening());
        recorder.PageProcessed(Report(3));
        harvest::PageReport empty = Report(4);
        // A page without numbers still counts as progress in the record, although it adds nothing
        // to the list.
        empty.finds.clear();
        empty.outcome = PageOutcome::kResultsWithoutNumbers;
        recorder.PageProcessed(empty);
        harvest::PageReport next = Report(5);
        next.finds[0].number = "021-62345678";
        recorder.PageProcessed(next);
        // ... and the program dies here.
    }
    EXPECT_TRUE(reports.empty());
    const std::optional<UnfinishedRun> open = store.LastOpenRun("here");
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->resume_line, 5);
    // Only finds marked as appended come back, in the order they were listed; the mobile number,
    // found on two pages but never appended, is left out.
    EXPECT_EQ(open->listed_numbers, (std::vector<std::string>{"0755-12345678", "021-62345678"}));
    EXPECT_EQ(open->run.Pages(), 3);
    // Counts all finds, appended or not: 2 on the first page, 0 on the second and 2 on the third.
    EXPECT_EQ(open->run.finds, 4);
    EXPECT_EQ(open->run.engine_text, "百度 http://www.baidu.com");
}

TEST_F(RecorderOnFileTest, KeepsEachKindAndTellsWhichContactsEarlierRunsFound) {
    SqliteStore store(RecordFilePath(dir_));
    record_test::RecordTestData data;
    HarvestRecorder recorder(store, {"here", 99}, [&data] { return data.NextTime(); }, {});
    recorder.SetLookUpSeenBefore(true);
    const auto contacts = [] {
        harvest::PageReport page = Report();
        page.finds.clear();
        page.finds.push_back({"0755-12345678",
                              Gbk("深圳某机械有限公司 电话：0755-12345678 转 8001"), true,
                              harvest::ContactKind::kPhone, "8001", Gbk("深圳某机械有限公司")});
        page.finds.push_back({"sales@example.com", Gbk("邮箱：sales@example.com"), true,
                              harvest::ContactKind::kEmail});
        return page;
    };
    recorder.RunStarted(Opening());
    recorder.PageProcessed(contacts());
    // New to the record: nothing was seen before.
    EXPECT_EQ(recorder.LastPageSeenBefore(),
              (std::vector<std::optional<ContactSeen>>{std::nullopt, std::nullopt}));
    recorder.RunEnded(RunEnding::kFinished, 4);

    recorder.RunStarted(Opening());
    harvest::PageReport again = contacts();
    again.finds.push_back({"0755-12345678", Gbk("传真：0755-12345678"), true});
    recorder.PageProcessed(again);
    const std::vector<std::optional<ContactSeen>>& seen = recorder.LastPageSeenBefore();
    EXPECT_FALSE(recorder.IsOff());
    ASSERT_EQ(seen.size(), 3u);
    ASSERT_TRUE(seen[0].has_value());
    EXPECT_EQ(seen[0]->first_run, 1);
    EXPECT_EQ(seen[0]->first_seen, "2024-05-01T09:00:01+08:00");
    EXPECT_EQ(seen[0]->times, 1);
    ASSERT_TRUE(seen[1].has_value());
    // The fax number without the phone's extension is another contact.
    EXPECT_FALSE(seen[2].has_value());

    std::vector<FoundNumber> finds;
    store.ForEachFind({}, [&](const FoundNumber& find) { finds.push_back(find); });
    ASSERT_EQ(finds.size(), 5u);
    EXPECT_EQ(finds[0].kind, harvest::ContactKind::kPhone);
    EXPECT_EQ(finds[0].extension, "8001");
    EXPECT_EQ(finds[0].company, "深圳某机械有限公司");
    EXPECT_EQ(finds[0].facts.region, "广东省深圳市");
    // An address has no phone facts.
    EXPECT_EQ(finds[1].kind, harvest::ContactKind::kEmail);
    EXPECT_EQ(finds[1].facts, PhoneFacts{});
    EXPECT_EQ(finds[4].kind, harvest::ContactKind::kFax);
}

}  // namespace
}  // namespace velmofax::record
