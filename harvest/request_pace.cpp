#include "harvest/request_pace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace velmofax::harvest {
namespace {

RequestPace::RandomSource SystemRandom() {
    auto generator = std::make_shared<std::mt19937_64>(std::random_device{}());
    return [generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(*generator); };
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// A whole number of at most `max_digits` digits.
std::optional<int> SmallNumber(std::string_view text, std::size_t max_digits) {
    if (!IsAllDigits(text) || text.size() > max_digits) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<unsigned> MonthNumber(std::string_view token) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (token == kMonths[i]) {
            return static_cast<unsigned>(i + 1);
        }
    }
    return std::nullopt;
}

// "08:49:37" as seconds of the day.
std::optional<int> TimeOfDay(std::string_view token) {
    if (token.size() != 8 || token[2] != ':' || token[5] != ':') {
        return std::nullopt;
    }
    const std::optional<int> hours = SmallNumber(token.substr(0, 2), 2);
    const std::optional<int> minutes = SmallNumber(token.substr(3, 2), 2);
    const std::optional<int> seconds = SmallNumber(token.substr(6, 2), 2);
    if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 60) {
        return std::nullopt;
    }
    return *hours * 3600 + *minutes * 60 + *seconds;
}

// The three date forms HTTP allows. Each gives a weekday first, then, in some order, a day, a
// month name, a year and a time; the day always comes before the year.
std::optional<std::chrono::system_clock::time_point> HttpDate(std::string_view value) {
    std::vector<std::string_view> tokens;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        const bool separator =
            i == value.size() || value[i] == ' ' || value[i] == ',' || value[i] == '-';
        if (separator) {
            if (start != std::string_view::npos) {
                tokens.push_back(value.substr(start, i - start));
                start = std::string_view::npos;
            }
        } else if (start == std::string_view::npos) {
            start = i;
        }
    }
    if (tokens.size() < 5) {
        return std::nullopt;
    }
    std::optional<int> day;
    std::optional<int> year;
    std::optional<unsigned> month;
    std::optional<int> time;
    bool year_has_two_digits = false;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        if (std::optional<unsigned> m = MonthNumber(token); m && !month) {
            month = m;
        } else if (std::optional<int> t = TimeOfDay(token); t && !time) {
            time = t;
        } else if (IsAllDigits(token) && !day) {
            day = SmallNumber(token, 2);
            if (!day) {
                return std::nullopt;
            }
        } else if (IsAllDigits(token) && !year) {
            year = SmallNumber(token, 4);
            if (!year || (token.size() != 4 && token.size() != 2)) {
                return std::nullopt;
            }
            year_has_two_digits = token.size() == 2;
        } else if (token != "GMT" || i + 1 != tokens.size()) {
            return std::nullopt;
        }
    }
    if (!day || !year || !month || !time) {
        return std::nullopt;
    }
    if (year_has_two_digits) {
        *year += *year < 70 ? 2000 : 1900;
    }
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(*month),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    return std::chrono::sys_days(date) + std::chrono::seconds(*time);
}

std::string_view Trimmed(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
    }
    return value;
}

}  // namespace

RequestPace::RequestPace() : RequestPace(SystemRandom()) {}

RequestPace::RequestPace(RandomSource random) : random_(std::move(random)) {}

void RequestPace::SetFloor(std::int64_t floor_ms) {
    floor_ms = std::max<std::int64_t>(floor_ms, 1);
    if (floor_ms == floor_ms_) {
        return;
    }
    floor_ms_ = floor_ms;
    current_ms_ = floor_ms;
    good_in_a_row_ = 0;
    good_since_block_ = true;
    blocked_at_ms_.reset();
}

std::int64_t RequestPace::NextWaitMs() {
    const double unit = random_ ? std::clamp(random_(), 0.0, 1.0) : 0.5;
    const double factor = 1.0 + kSpread * (2.0 * unit - 1.0);
    std::int64_t wait =
        static_cast<std::int64_t>(std::llround(static_cast<double>(current_ms_) * factor));
    wait = std::max(wait, floor_ms_);
    if (retry_after_ms_) {
        wait = std::max(wait, *retry_after_ms_);
        retry_after_ms_.reset();
    }
    return wait;
}

void RequestPace::Blocked(std::optional<std::int64_t> retry_after_ms) {
    good_in_a_row_ = 0;
    if (good_since_block_) {
        blocked_at_ms_ = current_ms_;
        good_since_block_ = false;
    }
    const std::int64_t cap = floor_ms_ > std::numeric_limits<std::int64_t>::max() / kCapFactor
                                 ? std::numeric_limits<std::int64_t>::max()
                                 : floor_ms_ * kCapFactor;
    current_ms_ = current_ms_ > cap / 2 ? cap : current_ms_ * 2;
    if (retry_after_ms) {
        retry_after_ms_ = std::clamp<std::int64_t>(*retry_after_ms, 0, kMaxRetryAfterMs);
    }
}

void RequestPace::Good() {
    good_since_block_ = true;
    if (++good_in_a_row_ < kGoodPagesToRecover) {
        return;
    }
    good_in_a_row_ = 0;
    std::int64_t recovered = std::max(current_ms_ / 2, floor_ms_);
    if (blocked_at_ms_) {
        const std::int64_t blocked = *blocked_at_ms_;
        const std::int64_t clear_of_the_block =
            blocked > std::numeric_limits<std::int64_t>::max() / kBlockedMarginPercent
                ? blocked
                : (blocked * kBlockedMarginPercent + 99) / 100;
        recovered = std::max(recovered, clear_of_the_block);
    }
    // Recovering never slows the pace: near the cap the margin may lie above the interval.
    current_ms_ = std::min(current_ms_, recovered);
}

std::optional<std::int64_t> RetryAfterMs(std::string_view value,
                                         std::chrono::system_clock::time_point now) {
    value = Trimmed(value);
    if (IsAllDigits(value)) {
        // More digits than any wait we honour need not be read.
        if (value.size() > 9) {
            return kMaxRetryAfterMs;
        }
        std::int64_t seconds = 0;
        for (char c : value) {
            seconds = seconds * 10 + (c - '0');
        }
        return std::min(seconds * 1000, kMaxRetryAfterMs);
    }
    const std::optional<std::chrono::system_clock::time_point> date = HttpDate(value);
    if (!date) {
        return std::nullopt;
    }
    if (*date <= now) {
        return 0;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*date - now).count();
    return std::min<std::int64_t>(wait, kMaxRetryAfterMs);
}

}  // namespace velmofax::harvest
