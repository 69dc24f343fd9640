/*
 * Tests the effective user id, so a setuid-root start counts; other platforms answer false.
 */
#include "host/user_identity.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace velmofax::host {

bool RunsAsSuperuser() {
#if defined(__unix__) || defined(__APPLE__)
    return ::geteuid() == 0;
#else
    return false;
#endif
}

}  // namespace velmofax::host
