#include "app/desktop_program.h"

#include <QApplication>
#include <QTranslator>
#include <QUrl>
#include <cstdio>

#include "app/about_box.h"
#include "app/address_opening.h"
#include "app/builder_window.h"
#include "app/desktop_options.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/qt_translations.h"
#include "browser/browser_engine_check.h"
#include "browser/qt_gbk.h"
#include "host/program_directory.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::app {
namespace {

// Exit statuses: no folder for the program's files; a usage error or no display to open the
// window on.
constexpr int kExitNoProgramDirectory = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoDisplay = 2;
// Exit status when the browser engine cannot start.
constexpr int kExitNoBrowserEngine = 1;

bool DisplayAvailable() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// The terminal is no part of the window program; Qt's and the browser engine's chatter about
// graphics back ends and the like shows only with VELMOFAX_DEBUG set.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg || type == QtCriticalMsg ||
        qEnvironmentVariableIsSet("VELMOFAX_DEBUG")) {
        std::fprintf(stderr, "velmofax: %s\n", message.toLocal8Bit().constData());
    }
}

}  // namespace

int RunDesktopProgram(int argc, char** argv, const std::function<void(MainWindow&)>& window_made) {
    // Answered before anything of the window exists: these work without a display.
    const DesktopOptions options = ParseDesktopOptions(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "velmofax: %s", options.error.c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(DesktopHelpText(options.dir).c_str(), stdout);
        return 0;
    }
    if (!DisplayAvailable()) {
        std::fputs(
            "velmofax: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
            "set); start it from a desktop session, or without one as: xvfb-run -a velmofax\n",
            stderr);
        return kExitNoDisplay;
    }
    qInstallMessageHandler(QuietQtMessages);
    // Qt WebEngine shares its OpenGL contexts with the widgets; this must precede the
    // application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmofax"));
    // The application title captions the message boxes (see dialogs.cpp). It is not made the
    // display name: X11 window managers would get it appended to every window's caption, and the
    // main window's caption is fixed.

    // Qt's file dialogs and standard buttons in Chinese; without the file they stay English.
    QTranslator qt_translator;
    InstallQtTranslations(qt_translator);

    QtDialogs dialogs;
    // As root the browser engine would end the program with a line of its own on a terminal
    // nobody may see; say why, and what to do, where the user looks.
    if (const std::optional<std::string> problem = browser::BrowserEngineStartProblem(
            browser::CurrentBrowserEngineSetting(QCoreApplication::arguments()))) {
        std::fprintf(stderr, "velmofax: %s\n", text::Utf8FromGbk(*problem).c_str());
        dialogs.Error(nullptr, browser::QStringFromGbk(*problem));
        return kExitNoBrowserEngine;
    }
    host::ProgramFiles files;
    try {
        files = host::LocateProgramFiles(options.dir);
    } catch (const UserError& error) {
        // Without a folder for its files the program could keep nothing the user does.
        dialogs.Error(nullptr, browser::QStringFromGbk(error.what()));
        return kExitNoProgramDirectory;
    }
    // The About box and the builder are made right after the main window, hidden, and live as
    // its children until it goes.
    AboutBox* about = nullptr;
    BuilderWindow* builder = nullptr;
    MainWindow::Collaborators parts;
    parts.dialogs = &dialogs;
    parts.program_directory = files.directory;
    parts.shared_directory = files.shared_directory;
    parts.open_url = OpenOnDesktop;
    parts.show_about = [&about] {
        if (about != nullptr) {
            about->exec();
        }
    };
    parts.show_builder = [&builder] {
        if (builder != nullptr) {
            builder->exec();
        }
    };
    MainWindow window(parts);
    // A link the desktop cannot open is reported over the About box, which stays on top.
    about = new AboutBox(
        [&dialogs, &about](const QUrl& url) { OpenAddress(OpenOnDesktop, dialogs, about, url); },
        &window);
    about->ShowFilesFolder(files.directory);
    builder = new BuilderWindow(
        dialogs, parts.program_directory,
        [&window](const std::string& result_text) { window.AppendKeywordLines(result_text); },
        &window);
    if (window_made) {
        window_made(window);
    }
    window.show();
    application.exec();
    // The window closes only through the exit question; whatever the loop says, this is a
    // normal end.
    return 0;
}

}  // namespace velmofax::app
