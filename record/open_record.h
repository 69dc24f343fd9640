#pragma once

#include <filesystem>
#include <memory>

#include "record/harvest_store.h"

namespace velmofax::record {

// The harvest record the window and the command line keep: velmofax.db in the program
// directory. The one place that decides which store they talk to; they see it as a HarvestStore
// only. Throws RecordError naming the file when it cannot be opened (a foreign or damaged file
// is left as it is).
std::unique_ptr<HarvestStore> OpenRecord(const std::filesystem::path& program_directory);

// This process, as the owner of the runs it records.
RunOwner ThisProcess();

}  // namespace velmofax::record
