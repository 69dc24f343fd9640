/*
 * Maps run states to stored names and window texts, and stored names back to states. EndingName
 * and RunStateFromName both go through RunStateName, so each stored spelling stands in one place.
 */
#include "record/run_state_names.h"

namespace velmofax::record {

std::string_view RunStateName(RunState state) {
    switch (state) {
        case RunState::kFinished:
            return "finished";
        case RunState::kStopped:
            return "stopped";
        case RunState::kInterrupted:
            return "interrupted";
        case RunState::kOpen:
            break;
    }
    return "open";
}

RunState RunStateFromName(std::string_view name) {
    // kOpen is left out because the fallback covers it: "open", an empty name and an unknown one
    // all give kOpen.
    for (const RunState state : {RunState::kFinished, RunState::kStopped, RunState::kInterrupted}) {
        if (name == RunStateName(state)) {
            return state;
        }
    }
    return RunState::kOpen;
}

// No default: a new ending must be named here (and allowed by the tables' check).
std::string_view EndingName(harvest::RunEnding ending) {
    switch (ending) {
        case harvest::RunEnding::kFinished:
            return RunStateName(RunState::kFinished);
        case harvest::RunEnding::kStopped:
            return RunStateName(RunState::kStopped);
    }
    // A value that matches no case is stored as "finished", a name the tables' check accepts.
    return RunStateName(RunState::kFinished);
}

std::string_view RunStateText(RunState state) {
    switch (state) {
        case RunState::kFinished:
            return "完成";
        case RunState::kStopped:
            return "终止";
        case RunState::kInterrupted:
            return "中断";
        case RunState::kOpen:
            break;
    }
    return "未结束";
}

}  // namespace velmofax::record
