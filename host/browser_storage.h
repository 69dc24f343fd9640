#pragma once

#include <filesystem>

namespace velmofax::host {

// The built-in browser's cookies and site storage, kept from run to run in the program
// directory, so that an engine's passed check also serves later runs (the window's and the
// command line's alike).
inline constexpr char kBrowserStorageFolder[] = "velmofax-browser";

std::filesystem::path BrowserStorageDirectory(const std::filesystem::path& program_directory);

// Removes the browser's cookies and site storage; true when there were any. Throws UserError
// naming the folder when it cannot be removed.
bool RemoveBrowserStorage(const std::filesystem::path& program_directory);

}  // namespace velmofax::host
