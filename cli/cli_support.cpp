#include "cli/cli_support.h"

#include <cstdio>

#include "host/program_directory.h"
#include "text/gbk_codec.h"

namespace velmofax::cli {

void PrintErrorUtf8(std::string_view utf8_message) {
    std::fprintf(stderr, "velmofax-cli: %.*s\n", static_cast<int>(utf8_message.size()),
                 utf8_message.data());
    std::fflush(stderr);
}

void PrintError(std::string_view gbk_message) {
    PrintErrorUtf8(text::Utf8FromGbk(gbk_message));
}

void WriteRaw(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

host::ProgramFiles ProgramFilesOption(const std::string* dir_option) {
    if (dir_option != nullptr) {
        return host::LocateProgramFiles(std::filesystem::path(*dir_option));
    }
    return host::LocateProgramFiles();
}

std::filesystem::path ProgramDirectoryOption(const std::string* dir_option) {
    return ProgramFilesOption(dir_option).directory;
}

harvest::EngineTable EnginesOf(const host::ProgramFiles& files) {
    return harvest::EngineTable::FromProgramDirectory(files.directory, files.shared_directory);
}

}  // namespace velmofax::cli
