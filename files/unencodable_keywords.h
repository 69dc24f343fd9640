#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmofax::files {

// A keyword line holding characters that GBK cannot hold: a search would send each of them as
// "?" (Korean, emoji and the like typed into the list or read from a UTF-8 file).
struct UnencodableLine {
    std::size_t line = 0;  // from 0, as the starting line counts
    std::string gbk_text;  // the line as it would be searched, "?" in place of each such character
};

// The lines of a keyword list's UTF-8 text, split as the list splits it (at LF, a CR before it
// dropped; nothing after a final line break), that GBK cannot hold whole.
std::vector<UnencodableLine> LinesGbkCannotHold(std::string_view utf8_text);

// How many of them a message names; the rest it counts.
inline constexpr std::size_t kNamedUnencodableLines = 5;

// "关键字列表有 2 行含有 GBK 编码无法表示的字符，搜索时这些字符将变成“?”（行号从 0
// 起，同搜索起始行数）：" and, on a line each, "第 3 行：?? 传真" for the first
// kNamedUnencodableLines lines, then "另有 4 行" (GBK).
std::string UnencodableLinesMessage(const std::vector<UnencodableLine>& lines);

}  // namespace velmofax::files
