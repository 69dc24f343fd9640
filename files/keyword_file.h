#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmofax::files {

inline constexpr std::string_view kKeywordFileName = "velmofaxbody.ini";

// A keyword file's bytes as the keyword list takes them: every line break (CR LF, a lone LF, a
// lone CR) becomes CR LF, and a zero byte ends the text. Also for keyword lists read from other
// files.
std::string KeywordTextFromFileBytes(std::string_view bytes);

// The keyword list's text from the program directory's keyword file, or std::nullopt when there
// is none (the list then keeps the text it has). A file that is there but cannot be read throws
// UserError naming it. An empty file is an empty list, not a missing one.
std::optional<std::string> LoadKeywordFile(const std::filesystem::path& program_directory);

// Replaces the keyword file with the list's text byte for byte, as a whole or not at all; a
// failure throws UserError naming the file, for the caller to show.
void SaveKeywordFile(const std::filesystem::path& program_directory, std::string_view text);

}  // namespace velmofax::files
