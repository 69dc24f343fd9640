#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QEvent;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace velmofax::app {

// The program's icon in the desktop's notification area, beside the main window: the icon and
// its menu, hiding the window there (also from the minimise box) and bringing it back, and the
// icon's messages. Showing and hiding act on the window itself; the menu's other commands reach
// the window as signals.
class TrayIcon final : public QObject {
    Q_OBJECT
public:
    // `window` is the window shown and hidden; it owns the tray icon. `tray_available` tells
    // whether the desktop has a notification area to hide the window in; it is asked each time
    // the window would hide.
    TrayIcon(QWidget& window, std::function<bool()> tray_available);

    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The icon, shown from the start until the window goes, and its menu, top to bottom. The
    // menu is a popup of its own that goes with the window; it opens whether the window is
    // shown or not.
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* show_action_ = nullptr;       // 显示主程序(&S)
    QAction* hide_action_ = nullptr;       // 最小化显示(&M)
    QAction* contact_action_ = nullptr;    // 与我们联系(&L)
    QAction* home_page_action_ = nullptr;  // 访问澜拓主页(&V)
    QAction* about_action_ = nullptr;      // 关于本软件(&A)
    QAction* separator_ = nullptr;
    QAction* exit_action_ = nullptr;  // 退 出(&Exit)

    // Brings the window back where it was, un-minimised and in front.
    void ShowWindow();
    // Takes the window and its taskbar button away, leaving the icon. Where the desktop has no
    // notification area, the window is minimised instead, so it stays reachable.
    void HideWindow();
    // Tells from the icon that the search engine asks the user to pass a check in the browser;
    // nothing where the desktop has no notification area.
    void ShowVerificationMessage();
    // Tells from the icon what happened to the run (an engine that fails, the run's end); the
    // same "nothing" where there is no notification area.
    void ShowEventMessage(const QString& text);
    // The messages shown, oldest first, for the window's tests.
    const QStringList& MessagesShown() const { return messages_shown_; }

signals:
    void ContactRequested();
    void HomePageRequested();
    void AboutRequested();
    void ExitRequested();

protected:
    // Watches the window's minimise box.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<bool()> tray_available_;
    QStringList messages_shown_;
};

}  // namespace velmofax::app
