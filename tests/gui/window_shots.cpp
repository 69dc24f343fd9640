// Grabs the About box and the keyword list builder as PNG files, to look at their layout with
// the fonts of the machine at hand (docs/about.png and docs/builder.png come from here):
//
//     xvfb-run -a -s "-screen 0 1280x800x24" window_shots OUTPUT_DIR

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <cstdio>

#include "app/about_box.h"
#include "app/builder_window.h"
#include "app/dialogs.h"

namespace {

bool Grab(QWidget& window, const QString& path) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return false;
    }
    QTest::qWait(200);
    return window.grab().save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_shots OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    velmofax::app::QtDialogs dialogs;

    velmofax::app::AboutBox about([](const QUrl&) {});
    // As an installed program shows it: the per-user folder.
    about.ShowFilesFolder(
        (QDir::homePath() + QStringLiteral("/.local/share/velmofax")).toStdString());
    velmofax::app::BuilderWindow builder(dialogs, QDir::tempPath().toStdString(),
                                         [](const std::string&) {});
    builder.SpeedButton2Click();  // show the result memo filled

    // Keep the pointer off the windows, so no link shows its hover colour.
    QCursor::setPos(0, 0);
    bool ok = Grab(about, out.filePath(QStringLiteral("about.png")));
    ok = Grab(builder, out.filePath(QStringLiteral("builder.png"))) && ok;
    if (!ok) {
        std::fprintf(stderr, "window_shots: could not grab the windows\n");
        return 1;
    }
    return 0;
}
