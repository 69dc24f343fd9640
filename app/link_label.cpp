#include "app/link_label.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPalette>
#include <utility>

namespace velmofax::app {

LinkLabel::LinkLabel(const QString& caption, const QUrl& address, OpenUrlFunction open_url,
                     QWidget* parent)
    : QLabel(caption, parent), address_(address), open_url_(std::move(open_url)) {
    // Only bold and underline are the label's own; family and size follow the parent.
    QFont link_font;
    link_font.setBold(true);
    link_font.setUnderline(true);
    setFont(link_font);
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    ShowColor();
    adjustSize();
}

QColor LinkLabel::TextColor() const {
    return palette().color(QPalette::WindowText);
}

void LinkLabel::ShowColor() {
    const QColor color = hovered_ ? kHoverColor : visited_ ? kVisitedColor : kLinkColor;
    QPalette colors = palette();
    // The button face behind the caption, whatever the parent paints.
    colors.setColor(QPalette::Window, colors.color(QPalette::Button));
    colors.setColor(QPalette::WindowText, color);
    setPalette(colors);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    ShowColor();
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
    hovered_ = false;
    ShowColor();
    QLabel::leaveEvent(event);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

// A click is a press and a release over the caption; sliding off before releasing opens
// nothing, as with a button.
void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    event->accept();
    if (!rect().contains(event->position().toPoint())) {
        return;
    }
    visited_ = true;
    ShowColor();
    if (open_url_) {
        open_url_(address_);
    }
}

}  // namespace velmofax::app
