/*
 * Checks the About box and its link labels by building them, reading their child widgets directly
 * and sending them key, mouse and hover events. Both take a function that opens an address; the
 * tests pass one that collects the addresses in a list, so a click can be checked without starting
 * a browser or mail program. Layout, texts and fonts are read from a box that is not shown, while
 * the tests of keys and clicks open it first. The folder link exists only after ShowFilesFolder,
 * and its test runs once for each row of a data table.
 */
#include <QDir>
#include <QEnterEvent>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>
#include <filesystem>
#include <vector>

#include "app/about_box.h"
#include "app/link_label.h"

namespace velmofax::app {
namespace {

// For literals with Chinese text, whose bytes are taken as UTF-8.
QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

// True when no pixel has any opacity. A label without a picture gives an image of size 0 by 0, so
// the loops do not run and it counts as blank, which makes a picture that failed to load show up
// as a test failure.
bool PictureIsBlank(const QLabel& label) {
    const QImage image = label.pixmap().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                return false;
            }
        }
    }
    return true;
}

// Sends the enter or leave event straight to the widget, so the result does not depend on where
// the real pointer is. sendEvent returns after the widget has handled it, and the caller can check
// the colour at once.
void Hover(QWidget* widget, bool inside) {
    if (inside) {
        // An enter event carries the same point three times: relative to the widget, to its window
        // and to the screen.
        const QPointF centre = QRectF(widget->rect()).center();
        QEnterEvent enter(centre, widget->mapTo(widget->window(), centre),
                          widget->mapToGlobal(centre));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

}  // namespace

// Qt Test runs each private slot as a test of its own. A slot whose name ends in _data is not a
// test but fills the table for the slot of the same name.
class AboutBoxTest : public QObject {
    Q_OBJECT
private slots:
    void WindowIsAFixedTopmostBoxWithOnlyACloseBox() {
        AboutBox box({});
        QCOMPARE(box.windowTitle(), Utf8("关于本软件"));
        QCOMPARE(box.size(), QSize(272, 190));
        // Equal minimum and maximum sizes are what keeps the user from resizing the window.
        QCOMPARE(box.minimumSize(), box.maximumSize());
        const Qt::WindowFlags flags = box.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
        QVERIFY(!box.windowIcon().isNull());
    }

    void ControlsSitWhereTheLayoutPutsThem() {
        AboutBox box({});
        QCOMPARE(box.panel_->geometry(), QRect(0, 0, 272, 190));
        struct Place {
            QWidget* control;
            QPoint position;
        };
        // Top left corners, relative to the panel. The OK button, for example, starts at (207,
        // 156) and measures 50 by 25, so it ends at x 257 and y 181, inside the panel's 272 by
        // 190.
        const std::vector<Place> places = {
            {box.logo_, {20, 8}},           {box.product_name_, {120, 16}},
            {box.version_, {208, 14}},      {box.maker_name_, {20, 64}},
            {box.site_link_, {16, 88}},     {box.download_link_, {16, 108}},
            {box.contact_link_, {16, 130}}, {box.ok_button_, {207, 156}},
        };
        for (const Place& place : places) {
            // pos() is relative to the parent, so the position means something only once the
            // parent is known to be the panel.
            QCOMPARE(place.control->parentWidget(), box.panel_);
            QCOMPARE(place.control->pos(), place.position);
            // Nothing is cut off by the panel's bevel or the box's edge.
            QVERIFY2(box.panel_->contentsRect().contains(place.control->geometry()),
                     qPrintable(place.control->metaObject()->className()));
        }
        QCOMPARE(box.logo_->size(), QSize(66, 46));
        QCOMPARE(box.maker_name_->size(), QSize(188, 18));
        QCOMPARE(box.ok_button_->size(), QSize(50, 25));
        QVERIFY(!PictureIsBlank(*box.logo_));
        QVERIFY(!PictureIsBlank(*box.maker_name_));
        // Labels sized to their text: the caption fits and the links stay clear of each other
        // and of the OK button.
        for (QLabel* label :
             {static_cast<QLabel*>(box.product_name_), static_cast<QLabel*>(box.version_),
              static_cast<QLabel*>(box.site_link_), static_cast<QLabel*>(box.download_link_),
              static_cast<QLabel*>(box.contact_link_)}) {
            // A label narrower than its size hint would cut its text off. The hint depends on the
            // fonts installed, hence a lower bound and not a fixed width.
            QVERIFY(label->width() >= label->sizeHint().width());
            QVERIFY(!label->geometry().intersects(box.ok_button_->geometry()));
        }
        QVERIFY(!box.site_link_->geometry().intersects(box.download_link_->geometry()));
        QVERIFY(!box.download_link_->geometry().intersects(box.contact_link_->geometry()));
        // These two share a row: the name starts at x 120 and the version at 208, which leaves 88
        // pixels for the name.
        QVERIFY(!box.product_name_->geometry().intersects(box.version_->geometry()));
    }

    void TextsFontsAndColours() {
        AboutBox box({});
        QCOMPARE(box.product_name_->text(), Utf8("铂鸥传真搜索"));
        QCOMPARE(box.version_->text(), QStringLiteral("Ver 2.1"));
        QCOMPARE(box.ok_button_->text(), Utf8("确 定"));

        // Sizes are checked in pixels; a font set in points would report -1 here.
        QCOMPARE(box.product_name_->font().pixelSize(), 12);
        QVERIFY(box.product_name_->font().bold());
        // families() lists the names asked for, not the font found, so this holds on a machine
        // without SimSun. value(0) gives an empty string for an empty list, which fails the
        // comparison instead of reading out of range.
        QCOMPARE(box.product_name_->font().families().value(0), QStringLiteral("SimSun"));
        QCOMPARE(box.version_->font().pixelSize(), 13);
        QVERIFY(!box.version_->font().bold());
        QCOMPARE(box.version_->font().families().value(0), QStringLiteral("Arial"));
        QCOMPARE(box.ok_button_->font().pixelSize(), 12);
        QCOMPARE(box.ok_button_->font().families().value(0), QStringLiteral("SimSun"));
        QCOMPARE(box.font().pixelSize(), 11);

        const QColor blue(0, 0, 255);
        QCOMPARE(box.product_name_->palette().color(QPalette::WindowText), blue);
        QCOMPARE(box.version_->palette().color(QPalette::WindowText), blue);
        QVERIFY(box.ok_button_->isDefault());
    }

    void EnterEscAndOkClose() {
        AboutBox box({});
        // open() shows the dialog and returns at once, where exec() would block until it closes.
        // Closing only hides the box, so the same one is opened again for each way of closing it.
        box.open();
        QVERIFY(box.isVisible());
        QCOMPARE(box.focusWidget(), box.ok_button_);

        // Keys reach the focused OK button first, then travel up to the box.
        QTest::keyClick(box.ok_button_, Qt::Key_Escape);
        QVERIFY(!box.isVisible());
        box.open();
        QTest::keyClick(&box, Qt::Key_Escape);
        QVERIFY(!box.isVisible());

        box.open();
        QTest::keyClick(box.ok_button_, Qt::Key_Return);
        QVERIFY(!box.isVisible());
        // Return has to go through the OK button and accept. Being hidden would not prove that, as
        // Escape hides the box too.
        QCOMPARE(box.result(), int(QDialog::Accepted));

        box.open();
        // Key_Enter is the key on the number pad, a different code from Key_Return.
        QTest::keyClick(box.ok_button_, Qt::Key_Enter);
        QVERIFY(!box.isVisible());

        box.open();
        QTest::mouseClick(box.ok_button_, Qt::LeftButton);
        QVERIFY(!box.isVisible());

        // The close box.
        box.open();
        // close() takes the same path as the window's close box and returns true only if the box
        // agreed to close.
        QVERIFY(box.close());
        QVERIFY(!box.isVisible());
    }

    void LinksOpenTheirAddressesAndTheBoxStaysOpen() {
        // The function keeps a reference to this list, so it is declared before the box and
        // outlives it.
        std::vector<QUrl> opened;
        AboutBox box([&](const QUrl& url) { opened.push_back(url); });
        box.open();
        // Captions and addresses come from the box's own constants. The test thus checks that each
        // label is tied to its own pair, and new wording does not break it.
        const struct {
            LinkLabel* link;
            const char* caption;
            const char* address;
        } links[] = {
            {box.site_link_, AboutBox::kSiteCaption, AboutBox::kSiteAddress},
            {box.download_link_, AboutBox::kDownloadCaption, AboutBox::kDownloadAddress},
            {box.contact_link_, AboutBox::kContactCaption, AboutBox::kContactAddress},
        };
        for (const auto& entry : links) {
            // Emptied for each link, so a size of 1 means that this click opened one address.
            opened.clear();
            QCOMPARE(entry.link->text(), Utf8(entry.caption));
            QTest::mouseClick(entry.link, Qt::LeftButton);
            QCOMPARE(opened.size(), std::size_t{1});
            QCOMPARE(opened.front(), QUrl(QString::fromLatin1(entry.address)));
            QVERIFY(box.isVisible());
        }
        QCOMPARE(box.contact_link_->Address().scheme(), QStringLiteral("mailto"));
    }

    void FilesFolderSitsLeftOfOkAndOpensTheFolder_data() {
        QTest::addColumn<QString>("folder");
        // How the caption after "文件夹：" begins; "" when it must be shortened in the middle.
        QTest::addColumn<QString>("shown");
        // The home folder is expected as "~". Only the start of the caption is compared, so the
        // row also passes when the rest of the path is shortened.
        QTest::newRow("under the home folder")
            << QDir::homePath() + QStringLiteral("/.local/share/velmofax")
            << QStringLiteral("~/.local/");
        QTest::newRow("elsewhere") << QStringLiteral("/opt/vf") << QStringLiteral("/opt/vf");
        // The path has 5 + 60 + 4 = 69 characters, too many for the space left of the OK button.
        QTest::newRow("too long for the box")
            << QStringLiteral("/srv/") + QString(60, QLatin1Char('x')) + QStringLiteral("/end")
            << QString();
    }

    void FilesFolderSitsLeftOfOkAndOpensTheFolder() {
        QFETCH(QString, folder);
        QFETCH(QString, shown);
        std::vector<QUrl> opened;
        AboutBox box([&](const QUrl& url) { opened.push_back(url); });
        // No link exists until a folder is given, so a box without one has nothing in that place.
        QCOMPARE(box.files_folder_link_, nullptr);
        box.ShowFilesFolder(std::filesystem::path(folder.toStdString()));
        QVERIFY(box.files_folder_link_ != nullptr);
        const QString caption = box.files_folder_link_->text();
        QVERIFY(caption.startsWith(Utf8("文件夹：")));
        if (shown.isEmpty()) {
            // U+2026 is the ellipsis character. The end of the path must survive, since the last
            // folder tells the reader most.
            QVERIFY(caption.contains(QChar(0x2026)));  // shortened in the middle
            QVERIFY(caption.endsWith(QStringLiteral("/end")));
        } else {
            QVERIFY2(caption.startsWith(Utf8("文件夹：") + shown), qPrintable(caption));
        }
        // The tool tip holds the path in full, also where the caption is shortened or starts with
        // "~".
        QVERIFY(box.files_folder_link_->toolTip().endsWith(folder));
        // On the OK button's row, clear of it and of the links, inside the panel.
        const QRect place = box.files_folder_link_->geometry();
        QCOMPARE(box.files_folder_link_->parentWidget(), box.panel_);
        // The same left edge as the three links above it.
        QCOMPARE(place.x(), 16);
        QVERIFY(!place.intersects(box.ok_button_->geometry()));
        QVERIFY(!place.intersects(box.contact_link_->geometry()));
        QVERIFY(box.panel_->contentsRect().contains(place));
        QVERIFY(place.width() >= box.files_folder_link_->sizeHint().width());

        box.open();
        QTest::mouseClick(box.files_folder_link_, Qt::LeftButton);
        QCOMPARE(opened.size(), std::size_t{1});
        // The click must give a file URL of the whole path, not of the shortened caption.
        QCOMPARE(opened.front(), QUrl::fromLocalFile(folder));
        QVERIFY(box.isVisible());
    }

    void LinkLooksAndColours() {
        std::vector<QUrl> opened;
        LinkLabel link(QStringLiteral("site"), QUrl(QStringLiteral("http://www.velmofax.example/")),
                       [&](const QUrl& url) { opened.push_back(url); });
        link.show();
        QVERIFY(link.font().bold());
        QVERIFY(link.font().underline());
        QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
        // The label's background has to match the button colour, or it would stand out as a box.
        QCOMPARE(link.palette().color(QPalette::Window), link.palette().color(QPalette::Button));

        // Three colours with an order of rank: hover comes before visited, and visited before the
        // plain link colour. The steps below go through them in turn, each building on the state
        // the one before it left.
        QCOMPARE(link.TextColor(), LinkLabel::kLinkColor);
        Hover(&link, true);
        QCOMPARE(link.TextColor(), LinkLabel::kHoverColor);
        Hover(&link, false);
        QCOMPARE(link.TextColor(), LinkLabel::kLinkColor);

        // Pressed over the caption but released elsewhere: not a click.
        QTest::mousePress(&link, Qt::LeftButton, {}, QPoint(2, 2));
        // The release lies 20 pixels past the right edge. Press and release must both fall on the
        // label for a click, so neither the list nor the visited state may change.
        QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(link.width() + 20, 2));
        QVERIFY(opened.empty());
        QVERIFY(!link.Visited());

        Hover(&link, true);
        QTest::mouseClick(&link, Qt::LeftButton);
        QCOMPARE(opened.size(), std::size_t{1});
        QVERIFY(link.Visited());
        QCOMPARE(link.TextColor(), LinkLabel::kHoverColor);  // still under the mouse
        Hover(&link, false);
        QCOMPARE(link.TextColor(), LinkLabel::kVisitedColor);
        // Without this, equal colours would let the check above pass even if a visit changed
        // nothing.
        QVERIFY(LinkLabel::kVisitedColor != LinkLabel::kLinkColor);

        // A right click opens nothing.
        QTest::mouseClick(&link, Qt::RightButton);
        // Still 1 from the left click before; the list is not cleared in between.
        QCOMPARE(opened.size(), std::size_t{1});
    }

    // With no function to call, a click must not fail, and it still marks the link as visited.
    void LinkWithoutOpenFunctionIsHarmless() {
        LinkLabel link(QStringLiteral("x"), QUrl(QStringLiteral("mailto:a@velmofax.example")), {});
        link.show();
        QTest::mouseClick(&link, Qt::LeftButton);
        QVERIFY(link.Visited());
    }
};

}  // namespace velmofax::app

// Supplies main(), which creates the QApplication that widgets need and runs the slots. The
// include after it brings in the moc output, needed because a class with Q_OBJECT is defined in a
// .cpp file.
QTEST_MAIN(velmofax::app::AboutBoxTest)
#include "about_box_test.moc"
