#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "harvest/contact_extractor.h"

namespace velmofax::harvest {

// velmofaxkinds.ini in the program directory: the window's 识别 choice, kept across starts beside
// the progress file (whose four lines stay as they are). One line, the kinds as the command
// line's --kinds writes them ("fax,mobile"), CR LF after it.
inline constexpr std::string_view kContactKindsFileName = "velmofaxkinds.ini";

// The kinds the file holds; none when there is no file. A file that holds anything else throws
// UserError naming the file and what it holds.
std::optional<ContactKinds> ReadContactKindsFile(const std::filesystem::path& program_directory);

// Replaces the file as a whole; a failure throws UserError naming it and leaves the old one.
void WriteContactKindsFile(const std::filesystem::path& program_directory, ContactKinds kinds);

}  // namespace velmofax::harvest
