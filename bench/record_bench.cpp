// The harvest record's cost per processed page of 20 numbers, with a million finds stored
// already: what the run's recorder adds to each page (Unicode texts, cut page lines, number
// facts, one transaction), with the log flushed to disk at every page (full sync, the default)
// and without (normal sync). Each page's numbers are new, so no fact comes from the recorder's
// cache. The median, 90th percentile and slowest page are reported as counters in ms.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/record_corpus.h"
#include "record/harvest_recorder.h"
#include "record/phone_facts.h"
#include "record/sqlite_store.h"

namespace velmofax::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kStoredFinds = 1000000;
constexpr std::size_t kNumbersPerPage = 20;

// A folder with a record of a million finds, made once, removed at exit.
class MillionFindRecord {
public:
    MillionFindRecord()
        : dir_(fs::temp_directory_path() /
               ("velmofax-record-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
        FillRecord(File(), kStoredFinds);
    }
    ~MillionFindRecord() {
        std::error_code error;
        fs::remove_all(dir_, error);
    }
    fs::path File() const { return dir_ / "velmofax.db"; }

private:
    fs::path dir_;
};

const MillionFindRecord& Record() {
    static const MillionFindRecord record;
    return record;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[at];
}

void BM_RecordPage(benchmark::State& state) {
    record::SqliteStore::Options options;
    options.sync =
        state.range(0) != 0 ? record::SqliteStore::Sync::kFull : record::SqliteStore::Sync::kNormal;
    record::SqliteStore store(Record().File(), options);
    std::string failure;
    record::HarvestRecorder recorder(store, {"bench", 2}, record::SystemClock(),
                                     [&failure](const std::string& message) { failure = message; });
    RecordCorpus corpus(static_cast<std::uint64_t>(state.range(0)) + 7, 0);
    recorder.RunStarted(corpus.Opening());
    std::vector<double> milliseconds;
    std::int32_t line = 0;
    for (auto _ : state) {
        const harvest::PageReport page = corpus.Page(line++ / 7, kNumbersPerPage);
        const auto start = std::chrono::steady_clock::now();
        recorder.PageProcessed(page);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        milliseconds.push_back(elapsed.count() * 1000);
    }
    recorder.RunEnded(harvest::RunEnding::kFinished, line);
    if (!failure.empty()) {
        state.SkipWithError("the record turned itself off");
    }
    state.counters["median_ms"] = Percentile(milliseconds, 0.5);
    state.counters["p90_ms"] = Percentile(milliseconds, 0.9);
    state.counters["max_ms"] = Percentile(milliseconds, 1.0);
}
BENCHMARK(BM_RecordPage)
    ->ArgName("full_sync")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One new number's facts: the library's share of a page.
void BM_PhoneFactsOfANewNumber(benchmark::State& state) {
    RecordCorpus corpus(3, 0);
    std::vector<std::string> numbers;
    for (int i = 0; i < 20000; ++i) {
        numbers.push_back(corpus.Page(0, 1).finds[0].number);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        // A new finder now and then keeps its cache from answering.
        state.PauseTiming();
        record::PhoneFactFinder finder;
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) {
            benchmark::DoNotOptimize(finder.Of(numbers[next++ % numbers.size()]));
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_PhoneFactsOfANewNumber)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmofax::bench

BENCHMARK_MAIN();
