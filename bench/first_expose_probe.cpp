#include "bench/first_expose_probe.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace velmofax::bench {
namespace {

long long RealtimeNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// A /proc/<pid>/status field in kB, 0 when it cannot be read.
long long StatusKilobytes(const std::string& pid, const char* field) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::atoll(line.c_str() + prefix.size());
        }
    }
    return 0;
}

// The parent pid from /proc/<pid>/stat, whose second field may hold spaces and parentheses.
long ParentOf(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    long parent = -1;
    rest >> state >> parent;
    return parent;
}

void ReportMemoryAndExit() {
    std::set<long> family = {static_cast<long>(::getpid())};
    // Helper processes may start helpers of their own; walk until nothing new turns up.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            const long pid = std::atol(name.c_str());
            if (family.count(pid) == 0 && family.count(ParentOf(name)) != 0) {
                family.insert(pid);
                grew = true;
            }
        }
    }
    long long helpers_kb = 0;
    for (long pid : family) {
        if (pid != ::getpid()) {
            helpers_kb += StatusKilobytes(std::to_string(pid), "VmHWM");
        }
    }
    std::printf("peak_rss_kb=%lld helpers_peak_rss_kb=%lld helpers=%zu\n",
                StatusKilobytes("self", "VmHWM"), helpers_kb, family.size() - 1);
    std::fflush(stdout);
    std::_Exit(0);
}

class FirstExposeProbe final : public QObject {
public:
    explicit FirstExposeProbe(int idle_seconds) : idle_seconds_(idle_seconds) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window != nullptr && window->isExposed()) {
                seen_ = true;
                std::printf("exposed_ns=%lld\n", RealtimeNanoseconds());
                std::fflush(stdout);
                if (idle_seconds_ <= 0) {
                    std::_Exit(0);
                }
                QTimer::singleShot(idle_seconds_ * 1000, [] { ReportMemoryAndExit(); });
            }
        }
        return false;
    }

private:
    int idle_seconds_;
    bool seen_ = false;
};

}  // namespace

void InstallFirstExposeProbe(int idle_seconds) {
    QCoreApplication::instance()->installEventFilter(new FirstExposeProbe(idle_seconds));
}

int TakeIdleSeconds(int& argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--idle") {
            const int seconds = std::atoi(argv[i + 1]);
            // Shift the rest down, the closing null pointer included.
            for (int j = i; j + 2 <= argc; ++j) {
                argv[j] = argv[j + 2];
            }
            argc -= 2;
            return seconds;
        }
    }
    return 0;
}

}  // namespace velmofax::bench
