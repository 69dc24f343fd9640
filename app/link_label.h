#pragma once

#include <QColor>
#include <QLabel>
#include <QUrl>
#include <functional>

namespace velmofax::app {

// What a click on a link does with its address: opens it with the desktop's handler (browser,
// mail program), saying so when that fails (see address_opening.h). Injected so that tests see
// which address was asked for.
using OpenUrlFunction = std::function<void(const QUrl&)>;

// A caption that opens an address when clicked: bold, underlined, blue on the button face, with
// the hand pointer; red while the mouse is over it, purple once it has been clicked.
class LinkLabel final : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& caption, const QUrl& address, OpenUrlFunction open_url,
              QWidget* parent = nullptr);

    static inline const QColor kLinkColor{0, 0, 255};
    static inline const QColor kHoverColor{255, 0, 0};
    static inline const QColor kVisitedColor{128, 0, 128};

    const QUrl& Address() const { return address_; }
    bool Visited() const { return visited_; }
    // The caption's colour of the moment.
    QColor TextColor() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ShowColor();

    QUrl address_;
    OpenUrlFunction open_url_;
    bool hovered_ = false;
    bool pressed_ = false;
    bool visited_ = false;
};

}  // namespace velmofax::app
