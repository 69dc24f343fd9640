#include "record/broken_off_run.h"

namespace velmofax::record {

std::optional<UnfinishedRun> FindBrokenOffRun(
    HarvestStore& store, const RunOwner& self,
    const std::function<bool(std::int64_t process_id)>& process_is_running) {
    std::optional<UnfinishedRun> open = store.LastOpenRun(self.host);
    if (!open) {
        return std::nullopt;
    }
    const RunOwner& owner = open->run.owner;
    const bool known_process = !owner.host.empty() && owner.process_id > 0;
    // This very process has not broken off; another one on this machine may just be running.
    if (known_process &&
        (owner.process_id == self.process_id || process_is_running(owner.process_id))) {
        return std::nullopt;
    }
    return open;
}

}  // namespace velmofax::record
