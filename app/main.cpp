// velmofax: the window program.

#include <cstdio>

#include "app/desktop_options.h"
#include "app/desktop_program.h"
#include "velmofax_version.h"

int main(int argc, char** argv) {
    // Before anything else, and without a display.
    if (velmofax::app::ParseDesktopOptions(argc, argv).version) {
        std::puts("velmofax " VELMOFAX_VERSION_TEXT);
        return 0;
    }
    return velmofax::app::RunDesktopProgram(argc, argv);
}
