#pragma once

class QWidget;

namespace velmofax::app {

// Moves the window so that its frame stands in the middle of its screen's available area (the
// primary screen's when it has none yet).
void CentreOnScreen(QWidget& window);

}  // namespace velmofax::app
