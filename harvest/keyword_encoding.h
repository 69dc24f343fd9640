#pragma once

#include <string>
#include <string_view>

namespace velmofax::harvest {

class EngineTable;

// The URL-encoded keyword: letters and digits stay, space becomes "+", every other byte
// becomes "%" and two upper-case hex digits.
std::string UrlEncodeKeyword(std::string_view gbk);

// Every byte, whatever its value, as "%" and two upper-case hex digits.
std::string PercentEncodeBytes(std::string_view bytes);

// The keyword text for a keyword line: the line trimmed of bytes 0x00-0x20 at both ends, then
// encoded as the engine selector's text decides: the Youdao key gives the plain line, the Live
// key the UTF-8 percent-encoded line, any other text (one that names no engine included) the
// URL-encoded line.
std::string KeywordText(std::string_view keyword_line, std::string_view selector_text,
                        const EngineTable& engines);

}  // namespace velmofax::harvest
