#include "cli/cli_support.h"

namespace velmofax::cli {

int RunEnginesCommand(const Arguments& /*args*/) {
    PrintErrorUtf8("the engines command is not built yet");
    return kExitRefused;
}

}  // namespace velmofax::cli
