#include "harvest/contact_kinds_file.h"

#include <string>

#include "host/atomic_file.h"
#include "host/file_contents.h"
#include "text/byte_text.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::harvest {
namespace {

// UTF-8 here, GBK when raised. The file's path, then what it holds, go between the parts.
constexpr std::string_view kBadFile = "识别设置文件 ";
constexpr std::string_view kBadFileMiddle = " 的内容“";
constexpr std::string_view kBadFileEnd = "”无法识别，本次只识别传真。";

}  // namespace

std::optional<ContactKinds> ReadContactKindsFile(const std::filesystem::path& program_directory) {
    const std::filesystem::path file = program_directory / kContactKindsFileName;
    const std::optional<std::string> content = host::ReadFileIfPresent(file);
    if (!content) {
        return std::nullopt;
    }
    std::string_view line = *content;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.remove_suffix(1);
    }
    if (const std::optional<ContactKinds> kinds = ParseContactKinds(line, nullptr)) {
        return kinds;
    }
    throw UserError(text::Gbk(std::string(kBadFile) + file.string() + std::string(kBadFileMiddle)) +
                    text::QuotedInput(std::string(line)) + text::Gbk(kBadFileEnd));
}

void WriteContactKindsFile(const std::filesystem::path& program_directory, ContactKinds kinds) {
    host::WriteFileAtomically(program_directory / kContactKindsFileName,
                              ContactKindsList(kinds) + "\r\n");
}

}  // namespace velmofax::harvest
