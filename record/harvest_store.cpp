#include "record/harvest_store.h"

namespace velmofax::record {

std::string RunSummary::EnginesNamed() const {
    std::string named = engine_name.empty() ? engine_text : engine_name;
    for (const std::string& other : other_engine_names) {
        named += '+';
        named += other;
    }
    return named;
}

std::vector<EngineResumption> HarvestStore::EnginesToResume(RunId run) {
    for (const RunSummary& summary : ListRuns()) {
        if (summary.id == run) {
            return {{summary.engine_text, summary.engine_name,
                     summary.last_keyword_line.value_or(summary.start_line)}};
        }
    }
    return {};
}

}  // namespace velmofax::record
