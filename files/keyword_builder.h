#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmofax::files {

// The keyword list builder's commands over its three memos' texts (GBK, CR LF line breaks as the
// memos hold them). A memo's lines are those of text::SplitMemoLines: the empty piece after a
// final break is not a line, an empty piece anywhere else is, and a line reads as at most
// text::kMaxMemoLineBytes bytes.

// The file name the Save dialog proposes, in the program directory. UTF-8, as file names are.
inline constexpr std::string_view kDefaultKeywordListFileName = "搜索关键词列表文件.txt";

// The memos' texts when the program starts: four category phrases, and three markers of which
// the last is empty (full-width colons). Each line is followed by CR LF.
std::string DefaultCategoryText();
std::string DefaultMarkerText();

// Create: every category line crossed with every marker line, category outer, joined by one
// space without any trimming; each generated line followed by CR LF. Empty when either memo has
// no lines.
std::string CreateKeywordLines(std::string_view category_text, std::string_view marker_text);

// Enable: the keyword list's text with each line of the result memo added as a new last line,
// each followed by CR LF. A list that does not end with a line break gets one first, so the
// first added line stands on a line of its own; no result lines, no change.
std::string AppendLines(std::string_view keyword_list_text, std::string_view result_text);

// Save: the result memo's text byte for byte, replacing the file as a whole or not at all;
// failures throw UserError naming the file.
void SaveKeywordListFile(const std::filesystem::path& path, std::string_view result_text);

}  // namespace velmofax::files
