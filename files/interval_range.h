#pragma once

#include <algorithm>
#include <cstdint>

namespace velmofax::files {

// The interval between page polls, in whole seconds: the range of the interval field, of the
// progress file's line 4 and of the command line's --interval. Every value from outside is
// brought into it with ClampInterval.
inline constexpr int kMinIntervalSeconds = 1;
inline constexpr int kMaxIntervalSeconds = 1000;
inline constexpr int kDefaultIntervalSeconds = 8;

constexpr int ClampInterval(std::int64_t seconds) {
    return static_cast<int>(
        std::clamp<std::int64_t>(seconds, kMinIntervalSeconds, kMaxIntervalSeconds));
}

}  // namespace velmofax::files
