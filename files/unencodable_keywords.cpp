/*
 * Finds the keyword lines that GBK cannot hold and words the warning about them.
 * LinesGbkCannotHold keeps each such line's number and converted text; UnencodableLinesMessage
 * joins these with labels converted to GBK too, so the whole message is in one encoding.
 */
#include "files/unencodable_keywords.h"

#include <algorithm>

#include "text/byte_text.h"
#include "text/gbk_codec.h"

namespace velmofax::files {
namespace {

constexpr char kLinesStart[] = "关键字列表有 ";
constexpr char kLinesEnd[] =
    " 行含有 GBK 编码无法表示的字符，搜索时这些字符将变成“?”（行号从 0 起，同搜索起始行数）：";
constexpr char kLineStart[] = "第 ";
constexpr char kLineEnd[] = " 行：";
constexpr char kMoreStart[] = "另有 ";
constexpr char kMoreEnd[] = " 行";

}  // namespace

std::vector<UnencodableLine> LinesGbkCannotHold(std::string_view utf8_text) {
    std::vector<UnencodableLine> found;
    std::size_t line = 0;
    std::size_t start = 0;
    while (start < utf8_text.size()) {
        const std::size_t lf = utf8_text.find('\n', start);
        const std::size_t next = lf == std::string_view::npos ? utf8_text.size() : lf + 1;
        std::size_t end = lf == std::string_view::npos ? utf8_text.size() : lf;
        // For "a\r\nb", lf is 2 and end drops to 1. The end > start test keeps an empty line from
        // looking at the byte before it; a last line without LF keeps its CR.
        if (lf != std::string_view::npos && end > start && utf8_text[end - 1] == '\r') {
            --end;
        }
        const std::string_view text = utf8_text.substr(start, end - start);
        if (!text::GbkHoldsUtf8(text)) {
            found.push_back({line, text::GbkFromUtf8(text)});
        }
        // Counts the lines GBK can hold as well, blank ones included, so the number is the line's
        // place in the list.
        ++line;
        start = next;
    }
    return found;
}

std::string UnencodableLinesMessage(const std::vector<UnencodableLine>& lines) {
    std::string message =
        text::Gbk(kLinesStart) + std::to_string(lines.size()) + text::Gbk(kLinesEnd);
    const std::size_t named = std::min(lines.size(), kNamedUnencodableLines);
    for (std::size_t i = 0; i < named; ++i) {
        message += "\n" + text::Gbk(kLineStart) + std::to_string(lines[i].line) +
                   text::Gbk(kLineEnd) + text::QuotedInput(lines[i].gbk_text);
    }
    // With 7 lines, 5 are named and this adds a count of 2; with 5 or fewer there is no tail.
    if (lines.size() > named) {
        message += "\n" + text::Gbk(kMoreStart) + std::to_string(lines.size() - named) +
                   text::Gbk(kMoreEnd);
    }
    return message;
}

}  // namespace velmofax::files
