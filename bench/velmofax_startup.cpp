// velmofax_startup [--idle N]: velmofax itself, started by the same code as the program, with
// the first-expose probe of startup_vs_bare.sh watching its windows.

#include "app/desktop_program.h"
#include "bench/first_expose_probe.h"

int main(int argc, char** argv) {
    const int idle_seconds = velmofax::bench::TakeIdleSeconds(argc, argv);
    return velmofax::app::RunDesktopProgram(argc, argv, [idle_seconds](velmofax::app::MainWindow&) {
        velmofax::bench::InstallFirstExposeProbe(idle_seconds);
    });
}
