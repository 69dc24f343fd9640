#pragma once

#include <cstdint>
#include <string>

namespace velmofax::record {

// Who ran a run: the machine's name and the process's id.
struct RunOwner {
    std::string host;
    std::int64_t process_id = 0;

    bool operator==(const RunOwner&) const = default;
};

// This process, as the owner of the runs it records.
RunOwner ThisProcess();

}  // namespace velmofax::record
