// Grabs the tray menu as a PNG file, to look at its captions, access keys and greyed-out item
// with the fonts of the machine at hand (docs/tray_menu.png comes from here):
//
//     xvfb-run -a -s "-screen 0 1280x800x24" tray_menu_shot OUTPUT_DIR

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <cstdio>

#include "app/main_window.h"
#include "app/tray_icon.h"
#include "tests/gui/window_fixture.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tray_menu_shot OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    velmofax::gui_test::WindowFixture fixture;
    velmofax::app::MainWindow window(fixture.Parts());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "tray_menu_shot: the window did not show\n");
        return 1;
    }

    // Keep the pointer off the menu, so no item shows as the current one.
    QCursor::setPos(0, 0);
    QMenu& menu = *window.tray_->menu_;
    menu.popup(QPoint(300, 300));
    if (!QTest::qWaitForWindowExposed(&menu)) {
        std::fprintf(stderr, "tray_menu_shot: the menu did not show\n");
        return 1;
    }
    QTest::qWait(200);
    if (!menu.grab().save(out.filePath(QStringLiteral("tray_menu.png")), "PNG")) {
        std::fprintf(stderr, "tray_menu_shot: could not save the picture\n");
        return 1;
    }
    return 0;
}
