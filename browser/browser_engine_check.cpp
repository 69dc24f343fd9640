/*
 * Tells before the browser engine starts whether its sandbox would stop a root process. One
 * function takes a snapshot of user, environment and arguments, and the other judges that snapshot
 * alone.
 */
#include "browser/browser_engine_check.h"

#include <QtGlobal>

#include "host/user_identity.h"
#include "text/gbk_codec.h"

namespace velmofax::browser {
namespace {

constexpr char kRootNeedsNoSandbox[] =
    "浏览器引擎不能以 root 身份在沙箱中运行：请以普通用户运行本程序，"
    "或确需以 root 运行时先设置环境变量 QTWEBENGINE_DISABLE_SANDBOX=1";

constexpr char kNoSandboxSwitch[] = "--no-sandbox";

}  // namespace

BrowserEngineSetting CurrentBrowserEngineSetting(const QStringList& arguments) {
    BrowserEngineSetting setting;
    setting.superuser = host::RunsAsSuperuser();
    // Being set is enough: an empty value counts too.
    setting.sandbox_disabled_variable = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    setting.chromium_flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    setting.arguments = arguments;
    return setting;
}

std::optional<std::string> BrowserEngineStartProblem(const BrowserEngineSetting& setting) {
    if (!setting.superuser || setting.sandbox_disabled_variable) {
        return std::nullopt;
    }
    const QString no_sandbox = QString::fromLatin1(kNoSandboxSwitch);
    // Split at spaces so that only the whole switch matches; a longer word that merely contains it
    // does not count.
    if (setting.chromium_flags.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(no_sandbox) ||
        setting.arguments.contains(no_sandbox)) {
        return std::nullopt;
    }
    return text::Gbk(kRootNeedsNoSandbox);
}

}  // namespace velmofax::browser
