#pragma once

#include <cstdint>
#include <vector>

#include "harvest/number_list.h"
#include "harvest/run_journal.h"
#include "record/harvest_recorder.h"
#include "record/listed_number_sources.h"

namespace velmofax::app {

class NumberListModel;

// The window's run journal: hands the run to the harvest record (when there is one) and tells
// the number list which keyword and run each page's numbers came from.
class NumberListJournal final : public harvest::RunJournal {
public:
    // `recorder` may be null (no record); both it and the model outlive the journal.
    NumberListJournal(NumberListModel& model, const harvest::NumberList& numbers,
                      record::HarvestRecorder* recorder);

    void RunStarted(const harvest::RunOpening& opening) noexcept override;
    void PageProcessed(const harvest::PageReport& page) noexcept override;
    void RunEnded(harvest::RunEnding ending, std::int32_t keyword_position) noexcept override;

private:
    NumberListModel& model_;
    const harvest::NumberList& numbers_;
    record::HarvestRecorder* recorder_;
    // The run's engines, the first one first: a page's rows get the engine that found them.
    std::vector<record::ListedOrigin> origins_;
};

}  // namespace velmofax::app
