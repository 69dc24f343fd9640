#pragma once

#include <filesystem>

namespace velmofax::host {

// The directory of the running executable: the home of the progress, keyword and engine files.
// The working directory plays no part.
std::filesystem::path ProgramDirectory();

}  // namespace velmofax::host
