#include "cli/cli_support.h"

namespace velmofax::cli {

// Built without Qt: there is no browser to run a search with.
int RunHarvestCommand(int /*argc*/, char** /*argv*/, const Arguments& /*args*/) {
    PrintErrorUtf8("this build has no browser; harvest needs the desktop build");
    return kExitRefused;
}

}  // namespace velmofax::cli
