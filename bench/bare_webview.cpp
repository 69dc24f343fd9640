// bare_webview [--idle N]: the yardstick of startup_vs_bare.sh. A QApplication with one
// QWebEngineView of the main window's size, started the way velmofax starts; it reports the
// first expose of its window (and, with --idle, its peak memory) like velmofax_startup.

#include <QApplication>
#include <QWebEngineView>

#include "bench/first_expose_probe.h"

int main(int argc, char** argv) {
    const int idle_seconds = velmofax::bench::TakeIdleSeconds(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    velmofax::bench::InstallFirstExposeProbe(idle_seconds);
    QWebEngineView view;
    view.resize(567, 409);
    view.show();
    return application.exec();
}
