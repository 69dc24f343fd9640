/*
 * Decides from a page's lines whether a further page exists. Each line is tested alone and the
 * first that passes settles it; the last-line quirk is consulted only when none has.
 */
#include "harvest/next_page_rule.h"

#include <string_view>

namespace velmofax::harvest {
namespace {

bool Contains(std::string_view line, std::string_view text) {
    return line.find(text) != std::string_view::npos;
}

}  // namespace

bool NextPageRule::OffersNextPage(std::span<const std::string> lines) const {
    for (const std::string& stored : lines) {
        const std::string_view line = stored;
        bool holds = true;
        for (const std::string& text : line_contains) {
            if (!Contains(line, text)) {
                holds = false;
                break;
            }
        }
        if (!holds) {
            continue;
        }
        // Without begins-with texts the contained texts suffice, so a rule with both lists empty
        // accepts the first line; the third-byte quirk still has its own test to pass.
        if (line_begins_with.empty() && quirk != Quirk::kFirstOneAtThirdByte) {
            return true;
        }
        for (const std::string& text : line_begins_with) {
            if (line.starts_with(text)) {
                return true;
            }
        }
        // A trail byte is never 0x31, so a byte search finds the digit itself.
        if (quirk == Quirk::kFirstOneAtThirdByte && line.find('1') == 2) {
            return true;
        }
    }
    if (quirk == Quirk::kLastLineWithoutGoogle) {
        // The empty test comes first because back() on an empty span is undefined.
        return lines.empty() || !Contains(lines.back(), "Google");
    }
    return false;
}

}  // namespace velmofax::harvest
