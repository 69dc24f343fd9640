#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmofax::host {

// Where the program keeps its files: velmofaxscan.ini, velmofaxbody.ini, velmofaxengines.ini and
// the harvest record.
struct ProgramFiles {
    // The folder the files are read from and written to.
    std::filesystem::path directory;
    // Set only when `directory` is the per-user data folder: the executable's folder, whose
    // engines file (shipped with the program or put there by an administrator) is read when the
    // user has none of their own.
    std::filesystem::path shared_directory;

    bool PerUser() const { return !shared_directory.empty(); }
};

// What the choice of the program directory depends on. The program takes them from the running
// process (ProcessProgramDirectoryInputs); tests give their own.
struct ProgramDirectoryInputs {
    std::filesystem::path executable_directory;
    // Whether this user may create and replace files in a folder.
    std::function<bool(const std::filesystem::path&)> writable;
    std::optional<std::string> xdg_data_home;         // $XDG_DATA_HOME, when set
    std::optional<std::string> home;                  // $HOME, else the account's home folder
    std::optional<std::filesystem::path> dir_option;  // --dir DIR
};

// The program directory:
//   1. --dir DIR when given;
//   2. else the executable's folder, when the user can write there and it is none of the
//      package manager's program folders (/usr/bin ...: even root's files do not belong there);
//   3. else the per-user data folder, $XDG_DATA_HOME/velmofax, or ~/.local/share/velmofax when
//      the variable is unset, empty or not an absolute path.
// Throws UserError when the per-user folder is needed and there is no home folder to put it in.
ProgramFiles ChooseProgramFiles(const ProgramDirectoryInputs& inputs);

// The inputs as this process sees them.
ProgramDirectoryInputs ProcessProgramDirectoryInputs(
    std::optional<std::filesystem::path> dir_option = std::nullopt);

// The choice for this process; a per-user folder that does not exist yet is created (mode 0700,
// with any missing parents). Throws UserError when it cannot be created.
ProgramFiles LocateProgramFiles(std::optional<std::filesystem::path> dir_option = std::nullopt);

// LocateProgramFiles().directory: the home of the program's files.
std::filesystem::path ProgramDirectory();

// The folder of the running executable. The working directory plays no part.
std::filesystem::path ExecutableDirectory();

// Creates `directory` and any missing parents with mode 0700; an existing folder is left as it
// is. Throws UserError naming the folder when one cannot be created.
void CreatePrivateDirectory(const std::filesystem::path& directory);

}  // namespace velmofax::host
