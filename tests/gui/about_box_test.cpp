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

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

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

void Hover(QWidget* widget, bool inside) {
    if (inside) {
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

class AboutBoxTest : public QObject {
    Q_OBJECT
private slots:
    void WindowIsAFixedTopmostBoxWithOnlyACloseBox() {
        AboutBox box({});
        QCOMPARE(box.windowTitle(), Utf8("关于本软件"));
        QCOMPARE(box.size(), QSize(272, 190));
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
        QCOMPARE(box.Panel1->geometry(), QRect(0, 0, 272, 190));
        struct Place {
            QWidget* control;
            QPoint position;
        };
        const std::vector<Place> places = {
            {box.ProgramIcon, {20, 8}},    {box.ProductName, {120, 16}},
            {box.Version, {208, 14}},      {box.Image1, {20, 64}},
            {box.cwHyperLink1, {16, 88}},  {box.cwHyperLink3, {16, 108}},
            {box.cwHyperLink2, {16, 130}}, {box.OKButton, {207, 156}},
        };
        for (const Place& place : places) {
            QCOMPARE(place.control->parentWidget(), box.Panel1);
            QCOMPARE(place.control->pos(), place.position);
            // Nothing is cut off by the panel's bevel or the box's edge.
            QVERIFY2(box.Panel1->contentsRect().contains(place.control->geometry()),
                     qPrintable(place.control->metaObject()->className()));
        }
        QCOMPARE(box.ProgramIcon->size(), QSize(66, 46));
        QCOMPARE(box.Image1->size(), QSize(188, 18));
        QCOMPARE(box.OKButton->size(), QSize(50, 25));
        QVERIFY(!PictureIsBlank(*box.ProgramIcon));
        QVERIFY(!PictureIsBlank(*box.Image1));
        // Labels sized to their text: the caption fits and the links stay clear of each other
        // and of the OK button.
        for (QLabel* label :
             {static_cast<QLabel*>(box.ProductName), static_cast<QLabel*>(box.Version),
              static_cast<QLabel*>(box.cwHyperLink1), static_cast<QLabel*>(box.cwHyperLink3),
              static_cast<QLabel*>(box.cwHyperLink2)}) {
            QVERIFY(label->width() >= label->sizeHint().width());
            QVERIFY(!label->geometry().intersects(box.OKButton->geometry()));
        }
        QVERIFY(!box.cwHyperLink1->geometry().intersects(box.cwHyperLink3->geometry()));
        QVERIFY(!box.cwHyperLink3->geometry().intersects(box.cwHyperLink2->geometry()));
        QVERIFY(!box.ProductName->geometry().intersects(box.Version->geometry()));
    }

    void TextsFontsAndColours() {
        AboutBox box({});
        QCOMPARE(box.ProductName->text(), Utf8("铂鸥传真搜索"));
        QCOMPARE(box.Version->text(), QStringLiteral("Ver 2.1"));
        QCOMPARE(box.OKButton->text(), Utf8("确 定"));

        QCOMPARE(box.ProductName->font().pixelSize(), 12);
        QVERIFY(box.ProductName->font().bold());
        QCOMPARE(box.ProductName->font().families().value(0), QStringLiteral("SimSun"));
        QCOMPARE(box.Version->font().pixelSize(), 13);
        QVERIFY(!box.Version->font().bold());
        QCOMPARE(box.Version->font().families().value(0), QStringLiteral("Arial"));
        QCOMPARE(box.OKButton->font().pixelSize(), 12);
        QCOMPARE(box.OKButton->font().families().value(0), QStringLiteral("SimSun"));
        QCOMPARE(box.font().pixelSize(), 11);

        const QColor blue(0, 0, 255);
        QCOMPARE(box.ProductName->palette().color(QPalette::WindowText), blue);
        QCOMPARE(box.Version->palette().color(QPalette::WindowText), blue);
        QVERIFY(box.OKButton->isDefault());
    }

    void EnterClosesEscDoesNotCloseBoxDoes() {
        AboutBox box({});
        box.open();
        QVERIFY(box.isVisible());
        QCOMPARE(box.focusWidget(), box.OKButton);

        // Keys reach the focused OK button first, then travel up to the box.
        QTest::keyClick(box.OKButton, Qt::Key_Escape);
        QVERIFY(box.isVisible());
        QTest::keyClick(&box, Qt::Key_Escape);
        QVERIFY(box.isVisible());

        QTest::keyClick(box.OKButton, Qt::Key_Return);
        QVERIFY(!box.isVisible());
        QCOMPARE(box.result(), int(QDialog::Accepted));

        box.open();
        QTest::keyClick(box.OKButton, Qt::Key_Enter);
        QVERIFY(!box.isVisible());

        box.open();
        QTest::mouseClick(box.OKButton, Qt::LeftButton);
        QVERIFY(!box.isVisible());

        // The close box.
        box.open();
        QVERIFY(box.close());
        QVERIFY(!box.isVisible());
    }

    void LinksOpenTheirAddressesAndTheBoxStaysOpen() {
        std::vector<QUrl> opened;
        AboutBox box([&](const QUrl& url) { opened.push_back(url); });
        box.open();
        const struct {
            LinkLabel* link;
            const char* caption;
            const char* address;
        } links[] = {
            {box.cwHyperLink1, AboutBox::kSiteCaption, AboutBox::kSiteAddress},
            {box.cwHyperLink3, AboutBox::kDownloadCaption, AboutBox::kDownloadAddress},
            {box.cwHyperLink2, AboutBox::kContactCaption, AboutBox::kContactAddress},
        };
        for (const auto& entry : links) {
            opened.clear();
            QCOMPARE(entry.link->text(), Utf8(entry.caption));
            QTest::mouseClick(entry.link, Qt::LeftButton);
            QCOMPARE(opened.size(), std::size_t{1});
            QCOMPARE(opened.front(), QUrl(QString::fromLatin1(entry.address)));
            QVERIFY(box.isVisible());
        }
        QCOMPARE(box.cwHyperLink2->Address().scheme(), QStringLiteral("mailto"));
    }

    void FilesFolderSitsLeftOfOkAndOpensTheFolder_data() {
        QTest::addColumn<QString>("folder");
        // How the caption after "文件夹：" begins; "" when it must be shortened in the middle.
        QTest::addColumn<QString>("shown");
        QTest::newRow("under the home folder")
            << QDir::homePath() + QStringLiteral("/.local/share/velmofax")
            << QStringLiteral("~/.local/");
        QTest::newRow("elsewhere") << QStringLiteral("/opt/vf") << QStringLiteral("/opt/vf");
        QTest::newRow("too long for the box")
            << QStringLiteral("/srv/") + QString(60, QLatin1Char('x')) + QStringLiteral("/end")
            << QString();
    }

    void FilesFolderSitsLeftOfOkAndOpensTheFolder() {
        QFETCH(QString, folder);
        QFETCH(QString, shown);
        std::vector<QUrl> opened;
        AboutBox box([&](const QUrl& url) { opened.push_back(url); });
        QCOMPARE(box.FilesFolder, nullptr);
        box.ShowFilesFolder(std::filesystem::path(folder.toStdString()));
        QVERIFY(box.FilesFolder != nullptr);
        const QString caption = box.FilesFolder->text();
        QVERIFY(caption.startsWith(Utf8("文件夹：")));
        if (shown.isEmpty()) {
            QVERIFY(caption.contains(QChar(0x2026)));  // shortened in the middle
            QVERIFY(caption.endsWith(QStringLiteral("/end")));
        } else {
            QVERIFY2(caption.startsWith(Utf8("文件夹：") + shown), qPrintable(caption));
        }
        QVERIFY(box.FilesFolder->toolTip().endsWith(folder));
        // On the OK button's row, clear of it and of the links, inside the panel.
        const QRect place = box.FilesFolder->geometry();
        QCOMPARE(box.FilesFolder->parentWidget(), box.Panel1);
        QCOMPARE(place.x(), 16);
        QVERIFY(!place.intersects(box.OKButton->geometry()));
        QVERIFY(!place.intersects(box.cwHyperLink2->geometry()));
        QVERIFY(box.Panel1->contentsRect().contains(place));
        QVERIFY(place.width() >= box.FilesFolder->sizeHint().width());

        box.open();
        QTest::mouseClick(box.FilesFolder, Qt::LeftButton);
        QCOMPARE(opened.size(), std::size_t{1});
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
        QCOMPARE(link.palette().color(QPalette::Window), link.palette().color(QPalette::Button));

        QCOMPARE(link.TextColor(), LinkLabel::kLinkColor);
        Hover(&link, true);
        QCOMPARE(link.TextColor(), LinkLabel::kHoverColor);
        Hover(&link, false);
        QCOMPARE(link.TextColor(), LinkLabel::kLinkColor);

        // Pressed over the caption but released elsewhere: not a click.
        QTest::mousePress(&link, Qt::LeftButton, {}, QPoint(2, 2));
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
        QVERIFY(LinkLabel::kVisitedColor != LinkLabel::kLinkColor);

        // A right click opens nothing.
        QTest::mouseClick(&link, Qt::RightButton);
        QCOMPARE(opened.size(), std::size_t{1});
    }

    void LinkWithoutOpenFunctionIsHarmless() {
        LinkLabel link(QStringLiteral("x"), QUrl(QStringLiteral("mailto:a@velmofax.example")), {});
        link.show();
        QTest::mouseClick(&link, Qt::LeftButton);
        QVERIFY(link.Visited());
    }
};

}  // namespace velmofax::app

QTEST_MAIN(velmofax::app::AboutBoxTest)
#include "about_box_test.moc"
