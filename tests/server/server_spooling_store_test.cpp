#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/process_identity.h"
#include "record/record_error.h"
#include "server/page_spool.h"
#include "server/server_away_error.h"
#include "server/spooling_store.h"
#include "tests/record/record_test_data.h"
#include "tests/support/ended_process.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"

namespace velmofax::server {
namespace {

using namespace std::chrono_literals;
using harvest::RunEnding;
using record_test::RecordTestData;
using Strings = std::vector<std::string>;

// A server in memory that does what the record's server does with runs, pages and team claims,
// and can be made to go away, or to lose the answer to a write it did.
struct FakeServer {
    struct Run {
        record::RunStart start;
        std::optional<record::RunClose> close;
        std::optional<std::int32_t> broken_off_at;  // closed as broken off, resuming there
        std::vector<record::PageRecord> pages;
    };

    bool reachable = true;
    int lose_answer_in = -1;  // writes until one whose answer is lost (0: the next)
    int connects = 0;
    record::RunId next_id = 100;
    std::map<record::RunId, Run> runs;
    std::map<std::string, std::set<std::string>> claims;
    std::map<std::string, std::vector<record::RunId>> team_runs;

    void Check() const {
        if (!reachable) {
            throw ServerAwayError(text::Gbk("无法写入记录服务器 fake：服务器无法连接或连接已断开"));
        }
    }
    // After a write was done.
    void Answer() {
        if (lose_answer_in >= 0 && lose_answer_in-- == 0) {
            throw ServerAwayError(text::Gbk("无法写入记录服务器 fake：服务器无法连接或连接已断开"));
        }
    }
    // Each run's pages as "keyword line/first number" texts, in order.
    std::vector<Strings> Pages() const {
        std::vector<Strings> all;
        for (const auto& [id, run] : runs) {
            Strings pages;
            for (const record::PageRecord& page : run.pages) {
                pages.push_back(std::to_string(page.keyword_line) +
                                (page.finds.empty() ? "" : "/" + page.finds[0].number));
            }
            all.push_back(pages);
        }
        return all;
    }
};

class FakeSharedRecord final : public SharedRecord {
public:
    explicit FakeSharedRecord(FakeServer& server) : server_(server) {}

    const std::string& ServerName() const override { return name_; }
    record::RunId OpenRun(const record::RunStart& start) override {
        server_.Check();
        const record::RunId id = server_.next_id++;
        server_.runs[id].start = start;
        server_.Answer();
        return id;
    }
    void AddPage(record::RunId run, const record::PageRecord& page) override {
        server_.Check();
        Known(run).pages.push_back(page);
        server_.Answer();
    }
    void CloseRun(record::RunId run, const record::RunClose& close) override {
        server_.Check();
        if (!Known(run).close) {
            Known(run).close = close;
        }
        server_.Answer();
    }
    void CloseBrokenOffRun(record::RunId run, std::int32_t resume_line) override {
        server_.Check();
        if (!Known(run).close && !Known(run).broken_off_at) {
            Known(run).broken_off_at = resume_line;
        }
        server_.Answer();
    }
    std::vector<record::RunSummary> ListRuns() override {
        server_.Check();
        std::vector<record::RunSummary> summaries;
        for (const auto& [id, run] : server_.runs) {
            record::RunSummary& summary = summaries.emplace_back();
            summary.id = id;
            summary.state = run.close ? record::RunState::kFinished : record::RunState::kOpen;
            summary.outcomes.pages[0] = static_cast<std::int64_t>(run.pages.size());
        }
        return summaries;
    }
    std::optional<record::UnfinishedRun> LastOpenRun(std::string_view) override {
        server_.Check();
        return std::nullopt;
    }
    void ForEachFind(const record::FindFilter&,
                     const std::function<void(const record::FoundNumber&)>& visit) override {
        server_.Check();
        for (const auto& [id, run] : server_.runs) {
            for (const record::PageRecord& page : run.pages) {
                for (const record::FindRecord& find : page.finds) {
                    record::FoundNumber found;
                    found.run = id;
                    found.number = find.number;
                    found.appended = find.appended;
                    visit(found);
                }
            }
        }
    }
    record::RunId ReserveRunId() override {
        server_.Check();
        return server_.next_id++;
    }
    void OpenRunAs(record::RunId id, const record::RunStart& start) override {
        server_.Check();
        if (!server_.runs.contains(id)) {
            server_.runs[id].start = start;
        }
        server_.Answer();
    }
    bool AddPageAt(record::RunId run, std::int64_t sequence, const record::PageRecord& page,
                   std::string_view team) override {
        server_.Check();
        if (static_cast<std::int64_t>(Known(run).pages.size()) > sequence) {
            server_.Answer();
            return false;
        }
        Known(run).pages.push_back(page);
        Claim(run, team, page);
        server_.Answer();
        return true;
    }
    std::vector<bool> AddTeamPage(record::RunId run, std::string_view team,
                                  const record::PageRecord& page) override {
        server_.Check();
        record::PageRecord stored = page;
        std::vector<bool> listed;
        for (record::FindRecord& find : stored.finds) {
            find.appended =
                find.appended && server_.claims[std::string(team)].insert(find.number).second;
            listed.push_back(find.appended);
        }
        Known(run).pages.push_back(stored);
        Claim(run, team, page);
        server_.Answer();
        return listed;
    }
    std::vector<record::RunId> TeamRuns(std::string_view team) override {
        server_.Check();
        return server_.team_runs[std::string(team)];
    }

private:
    FakeServer::Run& Known(record::RunId run) {
        if (!server_.runs.contains(run)) {
            throw record::RecordError(text::Gbk("无法写入记录服务器 fake：服务器拒绝了请求"));
        }
        return server_.runs[run];
    }
    void Claim(record::RunId run, std::string_view team, const record::PageRecord& page) {
        if (team.empty()) {
            return;
        }
        std::vector<record::RunId>& runs = server_.team_runs[std::string(team)];
        if (std::find(runs.begin(), runs.end(), run) == runs.end()) {
            runs.push_back(run);
        }
        for (const record::FindRecord& find : page.finds) {
            if (find.appended) {
                server_.claims[std::string(team)].insert(find.number);
            }
        }
    }

    FakeServer& server_;
    std::string name_ = "fake";
};

class SpoolingStoreTest : public core_test::TemporaryDirectoryTest {
protected:
    std::unique_ptr<SpoolingStore> Store(std::size_t pages_per_call = 200) {
        SpoolingStore::Options options;
        options.retry_interval = 30s;
        options.pages_per_call = pages_per_call;
        options.clock = [this] { return now_; };
        return std::make_unique<SpoolingStore>(
            "postgresql://db.example/velmofax",
            [this]() -> std::unique_ptr<SharedRecord> {
                ++server_.connects;
                server_.Check();
                return std::make_unique<FakeSharedRecord>(server_);
            },
            SpoolFilePath(dir_),
            [this](const std::string& message) { notices_.push_back(text::Utf8FromGbk(message)); },
            options);
    }

    // The page of keyword line `line` with one number made from it.
    record::PageRecord PageOf(int line) {
        const std::string number = "0755-" + std::to_string(20000000 + line);
        record::PageRecord page = data_.Page(line, {});
        page.finds.push_back(record::FindRecord{number, true, "传真：" + number, {}});
        return page;
    }
    std::string Seen(int line) const {
        return std::to_string(line) + "/0755-" + std::to_string(20000000 + line);
    }

    FakeServer server_;
    RecordTestData data_;
    Strings notices_;
    std::chrono::steady_clock::time_point now_{};
};

TEST_F(SpoolingStoreTest, WritesGoStraightToTheServerAndNoSpoolFileIsMade) {
    auto store = Store();
    const record::RunId run = store->OpenRun(data_.Start());
    EXPECT_GT(run, 0);
    store->AddPage(run, PageOf(0));
    store->AddPage(run, PageOf(1));
    store->CloseRun(run, data_.End());
    EXPECT_EQ(server_.Pages(), (std::vector<Strings>{{Seen(0), Seen(1)}}));
    EXPECT_TRUE(server_.runs.begin()->second.close);
    EXPECT_FALSE(std::filesystem::exists(SpoolFilePath(dir_)));
    EXPECT_TRUE(notices_.empty());
}

TEST_F(SpoolingStoreTest, RunWhileTheServerIsAwayIsKeptAndSentWhenItIsBack) {
    server_.reachable = false;
    auto store = Store();
    EXPECT_TRUE(store->ServerAway());
    const record::RunId run = store->OpenRun(data_.Start());
    store->AddPage(run, PageOf(0));
    store->AddPage(run, PageOf(1));
    store->CloseRun(run, data_.End(RunEnding::kStopped, 2));
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0],
              "无法写入记录服务器 fake：服务器无法连接或连接已断开。搜索继续，找到的号码暂存在 " +
                  SpoolFilePath(dir_).string() + "，服务器恢复后自动补传。");
    EXPECT_EQ(store->PendingPages(), 2);
    EXPECT_EQ(store->PendingMessage(),
              text::Gbk("记录服务器 postgresql://db.example/velmofax "
                        "仍无法连接：2 页找到的号码暂存在 " +
                        SpoolFilePath(dir_).string() + "，下次连上服务器时自动补传。"));
    EXPECT_TRUE(server_.runs.empty());

    server_.reachable = true;
    EXPECT_TRUE(store->Flush());
    EXPECT_EQ(server_.Pages(), (std::vector<Strings>{{Seen(0), Seen(1)}}));
    const FakeServer::Run& sent = server_.runs.begin()->second;
    ASSERT_TRUE(sent.close);
    EXPECT_EQ(sent.close->ending, RunEnding::kStopped);
    EXPECT_EQ(sent.start.started_at, "2024-05-01T09:00:00+08:00");
    EXPECT_EQ(store->PendingPages(), 0);
    ASSERT_EQ(notices_.size(), 2u);
    EXPECT_EQ(notices_[1], "记录服务器 postgresql://db.example/velmofax 已恢复，暂存在 " +
                               SpoolFilePath(dir_).string() + " 的 2 页已补传。");
    // Sent once: flushing again sends nothing.
    EXPECT_TRUE(store->Flush());
    EXPECT_EQ(server_.Pages(), (std::vector<Strings>{{Seen(0), Seen(1)}}));
}

TEST_F(SpoolingStoreTest, KeptFindsReachTheServerWithTheirKindExtensionAndCompany) {
    server_.reachable = false;
    auto store = Store();
    const record::RunId run = store->OpenRun(data_.Start());
    record::PageRecord page = data_.Page(0, {});
    record::FindRecord& phone = page.finds.emplace_back();
    phone.number = "0755-12345678";
    phone.kind = harvest::ContactKind::kPhone;
    phone.extension = "8001";
    phone.company = "深圳某机械有限公司";
    record::FindRecord& mail = page.finds.emplace_back();
    mail.number = "sales@example.com";
    mail.kind = harvest::ContactKind::kEmail;
    store->AddPage(run, page);
    store->CloseRun(run, data_.End());

    server_.reachable = true;
    now_ += 31s;
    EXPECT_TRUE(store->Flush());
    const std::vector<record::PageRecord>& sent = server_.runs.begin()->second.pages;
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].finds.size(), 2u);
    EXPECT_EQ(sent[0].finds[0].kind, harvest::ContactKind::kPhone);
    EXPECT_EQ(sent[0].finds[0].extension, "8001");
    EXPECT_EQ(sent[0].finds[0].company, "深圳某机械有限公司");
    EXPECT_EQ(sent[0].finds[1].kind, harvest::ContactKind::kEmail);
    EXPECT_EQ(sent[0].finds[1].number, "sales@example.com");
}

TEST_F(SpoolingStoreTest, ServerGoingAwayMidRunKeepsTheRestAndSendsItInOrder) {
    auto store = Store();
    const record::RunId run = store->OpenRun(data_.Start());
    store->AddPage(run, PageOf(0));
    store->AddPage(run, PageOf(1));
    server_.reachable = false;
    store->AddPage(run, PageOf(2));
    now_ += 1s;
    store->AddPage(run, PageOf(3));
    EXPECT_EQ(notices_.size(), 1u);
    server_.reachable = true;
    // Back, but not asked again before the interval has passed: kept, after the others.
    now_ += 1s;
    store->AddPage(run, PageOf(4));
    EXPECT_EQ(store->PendingPages(), 3);
    now_ += 30s;
    store->AddPage(run, PageOf(5));
    store->AddPage(run, PageOf(6));
    store->CloseRun(run, data_.End());
    EXPECT_EQ(
        server_.Pages(),
        (std::vector<Strings>{{Seen(0), Seen(1), Seen(2), Seen(3), Seen(4), Seen(5), Seen(6)}}));
    EXPECT_TRUE(server_.runs.begin()->second.close);
    EXPECT_EQ(store->PendingPages(), 0);
    EXPECT_EQ(notices_.size(), 2u);
}

TEST_F(SpoolingStoreTest, PageWhoseAnswerWasLostIsNotStoredTwice) {
    auto store = Store();
    // The run's opening reaches the server, its answer does not.
    server_.lose_answer_in = 0;
    const record::RunId run = store->OpenRun(data_.Start());
    store->AddPage(run, PageOf(0));
    server_.lose_answer_in = 0;
    store->AddPage(run, PageOf(1));
    store->AddPage(run, PageOf(2));
    store->CloseRun(run, data_.End());
    EXPECT_EQ(server_.Pages(), (std::vector<Strings>{{Seen(0), Seen(1), Seen(2)}}));
    // The connection only broke for a moment: nothing to tell the user.
    EXPECT_EQ(store->PendingPages(), 0);
}

TEST_F(SpoolingStoreTest, ServerThatDoesNotAnswerIsAskedAgainOnlyAfterTheInterval) {
    server_.reachable = false;
    auto store = Store();
    EXPECT_EQ(server_.connects, 1);
    const record::RunId run = store->OpenRun(data_.Start());  // a new run always asks
    EXPECT_EQ(server_.connects, 2);
    for (int i = 0; i < 5; ++i) {
        now_ += 1s;
        store->AddPage(run, PageOf(i));
    }
    EXPECT_EQ(server_.connects, 2);
    now_ += 30s;
    store->AddPage(run, PageOf(5));
    EXPECT_EQ(server_.connects, 3);
    EXPECT_EQ(notices_.size(), 1u);
}

TEST_F(SpoolingStoreTest, SendingCutShortGoesOnLaterWithoutRepeats) {
    server_.reachable = false;
    auto store = Store();
    const record::RunId run = store->OpenRun(data_.Start());
    for (int i = 0; i < 5; ++i) {
        store->AddPage(run, PageOf(i));
    }
    store->CloseRun(run, data_.End());
    server_.reachable = true;
    // Writes: opening the run, pages 0 and 1, then page 2 whose answer is lost.
    server_.lose_answer_in = 3;
    EXPECT_FALSE(store->Flush());
    EXPECT_EQ(store->PendingPages(), 3);
    EXPECT_TRUE(store->Flush());
    EXPECT_EQ(server_.Pages(),
              (std::vector<Strings>{{Seen(0), Seen(1), Seen(2), Seen(3), Seen(4)}}));
}

TEST_F(SpoolingStoreTest, LongSpoolIsSentAFewPagesAtATimeInOrder) {
    server_.reachable = false;
    auto store = Store(3);
    const record::RunId run = store->OpenRun(data_.Start());
    for (int i = 0; i < 10; ++i) {
        store->AddPage(run, PageOf(i));
    }
    server_.reachable = true;
    now_ += 31s;
    std::vector<std::int64_t> pending;
    for (int i = 10; i < 15; ++i) {
        store->AddPage(run, PageOf(i));
        pending.push_back(store->PendingPages());
    }
    // Three a page, the page in hand kept behind them, until the spool is empty.
    EXPECT_EQ(pending, (std::vector<std::int64_t>{8, 6, 4, 2, 0}));
    Strings expected;
    for (int i = 0; i < 15; ++i) {
        expected.push_back(Seen(i));
    }
    EXPECT_EQ(server_.Pages(), std::vector<Strings>{expected});
}

TEST_F(SpoolingStoreTest, SpoolLeftByAProgramThatDiedIsSentOnceByTheNext) {
    server_.reachable = false;
    {
        auto crashed = Store();
        const record::RunId run = crashed->OpenRun(
            data_.Start("Baidu", 0, {host::HostName(), velmofax::testing::EndedProcess()}));
        crashed->AddPage(run, PageOf(0));
        crashed->AddPage(run, PageOf(1));
        // The program dies here: the run is never closed.
    }
    server_.reachable = true;
    {
        auto next = Store();
        const record::RunId run = next->OpenRun(data_.Start());
        next->AddPage(run, PageOf(7));
        EXPECT_EQ(next->PendingPages(), 0);
    }
    EXPECT_EQ(server_.Pages(), (std::vector<Strings>{{Seen(0), Seen(1)}, {Seen(7)}}));
    // The run that broke off stays open on the server, as it would have in a record file.
    EXPECT_FALSE(server_.runs.begin()->second.close);
    EXPECT_TRUE(Store()->Flush());
    EXPECT_EQ(server_.Pages().size(), 2u);
}

TEST_F(SpoolingStoreTest, TwoProgramsSharingTheSpoolSendEachPageOnce) {
    server_.reachable = false;
    auto window = Store();
    auto command_line = Store();
    RecordTestData other;
    const record::RunId a = window->OpenRun(data_.Start("Baidu"));
    const record::RunId b = command_line->OpenRun(other.Start("Google"));
    for (int i = 0; i < 3; ++i) {
        window->AddPage(a, PageOf(i));
        command_line->AddPage(b, PageOf(10 + i));
    }
    window->CloseRun(a, data_.End());
    server_.reachable = true;
    // The command line sends the window's closed run too; the window's own open run would wait
    // for the window.
    EXPECT_TRUE(command_line->Flush());
    EXPECT_TRUE(window->Flush());
    command_line->AddPage(b, PageOf(13));
    command_line->CloseRun(b, other.End());
    EXPECT_EQ(server_.Pages(), (std::vector<Strings>{{Seen(0), Seen(1), Seen(2)},
                                                     {Seen(10), Seen(11), Seen(12), Seen(13)}}));
    EXPECT_EQ(window->PendingPages(), 0);
}

TEST_F(SpoolingStoreTest, TeamPageWhileAwayKeepsTheWorkersFlagsAndClaimsWhenSent) {
    auto store = Store();
    const record::RunId run = store->OpenRun(data_.Start());
    server_.claims["office"].insert("0755-20000000");
    EXPECT_EQ(store->AddTeamPage(run, "office", PageOf(0)), std::vector<bool>{false});
    server_.reachable = false;
    EXPECT_EQ(store->AddTeamPage(run, "office", PageOf(1)), std::vector<bool>{true});
    server_.reachable = true;
    EXPECT_TRUE(store->Flush());
    EXPECT_TRUE(server_.claims["office"].contains("0755-20000001"));
    EXPECT_TRUE(server_.runs.begin()->second.pages[1].finds[0].appended);
    EXPECT_EQ(store->AddTeamPage(run, "office", PageOf(1)), std::vector<bool>{false});
    EXPECT_EQ(store->TeamRuns("office"), std::vector<record::RunId>{run});
}

TEST_F(SpoolingStoreTest, RunThatBrokeOffWhileTheServerWasAwayIsFoundInTheSpool) {
    server_.reachable = false;
    {
        auto crashed = Store();
        const record::RunId run = crashed->OpenRun(
            data_.Start("Baidu", 3, {"host-a", velmofax::testing::EndedProcess()}));
        crashed->AddPage(run, data_.Page(4, {"0755-12345678", "!0755-12345678", "021-62345678"}));
    }
    auto next = Store();
    const std::optional<record::UnfinishedRun> open = next->LastOpenRun("host-a");
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->resume_line, 4);
    EXPECT_EQ(open->listed_numbers, (Strings{"0755-12345678", "021-62345678"}));
}

// A run of three engines that broke off while the server was away: the spool offers it with
// each engine's own line, and sends it with its engines and each page's engine.
TEST_F(SpoolingStoreTest, RunOfSeveralEnginesKeptWhileAwayReachesTheServerWithItsEngines) {
    server_.reachable = false;
    record::RunStart start =
        data_.Start("Baidu", 1, {host::HostName(), velmofax::testing::EndedProcess()});
    start.other_engines = {{"http://www.google.com", "Google"}, {"http://www.yahoo.com", "Yahoo"}};
    const auto page = [&](const char* engine, int line) {
        record::PageRecord record = PageOf(line);
        record.engine_name = engine;
        return record;
    };
    {
        auto crashed = Store();
        const record::RunId run = crashed->OpenRun(start);
        crashed->AddPage(run, page("Baidu", 1));
        crashed->AddPage(run, page("Google", 3));
        crashed->AddPage(run, page("Baidu", 2));
    }
    auto next = Store();
    const std::optional<record::UnfinishedRun> open = next->LastOpenRun(host::HostName());
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->run.EnginesNamed(), "Baidu+Google+Yahoo");
    Strings lines;
    for (const record::EngineResumption& engine : next->EnginesToResume(open->run.id)) {
        lines.push_back(engine.engine_name + " " + std::to_string(engine.resume_line));
    }
    EXPECT_EQ(lines, (Strings{"Baidu 2", "Google 3", "Yahoo 1"}));

    server_.reachable = true;
    now_ += 31s;
    EXPECT_TRUE(next->Flush());
    ASSERT_EQ(server_.runs.size(), 1u);
    const FakeServer::Run& sent = server_.runs.begin()->second;
    ASSERT_EQ(sent.start.other_engines.size(), 2u);
    EXPECT_EQ(sent.start.other_engines[0].engine_text, "http://www.google.com");
    EXPECT_EQ(sent.start.other_engines[1].engine_name, "Yahoo");
    Strings engines;
    for (const record::PageRecord& kept : sent.pages) {
        engines.push_back(kept.engine_name);
    }
    EXPECT_EQ(engines, (Strings{"Baidu", "Google", "Baidu"}));
    // Its program died: the run leaves the spool, engines and all.
    PageSpool spool(SpoolFilePath(dir_));
    EXPECT_TRUE(spool.Runs().empty());
}

TEST_F(SpoolingStoreTest, ReadsWhileTheServerIsAwayFailNamingTheSpoolFile) {
    server_.reachable = false;
    auto store = Store();
    const record::RunId run = store->OpenRun(data_.Start());
    store->AddPage(run, PageOf(0));
    try {
        store->ListRuns();
        FAIL() << "a list without the server";
    } catch (const record::RecordError& error) {
        const std::string message = text::Utf8FromGbk(error.what());
        EXPECT_NE(message.find("还没有送到服务器的号码暂存在 " + SpoolFilePath(dir_).string()),
                  std::string::npos)
            << message;
    }
    EXPECT_THROW(store->ForEachFind({}, [](const record::FoundNumber&) {}), record::RecordError);
    // Once it is back, the reads see what was kept.
    server_.reachable = true;
    EXPECT_EQ(store->ListRuns().size(), 1u);
    EXPECT_EQ(store->ListRuns()[0].Pages(), 1);
}

TEST_F(SpoolingStoreTest, BrokenOffRunIsClosedOnTheServerOnlyWhileItAnswers) {
    auto store = Store();
    const record::RunId earlier = store->OpenRun(data_.Start());
    server_.reachable = false;
    // Nothing is kept here: a window starting now has nothing to offer, and says no error.
    EXPECT_FALSE(store->LastOpenRun("host-a").has_value());
    try {
        store->CloseBrokenOffRun(earlier, 3);
        FAIL() << "closed without the server";
    } catch (const record::RecordError& error) {
        const std::string message = text::Utf8FromGbk(error.what());
        EXPECT_NE(message.find(SpoolFilePath(dir_).string()), std::string::npos) << message;
    }
    EXPECT_FALSE(server_.runs.at(earlier).broken_off_at);
    server_.reachable = true;
    store->CloseBrokenOffRun(earlier, 3);
    EXPECT_EQ(server_.runs.at(earlier).broken_off_at, 3);
}

TEST_F(SpoolingStoreTest, FileInThePlaceOfTheSpoolIsNamedAndLeftAsItWas) {
    WriteAll(SpoolFilePath(dir_), "0755-12345678\r\n");
    server_.reachable = false;
    auto store = Store();
    try {
        store->OpenRun(data_.Start());
        FAIL() << "kept a run in another file";
    } catch (const record::RecordError& error) {
        EXPECT_NE(text::Utf8FromGbk(error.what()).find(SpoolFilePath(dir_).string()),
                  std::string::npos);
    }
    EXPECT_EQ(ReadAll(SpoolFilePath(dir_)), "0755-12345678\r\n");
}

// The spool's own bookkeeping fails in its own words, naming the file: not as the record file's
// store does, although the two share the file and the connection class.
TEST_F(SpoolingStoreTest, SpoolBookkeepingFailureSaysItIsTheSpoolFile) {
    const std::filesystem::path file = SpoolFilePath(dir_);
    PageSpool spool(file);
    const record::RunId run = spool.AddRun(data_.Start(), std::nullopt, 0, "");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE spool_runs", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    try {
        spool.SetTeam(run, "office");
        FAIL() << "the team was set without the spool's table";
    } catch (const record::RecordError& error) {
        const std::string message = text::Utf8FromGbk(error.what());
        EXPECT_TRUE(message.starts_with("无法使用暂存文件 " + file.string() + "：")) << message;
        EXPECT_NE(message.find("spool_runs"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace velmofax::server
