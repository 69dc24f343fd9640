#pragma once

namespace velmofax::host {

// Whether the program runs with the superuser's rights (root), which the browser engine's
// sandbox refuses.
bool RunsAsSuperuser();

}  // namespace velmofax::host
