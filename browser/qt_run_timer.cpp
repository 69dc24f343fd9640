/*
 * Sets up a repeating timer, not yet running, that calls the given handler at each timeout.
 */
#include "browser/qt_run_timer.h"

#include <utility>

namespace velmofax::browser {

QtRunTimer::QtRunTimer(int interval_ms, std::function<void()> on_tick) {
    timer_.setInterval(interval_ms);
    QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(on_tick)] { tick(); });
}

}  // namespace velmofax::browser
