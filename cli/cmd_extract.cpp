#include "cli/cli_support.h"

namespace velmofax::cli {

int RunExtractCommand(const Arguments& /*args*/) {
    PrintErrorUtf8("the extract command is not built yet");
    return kExitRefused;
}

}  // namespace velmofax::cli
