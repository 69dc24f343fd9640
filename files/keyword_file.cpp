/*
 * Moves keyword lists between files and GBK text. Loading normalises the line breaks of the
 * program directory's file but does not guess its encoding, while saving writes the text
 * unchanged. For other lists, the guessed encoding can be handed to the GBK conversion, which
 * drops a byte-order mark only on the UTF-8 path.
 */
#include "files/keyword_file.h"

#include <algorithm>

#include "host/atomic_file.h"
#include "host/file_contents.h"
#include "text/byte_text.h"
#include "text/gbk_codec.h"

namespace velmofax::files {

std::string KeywordTextFromFileBytes(std::string_view bytes) {
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos) {
        bytes = bytes.substr(0, zero);
    }
    std::string text;
    // Lone breaks grow from one byte to two: 1600 bytes reserve 1700, enough for 100 of them
    // without reallocating.
    text.reserve(bytes.size() + bytes.size() / 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            // Skipping the LF keeps a pair one break, so CR CR LF gives two breaks, not three.
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
            text += "\r\n";
        } else if (c == '\n') {
            text += "\r\n";
        } else {
            text += c;
        }
    }
    return text;
}

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string_view WithoutUtf8ByteOrderMark(std::string_view bytes) {
    if (bytes.starts_with(kUtf8ByteOrderMark)) {
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    }
    return bytes;
}

KeywordFileEncoding GuessKeywordFileEncoding(std::string_view bytes) {
    if (bytes.starts_with(kUtf8ByteOrderMark)) {
        return KeywordFileEncoding::kUtf8;
    }
    // Pure ASCII is the same in both encodings, so it counts as GBK and needs no conversion.
    const bool beyond_ascii = std::any_of(
        bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return beyond_ascii && text::IsUtf8(bytes) ? KeywordFileEncoding::kUtf8
                                               : KeywordFileEncoding::kGbk;
}

std::string GbkBytesOfFile(std::string_view bytes, KeywordFileEncoding encoding) {
    if (encoding == KeywordFileEncoding::kGbk) {
        return std::string(bytes);
    }
    return text::GbkFromUtf8(WithoutUtf8ByteOrderMark(bytes));
}

std::optional<std::string> LoadKeywordFile(const std::filesystem::path& program_directory) {
    std::optional<std::string> bytes =
        host::ReadFileIfPresent(program_directory / kKeywordFileName);
    if (!bytes) {
        return std::nullopt;
    }
    return KeywordTextFromFileBytes(*bytes);
}

void SaveKeywordFile(const std::filesystem::path& program_directory, std::string_view text) {
    host::WriteFileAtomically(program_directory / kKeywordFileName, text);
}

}  // namespace velmofax::files
