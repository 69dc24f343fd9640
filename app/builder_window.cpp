#include "app/builder_window.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <utility>

#include "app/dialogs.h"
#include "app/icons.h"
#include "app/window_placement.h"
#include "browser/error_boundary.h"
#include "browser/qt_gbk.h"
#include "files/keyword_builder.h"

namespace velmofax::app {
namespace {

constexpr char kCaption[] = "创建关键词列表文件";
constexpr char kSaveDialogTitle[] = "生成搜索关键词列表文件";
constexpr char kSaveDialogFilter[] = "文本文件(*.txt)|*.txt|所有文件(*.*)|*.*";

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* MakeLabel(const char* caption, int left, int top, int width, int height, QWidget* parent) {
    auto* label = new QLabel(Utf8(caption), parent);
    label->setTextFormat(Qt::PlainText);
    // The label's box fits its text; the font may stand a pixel taller than the layout's 12.
    const QSize fit = label->sizeHint();
    label->setGeometry(left, top, std::max(width, fit.width()), std::max(height, fit.height()));
    return label;
}

QPlainTextEdit* MakeMemo(int left, int top, int width, int height, QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setGeometry(left, top, width, height);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control rather than typing a tab.
    memo->setTabChangesFocus(true);
    // A narrow margin, as a plain edit control has, so the small memos show four lines.
    memo->document()->setDocumentMargin(2);
    return memo;
}

QToolButton* MakeToolButton(const char* caption, const char* picture, int left, int top,
                            QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(Utf8(caption));
    button->setIcon(ToolbarIcon(picture));
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(left, top, 65, 25);
    return button;
}

}  // namespace

BuilderWindow::BuilderWindow(Dialogs& dialogs, std::filesystem::path program_directory,
                             std::function<void(const std::string&)> enable, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs),
      program_directory_(std::move(program_directory)),
      enable_(std::move(enable)) {
    setWindowTitle(Utf8(kCaption));
    setWindowIcon(ProgramIcon());
    resize(kClientWidth, kClientHeight);
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), Utf8("宋体"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(12);
    setFont(font);

    category_label_ = MakeLabel("产品分类词语", 40, 8, 72, 12, this);
    marker_label_ = MakeLabel("定向搜索标志", 200, 8, 72, 12, this);
    category_memo_ = MakeMemo(8, 24, 137, 65, this);
    marker_memo_ = MakeMemo(168, 24, 137, 65, this);
    result_label_ = MakeLabel("生成搜索关键词列表文件内容", 72, 104, 156, 12, this);
    result_memo_ = MakeMemo(8, 120, 297, 73, this);
    create_button_ = MakeToolButton("创建", "create", 40, 204, this);
    enable_button_ = MakeToolButton("启用", "enable", 120, 203, this);
    save_button_ = MakeToolButton("保存", "save", 200, 204, this);
    setTabOrder(category_memo_, marker_memo_);
    setTabOrder(marker_memo_, result_memo_);

    SetMemoText(*category_memo_, files::DefaultCategoryText());
    SetMemoText(*marker_memo_, files::DefaultMarkerText());

    connect(create_button_, &QToolButton::clicked, this, &BuilderWindow::CreateLines);
    connect(save_button_, &QToolButton::clicked, this, &BuilderWindow::SaveLines);
    connect(enable_button_, &QToolButton::clicked, this, &BuilderWindow::AddLinesToKeywordList);
}

// The edit keeps its lines as blocks and hands them over joined by LF; a text ending in a line
// break has an empty last block, so the join ends in LF exactly when the text does.
std::string BuilderWindow::MemoText(const QPlainTextEdit& memo) {
    QString text = memo.toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return browser::GbkFromQString(text);
}

void BuilderWindow::SetMemoText(QPlainTextEdit& memo, const std::string& gbk_text) {
    QString text = browser::QStringFromGbk(gbk_text);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    memo.setPlainText(text);
}

void BuilderWindow::CreateLines() {
    SetMemoText(*result_memo_,
                files::CreateKeywordLines(MemoText(*category_memo_), MemoText(*marker_memo_)));
}

void BuilderWindow::SaveLines() {
    browser::RunGuarded(
        [this](const std::string& gbk_message) {
            dialogs_.Error(this, browser::QStringFromGbk(gbk_message));
        },
        [this] {
            // The program directory and the proposed name are set anew every time, so an
            // earlier choice is not remembered.
            FileDialogOptions options;
            options.title = Utf8(kSaveDialogTitle);
            options.filter = Utf8(kSaveDialogFilter);
            options.default_suffix = QStringLiteral("txt");
            options.directory = QFile::decodeName(program_directory_.native().c_str());
            options.file_name = Utf8(files::kDefaultKeywordListFileName);
            repaint();
            const QString chosen = dialogs_.SaveFileName(this, options);
            if (chosen.isEmpty()) {
                return;
            }
            files::SaveKeywordListFile(
                std::filesystem::path(QFile::encodeName(chosen).toStdString()),
                MemoText(*result_memo_));
        });
}

void BuilderWindow::AddLinesToKeywordList() {
    if (enable_) {
        enable_(MemoText(*result_memo_));
    }
}

void BuilderWindow::showEvent(QShowEvent* event) {
    // Centred on the screen each time it opens, not over the main window.
    CentreOnScreen(*this);
    QDialog::showEvent(event);
}

}  // namespace velmofax::app
