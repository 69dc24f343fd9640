#include "app/icons.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QSvgRenderer>
#include <cstring>
#include <initializer_list>

namespace velmofax::app {
namespace {

constexpr const char* kToolbarNames[] = {"search", "create", "merge", "home",     "about",  "exit",
                                         "enable", "save",   "stop",  "progress", "records"};

// Renders with our own renderer rather than QIcon's SVG engine, so each size comes out the same
// whether or not the desktop has the SVG icon plugin.
QPixmap Render(const QString& resource, int width, int height) {
    QSvgRenderer renderer(resource);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, width, height));
    }
    return QPixmap::fromImage(image);
}

QPixmap Render(const QString& resource, int size) {
    return Render(resource, size, size);
}

bool IsToolbarName(const char* name) {
    for (const char* known : kToolbarNames) {
        if (std::strcmp(known, name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

QIcon ProgramIcon() {
    // The small drawing is set pixel by pixel for 16 px; scaled down, the large one would blur
    // the gull away.
    const QString small = QStringLiteral(":/velmofax/icons/velmofax_small.svg");
    const QString large = QStringLiteral(":/velmofax/icons/velmofax.svg");
    QIcon icon;
    for (int size : {16, 20, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(Render(size < 24 ? small : large, size));
    }
    return icon;
}

QIcon ToolbarIcon(const char* name) {
    if (name == nullptr || !IsToolbarName(name)) {
        return QIcon();
    }
    const QString base = QStringLiteral(":/velmofax/toolbar/") + QString::fromLatin1(name);
    QIcon icon;
    // 32 px for screens with twice the pixel density.
    for (int size : {16, 32}) {
        icon.addPixmap(Render(base + QStringLiteral(".svg"), size), QIcon::Normal);
        icon.addPixmap(Render(base + QStringLiteral("-disabled.svg"), size), QIcon::Disabled);
    }
    return icon;
}

QPixmap MakerLogo() {
    return Render(QStringLiteral(":/velmofax/about/lantuo_logo.svg"), 66, 46);
}

QPixmap MakerNameStrip() {
    return Render(QStringLiteral(":/velmofax/about/lantuo_name.svg"), 188, 18);
}

}  // namespace velmofax::app
