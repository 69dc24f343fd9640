#pragma once

#include "cli/keyword_source.h"

namespace velmofax::cli {

// A plain harvest's keyword lines: one run over the keyword list, from its starting line. The
// command ends with the run: exit status 0, or 3 at a verification page, 4 at a failing engine.
class KeywordListSource final : public KeywordSource {
public:
    void Begin(HarvestRunner& runner) override;
    void RunFinished(RunEnd end) override;
    void Stop() override;
    std::int32_t LeftRunPosition() override;

private:
    HarvestRunner* runner_ = nullptr;
};

}  // namespace velmofax::cli
