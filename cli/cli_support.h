#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/engine_profiles.h"
#include "host/program_directory.h"

namespace velmofax::cli {

// Exit statuses shared by the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;        // a file could not be read or written
inline constexpr int kExitRefused = 2;        // bad usage, bad settings, a run that cannot start
inline constexpr int kExitBlocked = 3;        // harvest: the engine asked for a verification
inline constexpr int kExitEngineFailing = 4;  // harvest: the engine failed page after page

// Arguments as given (UTF-8), without the program and command names.
using Arguments = std::vector<std::string>;

// Prints "velmofax-cli: " + message + LF on standard error; the message is GBK (the program's
// own texts) and is shown as UTF-8.
void PrintError(std::string_view gbk_message);
// The same for a message that is UTF-8 already (usage, system errors).
void PrintErrorUtf8(std::string_view utf8_message);

// Writes GBK bytes to standard output as they are (file contents, addresses).
void WriteRaw(std::string_view bytes);

// The program's files: in --dir DIR when given, else in the program directory chosen as
// host::ChooseProgramFiles says (the executable's folder, or the per-user data folder, created
// when missing). Throws UserError when the per-user folder cannot be made.
host::ProgramFiles ProgramFilesOption(const std::string* dir_option);
// ProgramFilesOption(dir_option).directory.
std::filesystem::path ProgramDirectoryOption(const std::string* dir_option);
// The engines of the program files: velmofaxengines.ini of the program directory, else the one
// beside a system-wide installed program. Throws UserError as EngineTable does.
harvest::EngineTable EnginesOf(const host::ProgramFiles& files);

int RunEnginesCommand(const Arguments& args);
int RunUrlCommand(const Arguments& args);
int RunExtractCommand(const Arguments& args);
int RunMergeCommand(const Arguments& args);
int RunHarvestCommand(int argc, char** argv, const Arguments& args);
int RunRunsCommand(const Arguments& args);
int RunExportCommand(const Arguments& args);

}  // namespace velmofax::cli
