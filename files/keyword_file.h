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

// What a keyword list file given on the command line is written in.
enum class KeywordFileEncoding { kGbk, kUtf8 };

// The encoding a keyword list file is read in when none is given: UTF-8 when the file starts
// with the UTF-8 byte-order mark, or is well-formed UTF-8 holding at least one character beyond
// ASCII; else GBK, as the program's own files are. (A short GBK text may happen to be well-formed
// UTF-8 as well; the caller lets the user decide then.)
KeywordFileEncoding GuessKeywordFileEncoding(std::string_view bytes);

// The bytes of a file in `encoding` as GBK bytes: UTF-8 without its byte-order mark, converted
// ("?" for what GBK cannot hold); GBK as it is.
std::string GbkBytesOfFile(std::string_view bytes, KeywordFileEncoding encoding);
// The UTF-8 text of a UTF-8 file, without its byte-order mark.
std::string_view WithoutUtf8ByteOrderMark(std::string_view bytes);

// The keyword list's text from the program directory's keyword file, or std::nullopt when there
// is none (the list then keeps the text it has). A file that is there but cannot be read throws
// UserError naming it. An empty file is an empty list, not a missing one.
std::optional<std::string> LoadKeywordFile(const std::filesystem::path& program_directory);

// Replaces the keyword file with the list's text byte for byte, as a whole or not at all; a
// failure throws UserError naming the file, for the caller to show.
void SaveKeywordFile(const std::filesystem::path& program_directory, std::string_view text);

}  // namespace velmofax::files
