#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmofax::host {

// The whole content of a file as bytes, or std::nullopt when there is no such file. A file that
// is there but cannot be opened or read (a folder of that name, no permission, an I/O error)
// throws UserError naming it: "Cannot open file <path>: <reason>" or "Cannot read file ...".
std::optional<std::string> ReadFileIfPresent(const std::filesystem::path& path);

}  // namespace velmofax::host
