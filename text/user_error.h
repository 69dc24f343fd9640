#pragma once

#include <stdexcept>
#include <string>

namespace velmofax {

// A failure that the user is told about, carrying the message exactly as it is shown (GBK).
// Handlers let it travel up; the desktop layer catches it in one place and shows the error box,
// the command-line tool prints it on standard error.
class UserError : public std::runtime_error {
public:
    explicit UserError(const std::string& gbkMessage) : std::runtime_error(gbkMessage) {}
};

}  // namespace velmofax
