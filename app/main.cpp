// velmofax: the window program.

#include "app/desktop_program.h"

int main(int argc, char** argv) {
    return velmofax::app::RunDesktopProgram(argc, argv);
}
