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
// encoded as the profile of the engine that the selector's text chooses says (of the built-in
// engines, Youdao takes the plain line, Live the UTF-8 percent-encoded line, the others the
// URL-encoded line); a text that chooses no engine gives the URL-encoded line.
std::string KeywordText(std::string_view keyword_line, std::string_view selector_text,
                        const EngineTable& engines);

}  // namespace velmofax::harvest
