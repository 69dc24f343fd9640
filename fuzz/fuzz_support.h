#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmofax::fuzz {

// The input as bytes.
inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Stops the run with the input saved as a finding: what a harness calls when a property fails.
[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "property failed: %s\n%.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

inline void Check(bool holds, const char* what, std::string_view detail = {}) {
    if (!holds) {
        Fail(what, detail);
    }
}

// A folder for the harnesses that write files, in memory where the system offers it (/dev/shm)
// so that the flush before each rename costs nothing; removed when the run ends.
inline const std::filesystem::path& ScratchDirectory() {
    // Never destroyed: the clean-up at exit still needs it.
    static const std::filesystem::path* const dir = new std::filesystem::path([] {
        std::filesystem::path base = "/dev/shm";
        std::error_code error;
        if (!std::filesystem::is_directory(base, error)) {
            base = std::filesystem::temp_directory_path();
        }
        std::filesystem::path made = base / ("velmofax-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDirectory(), ignored);
        });
        return made;
    }());
    return *dir;
}

}  // namespace velmofax::fuzz
