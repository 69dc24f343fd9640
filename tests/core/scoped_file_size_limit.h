#pragma once

#include <sys/resource.h>

#include <csignal>

namespace velmofax::core_test {

// Makes writes past `bytes` fail as on a full disk (EFBIG instead of a signal) until the end of
// the scope. The tests run as root, so permission bits cannot make a write fail.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_limit_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = old_limit_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_limit_);
        std::signal(SIGXFSZ, old_handler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    struct rlimit old_limit_ {};
    void (*old_handler_)(int) = SIG_DFL;
};

}  // namespace velmofax::core_test
