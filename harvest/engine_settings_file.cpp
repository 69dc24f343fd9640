#include "harvest/engine_settings_file.h"

#include <optional>

#include "harvest/engine_profiles.h"
#include "host/file_contents.h"
#include "text/byte_text.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::harvest {
namespace {

// A bad line is quoted in the message; a binary file could make that line megabytes long.
constexpr std::size_t kMaxQuotedLineBytes = 200;

std::string PathText(const std::filesystem::path& file) {
    return text::GbkFromUtf8(file.string());
}

// The line as the message quotes it: cut on a character boundary when it is very long.
std::string QuotedLine(std::string_view line) {
    if (line.size() <= kMaxQuotedLineBytes) {
        return std::string(line);
    }
    std::size_t end = 0;
    while (end < kMaxQuotedLineBytes) {
        const std::size_t width =
            text::IsGbkLeadByte(static_cast<unsigned char>(line[end])) ? 2 : 1;
        if (end + width > kMaxQuotedLineBytes) {
            break;
        }
        end += width;
    }
    return std::string(line.substr(0, end)) + "...";
}

[[noreturn]] void ThrowBadLine(const std::filesystem::path& file, std::size_t line_number,
                               std::string_view line) {
    throw UserError(text::Gbk("引擎设置文件 ") + PathText(file) + text::Gbk(" 第 ") +
                    std::to_string(line_number) + text::Gbk(" 行有误：") + QuotedLine(line));
}

bool IsHostNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

bool IsValidPort(std::string_view port) {
    if (port.empty() || port.size() > 5 || port[0] == '0') {
        return false;
    }
    long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return value <= 65535;
}

const EngineProfile* ProfileNamed(std::string_view name) {
    for (const EngineProfile& profile : EngineProfiles()) {
        if (profile.name == name) {
            return &profile;
        }
    }
    return nullptr;
}

struct ParsedLine {
    std::size_t number;
    std::string_view text;
    EngineHostSetting setting;
};

std::optional<EngineHostSetting> ParseSettingLine(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const EngineProfile* profile = ProfileNamed(line.substr(0, equals));
    if (profile == nullptr) {
        return std::nullopt;
    }
    const std::string_view hosts = line.substr(equals + 1);
    const std::size_t space = hosts.find(' ');
    const std::string_view home = hosts.substr(0, space);
    const std::string_view query = space == std::string_view::npos ? home : hosts.substr(space + 1);
    if (!IsValidEngineHost(home) || !IsValidEngineHost(query)) {
        return std::nullopt;
    }
    return EngineHostSetting{std::string(profile->name), std::string(home), std::string(query)};
}

}  // namespace

bool IsValidEngineHost(std::string_view host) {
    const std::size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        if (!IsHostNameByte(c)) {
            return false;
        }
    }
    return colon == std::string_view::npos || IsValidPort(host.substr(colon + 1));
}

std::vector<EngineHostSetting> ParseEngineSettings(std::string_view content,
                                                   const std::filesystem::path& file) {
    std::vector<ParsedLine> parsed;
    std::size_t line_number = 0;
    std::size_t start = 0;
    while (start < content.size()) {
        ++line_number;
        const std::size_t lf = content.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? content.size() : lf;
        const std::size_t next = lf == std::string_view::npos ? content.size() : lf + 1;
        if (lf != std::string_view::npos && end > start && content[end - 1] == '\r') {
            --end;
        }
        const std::string_view line = content.substr(start, end - start);
        start = next;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::optional<EngineHostSetting> setting = ParseSettingLine(line);
        if (!setting) {
            ThrowBadLine(file, line_number, line);
        }
        for (const ParsedLine& earlier : parsed) {
            if (earlier.setting.name == setting->name) {
                ThrowBadLine(file, line_number, line);
            }
        }
        parsed.push_back({line_number, line, std::move(*setting)});
    }

    // Every engine's home host after the file: selection is by the home host, so two engines
    // with the same one would leave the second unreachable. The later of two clashing lines is
    // the bad one (a line clashing with a built-in host is bad itself); swapping two engines'
    // hosts is fine.
    struct FinalHome {
        std::string_view name;
        std::string_view home_host;
        std::size_t line_number;  // 0: built in
    };
    std::vector<FinalHome> homes;
    for (const EngineProfile& profile : EngineProfiles()) {
        homes.push_back({profile.name, profile.builtin_home_host, 0});
    }
    for (const ParsedLine& line : parsed) {
        for (FinalHome& home : homes) {
            if (home.name == line.setting.name) {
                home.home_host = line.setting.home_host;
                home.line_number = line.number;
            }
        }
    }
    for (const ParsedLine& line : parsed) {
        for (const FinalHome& other : homes) {
            if (other.name != line.setting.name && other.home_host == line.setting.home_host &&
                other.line_number < line.number) {
                ThrowBadLine(file, line.number, line.text);
            }
        }
    }

    std::vector<EngineHostSetting> settings;
    settings.reserve(parsed.size());
    for (ParsedLine& line : parsed) {
        settings.push_back(std::move(line.setting));
    }
    return settings;
}

std::vector<EngineHostSetting> ReadEngineSettingsFile(const std::filesystem::path& file) {
    const std::optional<std::string> content = host::ReadFileIfPresent(file);
    if (!content) {
        return {};  // the file is optional
    }
    return ParseEngineSettings(*content, file);
}

}  // namespace velmofax::harvest
