#include "app/tray_icon.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindowStateChangeEvent>
#include <utility>

#include "app/app_texts.h"
#include "app/icons.h"

namespace velmofax::app {
namespace {

// The menu, top to bottom; the letter after "&" is the item's access key.
constexpr char kShowCaption[] = "显示主程序(&S)";
constexpr char kHideCaption[] = "最小化显示(&M)";
constexpr char kContactCaption[] = "与我们联系(&L)";
constexpr char kHomePageCaption[] = "访问澜拓主页(&V)";
constexpr char kAboutCaption[] = "关于本软件(&A)";
constexpr char kExitCaption[] = "退 出(&Exit)";

constexpr char kVerificationMessage[] = "搜索引擎要求验证：请在浏览器中完成，完成后搜索自动继续";
constexpr int kMessageMs = 15000;

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

TrayIcon::TrayIcon(QWidget& window, std::function<bool()> tray_available)
    : QObject(&window), window_(window), tray_available_(std::move(tray_available)) {
    menu_ = new QMenu(&window);
    show_action_ = menu_->addAction(Utf8(kShowCaption));
    hide_action_ = menu_->addAction(Utf8(kHideCaption));
    contact_action_ = menu_->addAction(Utf8(kContactCaption));
    home_page_action_ = menu_->addAction(Utf8(kHomePageCaption));
    about_action_ = menu_->addAction(Utf8(kAboutCaption));
    separator_ = menu_->addSeparator();
    exit_action_ = menu_->addAction(Utf8(kExitCaption));
    connect(show_action_, &QAction::triggered, this, &TrayIcon::ShowWindow);
    connect(hide_action_, &QAction::triggered, this, &TrayIcon::HideWindow);
    connect(contact_action_, &QAction::triggered, this, &TrayIcon::ContactRequested);
    connect(home_page_action_, &QAction::triggered, this, &TrayIcon::HomePageRequested);
    connect(about_action_, &QAction::triggered, this, &TrayIcon::AboutRequested);
    connect(exit_action_, &QAction::triggered, this, &TrayIcon::ExitRequested);
    // The window starts shown.
    show_action_->setEnabled(false);

    icon_ = new QSystemTrayIcon(ProgramIcon(), this);
    icon_->setToolTip(Utf8(kTrayToolTip));
    // The icon opens the menu itself, as a popup: the event loop, and so a run, goes on.
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A double click arrives as a click followed by a double click: it shows the
                // window once and toggles nothing.
                if (reason == QSystemTrayIcon::Trigger) {
                    ShowWindow();
                }
            });
    // Where there is no notification area yet, Qt docks the icon should one appear.
    icon_->show();

    window_.installEventFilter(this);
}

void TrayIcon::ShowWindow() {
    show_action_->setEnabled(false);
    hide_action_->setEnabled(true);
    // A window hidden from the minimise box comes back in its former state, maximised or not.
    if (window_.windowState().testFlag(Qt::WindowMinimized)) {
        window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    }
    window_.show();
    window_.raise();
    window_.activateWindow();
}

void TrayIcon::HideWindow() {
    if (!tray_available_()) {
        // Hidden without a tray icon to click, the window could never come back; it goes to the
        // taskbar instead and counts as shown.
        show_action_->setEnabled(false);
        hide_action_->setEnabled(true);
        window_.showMinimized();
        return;
    }
    hide_action_->setEnabled(false);
    show_action_->setEnabled(true);
    // An unmapped window has no taskbar button either.
    window_.hide();
}

void TrayIcon::ShowVerificationMessage() {
    ShowEventMessage(Utf8(kVerificationMessage));
}

void TrayIcon::ShowEventMessage(const QString& text) {
    if (tray_available_()) {
        messages_shown_ << text;
        icon_->showMessage(Utf8(kTrayToolTip), text, QSystemTrayIcon::Information, kMessageMs);
    }
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_ || event->type() != QEvent::WindowStateChange) {
        return QObject::eventFilter(watched, event);
    }
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool minimised = window_.windowState().testFlag(Qt::WindowMinimized) &&
                           !change->oldState().testFlag(Qt::WindowMinimized);
    // The minimise box hides the window in the tray once the minimise has run its course (with
    // no tray, hiding leaves it minimised in the taskbar).
    if (minimised && window_.isVisible()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (window_.windowState().testFlag(Qt::WindowMinimized) && window_.isVisible()) {
                    HideWindow();
                }
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmofax::app
