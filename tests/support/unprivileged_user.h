#pragma once

// Failure tests that need a user without root's powers: root writes into read-only folders and
// files, so as root such a check runs in a child process as "nobody" instead of skipping.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmofax::core_test {

inline constexpr uid_t kNobody = 65534;

// Runs `body` as a user without root's powers and gives back what it returned: in this process
// when it is not root, else in a child process as "nobody". std::nullopt when neither can be.
// The child must not use GoogleTest's assertions: what it finds goes back in the string.
inline std::optional<std::string> AsUnprivilegedUser(const std::function<std::string()>& body) {
    if (::geteuid() != 0) {
        return body();
    }
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(3);
        }
        const std::string result = body();
        const ssize_t written = ::write(pipe_ends[1], result.data(), result.size());
        ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 4);
    }
    ::close(pipe_ends[1]);
    if (child < 0) {
        ::close(pipe_ends[0]);
        return std::nullopt;
    }
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
        result.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return result;
}

// As root, hands the folder and everything in it to the user AsUnprivilegedUser runs as, so that
// it works there as the owner would; nothing otherwise.
inline void HandToUnprivilegedUser(const std::filesystem::path& folder) {
    if (::geteuid() != 0) {
        return;
    }
    static_cast<void>(::chown(folder.c_str(), kNobody, kNobody));
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        static_cast<void>(::lchown(entry.path().c_str(), kNobody, kNobody));
    }
}

}  // namespace velmofax::core_test
