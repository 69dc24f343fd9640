#pragma once

#include <functional>
#include <string>

namespace velmofax::browser {

// Where a failure that leaves a handler ends up: the window shows the standard error box, the
// command line prints it. The message is GBK.
using ErrorSink = std::function<void(const std::string& gbk_message)>;

// Runs a handler; a failure that leaves it goes to the sink and the program goes on. Every
// click, timer tick, page load and script answer enters the program through here.
void RunGuarded(const ErrorSink& sink, const std::function<void()>& handler) noexcept;

}  // namespace velmofax::browser
