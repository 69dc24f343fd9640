#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

namespace velmofax::browser {

// What decides whether the browser engine can start.
struct BrowserEngineSetting {
    bool superuser = false;
    bool sandbox_disabled_variable = false;  // QTWEBENGINE_DISABLE_SANDBOX is set
    QString chromium_flags;                  // QTWEBENGINE_CHROMIUM_FLAGS
    QStringList arguments;                   // the program's arguments
};

// This process's setting.
BrowserEngineSetting CurrentBrowserEngineSetting(const QStringList& arguments);

// The engine refuses to run as root with its sandbox on, and then ends the program with a line of
// its own. Before it is started, this tells in one line (GBK) why it cannot start and what to do;
// std::nullopt when it can. The program never turns the sandbox off itself: whoever runs it as
// root decides that.
std::optional<std::string> BrowserEngineStartProblem(const BrowserEngineSetting& setting);

}  // namespace velmofax::browser
