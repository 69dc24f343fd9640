#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace velmofax::harvest {

// The wait between one engine's requests. The user's interval is the floor. A block (a
// verification page, HTTP 429 or 503) doubles the interval, up to kCapFactor times the floor,
// and a Retry-After the engine gave holds the next wait at least that long; after
// kGoodPagesToRecover good pages in a row the interval halves again, down to the floor, but not
// back to the interval the engine last blocked at: it stays kBlockedMarginPercent % of that,
// midway between the interval that was blocked and the doubled one that was not. Each such step
// costs the engine's check, so the margin errs on the slow side: each block lifts it by half. Each
// wait is spread by up to kSpread either way (never below the floor), so requests do not tick
// like a clock. One object per engine: each engine has its own allowance.
class RequestPace {
public:
    static constexpr int kCapFactor = 16;
    static constexpr int kGoodPagesToRecover = 20;
    static constexpr double kSpread = 0.2;
    static constexpr int kBlockedMarginPercent = 150;

    // A number from 0 (inclusive) to 1 (exclusive), uniformly.
    using RandomSource = std::function<double()>;

    // Spread from a generator seeded by the system.
    RequestPace();
    explicit RequestPace(RandomSource random);

    // The user's interval. A floor other than the one before starts the pace afresh at it and
    // forgets the interval that was blocked.
    void SetFloor(std::int64_t floor_ms);
    std::int64_t FloorMs() const { return floor_ms_; }
    // The interval before spread; what the window and the progress lines show.
    std::int64_t CurrentMs() const { return current_ms_; }

    // The wait before the next request: the current interval, spread, and at least as long as a
    // Retry-After told since the last wait. Takes that Retry-After up.
    std::int64_t NextWaitMs();

    // The engine blocked a page; `retry_after_ms`, when the engine said how long to wait. The
    // first block after a good page tells the interval that was too fast; the ones after it in a
    // row (asking again while the engine still blocks) double the wait but tell nothing new.
    void Blocked(std::optional<std::int64_t> retry_after_ms = std::nullopt);
    // A page with results.
    void Good();
    // A page that failed otherwise: no block, but no good page in the row either.
    void Failed() { good_in_a_row_ = 0; }

    void SetRandomSource(RandomSource random) { random_ = std::move(random); }

private:
    RandomSource random_;
    std::int64_t floor_ms_ = 1000;
    std::int64_t current_ms_ = 1000;
    int good_in_a_row_ = 0;
    bool good_since_block_ = true;
    // The interval the engine last blocked at, before doubling, since the floor was set.
    std::optional<std::int64_t> blocked_at_ms_;
    std::optional<std::int64_t> retry_after_ms_;
};

// The longest Retry-After honoured; a longer one (or a date further off) waits this long.
inline constexpr std::int64_t kMaxRetryAfterMs = 24LL * 60 * 60 * 1000;

// A Retry-After header's value as a wait from `now`: delay-seconds ("120") or an HTTP-date
// ("Wed, 21 Oct 2015 07:28:00 GMT", also the obsolete RFC 850 and asctime forms). A date in the
// past waits 0; std::nullopt for a value that is neither. At most kMaxRetryAfterMs.
std::optional<std::int64_t> RetryAfterMs(std::string_view value,
                                         std::chrono::system_clock::time_point now);

}  // namespace velmofax::harvest
