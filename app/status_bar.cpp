#include "app/status_bar.h"

#include <QLabel>
#include <QResizeEvent>

namespace velmofax::app {
namespace {

// Widths of panels 0 to 5; panel 6 takes what is left.
constexpr std::array<int, StatusBar::kPanelCount - 1> kPanelWidths = {39, 50, 39, 50, 39, 50};

}  // namespace

StatusBar::StatusBar(QWidget* parent) : QFrame(parent) {
    setFixedHeight(kHeight);
    for (QLabel*& panel : panels_) {
        panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setLineWidth(1);
        panel->setMargin(1);
        panel->setTextFormat(Qt::PlainText);
        panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    LayOut();
}

QLabel* StatusBar::Panel(int index) const {
    return panels_.at(static_cast<std::size_t>(index));
}

QString StatusBar::Text(int index) const {
    return Panel(index)->text();
}

void StatusBar::SetText(int index, const QString& text) {
    Panel(index)->setText(text);
}

void StatusBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    LayOut();
}

void StatusBar::LayOut() {
    int x = 0;
    for (std::size_t i = 0; i < kPanelWidths.size(); ++i) {
        panels_[i]->setGeometry(x, 0, kPanelWidths[i], kHeight);
        x += kPanelWidths[i];
    }
    panels_.back()->setGeometry(x, 0, std::max(0, width() - x), kHeight);
}

}  // namespace velmofax::app
