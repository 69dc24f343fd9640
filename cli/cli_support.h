#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/engine_profiles.h"
#include "host/program_directory.h"
#include "server/open_record.h"

namespace velmofax::cli {

// Exit statuses shared by the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;        // a file could not be read or written
inline constexpr int kExitRefused = 2;        // bad usage, bad settings, a run that cannot start
inline constexpr int kExitBlocked = 3;        // harvest: the engine asked for a verification
inline constexpr int kExitEngineFailing = 4;  // harvest: the engine failed page after page
inline constexpr int kExitInterrupted = 130;  // harvest: a second Ctrl-C, without waiting

// Arguments as given (UTF-8), without the program and command names.
using Arguments = std::vector<std::string>;

// Prints "velmofax-cli: " + message + LF on standard error; the message is GBK (the program's
// own texts) and is shown as UTF-8.
void PrintError(std::string_view gbk_message);
// The same for a message that is UTF-8 already (usage, system errors).
void PrintErrorUtf8(std::string_view utf8_message);

// Writes GBK bytes to standard output as they are (file contents, addresses).
void WriteRaw(std::string_view bytes);

// Flushes standard output; false when that or any write to it so far has failed.
bool FlushStandardOutput();

// Flushes standard output. When anything written to it failed, says so on standard error
// ("cannot write standard output: <reason>") and returns kExitFailure; else `status`.
int FinishStandardOutput(int status);

// An argument (UTF-8) as a message quotes it: as it is up to 200 bytes; a longer one is cut as
// text::QuotedInput cuts GBK.
std::string QuotedArgument(std::string_view utf8);

// The program's files: in --dir DIR when given, else in the program directory chosen as
// host::ChooseProgramFiles says (the executable's folder, or the per-user data folder, created
// when missing). Throws UserError when the per-user folder cannot be made.
host::ProgramFiles ProgramFilesOption(const std::string* dir_option);
// ProgramFilesOption(dir_option).directory.
std::filesystem::path ProgramDirectoryOption(const std::string* dir_option);
// The engines of the program files: velmofaxengines.ini of the program directory, else the one
// beside a system-wide installed program. Throws UserError as EngineTable does.
harvest::EngineTable EnginesOf(const host::ProgramFiles& files);

// The engine a command line names (GBK): by its selector key or its name, as EngineTable::
// FindBySelectorOrName takes them. An unknown one throws UserError: UnknownEngineMessage, then
// the names and selector keys known, one engine a line.
const harvest::Engine& EngineOption(const harvest::EngineTable& engines, std::string_view text);

// Whether a server's address may be used (no password in it, one libpq reads): std::nullopt,
// or the exit status after saying why on standard error.
std::optional<int> CheckServerUrlOption(const std::string& url);

// The record of the commands that read it: with --record URL the one on that PostgreSQL
// server (what the server is away for, kept in the program directory, is sent first), else
// velmofax.db in the program directory. Throws UserError naming the file or the server.
server::OpenedRecord OpenRecordOption(const std::filesystem::path& directory,
                                      const std::string* record_option);

// OpenRecordOption for the commands that only read the record: without --record, a program
// directory that holds no velmofax.db throws UserError naming the folder, and nothing is made.
server::OpenedRecord OpenRecordToRead(const std::filesystem::path& directory,
                                      const std::string* record_option);

int RunEnginesCommand(const Arguments& args);
int RunUrlCommand(const Arguments& args);
int RunExtractCommand(const Arguments& args);
int RunMergeCommand(const Arguments& args);
int RunHarvestCommand(int argc, char** argv, const Arguments& args);
int RunProbeCommand(int argc, char** argv, const Arguments& args);
int RunRunsCommand(const Arguments& args);
int RunClearCommand(const Arguments& args);
int RunExportCommand(const Arguments& args);
int RunQueueCommand(const Arguments& args);
int RunRecordCommand(const Arguments& args);

}  // namespace velmofax::cli
