#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmofax::harvest {

// What the browser is asked to look for in a loaded document besides its text: CSS selectors
// (GBK), matched by the browser itself.
struct PageQuery {
    std::vector<std::string> next_page_links;
    std::vector<std::string> result_items;

    bool Empty() const { return next_page_links.empty() && result_items.empty(); }
    friend bool operator==(const PageQuery&, const PageQuery&) = default;
};

// What the browser found, read in the same round trip as the page's text.
struct PageFacts {
    // Beside PageQuery::next_page_links: an element matching the selector is in the document and
    // is a usable link (an href other than empty, "#" or "javascript:", or a form control that
    // is not disabled), shown or not. Empty when nothing was asked or the document was not read.
    std::vector<bool> next_page_links;
    // Selectors the browser refused as not CSS, by their index in the query.
    std::vector<std::size_t> invalid_next_page_links;
    std::vector<std::size_t> invalid_result_items;
    // Elements matching any of PageQuery::result_items; std::nullopt when nothing was asked or
    // the document was not read.
    std::optional<std::int64_t> result_items;
};

// Which rule says that a page has a further page.
struct NextPageFinding {
    bool text_line = false;                    // a line of the page's text
    std::optional<std::size_t> link_selector;  // the first NextPageLink selector that matched

    bool Offered() const { return text_line || link_selector.has_value(); }
    friend bool operator==(const NextPageFinding&, const NextPageFinding&) = default;
};

// Either rule may say so: the text rule's verdict and the link facts.
NextPageFinding DecideNextPage(bool text_rule_holds, const PageFacts& facts);

}  // namespace velmofax::harvest
