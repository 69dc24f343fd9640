// Build-time helper: renders one of the program's SVG pictures to a square PNG, for the icon
// sizes that desktops look up in the hicolor theme.
//
//     render_svg_to_png INPUT.svg OUTPUT.png SIZE

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    // Runs inside the build, where there may be no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: render_svg_to_png INPUT.svg OUTPUT.png SIZE\n");
        return 2;
    }
    bool size_ok = false;
    const int size = QString::fromLocal8Bit(argv[3]).toInt(&size_ok);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!size_ok || size <= 0 || !renderer.isValid()) {
        std::fprintf(stderr, "render_svg_to_png: cannot render %s at size %s\n", argv[1], argv[3]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "render_svg_to_png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
