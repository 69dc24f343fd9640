#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmofax::cli {

// Exit statuses shared by the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // a file could not be read or written
inline constexpr int kExitRefused = 2;  // bad usage, bad settings, a run that cannot start

// Arguments as given (UTF-8), without the program and command names.
using Arguments = std::vector<std::string>;

// Prints "velmofax-cli: " + message + LF on standard error; the message is GBK (the program's
// own texts) and is shown as UTF-8.
void PrintError(std::string_view gbk_message);
// The same for a message that is UTF-8 already (usage, system errors).
void PrintErrorUtf8(std::string_view utf8_message);

// Writes GBK bytes to standard output as they are (file contents, addresses).
void WriteRaw(std::string_view bytes);

// --dir DIR when given, else the executable's directory.
std::filesystem::path ProgramDirectoryOption(const std::string* dir_option);

int RunEnginesCommand(const Arguments& args);
int RunUrlCommand(const Arguments& args);
int RunExtractCommand(const Arguments& args);
int RunMergeCommand(const Arguments& args);
int RunHarvestCommand(int argc, char** argv, const Arguments& args);
int RunRunsCommand(const Arguments& args);
int RunExportCommand(const Arguments& args);

}  // namespace velmofax::cli
