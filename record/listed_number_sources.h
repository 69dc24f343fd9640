#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "record/harvest_store.h"

namespace velmofax::record {

// Where a stretch of the number list came from: the run that found it, and whether the record
// holds its finds. Texts are GBK, as the list's.
struct ListedOrigin {
    std::optional<RunId> run;  // the record's run holding the finds; none when not recorded
    std::string engine_text;
    std::string engine_name;

    bool operator==(const ListedOrigin&) const = default;
};

// Where each row of the number list came from: the keyword whose page listed it and the run it
// belongs to, so the list can show a number's keyword and an export can give each row its find.
// Kept per stretch of rows, not per row: a page's numbers share one entry, and keywords and
// origins are stored once each, so a million numbers cost next to nothing on top of the list.
class ListedNumberSources {
public:
    struct Stretch {
        std::size_t first = 0;  // rows [first, end)
        std::size_t end = 0;
        std::uint32_t keyword = 0;  // Keyword(id)
        std::uint32_t origin = 0;   // Origin(id)
    };

    void Clear();
    // Rows [first, end) came from a page searched for `keyword` (GBK) in `origin`. Rows are
    // labelled in list order; a stretch that starts before the end of the last one keeps only
    // the rows after it.
    void Label(std::size_t first, std::size_t end, std::string_view keyword,
               const ListedOrigin& origin);

    // The stretch that holds the row, or nullptr for a row that was never labelled.
    const Stretch* StretchOf(std::size_t row) const;
    // The row's keyword; empty for a row that was never labelled.
    std::string_view KeywordOf(std::size_t row) const;

    const std::vector<Stretch>& Stretches() const { return stretches_; }
    const std::string& Keyword(std::uint32_t id) const { return keywords_[id]; }
    const ListedOrigin& Origin(std::uint32_t id) const { return origins_[id]; }

private:
    std::uint32_t KeywordId(std::string_view keyword);
    std::uint32_t OriginId(const ListedOrigin& origin);

    std::vector<Stretch> stretches_;  // in row order, not overlapping
    std::vector<std::string> keywords_;
    std::unordered_map<std::string, std::uint32_t> keyword_ids_;
    std::vector<ListedOrigin> origins_;
};

}  // namespace velmofax::record
