/*
 * Opens an address through the function it is given and, on failure, shows a message worded for
 * mail or for a web page according to the address's scheme.
 */
#include "app/address_opening.h"

#include <QDesktopServices>

#include "app/dialogs.h"

namespace velmofax::app {
namespace {

// %1 is the address; for mail, the mail address alone.
constexpr char kCannotOpenPage[] =
    "无法打开网页：%1\n没有找到能打开它的网页浏览器。请安装网页浏览器，或者在浏览器中手工打开这个"
    "网址。";
constexpr char kCannotOpenMail[] =
    "无法给 %1 写信：\n没有找到能写邮件的程序。请安装邮件程序，或者手工给这个地址写信。";

}  // namespace

bool OpenOnDesktop(const QUrl& address) {
    return QDesktopServices::openUrl(address);
}

QString CannotOpenAddressText(const QUrl& address) {
    if (address.scheme() == QLatin1String("mailto")) {
        // For a mailto address the path is the mail address without the scheme.
        return QString::fromUtf8(kCannotOpenMail).arg(address.path());
    }
    return QString::fromUtf8(kCannotOpenPage).arg(address.toString());
}

void OpenAddress(const DesktopOpenFunction& open, Dialogs& dialogs, QWidget* parent,
                 const QUrl& address) {
    // An empty function counts as a failure; it is tested first because calling it would throw.
    if (!open || !open(address)) {
        dialogs.Information(parent, CannotOpenAddressText(address));
    }
}

}  // namespace velmofax::app
