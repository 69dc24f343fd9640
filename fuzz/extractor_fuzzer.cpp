// The fax extractor: the whole-text path (velmofax-cli extract, large pages) against the line path
// (a run's page, split into the page text memo's lines), and the text cut into pieces at line
// breaks as extract reads a file against the text in one go. Each must list the same numbers.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "harvest/fax_extractor.h"
#include "harvest/number_list.h"
#include "text/memo_lines.h"

namespace {

using velmofax::harvest::NumberList;

std::string Joined(const std::vector<std::string>& numbers) {
    std::string joined;
    for (const std::string& number : numbers) {
        joined += number;
        joined += '\n';
    }
    return joined;
}

std::vector<std::string> FromLines(std::string_view text, bool dedupe) {
    NumberList list;
    std::vector<std::string> appended;
    std::string label;
    const std::vector<std::string> lines = velmofax::text::SplitMemoLines(text);
    velmofax::harvest::ExtractFaxNumbers(
        lines, label, list, [dedupe] { return dedupe; },
        [&appended](const std::string& number) { appended.push_back(number); });
    return appended;
}

std::vector<std::string> FromText(std::string_view text, bool dedupe, std::size_t piece_step) {
    NumberList list;
    std::vector<std::string> appended;
    const auto append = [&appended](const std::string& number) { appended.push_back(number); };
    if (piece_step == 0) {
        velmofax::harvest::ExtractFaxNumbersFromText(text, list, dedupe, append);
        return appended;
    }
    // Pieces that end right after a line feed, about piece_step bytes each.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', std::min(text.size(), start + piece_step));
        end = end == std::string_view::npos ? text.size() : end + 1;
        velmofax::harvest::ExtractFaxNumbersFromText(text.substr(start, end - start), list, dedupe,
                                                     append);
        start = end;
    }
    return appended;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool dedupe = (data[0] & 1) != 0;
    const std::size_t piece_step = data[0] >> 1;  // 0: the whole text at once
    const std::string_view text = velmofax::fuzz::Bytes(data + 1, size - 1);

    const std::vector<std::string> by_lines = FromLines(text, dedupe);
    const std::vector<std::string> by_text = FromText(text, dedupe, 0);
    velmofax::fuzz::Check(by_text == by_lines, "whole text and lines list the same numbers",
                          Joined(by_text) + "--- lines:\n" + Joined(by_lines));
    if (piece_step != 0) {
        velmofax::fuzz::Check(FromText(text, dedupe, piece_step) == by_text,
                              "pieces at line breaks list what the whole text lists");
    }
    for (const std::string& number : by_lines) {
        velmofax::fuzz::Check(!number.empty() && number.size() <= 13 && number[0] == '0' &&
                                  number.find_first_not_of("0123456789-") == std::string::npos,
                              "numbers are in normal form", number);
    }
    return 0;
}
