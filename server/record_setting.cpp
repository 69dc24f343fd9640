/*
 * Reads the small settings file beside the program and returns the server URL it names, or an
 * empty string when it names none. The file is taken line by line, and the first line that is not
 * understood ends the reading with an error giving file and line number. A URL is checked as soon
 * as it is read, so a bad one is reported with its line and not later when connecting.
 */
#include "server/record_setting.h"

#include <algorithm>
#include <optional>

#include "host/file_contents.h"
#include "record/record_error.h"
#include "server/postgres_url.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::server {
namespace {

// Messages (UTF-8 here, GBK when raised): the file, then the line number, then what is wrong.
constexpr std::string_view kCannotRead = "无法读取记录设置文件 ";
constexpr std::string_view kLine = " 第 ";
constexpr std::string_view kLineEnd = " 行：";
constexpr std::string_view kUnknownLine =
    "无法识别。只认 record=postgresql://主机:端口/数据库 这一行（以 ; 或 # 开头的是注释）。";
constexpr std::string_view kTwice = "record= 写了不止一次。";

constexpr std::string_view kKey = "record";

// Counting "\r" as a space lets files with Windows line ends work. For " ab " first is 1 and the
// last hit 2, so the length is 2 - 1 + 1 = 2.
std::string_view Trimmed(std::string_view text) {
    const std::string_view spaces = " \t\r\n";
    const std::size_t first = text.find_first_not_of(spaces);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

}  // namespace

std::filesystem::path RecordSettingPath(const std::filesystem::path& program_directory) {
    return program_directory / kRecordSettingFileName;
}

std::string ReadRecordSetting(const std::filesystem::path& program_directory) {
    const std::filesystem::path path = RecordSettingPath(program_directory);
    std::optional<std::string> bytes;
    try {
        bytes = host::ReadFileIfPresent(path);
    } catch (const UserError& error) {
        // Rethrown with the same text, so that callers have one error type to catch for anything
        // wrong with the file.
        throw record::RecordError(error.what());
    }
    if (!bytes) {
        return {};
    }
    // Always throws, and the loop relies on that: the code after each call assumes the line was
    // good. The reason must be in GBK already, so it is joined on after the conversion of the
    // rest.
    const auto fail = [&](int line, const std::string& gbk_reason) {
        throw record::RecordError(text::Gbk(std::string(kCannotRead) + path.string() +
                                            std::string(kLine) + std::to_string(line) +
                                            std::string(kLineEnd)) +
                                  gbk_reason);
    };
    std::string_view rest = *bytes;
    // A file saved by Notepad may start with a byte order mark.
    if (rest.starts_with("\xEF\xBB\xBF")) {
        rest.remove_prefix(3);
    }
    // Optional, so that an empty "record=" still counts as written and a second such line is
    // refused.
    std::optional<std::string> location;
    // The number goes up for blank and comment lines too, so it matches what an editor shows.
    for (int line = 1; !rest.empty(); ++line) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view text = Trimmed(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (text.empty() || text.starts_with(';') || text.starts_with('#')) {
            continue;
        }
        const std::size_t equals = text.find('=');
        // Spaces around the key are allowed, but its case matters: "Record=" is not recognised.
        if (equals == std::string_view::npos || Trimmed(text.substr(0, equals)) != kKey) {
            fail(line, text::Gbk(kUnknownLine));
        }
        if (location) {
            fail(line, text::Gbk(kTwice));
        }
        // Split at the first "=", so those inside the URL's own parameters stay part of the value.
        location = std::string(Trimmed(text.substr(equals + 1)));
        if (!location->empty()) {
            try {
                CheckServerUrl(*location);
            } catch (const record::RecordError& error) {
                // The URL check knows nothing of the file, so its message becomes the reason
                // behind the file name and line.
                fail(line, error.what());
            }
        }
    }
    return location.value_or(std::string());
}

}  // namespace velmofax::server
