#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "record/harvest_store.h"

namespace velmofax::record {

// The run this machine left open when its program died (crash, kill, power cut), for the
// question at start-up: put its numbers back, resume at its keyword. Nothing when this machine's
// latest run ended, or when the program that opened it still runs (the window and the command
// line may share one record). A run of an unknown process (an older record) counts as broken
// off. Throws RecordError as the store does.
std::optional<UnfinishedRun> FindBrokenOffRun(
    HarvestStore& store, const RunOwner& self,
    const std::function<bool(std::int64_t process_id)>& process_is_running);

}  // namespace velmofax::record
