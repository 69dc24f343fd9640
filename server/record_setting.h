#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmofax::server {

// The window's choice of record, beside the program: velmofaxrecord.ini, whose line
// "record=postgresql://host:port/database" puts the record on that PostgreSQL server. Lines
// starting with ";" or "#" and blank lines are comments.
inline constexpr std::string_view kRecordSettingFileName = "velmofaxrecord.ini";

std::filesystem::path RecordSettingPath(const std::filesystem::path& program_directory);

// The record's location as OpenRecord takes it: empty when the file is missing or names no
// record (the record file velmofax.db), else the server's URL. Throws RecordError (GBK) naming
// the file and the line for anything else in it, and for a URL that carries a password (named
// without it).
std::string ReadRecordSetting(const std::filesystem::path& program_directory);

}  // namespace velmofax::server
