#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace velmofax::app {

class Dialogs;

// Hands an address to the desktop's handler (web browser, mail program); false when the desktop
// reports that it could not. Injected so that tests see which address was asked for.
using DesktopOpenFunction = std::function<bool(const QUrl&)>;

// QDesktopServices::openUrl.
bool OpenOnDesktop(const QUrl& address);

// What the information box says when the desktop cannot open the address; names the address.
QString CannotOpenAddressText(const QUrl& address);

// Opens the address through `open`; when that fails, says so in the information box ("信息")
// over `parent`, so a click on a link never does nothing visible.
void OpenAddress(const DesktopOpenFunction& open, Dialogs& dialogs, QWidget* parent,
                 const QUrl& address);

}  // namespace velmofax::app
