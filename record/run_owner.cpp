/*
 * Builds a run's owner from the host name and process id.
 */
#include "record/run_owner.h"

#include "host/process_identity.h"

namespace velmofax::record {

RunOwner ThisProcess() {
    return RunOwner{host::HostName(), host::CurrentProcessId()};
}

}  // namespace velmofax::record
