#pragma once

#include <functional>

namespace velmofax::app {

class MainWindow;

// The velmofax program: answers --help (main() answers --version), checks for a display, makes the
// application, finds the program directory (making a per-user one when needed) and the windows,
// runs start-up, shows the main window and runs the event loop until the main window has closed.
// `window_made`, when given, sees the main window after start-up, just before it is shown.
// Returns the process's exit code.
int RunDesktopProgram(int argc, char** argv,
                      const std::function<void(MainWindow&)>& window_made = {});

}  // namespace velmofax::app
