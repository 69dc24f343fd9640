#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/find_export.h"
#include "record/harvest_store.h"
#include "record/listed_number_sources.h"

namespace velmofax::exporting {

// The number list into the target, in its extension's format (find_export.h), replacing it as a
// whole: a row for each listed number (GBK), in list order, carrying the find that listed it as
// the record holds it. A number the record does not hold (it was off, or there is none: `store`
// may be null) still gets its row, with its kind (`kinds`, one per number as the number list
// keeps them; null: every number a fax number), facts, keyword and engine. Returns the rows
// written.
// A failure of the record or of the file throws UserError and leaves the old target as it was.
std::int64_t ExportListedNumbers(record::HarvestStore* store,
                                 const std::vector<std::string>& numbers,
                                 const record::ListedNumberSources& sources,
                                 const std::filesystem::path& target,
                                 const ExportOptions& options = {},
                                 const std::vector<std::uint8_t>* kinds = nullptr);

}  // namespace velmofax::exporting
