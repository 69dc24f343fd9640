#include "files/keyword_file.h"

#include "host/atomic_file.h"
#include "host/file_contents.h"

namespace velmofax::files {

std::string KeywordTextFromFileBytes(std::string_view bytes) {
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos) {
        bytes = bytes.substr(0, zero);
    }
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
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
