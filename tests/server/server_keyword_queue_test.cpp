#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/keyword_queue.h"
#include "tests/server/postgres_test_server.h"

namespace velmofax::server {
namespace {

using namespace std::chrono_literals;
using harvest::PageOutcome;
using server_test::ScratchSchema;
using Strings = std::vector<std::string>;

constexpr auto kLongLease = 10min;

class KeywordQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(schema_.Ready());
        queue_ = std::make_unique<KeywordQueue>(schema_.Url());
    }

    // Every line a worker can take now, each marked done.
    Strings TakeAll(KeywordQueue& queue, const std::string& worker) {
        Strings lines;
        while (std::optional<QueueLease> lease = queue.Take("q", worker, kLongLease)) {
            lines.push_back(lease->line);
            EXPECT_TRUE(queue.MarkDone(*lease, {}));
        }
        return lines;
    }

    harvest::PageOutcomeCounts Pages(std::int64_t with_numbers, std::int64_t verification) {
        harvest::PageOutcomeCounts pages;
        pages.pages[static_cast<std::size_t>(PageOutcome::kResultsWithNumbers)] = with_numbers;
        pages.pages[static_cast<std::size_t>(PageOutcome::kVerification)] = verification;
        return pages;
    }

    ScratchSchema schema_;
    std::unique_ptr<KeywordQueue> queue_;
};

TEST_F(KeywordQueueTest, EachLineIsQueuedOnceInTheOrderGiven) {
    const QueueAddResult first = queue_->Add(
        "q", {"深圳 机械 传真", "上海 模具", "深圳 机械 传真", " 上海 模具\r", "", " \t"});
    EXPECT_EQ(first.added, 2);
    EXPECT_EQ(first.already_queued, 2);
    EXPECT_EQ(first.blank, 2);
    const QueueAddResult second = queue_->Add("q", {"上海 模具", "北京 印刷"});
    EXPECT_EQ(second.added, 1);
    EXPECT_EQ(second.already_queued, 1);
    // Another queue is another list.
    EXPECT_EQ(queue_->Add("other", {"上海 模具"}).added, 1);

    EXPECT_EQ(TakeAll(*queue_, "w1"), (Strings{"深圳 机械 传真", "上海 模具", "北京 印刷"}));
    // Done lines are still the queue's: not added again.
    EXPECT_EQ(queue_->Add("q", {"北京 印刷"}).added, 0);
    EXPECT_EQ(queue_->Status("q").done, 3);
}

TEST_F(KeywordQueueTest, LineLongerThanAnIndexEntryIsKeptWhole) {
    std::string line;
    for (int i = 0; i < 1500; ++i) {
        line += "深圳";  // 9,000 bytes
    }
    EXPECT_EQ(queue_->Add("q", {line, line + "x"}).added, 2);
    EXPECT_EQ(queue_->Add("q", {line}).added, 0);
    EXPECT_EQ(TakeAll(*queue_, "w1"), (Strings{line, line + "x"}));
}

TEST_F(KeywordQueueTest, ManyLinesGoInOneCall) {
    Strings lines;
    for (int i = 0; i < 12000; ++i) {
        lines.push_back("城市" + std::to_string(i) + " 传真");
    }
    EXPECT_EQ(queue_->Add("q", lines).added, 12000);
    EXPECT_EQ(queue_->Status("q").waiting, 12000);
    EXPECT_EQ(queue_->Take("q", "w1", kLongLease)->line, "城市0 传真");
}

TEST_F(KeywordQueueTest, WorkersTakingAtOnceGetEveryLineExactlyOnce) {
    constexpr int kLines = 200;
    constexpr int kWorkers = 4;
    Strings lines;
    for (int i = 0; i < kLines; ++i) {
        lines.push_back("line " + std::to_string(i));
    }
    queue_->Add("q", lines);
    std::vector<Strings> taken(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            KeywordQueue queue(schema_.Url());
            taken[static_cast<std::size_t>(w)] = TakeAll(queue, "worker-" + std::to_string(w));
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    std::multiset<std::string> all;
    for (const Strings& mine : taken) {
        all.insert(mine.begin(), mine.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kLines));
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(),
              static_cast<std::size_t>(kLines));
    const QueueStatus status = queue_->Status("q");
    EXPECT_EQ(status.done, kLines);
    EXPECT_EQ(status.waiting + status.taken, 0);
    std::int64_t by_workers = 0;
    for (const QueueWorkerStatus& worker : status.workers) {
        by_workers += worker.done;
    }
    EXPECT_EQ(by_workers, kLines);
}

TEST_F(KeywordQueueTest, LineWhoseLeaseEndedGoesToTheNextWorkerAndTheFirstLosesIt) {
    queue_->Add("q", {"a"});
    std::optional<QueueLease> first = queue_->Take("q", "w1", 1ms);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->take, 1);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(queue_->Status("q").lease_ended, 1);

    KeywordQueue other(schema_.Url());
    std::optional<QueueLease> second = other.Take("q", "w2", kLongLease);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->line, "a");
    EXPECT_EQ(second->take, 2);
    // The first worker's lease is gone: it can neither renew it nor finish the line.
    EXPECT_FALSE(queue_->Renew(*first));
    EXPECT_FALSE(queue_->MarkDone(*first, {}));
    EXPECT_FALSE(queue_->GiveBack(*first, "x"));
    EXPECT_TRUE(other.MarkDone(*second, Pages(3, 0)));
    const QueueStatus status = queue_->Status("q");
    ASSERT_EQ(status.workers.size(), 1u);
    EXPECT_EQ(status.workers[0].worker, "w2");
    EXPECT_EQ(status.workers[0].done, 1);
}

TEST_F(KeywordQueueTest, LeaseThatEndedUnclaimedIsStillGood) {
    queue_->Add("q", {"a"});
    std::optional<QueueLease> lease = queue_->Take("q", "w1", 1ms);
    ASSERT_TRUE(lease);
    std::this_thread::sleep_for(50ms);
    lease->length = kLongLease;
    EXPECT_TRUE(queue_->Renew(*lease));
    // Renewed: nobody else gets it now.
    EXPECT_FALSE(KeywordQueue(schema_.Url()).Take("q", "w2", kLongLease));
    EXPECT_TRUE(queue_->MarkDone(*lease, {}));
}

TEST_F(KeywordQueueTest, HeldLineIsNotGivenToAnother) {
    queue_->Add("q", {"a", "b"});
    ASSERT_EQ(queue_->Take("q", "w1", kLongLease)->line, "a");
    KeywordQueue other(schema_.Url());
    EXPECT_EQ(other.Take("q", "w2", kLongLease)->line, "b");
    EXPECT_FALSE(other.Take("q", "w3", kLongLease));
    const QueueStatus status = queue_->Status("q");
    EXPECT_EQ(status.taken, 2);
    EXPECT_EQ(status.lease_ended, 0);
}

TEST_F(KeywordQueueTest, LineGivenBackWaitsWithItsNoteForAnotherWorker) {
    queue_->Add("q", {"a", "b"});
    std::optional<QueueLease> blocked = queue_->Take("q", "pc-1:100", kLongLease);
    ASSERT_TRUE(blocked);
    EXPECT_TRUE(queue_->GiveBack(*blocked, "百度要求验证"));
    EXPECT_FALSE(queue_->MarkDone(*blocked, {}));

    QueueStatus status = queue_->Status("q");
    EXPECT_EQ(status.waiting, 2);
    EXPECT_EQ(status.given_back, 1);
    ASSERT_EQ(status.notes.size(), 1u);
    EXPECT_EQ(status.notes[0].line, "a");
    EXPECT_EQ(status.notes[0].worker, "pc-1:100");
    EXPECT_EQ(status.notes[0].note, "百度要求验证");
    EXPECT_FALSE(status.notes[0].failed);

    // The worker that gave it back goes on with the next line; another machine gets it, and
    // the note with it.
    EXPECT_EQ(queue_->Take("q", "pc-1:100", kLongLease)->line, "b");
    EXPECT_FALSE(queue_->Take("q", "pc-1:100", kLongLease));
    std::optional<QueueLease> retaken = queue_->Take("q", "pc-2:200", kLongLease);
    ASSERT_TRUE(retaken);
    EXPECT_EQ(retaken->line, "a");
    EXPECT_EQ(retaken->note, "百度要求验证");
    EXPECT_TRUE(queue_->MarkDone(*retaken, Pages(2, 0)));
}

TEST_F(KeywordQueueTest, FailedLineLeavesTheQueueWithItsNote) {
    queue_->Add("q", {"a"});
    std::optional<QueueLease> lease = queue_->Take("q", "w1", kLongLease);
    ASSERT_TRUE(lease);
    EXPECT_TRUE(queue_->MarkFailed(*lease, "网页打不开"));
    EXPECT_FALSE(queue_->Take("q", "w2", kLongLease));
    const QueueStatus status = queue_->Status("q");
    EXPECT_EQ(status.failed, 1);
    ASSERT_EQ(status.notes.size(), 1u);
    EXPECT_TRUE(status.notes[0].failed);
    EXPECT_EQ(status.notes[0].worker, "w1");
    EXPECT_EQ(status.notes[0].note, "网页打不开");
}

TEST_F(KeywordQueueTest, StatusCountsEachWorkersLinesAndPages) {
    queue_->Add("q", {"a", "b", "c", "d", "e"});
    KeywordQueue other(schema_.Url());
    queue_->MarkDone(*queue_->Take("q", "w1", kLongLease), Pages(2, 0));
    queue_->MarkDone(*queue_->Take("q", "w1", kLongLease), Pages(1, 1));
    other.MarkDone(*other.Take("q", "w2", kLongLease), Pages(5, 0));
    other.Take("q", "w2", kLongLease);

    const QueueStatus status = queue_->Status("q");
    EXPECT_EQ(status.waiting, 1);
    EXPECT_EQ(status.taken, 1);
    EXPECT_EQ(status.done, 3);
    EXPECT_EQ(status.failed, 0);
    EXPECT_EQ(status.Total(), 5);
    EXPECT_EQ(status.pages[PageOutcome::kResultsWithNumbers], 8);
    EXPECT_EQ(status.pages[PageOutcome::kVerification], 1);
    ASSERT_EQ(status.workers.size(), 2u);
    EXPECT_EQ(status.workers[0].worker, "w1");
    EXPECT_EQ(status.workers[0].done, 2);
    EXPECT_EQ(status.workers[0].taken, 0);
    EXPECT_EQ(status.workers[0].pages.Total(), 4);
    EXPECT_EQ(status.workers[1].worker, "w2");
    EXPECT_EQ(status.workers[1].done, 1);
    EXPECT_EQ(status.workers[1].taken, 1);
    // An unknown queue is an empty one.
    EXPECT_EQ(queue_->Status("nobody").Total(), 0);
}

TEST_F(KeywordQueueTest, LineOfAWorkerKilledMidLineGoesToAnotherAfterTheLease) {
    queue_->Add("q", {"a"});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KeywordQueue queue(schema_.Url());
        const bool took = queue.Take("q", DefaultWorkerName(), 300ms).has_value();
        ::raise(took ? SIGKILL : SIGTERM);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the worker took nothing";
    EXPECT_EQ(queue_->Status("q").taken, 1);
    // The line comes free when the dead worker's lease ends; asked for long enough, it comes.
    std::optional<QueueLease> lease;
    for (int attempt = 0; attempt < 300 && !lease; ++attempt) {
        lease = queue_->Take("q", "survivor", kLongLease);
        if (!lease) {
            std::this_thread::sleep_for(50ms);
        }
    }
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->line, "a");
    EXPECT_EQ(lease->take, 2);
    EXPECT_TRUE(queue_->MarkDone(*lease, {}));
}

TEST(KeywordQueueWorkerTest, DefaultWorkerIsThisMachineAndProcess) {
    const std::string name = DefaultWorkerName();
    EXPECT_TRUE(name.ends_with(":" + std::to_string(::getpid()))) << name;
}

}  // namespace
}  // namespace velmofax::server
