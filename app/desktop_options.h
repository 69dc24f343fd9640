#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmofax::app {

// What velmofax's command line asks for, before any window exists: --help and --version must
// work without a display. Other arguments are Qt's (-style, -platform ...) and pass on to it.
// --version is answered by the executable's main(), the one file that sees the build's commit
// (so that a new commit relinks the programs, not every test).
struct DesktopOptions {
    bool help = false;
    bool version = false;
    std::optional<std::filesystem::path> dir;  // --dir DIR
    std::string error;                         // a usage error, UTF-8; empty when none
};

DesktopOptions ParseDesktopOptions(int argc, char** argv);

// The text of velmofax --help: what the program is, its options, and where its files are (the
// folder this user's run would use, or why there is none), UTF-8.
std::string DesktopHelpText(const std::optional<std::filesystem::path>& dir);

}  // namespace velmofax::app
