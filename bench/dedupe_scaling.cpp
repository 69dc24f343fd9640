// How the cost of a number grows with the list: page lines with fax labels go through the
// extractor with de-duplication on, into a list that ends at 100,000 and at 1,000,000 numbers
// (one line in ten repeats an earlier number). With the hash index the time per number should
// stay flat, so the ratio of the two totals should be about 10 (the goal is at most 12).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "harvest/fax_extractor.h"
#include "harvest/number_list.h"
#include "text/gbk_codec.h"

namespace {

using velmofax::harvest::ExtractFaxNumbers;
using velmofax::harvest::NumberList;

std::vector<std::string> LabelLines(std::size_t numbers) {
    const std::string label = velmofax::text::Gbk("公司地址 传真：");
    std::vector<std::string> lines;
    lines.reserve(numbers);
    char digits[16];
    for (std::size_t i = 0; i < numbers; ++i) {
        // Every tenth line repeats the number five lines before it.
        const std::size_t n = (i % 10 == 9) ? i - 5 : i;
        std::snprintf(digits, sizeof digits, "%08zu", n * 7919 % 100000000);
        std::string line = label;
        line.append("0755-").append(digits);
        lines.push_back(std::move(line));
    }
    return lines;
}

double BestSeconds(const std::vector<std::string>& lines, std::size_t& listed) {
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        NumberList numbers;
        std::string fax_label;
        const auto start = std::chrono::steady_clock::now();
        ExtractFaxNumbers(lines, fax_label, numbers, [] { return true; }, {});
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
        listed = numbers.Size();
    }
    return best;
}

}  // namespace

int main() {
    const std::size_t small = 100'000;
    const std::size_t large = 1'000'000;
    std::size_t listed_small = 0;
    std::size_t listed_large = 0;
    const double t_small = BestSeconds(LabelLines(small), listed_small);
    const double t_large = BestSeconds(LabelLines(large), listed_large);
    std::printf("%9zu lines -> %9zu numbers: %8.1f ms, %6.0f ns per line\n", small, listed_small,
                t_small * 1e3, t_small / static_cast<double>(small) * 1e9);
    std::printf("%9zu lines -> %9zu numbers: %8.1f ms, %6.0f ns per line\n", large, listed_large,
                t_large * 1e3, t_large / static_cast<double>(large) * 1e9);
    std::printf("time ratio 1,000,000 / 100,000: %.2f (goal <= 12)\n", t_large / t_small);
    return 0;
}
