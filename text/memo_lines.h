#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmofax::text {

// A line read back from a multi-line edit (the keyword list, the page text) holds at most this
// many bytes; the rest of a longer line is not seen.
inline constexpr std::size_t kMaxMemoLineBytes = 4096;

// Calls visit(std::string_view line) for each line of a multi-line edit's text, in order:
// lines end at CR LF or at a lone LF (the browser's text uses LF); a lone CR stays in its line;
// the empty piece after a final line break is not a line; each line is cut to its first
// kMaxMemoLineBytes bytes.
template <typename Visit>
void ForEachMemoLine(std::string_view text, Visit&& visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        if (lf != std::string_view::npos && end > start && text[end - 1] == '\r') {
            --end;
        }
        std::size_t length = end - start;
        if (length > kMaxMemoLineBytes) {
            length = kMaxMemoLineBytes;
        }
        visit(text.substr(start, length));
        start = next;
    }
}

std::vector<std::string> SplitMemoLines(std::string_view text);

// The lines joined the way a multi-line edit holds them: each followed by CR LF.
std::string JoinMemoLines(const std::vector<std::string>& lines);

}  // namespace velmofax::text
