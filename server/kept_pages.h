#pragma once

#include <string>

namespace velmofax::server {

// What a record that keeps pages locally while its server is away (the spool) can do about
// them: send them now, and say what is left before the program ends.
class KeptPages {
public:
    virtual ~KeptPages() = default;

    // Sends every kept page now if the server answers; whether none is left.
    virtual bool Flush() = 0;
    // What to tell the user when the program ends with pages still kept: how many and where;
    // empty when none is.
    virtual std::string PendingMessage() = 0;
};

}  // namespace velmofax::server
