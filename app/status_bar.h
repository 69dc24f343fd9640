#pragma once

#include <QFrame>
#include <QString>
#include <array>

class QLabel;

namespace velmofax::app {

// The main window's status bar: seven sunken panels side by side, the last one taking the rest of
// the width.
class StatusBar final : public QFrame {
    Q_OBJECT
public:
    static constexpr int kPanelCount = 7;
    static constexpr int kHeight = 19;

    explicit StatusBar(QWidget* parent = nullptr);

    // Panel 0 to 6.
    QLabel* Panel(int index) const;
    QString Text(int index) const;
    void SetText(int index, const QString& text);
    // Places the panels for the bar's width; a hidden bar gets no resize event until shown.
    void LayOut();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<QLabel*, kPanelCount> panels_{};
};

}  // namespace velmofax::app
