#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmofax::record {

// How much of the page line that held a label the record keeps, in characters.
inline constexpr std::size_t kExcerptCharacters = 300;
// Of those, how many stand before the label when the line has to be cut.
inline constexpr std::size_t kExcerptLeadCharacters = 60;

// The page line (GBK, up to 4096 bytes) as the record keeps it, in UTF-8: the whole line when
// it has at most kExcerptCharacters characters; otherwise that many characters around the
// first fax label ("传真", or "fax" in any case), cut between characters, with "…" where text was
// left out. A line without a label keeps its beginning.
std::string SourceExcerpt(std::string_view gbk_line);

}  // namespace velmofax::record
