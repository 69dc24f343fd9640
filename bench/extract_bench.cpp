// The extractor over label lines and over a result page of about 300 KB, by both ways in, and
// the number list at a million numbers.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "bench/page_corpus.h"
#include "harvest/contact_extractor.h"
#include "harvest/fax_extractor.h"
#include "harvest/number_list.h"
#include "text/memo_lines.h"

namespace velmofax::bench {
namespace {

constexpr std::size_t kPageBytes = 300 * 1024;

const std::string& Page() {
    static const std::string page = PageCorpus(2024).Text(kPageBytes);
    return page;
}

// Every rule on lines that hold a label.
void BM_FaxNumberFromLine(benchmark::State& state) {
    PageCorpus corpus(7);
    std::vector<std::string> lines;
    std::size_t bytes = 0;
    for (int i = 0; i < 1000; ++i) {
        lines.push_back(corpus.LabelLine());
        bytes += lines.back().size();
    }
    std::size_t found = 0;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            found += harvest::FaxNumberFromLine(line).empty() ? 0 : 1;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_FaxNumberFromLine);

// A whole page's text, the way the command line reads files.
void BM_ExtractFromText(benchmark::State& state) {
    const std::string& page = Page();
    std::size_t numbers = 0;
    for (auto _ : state) {
        harvest::NumberList list;
        harvest::ExtractFaxNumbersFromText(page, list, true, nullptr);
        numbers = list.Size();
    }
    state.counters["numbers"] = static_cast<double>(numbers);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ExtractFromText);

// The same page with every contact kind looked for, as `extract --kinds all` reads it.
void BM_ExtractEveryKindFromText(benchmark::State& state) {
    const std::string& page = Page();
    std::size_t finds = 0;
    for (auto _ : state) {
        finds = 0;
        harvest::ExtractContactsFromText(
            page, harvest::ContactKinds::All(),
            [&finds](harvest::ContactFind&, std::string_view) { ++finds; });
    }
    state.counters["finds"] = static_cast<double>(finds);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ExtractEveryKindFromText);

// The same page as the run hands it over: already split into lines.
void BM_ExtractFromLines(benchmark::State& state) {
    const std::string& page = Page();
    const std::vector<std::string> lines = text::SplitMemoLines(page);
    std::string fax_label;
    std::size_t numbers = 0;
    for (auto _ : state) {
        harvest::NumberList list;
        harvest::ExtractFaxNumbers(
            lines, fax_label, list, [] { return true; }, nullptr);
        numbers = list.Size();
    }
    state.counters["numbers"] = static_cast<double>(numbers);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ExtractFromLines);

// Small blocks and the large ones malloc maps on their own.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::vector<std::string> MillionNumbers() {
    std::vector<std::string> numbers;
    numbers.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) {
        // Spread like real numbers: area codes and eight digits.
        const unsigned mixed = static_cast<unsigned>(i) * 2654435761u;
        std::string number = "0";
        number += std::to_string(100 + mixed % 900);
        number += '-';
        number += std::to_string(10000000 + i);
        numbers.push_back(std::move(number));
    }
    return numbers;
}

// Filling a list with a million distinct numbers, asking before each append as de-duplication
// does; reports the heap the list holds per number.
void BM_NumberListMillion(benchmark::State& state) {
    const std::vector<std::string> numbers = MillionNumbers();
    double bytes_per_number = 0;
    for (auto _ : state) {
        const std::size_t heap_before = HeapInUse();
        harvest::NumberList list;
        for (const std::string& number : numbers) {
            if (!list.Contains(number)) {
                list.Append(number);
            }
        }
        bytes_per_number =
            static_cast<double>(HeapInUse() - heap_before) / static_cast<double>(list.Size());
        benchmark::DoNotOptimize(list.Size());
    }
    state.counters["heap_bytes_per_number"] = bytes_per_number;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * numbers.size()));
}
BENCHMARK(BM_NumberListMillion)->Unit(benchmark::kMillisecond);

// Asking about numbers in a full list: half listed, half not.
void BM_NumberListContainsAtMillion(benchmark::State& state) {
    const std::vector<std::string> numbers = MillionNumbers();
    harvest::NumberList list;
    for (std::size_t i = 0; i < numbers.size(); i += 2) {
        list.Append(numbers[i]);
    }
    std::size_t i = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        found += list.Contains(numbers[i]) ? 1 : 0;
        i = (i + 7919) % numbers.size();
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_NumberListContainsAtMillion);

}  // namespace
}  // namespace velmofax::bench
