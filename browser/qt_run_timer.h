#pragma once

#include <QTimer>
#include <functional>

#include "harvest/run_interfaces.h"

namespace velmofax::browser {

// A run's page poll timer or watchdog timer, as a QTimer. Like the Windows timer it replaces,
// setting the interval of a running timer starts its wait afresh.
class QtRunTimer final : public harvest::RunTimer {
public:
    // on_tick runs at each tick; it should enter the program through RunGuarded.
    QtRunTimer(int interval_ms, std::function<void()> on_tick);

    void Start() override { timer_.start(); }
    void Stop() override { timer_.stop(); }
    void SetInterval(int milliseconds) override { timer_.setInterval(milliseconds); }
    int Interval() const override { return timer_.interval(); }
    bool IsActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

}  // namespace velmofax::browser
