#pragma once

// The id of a process that has ended, for records that name a program which no longer runs.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmofax::testing {

inline pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace velmofax::testing
