#include "harvest/page_facts.h"

namespace velmofax::harvest {

NextPageFinding DecideNextPage(bool text_rule_holds, const PageFacts& facts) {
    NextPageFinding finding;
    finding.text_line = text_rule_holds;
    for (std::size_t i = 0; i < facts.next_page_links.size(); ++i) {
        if (facts.next_page_links[i]) {
            finding.link_selector = i;
            break;
        }
    }
    return finding;
}

}  // namespace velmofax::harvest
