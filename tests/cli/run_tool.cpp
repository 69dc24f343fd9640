#include "tests/cli/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmofax::cli_test {
namespace {

void ThrowSystemError(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void CloseIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

std::string ToolPath() {
    return VELMOFAX_CLI_PATH;
}

ToolResult RunTool(const std::vector<std::string>& args, std::string_view input,
                   const char* stdout_path) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
        ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ThrowSystemError("pipe");
    }
    if (stdout_path != nullptr) {
        const int file = ::open(stdout_path, O_WRONLY | O_CLOEXEC);
        if (file < 0) {
            ThrowSystemError(stdout_path);
        }
        ::close(out_pipe[1]);
        out_pipe[1] = file;
    }
    const std::string path = ToolPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        ThrowSystemError("fork");
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::dup2(in_pipe[0], STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    int to_child = in_pipe[1];
    int from_out = out_pipe[0];
    int from_err = err_pipe[0];
    // A tool that exits without reading all its input must not kill us with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    ::fcntl(to_child, F_SETFL, O_NONBLOCK);
    if (input.empty()) {
        CloseIfOpen(to_child);
    }

    // Read both outputs and feed the input at the same time, so that no pipe fills up and
    // blocks the tool.
    ToolResult result;
    std::size_t written = 0;
    char buffer[65536];
    while (to_child >= 0 || from_out >= 0 || from_err >= 0) {
        pollfd fds[3] = {{to_child, POLLOUT, 0}, {from_out, POLLIN, 0}, {from_err, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowSystemError("poll");
        }
        if (to_child >= 0 && fds[0].revents != 0) {
            const ssize_t n = ::write(to_child, input.data() + written, input.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            }
            if ((n < 0 && errno != EAGAIN) || written == input.size()) {
                CloseIfOpen(to_child);
            }
        }
        int* readers[2] = {&from_out, &from_err};
        std::string* sinks[2] = {&result.out, &result.err};
        for (int i = 0; i < 2; ++i) {
            if (*readers[i] >= 0 && fds[i + 1].revents != 0) {
                const ssize_t n = ::read(*readers[i], buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    CloseIfOpen(*readers[i]);
                }
            }
        }
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            ThrowSystemError("waitpid");
        }
    }
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.exit_code = -WTERMSIG(status);
    }
    return result;
}

}  // namespace velmofax::cli_test
