#include "cli/cli_support.h"

namespace velmofax::cli {

int RunMergeCommand(const Arguments& /*args*/) {
    PrintErrorUtf8("the merge command is not built yet");
    return kExitRefused;
}

}  // namespace velmofax::cli
