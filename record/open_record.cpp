#include "record/open_record.h"

#include "host/process_identity.h"
#include "record/sqlite_store.h"

namespace velmofax::record {

std::unique_ptr<HarvestStore> OpenRecord(const std::filesystem::path& program_directory) {
    return std::make_unique<SqliteStore>(RecordFilePath(program_directory));
}

RunOwner ThisProcess() {
    return RunOwner{host::HostName(), host::CurrentProcessId()};
}

}  // namespace velmofax::record
