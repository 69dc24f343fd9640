/*
 * Shortens a long GBK line to a window of characters around its first fax label and returns it as
 * UTF-8. Character starts are collected first, so the window is counted in characters and its cuts
 * fall between them.
 */
#include "record/source_excerpt.h"

#include <vector>

#include "text/byte_text.h"
#include "text/gbk_codec.h"

namespace velmofax::record {
namespace {

constexpr std::string_view kEllipsis = "…";
constexpr std::string_view kChuanzhen = "\xB4\xAB\xD5\xE6";  // 传真

bool LabelAt(std::string_view line, std::size_t at) {
    if (line.substr(at, kChuanzhen.size()) == kChuanzhen) {
        return true;
    }
    if (at + 3 > line.size()) {
        return false;
    }
    // Setting bit 0x20 folds ASCII capitals to small letters, so "FAX" and "Fax" match too.
    return (line[at] | 0x20) == 'f' && (line[at + 1] | 0x20) == 'a' && (line[at + 2] | 0x20) == 'x';
}

}  // namespace

std::string SourceExcerpt(std::string_view gbk_line) {
    // Where each character begins; a lead byte at the very end stands alone.
    std::vector<std::size_t> starts;
    starts.reserve(gbk_line.size());
    std::size_t label = std::string_view::npos;
    for (std::size_t at = 0; at < gbk_line.size();) {
        // Tested only where a character begins, so a trail byte cannot start a match.
        if (label == std::string_view::npos && LabelAt(gbk_line, at)) {
            label = starts.size();
        }
        starts.push_back(at);
        at += text::IsGbkLeadByte(static_cast<unsigned char>(gbk_line[at])) ? 2 : 1;
    }
    const std::size_t count = starts.size();
    if (count <= kExcerptCharacters) {
        return text::Utf8FromGbk(gbk_line);
    }
    if (label == std::string_view::npos) {
        label = 0;
    }
    std::size_t first = label > kExcerptLeadCharacters ? label - kExcerptLeadCharacters : 0;
    const std::size_t end = std::min(count, first + kExcerptCharacters);
    // Near the line's end the window moves back to keep its full length: with a limit of 10, 25
    // characters and first at 20, end is 25 and first becomes 15. It cannot go below 0, since
    // count exceeds the limit here.
    first = end - kExcerptCharacters;
    const std::size_t first_byte = starts[first];
    const std::size_t end_byte = end < count ? starts[end] : gbk_line.size();

    std::string excerpt;
    if (first > 0) {
        excerpt += kEllipsis;
    }
    excerpt += text::Utf8FromGbk(gbk_line.substr(first_byte, end_byte - first_byte));
    if (end < count) {
        excerpt += kEllipsis;
    }
    return excerpt;
}

}  // namespace velmofax::record
