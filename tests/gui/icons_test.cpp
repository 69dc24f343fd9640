/*
 * Checks that the icon lookups give pictures that really draw something. Toolbar icons are
 * rendered in their normal and disabled states and judged by painted pixels and colour, and the
 * program icon is checked at six sizes. The helpers work on rendered images, so the tests do not
 * depend on how the pictures are stored.
 */
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtTest>

#include "app/icons.h"

namespace velmofax::app {
namespace {

// A picture whose resource is missing or fails to parse renders fully transparent, which a
// null check alone would not notice.
int OpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any alpha above zero counts, so faint edge pixels are included.
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

bool IsGrey(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = QColor::fromRgba(image.pixel(x, y));
            // Transparent pixels have no visible colour and are skipped. Saturation runs to 255,
            // and up to 24 passes as grey: (100, 100, 110) has 23.
            if (color.alpha() > 0 && color.hsvSaturation() > 24) {
                return false;
            }
        }
    }
    // A fully transparent image ends up here too, so callers check OpaquePixels first.
    return true;
}

}  // namespace

class IconsTest : public QObject {
    Q_OBJECT
private slots:
    void ToolbarPicturesHaveBothStates_data() {
        QTest::addColumn<QByteArray>("name");
        for (const char* name : {"search", "stop", "save", "progress", "create", "merge", "home",
                                 "about", "exit", "records", "enable"}) {
            QTest::newRow(name) << QByteArray(name);
        }
    }

    void ToolbarPicturesHaveBothStates() {
        QFETCH(QByteArray, name);
        const QIcon icon = ToolbarIcon(name.constData());
        QVERIFY(!icon.isNull());
        const QImage normal = icon.pixmap(QSize(16, 16), QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
        QCOMPARE(normal.size(), QSize(16, 16));
        QCOMPARE(disabled.size(), QSize(16, 16));
        QVERIFY2(OpaquePixels(normal) > 16, "normal picture is blank");
        QVERIFY2(OpaquePixels(disabled) > 16, "disabled picture is blank");
        // The disabled state is its own grey drawing, not the normal one again.
        QVERIFY(!IsGrey(normal));
        QVERIFY(IsGrey(disabled));
    }

    void UnknownToolbarNameGivesNoPicture() {
        QVERIFY(ToolbarIcon("nonesuch").isNull());
        QVERIFY(ToolbarIcon("").isNull());
        // A null name must be accepted like an unknown one.
        QVERIFY(ToolbarIcon(nullptr).isNull());
    }

    void ProgramIconHasEverySize_data() {
        QTest::addColumn<int>("size");
        for (int size : {16, 32, 48, 64, 128, 256}) {
            QTest::newRow(QByteArray::number(size).constData()) << size;
        }
    }

    void ProgramIconHasEverySize() {
        QFETCH(int, size);
        const QIcon icon = ProgramIcon();
        // Asked separately because pixmap() can scale a larger picture down and so hide a missing
        // size.
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // A rounded square: nearly all of it is painted.
        QVERIFY(OpaquePixels(image) > size * size * 3 / 4);
    }
};

}  // namespace velmofax::app

QTEST_MAIN(velmofax::app::IconsTest)
#include "icons_test.moc"
