#pragma once

#include <QIcon>
#include <QPixmap>

namespace velmofax::app {

// The program's icon, in every size the desktop may ask for (main window, About box, builder,
// tray).
QIcon ProgramIcon();

// A 16 x 16 toolbar picture with its normal and disabled states. Names: "search", "stop",
// "save", "progress", "create", "merge", "home", "about", "exit", "records" (main toolbar) and
// "enable" (keyword builder; it also uses "create" and "save").
QIcon ToolbarIcon(const char* name);

// The About box's pictures of the maker: the logo (66 x 46) and the strip with its name
// (188 x 18).
QPixmap MakerLogo();
QPixmap MakerNameStrip();

}  // namespace velmofax::app
