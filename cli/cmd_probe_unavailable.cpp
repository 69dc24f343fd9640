#include "cli/cli_support.h"

namespace velmofax::cli {

// Built without Qt: there is no browser to load a page in.
int RunProbeCommand(int /*argc*/, char** /*argv*/, const Arguments& /*args*/) {
    PrintErrorUtf8("this build has no browser; probe needs the desktop build");
    return kExitRefused;
}

}  // namespace velmofax::cli
