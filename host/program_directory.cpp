#include "host/program_directory.h"

#include <system_error>

namespace velmofax::host {

std::filesystem::path ProgramDirectory() {
    std::error_code error;
    // Linux names the running executable here; elsewhere this needs the platform's own call.
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::filesystem::current_path(error);
    }
    return executable.parent_path();
}

}  // namespace velmofax::host
