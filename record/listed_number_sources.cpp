/*
 * Remembers which keyword and which run each row of the number list came from. Label appends
 * stretches of rows in ascending order, with keywords and origins replaced by small ids, and
 * StretchOf relies on that order for its binary search. Clear drops stretches and ids together,
 * since ids are indexes into the vectors.
 */
#include "record/listed_number_sources.h"

#include <algorithm>

namespace velmofax::record {

void ListedNumberSources::Clear() {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<Stretch>().swap(stretches_);
    keywords_.clear();
    keyword_ids_.clear();
    origins_.clear();
}

std::uint32_t ListedNumberSources::KeywordId(std::string_view keyword) {
    // The new id is the size before the append, so it equals the keyword's index in keywords_. A
    // known keyword keeps its id.
    const auto [found, added] = keyword_ids_.try_emplace(
        std::string(keyword), static_cast<std::uint32_t>(keywords_.size()));
    if (added) {
        keywords_.emplace_back(keyword);
    }
    return found->second;
}

std::uint32_t ListedNumberSources::OriginId(const ListedOrigin& origin) {
    // A list holds the numbers of a few runs: the latest one is nearly always the one asked for.
    for (std::size_t i = origins_.size(); i-- > 0;) {
        if (origins_[i] == origin) {
            return static_cast<std::uint32_t>(i);
        }
    }
    origins_.push_back(origin);
    return static_cast<std::uint32_t>(origins_.size() - 1);
}

void ListedNumberSources::Label(std::size_t first, std::size_t end, std::string_view keyword,
                                const ListedOrigin& origin) {
    if (!stretches_.empty()) {
        // If the last stretch ends at 10, rows [8, 12) shrink to [10, 12), and [8, 10) leaves
        // nothing to label.
        first = std::max(first, stretches_.back().end);
    }
    if (first >= end) {
        return;
    }
    const std::uint32_t keyword_id = KeywordId(keyword);
    const std::uint32_t origin_id = OriginId(origin);
    if (!stretches_.empty()) {
        Stretch& last = stretches_.back();
        // Only a stretch that touches the last one may extend it; across a gap, unlabelled rows
        // would gain a keyword.
        if (last.end == first && last.keyword == keyword_id && last.origin == origin_id) {
            last.end = end;
            return;
        }
    }
    stretches_.push_back(Stretch{first, end, keyword_id, origin_id});
}

const ListedNumberSources::Stretch* ListedNumberSources::StretchOf(std::size_t row) const {
    // The last stretch that starts at or before the row.
    const auto after = std::upper_bound(
        stretches_.begin(), stretches_.end(), row,
        [](std::size_t wanted, const Stretch& stretch) { return wanted < stretch.first; });
    if (after == stretches_.begin()) {
        return nullptr;
    }
    // With stretches [0, 3) and [5, 8), row 4 lands on the first one, and the end check then
    // rejects it.
    const Stretch& stretch = *(after - 1);
    return row < stretch.end ? &stretch : nullptr;
}

std::string_view ListedNumberSources::KeywordOf(std::size_t row) const {
    const Stretch* stretch = StretchOf(row);
    // The view points into keywords_, so a later Label or Clear can invalidate it.
    return stretch != nullptr ? std::string_view(keywords_[stretch->keyword]) : std::string_view();
}

}  // namespace velmofax::record
