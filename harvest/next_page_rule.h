#pragma once

#include <span>
#include <string>
#include <vector>

namespace velmofax::harvest {

// How an engine's result page shows that a further page exists, as data: a page offers a next
// page when one of its lines contains every one of `line_contains` and, when `line_begins_with`
// is not empty, begins with one of those. Texts are GBK and compared byte by byte, ignoring
// character boundaries (a text may be found from a trail byte on), like the Windows edition's
// Pos(). Lines are a processed page's lines, each at most 4096 bytes.
struct NextPageRule {
    // Two built-in rules say a little more than data can; a rule from the engines file has none.
    enum class Quirk {
        kNone,
        // Besides the begins-with texts, a line also passes when its first "1" is its third
        // byte (Sogou's first page: one Chinese character, then "1").
        kFirstOneAtThirdByte,
        // The page also offers a next page when it has no lines or its last line lacks
        // "Google" (Google's last page ends with its own name in the footer).
        kLastLineWithoutGoogle,
    };

    std::vector<std::string> line_contains;
    std::vector<std::string> line_begins_with;
    Quirk quirk = Quirk::kNone;

    bool OffersNextPage(std::span<const std::string> lines) const;
    // True for a rule that tests nothing and so would never hold for a rule from a file.
    bool Empty() const { return line_contains.empty() && line_begins_with.empty(); }

    friend bool operator==(const NextPageRule&, const NextPageRule&) = default;
};

}  // namespace velmofax::harvest
