#include "browser/error_boundary.h"

#include <cstdio>
#include <exception>

namespace velmofax::browser {

void RunGuarded(const ErrorSink& sink, const std::function<void()>& handler) noexcept {
    std::string message;
    try {
        handler();
        return;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "Unknown error";
    }
    try {
        if (sink) {
            sink(message);
            return;
        }
    } catch (...) {
        // Showing the error failed as well; standard error is all that is left.
    }
    std::fprintf(stderr, "velmofax: %s\n", message.c_str());
}

}  // namespace velmofax::browser
