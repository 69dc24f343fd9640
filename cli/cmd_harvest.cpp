#include "cli/cli_support.h"

namespace velmofax::cli {

int RunHarvestCommand(int /*argc*/, char** /*argv*/, const Arguments& /*args*/) {
    PrintErrorUtf8("the harvest command is not built yet");
    return kExitRefused;
}

}  // namespace velmofax::cli
