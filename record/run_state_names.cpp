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
