#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmofax::harvest {

// velmofaxengines.ini, the optional file in the program directory that points engines at other
// hosts (a mirror, a proxy, a test server). ASCII lines, ending at LF or CR LF:
//
//   Name=home-host              the engine's home and query host
//   Name=home-host query-host   exactly one space between the two
//   # comment                   a line whose first byte is '#'
//                               an empty line
//
// Name is one of Baidu, Google, Yahoo, Soso, Sogou, Gougou, Youdao, Live, Zhongsou, 114search,
// spelled exactly. A host is one or more of A-Z a-z 0-9 '.' '-', optionally followed by ':' and
// a port from 1 to 65535 without leading zeros. Nothing else is allowed on a line: no spaces
// around '=', none at the ends. An engine without a line keeps its built-in hosts.
//
// A line that does not parse, names no engine, names an engine a second time, or gives a home
// host that another engine ends up with too (that engine could no longer be chosen) makes the
// whole file bad.

struct EngineHostSetting {
    std::string name;  // "Baidu" ...
    std::string home_host;
    std::string query_host;  // the home host when the line gives one host
};

// The settings of the file, in the order of its lines; none when the file does not exist.
// Throws UserError when the file exists but cannot be read ("Cannot open file <path>: <reason>"
// ...), or when it is bad ("引擎设置文件 <path> 第 <n> 行有误：<line>", the first bad line).
std::vector<EngineHostSetting> ReadEngineSettingsFile(const std::filesystem::path& file);

// The same over the file's content; `file` only names it in messages.
std::vector<EngineHostSetting> ParseEngineSettings(std::string_view content,
                                                   const std::filesystem::path& file);

// host[:port] as the file allows it.
bool IsValidEngineHost(std::string_view host);

}  // namespace velmofax::harvest
