/*
 * Begin must come first: it stores the runner whose calls start the single search, and RunFinished
 * and Stop then use that pointer unchecked to turn the run's end into an exit status or to stop
 * it.
 */
#include "cli/keyword_list_source.h"

#include "cli/cli_support.h"

namespace velmofax::cli {

void KeywordListSource::Begin(HarvestRunner& runner) {
    runner_ = &runner;
    if (!runner.SearchList()) {
        runner.End(kExitRefused);
    }
}

void KeywordListSource::RunFinished(RunEnd end) {
    switch (end) {
        case RunEnd::kBlocked:
            runner_->End(kExitBlocked);
            return;
        case RunEnd::kEngineFailing:
            runner_->End(kExitEngineFailing);
            return;
        case RunEnd::kDone:
            runner_->End(kExitOk);
            return;
    }
}

void KeywordListSource::Stop() {
    runner_->StopRun();
}

// Zero until Begin has supplied a runner.
std::int32_t KeywordListSource::LeftRunPosition() {
    return runner_ != nullptr ? runner_->KeywordPosition() : 0;
}

}  // namespace velmofax::cli
