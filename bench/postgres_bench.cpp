// The record and the keyword queue on a PostgreSQL server (bench/postgres_bench.sh starts one on
// loopback and passes its URL in VELMOFAX_BENCH_POSTGRES_URL):
//   - the queue's own cost per line: take, renew, mark done (three statements), one worker, and
//     three workers taking from one queue at once;
//   - the record's cost per processed page of 20 new numbers with 1,000,000 finds stored, through
//     the run's recorder (as in record_bench), straight to the server, with the team's claims,
//     and through the spooling store that the program puts in front of the server.
// Each benchmark works in a schema of its own, dropped at the end. Median, 90th percentile and
// slowest are counters in ms.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/record_corpus.h"
#include "record/harvest_recorder.h"
#include "server/keyword_queue.h"
#include "server/page_spool.h"
#include "server/postgres_store.h"
#include "server/postgres_url.h"
#include "server/spooling_store.h"
#include "text/gbk_codec.h"

namespace velmofax::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string ServerUrl() {
    const char* url = std::getenv("VELMOFAX_BENCH_POSTGRES_URL");
    if (url == nullptr || *url == '\0') {
        throw std::runtime_error("set VELMOFAX_BENCH_POSTGRES_URL (bench/postgres_bench.sh does)");
    }
    return url;
}

void Execute(const std::string& url, const std::string& sql) {
    PGconn* connection = PQconnectdb(url.c_str());
    PQsetNoticeProcessor(
        connection, [](void*, const char*) {}, nullptr);
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    const std::string error = PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(connection);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error(error);
    }
}

// A schema of its own, dropped afterwards.
class Schema {
public:
    explicit Schema(const std::string& name) : server_(ServerUrl()), name_(name) {
        Execute(server_, "DROP SCHEMA IF EXISTS " + name_ + " CASCADE; CREATE SCHEMA " + name_);
        url_ = server_ + (server_.find('?') == std::string::npos ? "?" : "&") +
               "options=-csearch_path%3D" + name_;
    }
    ~Schema() {
        try {
            Execute(server_, "DROP SCHEMA IF EXISTS " + name_ + " CASCADE");
        } catch (...) {
        }
    }
    const std::string& Url() const { return url_; }

private:
    std::string server_;
    std::string name_;
    std::string url_;
};

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

void Report(benchmark::State& state, const std::vector<double>& milliseconds) {
    state.counters["median_ms"] = Percentile(milliseconds, 0.5);
    state.counters["p90_ms"] = Percentile(milliseconds, 0.9);
    state.counters["max_ms"] = Percentile(milliseconds, 1.0);
}

// One worker: take a line, renew its lease once (a walk of its pages renews it now and then),
// mark it done.
void BM_QueueLine(benchmark::State& state) {
    Schema schema("velmofax_bench_queue");
    server::KeywordQueue queue(schema.Url());
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i) {
        lines.push_back("城市" + std::to_string(i) + " 机械 传真");
    }
    queue.Add("bench", lines);
    std::vector<double> milliseconds;
    harvest::PageOutcomeCounts pages;
    pages.pages[0] = 7;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::optional<server::QueueLease> lease = queue.Take("bench", "worker", 5min);
        if (!lease || !queue.Renew(*lease) || !queue.MarkDone(*lease, pages)) {
            state.SkipWithError("the queue did not give a line");
            break;
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        milliseconds.push_back(elapsed.count() * 1000);
    }
    Report(state, milliseconds);
}
BENCHMARK(BM_QueueLine)->Iterations(3000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Three workers on one queue at once, each its own connection: the cost per line each of them
// sees while the others take lines from the same queue.
void BM_QueueLineThreeWorkers(benchmark::State& state) {
    Schema schema("velmofax_bench_queue3");
    constexpr int kLines = 3000;
    {
        server::KeywordQueue queue(schema.Url());
        std::vector<std::string> lines;
        for (int i = 0; i < kLines; ++i) {
            lines.push_back("城市" + std::to_string(i) + " 五金 传真");
        }
        queue.Add("bench", lines);
    }
    std::vector<double> milliseconds;
    std::mutex mutex;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::vector<std::thread> workers;
        for (int w = 0; w < 3; ++w) {
            workers.emplace_back([&, w] {
                server::KeywordQueue queue(schema.Url());
                std::vector<double> mine;
                while (true) {
                    const auto line_start = Clock::now();
                    std::optional<server::QueueLease> lease =
                        queue.Take("bench", "worker-" + std::to_string(w), 5min);
                    if (!lease) {
                        break;
                    }
                    queue.Renew(*lease);
                    queue.MarkDone(*lease, {});
                    const std::chrono::duration<double> elapsed = Clock::now() - line_start;
                    mine.push_back(elapsed.count() * 1000);
                }
                const std::lock_guard lock(mutex);
                milliseconds.insert(milliseconds.end(), mine.begin(), mine.end());
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
    }
    state.counters["lines"] = static_cast<double>(milliseconds.size());
    Report(state, milliseconds);
}
BENCHMARK(BM_QueueLineThreeWorkers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kStoredFinds = 1000000;

// A record of a million finds: 50,000 pages of 20, made on the server in two statements.
void FillRecord(const std::string& url) {
    { server::PostgresStore made(url); }
    Execute(url,
            "INSERT INTO runs (started_at, engine_text, engine_name, interval_seconds, dedupe, "
            "start_line) VALUES ('2024-05-01T09:00:00+08:00', 'http://www.baidu.com', 'Baidu', "
            "8, true, 0);"
            "INSERT INTO pages (run_id, processed_at, keyword_line, keyword, page_index, "
            "address, outcome) SELECT 1, '2024-05-01T09:00:00+08:00', g / 7, '深圳 机械 传真', "
            "g % 76 * 10, 'http://www.baidu.com/s?wd=' || g, 0 "
            "FROM generate_series(1, " +
                std::to_string(kStoredFinds / 20) +
                ") AS g;"
                "INSERT INTO finds (run_id, page_id, number, appended, source_line, e164, valid, "
                "number_type, region) SELECT 1, p.id, '0755-' || (20000000 + p.id * 20 + k), "
                "true, '深圳某机械有限公司 电话：0755-2000 传真：0755-' || (20000000 + p.id * 20 + "
                "k), '+86755' || (20000000 + p.id * 20 + k), true, 0, '广东省深圳市' "
                "FROM pages AS p, generate_series(1, 20) AS k;"
                "ANALYZE");
}

enum class Path { kStraight = 0, kTeam = 1, kSpooling = 2 };

// The recorder's store for the page path under test; the team's pages go through a small
// journal of their own, since the recorder knows no teams.
void BM_RecordPage(benchmark::State& state) {
    const auto path = static_cast<Path>(state.range(0));
    Schema schema("velmofax_bench_record_" + std::to_string(state.range(0)));
    FillRecord(schema.Url());
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("velmofax-postgres-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    server::PostgresStore straight(schema.Url());
    std::unique_ptr<server::SpoolingStore> spooling;
    if (path == Path::kSpooling) {
        const std::string url = schema.Url();
        spooling = std::make_unique<server::SpoolingStore>(
            server::ServerNameOf(url),
            [url]() -> std::unique_ptr<server::SharedRecord> {
                return std::make_unique<server::PostgresStore>(url);
            },
            server::SpoolFilePath(dir), nullptr);
    }
    record::HarvestStore& store = spooling ? static_cast<record::HarvestStore&>(*spooling)
                                           : static_cast<record::HarvestStore&>(straight);
    std::string failure;
    record::HarvestRecorder recorder(store, {"bench", 2}, record::SystemClock(),
                                     [&failure](const std::string& message) { failure = message; });
    RecordCorpus corpus(static_cast<std::uint64_t>(state.range(0)) + 11, 0);
    recorder.RunStarted(corpus.Opening());
    const record::RunId run = recorder.CurrentRun().value_or(0);
    record::PhoneFactFinder facts;
    std::vector<double> milliseconds;
    std::int32_t line = 0;
    for (auto _ : state) {
        const harvest::PageReport page = corpus.Page(line++ / 7, 20);
        const auto start = Clock::now();
        if (path == Path::kTeam) {
            // What the recorder does to a page, then the team's call.
            record::PageRecord record;
            record.processed_at = record::LocalTimeNow();
            record.keyword = text::Utf8FromGbk(page.keyword);
            record.address = text::Utf8FromGbk(page.address);
            record.outcome = page.outcome;
            for (const harvest::PageFind& find : page.finds) {
                record::FindRecord& kept = record.finds.emplace_back();
                kept.number = text::Utf8FromGbk(find.number);
                kept.appended = find.appended;
                kept.source_line = text::Utf8FromGbk(find.source_line);
                kept.facts = facts.Of(kept.number);
            }
            straight.AddTeamPage(run, "office", record);
        } else {
            recorder.PageProcessed(page);
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        milliseconds.push_back(elapsed.count() * 1000);
    }
    recorder.RunEnded(harvest::RunEnding::kFinished, line);
    if (!failure.empty()) {
        state.SkipWithError(text::Utf8FromGbk(failure).c_str());
    }
    Report(state, milliseconds);
    spooling.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RecordPage)
    ->ArgName("path")  // 0 straight, 1 with the team's claims, 2 through the spooling store
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmofax::bench

BENCHMARK_MAIN();
