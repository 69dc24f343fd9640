/*
 * Builds the About dialog by hand, without layouts: a bevelled panel fills the client area, and
 * pictures, coloured texts, links and the OK button sit on it at fixed pixel positions. The
 * constructor makes all of these but the files folder link, which ShowFilesFolder adds afterwards,
 * measuring from the OK button. The links take the same open function, so open_url_ keeps a copy
 * for that later one. Each showing centres the box and puts the focus back on OK.
 */
#include "app/about_box.h"

#include <qdrawutil.h>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStringList>

#include "app/icons.h"
#include "app/window_placement.h"

namespace velmofax::app {
namespace {

constexpr char kCaption[] = "关于本软件";
constexpr char kProductName[] = "铂鸥传真搜索";
constexpr char kVersion[] = "Ver 2.1";
constexpr char kOkCaption[] = "确 定";  // an ASCII space between the two characters
constexpr char kFilesFolderCaption[] = "文件夹：";
constexpr char kFilesFolderTip[] = "程序文件（关键字、进程、引擎设置）所在的文件夹：";
// The folder's line: under the links, left of OK, on OK's middle.
constexpr int kFilesFolderLeft = 16;
constexpr int kFilesFolderGap = 4;
const QColor kTitleBlue{0, 0, 255};

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

QFont Font(QStringList families, int pixel_size, bool bold = false) {
    QFont font;
    // Families are tried in order, so the later names serve systems without the first.
    font.setFamilies(families);
    // Pixels, not points: the controls stand at pixel positions, so the text must not grow with
    // the screen's DPI.
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    return font;
}

QFont SongTi(int pixel_size, bool bold = false) {
    // The same typeface under its Latin and its Chinese name, since a system may list it under
    // either.
    return Font({QStringLiteral("SimSun"), Utf8("宋体"), QStringLiteral("WenQuanYi Zen Hei")},
                pixel_size, bold);
}

// A picture at its own size.
QLabel* Picture(const QPixmap& pixmap, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setAlignment(Qt::AlignCenter);
    label->resize(pixmap.size());
    return label;
}

QLabel* Text(const char* text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(Utf8(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // Changes one role in a copy of the label's palette, so its other colours stay as they were.
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, kTitleBlue);
    label->setPalette(colors);
    return label;
}

// A panel with a lowered outer and a raised inner bevel, one pixel each.
class BevelPanel final : public QFrame {
public:
    explicit BevelPanel(QWidget* parent) : QFrame(parent) {
        setFrameStyle(QFrame::NoFrame);
        setContentsMargins(2, 2, 2, 2);
    }

protected:
    // The second bevel is drawn one pixel further in on each side, so it lies inside the first
    // instead of over it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        qDrawShadePanel(&painter, rect(), palette(), /*sunken=*/true, 1);
        qDrawShadePanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), /*sunken=*/false, 1);
    }
};

}  // namespace

// CustomizeWindowHint drops the default title bar controls, leaving those listed here.
AboutBox::AboutBox(OpenUrlFunction open_url, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      open_url_(open_url) {
    setWindowTitle(Utf8(kCaption));
    setWindowIcon(app::ProgramIcon());
    setFixedSize(kClientWidth, kClientHeight);
    setFont(Font({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                  QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")},
                 11));

    panel_ = new BevelPanel(this);
    panel_->setGeometry(0, 0, kClientWidth, kClientHeight);

    logo_ = Picture(MakerLogo(), panel_);
    logo_->move(20, 8);

    product_name_ = Text(kProductName, SongTi(12, /*bold=*/true), panel_);
    product_name_->move(120, 16);
    // No layout sizes these labels, so each must take the size of its text itself, after its font
    // is set.
    product_name_->adjustSize();

    version_ = Text(kVersion,
                    Font({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                          QStringLiteral("DejaVu Sans")},
                         13),
                    panel_);
    version_->move(208, 14);
    version_->adjustSize();

    maker_name_ = Picture(MakerNameStrip(), panel_);
    maker_name_->move(20, 64);

    // Captures by reference, so it must not outlive the constructor.
    const auto link = [&](const char* caption, const char* address, int top) {
        auto* label =
            new LinkLabel(Utf8(caption), QUrl(QString::fromLatin1(address)), open_url, panel_);
        label->move(16, top);
        label->adjustSize();
        return label;
    };
    site_link_ = link(kSiteCaption, kSiteAddress, 88);
    download_link_ = link(kDownloadCaption, kDownloadAddress, 108);
    contact_link_ = link(kContactCaption, kContactAddress, 130);

    ok_button_ = new QPushButton(Utf8(kOkCaption), panel_);
    ok_button_->setFont(SongTi(12));
    ok_button_->setGeometry(207, 156, 50, 25);
    // Enter presses the default button.
    ok_button_->setDefault(true);
    connect(ok_button_, &QPushButton::clicked, this, &AboutBox::Ok);
}

void AboutBox::Ok() {
    accept();
}

void AboutBox::ShowFilesFolder(const std::filesystem::path& folder) {
    const QString path = QString::fromStdString(folder.string());
    QString shown = path;
    const QString home = QDir::homePath();
    // The slash after home keeps a sibling folder out: with home /home/li, /home/li/fax becomes
    // ~/fax, but /home/lisa stays whole. A home of / is left alone, so the root is not shown as ~.
    if (home != QStringLiteral("/") && (path == home || path.startsWith(home + QLatin1Char('/')))) {
        shown = QStringLiteral("~") + path.mid(home.size());
    }
    // A second call replaces the earlier link; on the first the pointer is null and delete does
    // nothing.
    delete files_folder_link_;
    files_folder_link_ = new LinkLabel(QString(), QUrl::fromLocalFile(path), open_url_, panel_);
    // Not bold like the maker's links: a path is long, and this line is the program's own.
    QFont font = files_folder_link_->font();
    font.setBold(false);
    files_folder_link_->setFont(font);
    // With OK at x 207 this is 207 - 4 - 16 = 187 pixels.
    const int width = ok_button_->x() - kFilesFolderGap - kFilesFolderLeft;
    const QFontMetrics metrics(files_folder_link_->font());
    // Measured with the font set above, so the weight must be settled first. Eliding in the middle
    // keeps both the caption and the end of the path readable.
    files_folder_link_->setText(
        metrics.elidedText(Utf8(kFilesFolderCaption) + shown, Qt::ElideMiddle, width));
    files_folder_link_->setToolTip(Utf8(kFilesFolderTip) + path);
    files_folder_link_->adjustSize();
    // Uses the height that adjustSize has just set. OK spans y 156 to 180, so its middle is 168,
    // and a link 13 pixels high goes to 168 - 6 = 162.
    files_folder_link_->move(
        kFilesFolderLeft, ok_button_->geometry().center().y() - files_folder_link_->height() / 2);
}

void AboutBox::showEvent(QShowEvent* event) {
    // Centred on the screen each time it opens, not over the main window.
    CentreOnScreen(*this);
    ok_button_->setFocus();
    QDialog::showEvent(event);
}

}  // namespace velmofax::app
