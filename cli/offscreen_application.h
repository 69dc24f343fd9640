#pragma once

#include <QGuiApplication>
#include <memory>

namespace velmofax::cli {

// The application the offscreen browser needs; nobody sees it. Qt's and the browser engine's
// chatter (graphics backends and the like) stays off the terminal unless VELMOFAX_DEBUG is set.
std::unique_ptr<QGuiApplication> MakeOffscreenApplication(int& argc, char** argv);

}  // namespace velmofax::cli
