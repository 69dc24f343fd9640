#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace velmofax::record {

// The record's times are ISO 8601 local times with their offset from UTC, to the second
// ("2024-05-01T09:30:15+08:00"): they read the same in the window, in a spreadsheet and in the
// sqlite3 shell, and still say the moment exactly when the machine's time zone changes.
//
// Whoever writes the record asks a clock for "now", so tests can hand in fixed times.
using RecordClock = std::function<std::string()>;

// The time as ISO 8601 text at the given offset from UTC.
std::string IsoTime(std::chrono::system_clock::time_point time, std::chrono::seconds utc_offset);

// The machine's clock, at the machine's offset at that moment.
std::string LocalTimeNow();
RecordClock SystemClock();

}  // namespace velmofax::record
