#include "cli/cli_support.h"

namespace velmofax::cli {

int RunUrlCommand(const Arguments& /*args*/) {
    PrintErrorUtf8("the url command is not built yet");
    return kExitRefused;
}

}  // namespace velmofax::cli
