#include "host/process_identity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace velmofax::host {

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

std::int64_t CurrentProcessId() {
    return static_cast<std::int64_t>(::getpid());
}

bool ProcessIsRunning(std::int64_t process_id) {
    if (process_id <= 0 || process_id > INT_MAX) {
        return false;
    }
    // Signal 0 only asks; EPERM means the process is there but belongs to someone else.
    return ::kill(static_cast<pid_t>(process_id), 0) == 0 || errno == EPERM;
}

}  // namespace velmofax::host
