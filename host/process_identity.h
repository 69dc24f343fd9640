#pragma once

#include <cstdint>
#include <string>

namespace velmofax::host {

// Who is running: the machine and the process. The harvest record notes them with each run, so
// that a run another program on this machine still has open is not mistaken for one that broke
// off when its program died.

// This machine's name, "" when the system does not tell.
std::string HostName();

std::int64_t CurrentProcessId();

// Whether a process with this id runs on this machine now (any user's). Ids are reused, so a
// true answer about a process that died long ago is possible; a false one is certain.
bool ProcessIsRunning(std::int64_t process_id);

}  // namespace velmofax::host
