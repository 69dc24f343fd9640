#pragma once

#include <string_view>

#include "harvest/run_journal.h"
#include "record/harvest_store.h"

namespace velmofax::record {

// How a run ended, as the command line lists it and the record stores it: "open", "finished",
// "stopped", "interrupted".
std::string_view RunStateName(RunState state);

// The state a stored name stands for; anything else (an open run has none) is open.
RunState RunStateFromName(std::string_view name);

// The name a run's ending is stored under.
std::string_view EndingName(harvest::RunEnding ending);

// The same as the window shows it (UTF-8): "未结束", "完成", "终止", "中断".
std::string_view RunStateText(RunState state);

}  // namespace velmofax::record
