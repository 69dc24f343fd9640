/*
 * Turns edit text into owned lines and back; a round trip ends every line with CR LF.
 */
#include "text/memo_lines.h"

namespace velmofax::text {

std::vector<std::string> SplitMemoLines(std::string_view text) {
    std::vector<std::string> lines;
    // Copies the line, since the view only points into text.
    ForEachMemoLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::string JoinMemoLines(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const std::string& line : lines) {
        // Two extra bytes for CR LF: "ab" and "c" reserve 7.
        size += line.size() + 2;
    }
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace velmofax::text
