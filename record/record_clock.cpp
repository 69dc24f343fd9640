/*
 * Turns a moment into ISO 8601 local text with its UTC offset. LocalTimeNow takes the machine's
 * offset and passes it to IsoTime, and SystemClock hands out LocalTimeNow as a RecordClock.
 */
#include "record/record_clock.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace velmofax::record {

std::string IsoTime(std::chrono::system_clock::time_point time, std::chrono::seconds utc_offset) {
    using namespace std::chrono;
    // Shifting by the offset first lets the UTC calendar types below yield local fields.
    const auto local = floor<seconds>(time) + utc_offset;
    const auto day = floor<days>(local);
    const year_month_day date(day);
    const hh_mm_ss<seconds> clock(local - day);
    const long offset_minutes = static_cast<long>(utc_offset.count() / 60);
    // The sign is printed apart from the digits: -12600 seconds is -210 minutes, printed as
    // "-03:30". At -30 minutes the hour part is 0 and could not carry the sign.
    const long magnitude = std::labs(offset_minutes);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld%c%02ld:%02ld",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long>(clock.hours().count()),
                  static_cast<long>(clock.minutes().count()),
                  static_cast<long>(clock.seconds().count()), offset_minutes < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
    return text;
}

std::string LocalTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    struct tm local {};
    ::localtime_r(&seconds, &local);
    return IsoTime(now, std::chrono::seconds(local.tm_gmtoff));
}

RecordClock SystemClock() {
    return &LocalTimeNow;
}

}  // namespace velmofax::record
