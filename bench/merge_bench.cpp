// The merge's hot parts on number-file lines: short keys, ICU keys (for comparison), and a whole
// merge of a million lines through the file system.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/merge_order.h"
#include "files/number_merge.h"

namespace {

// The fixed seed makes every call return the same sequence, so the 4,096 lines of BM_IcuKeys are
// the first 4,096 of BM_ShortKeys.
std::vector<std::string> NumberLines(std::size_t count) {
    std::mt19937_64 random(1);
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string line = "0" + std::to_string(10 + random() % 990) + "-";
        line += std::to_string(20000000 + random() % 80000000);
        // One line in 25 gets a suffix, in alternating case: i = 0 gives x12, 25 gives X12, 50
        // gives x12 again.
        if (i % 25 == 0) {
            line += i % 2 == 0 ? "x12" : "X12";
        }
        lines.push_back(line);
    }
    return lines;
}

void BM_ShortKeys(benchmark::State& state) {
    const std::vector<std::string> lines = NumberLines(1 << 16);
    for (auto _ : state) {
        for (const std::string& line : lines) {
            velmofax::files::ShortKey key;
            // Both the result and the key go to DoNotOptimize, or the compiler could drop the work
            // being timed.
            benchmark::DoNotOptimize(velmofax::files::MakeShortKey(line, key));
            benchmark::DoNotOptimize(key);
        }
    }
    // Counts lines, not rounds, so the rate compares with BM_IcuKeys despite its smaller set.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_ShortKeys);

void BM_IcuKeys(benchmark::State& state) {
    const std::vector<std::string> lines = NumberLines(1 << 12);
    // Built once outside the timed loop, so its construction is not measured.
    const velmofax::files::MergeOrder order;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            benchmark::DoNotOptimize(order.Key(line));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_IcuKeys);

void BM_MergeNumberFiles(benchmark::State& state) {
    namespace fs = std::filesystem;
    // The process id keeps benchmarks running at the same time out of each other's files.
    const fs::path dir =
        fs::temp_directory_path() / ("velmofax-merge-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        // Binary mode keeps CR LF as written. The enclosing block closes the stream, which flushes
        // the lines before the merge reads them.
        std::ofstream out(dir / "in.txt", std::ios::binary);
        for (const std::string& line : NumberLines(static_cast<std::size_t>(state.range(0)))) {
            out << line << "\r\n";
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            velmofax::files::MergeNumberFiles({dir / "in.txt"}, dir / "out.txt"));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove_all(dir);
}
BENCHMARK(BM_MergeNumberFiles)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
