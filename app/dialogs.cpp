#include "app/dialogs.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPushButton>
#include <QRegularExpression>
#include <memory>

#include "app/app_texts.h"

namespace velmofax::app {
namespace {

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
             const QString& message) {
    QMessageBox box(icon, caption, message, QMessageBox::NoButton, parent);
    // An address or a file name in the message can be copied from it.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton* ok = box.addButton(Utf8(kOkButton), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

// The exit question. Esc answers "(&N)否"; closing the question with its own close box lets the
// close go on, as the Windows message dialog did, so that is told apart from Esc here.
class ExitQuestion final : public QMessageBox {
public:
    explicit ExitQuestion(QWidget* parent)
        : QMessageBox(QMessageBox::Question, Utf8(kConfirmCaption), Utf8(kExitQuestion),
                      QMessageBox::NoButton, parent) {
        yes_ = addButton(Utf8(kYesButton), QMessageBox::YesRole);
        no_ = addButton(Utf8(kNoButton), QMessageBox::NoRole);
        setDefaultButton(yes_);
        setEscapeButton(no_);
    }
    bool CloseGoesOn() const { return closed_by_box_ || clickedButton() != no_; }

protected:
    void closeEvent(QCloseEvent* event) override {
        closed_by_box_ = true;
        QMessageBox::closeEvent(event);
    }

private:
    QPushButton* yes_ = nullptr;
    QPushButton* no_ = nullptr;
    bool closed_by_box_ = false;
};

// The one extension a Qt filter names ("csv" for "CSV 文件 (*.csv) (*.csv)"); empty for a filter
// of several or of every file.
QString FilterSuffix(const QString& qt_filter) {
    static const QRegularExpression kOneExtension(QStringLiteral("\\(\\*\\.(\\w+)\\)$"));
    const QRegularExpressionMatch match = kOneExtension.match(qt_filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Icons and type names from a file's name alone. Qt's own provider, and the desktop's dialogs,
// tell a file's kind by its content where the name does not say (velmofax.db-shm, a number file
// without extension): they open the file, read its start and close it again. Closing any
// descriptor of a file drops every POSIX lock this process holds on it, so a dialog that merely
// showed the program directory took SQLite's locks from the record's connection: another
// program then took itself for the record's last user, checkpointed and removed the WAL under
// the window's feet. A name never needs the file opened.
class NamedFileIcons final : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }

    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot()) {
            return QFileIconProvider::icon(Drive);
        }
        if (info.isDir()) {
            return QFileIconProvider::icon(Folder);
        }
        const QMimeType type = TypeByName(info);
        QIcon themed = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        return themed.isNull() ? QFileIconProvider::icon(File) : themed;
    }

    QString type(const QFileInfo& info) const override {
        if (!info.isFile()) {
            return QFileIconProvider::type(info);  // a folder, a drive: no content looked at
        }
        const QMimeType type = TypeByName(info);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

private:
    QMimeType TypeByName(const QFileInfo& info) const {
        const QList<QMimeType> types = database_.mimeTypesForFileName(info.fileName());
        return types.isEmpty()
                   ? database_.mimeTypeForName(QStringLiteral("application/octet-stream"))
                   : types.constFirst();
    }

    QMimeDatabase database_;
};

QFileDialog* MakeFileDialog(QWidget* parent, const FileDialogOptions& options) {
    // For the program's life: a dialog's model may still ask it while the dialog goes away.
    static NamedFileIcons* const icons = new NamedFileIcons;
    auto* dialog = new QFileDialog(parent, options.title, options.directory);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // Qt's dialog, whose icons come from the names (above); a desktop's own dialog in this
    // process would look into the files.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setIconProvider(icons);
    dialog->setNameFilter(QtFileFilter(options.filter));
    dialog->setDefaultSuffix(options.default_suffix);
    // A bare name typed under "CSV 文件" gets ".csv", not the first filter's suffix.
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog, fallback = options.default_suffix](const QString& filter) {
                         const QString suffix = FilterSuffix(filter);
                         dialog->setDefaultSuffix(suffix.isEmpty() ? fallback : suffix);
                     });
    if (!options.file_name.isEmpty()) {
        dialog->selectFile(options.file_name);
    }
    return dialog;
}

}  // namespace

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        // "*.*" means every file on Windows; Qt would want a dot in the name.
        pattern.replace(QLatin1String("*.*"), QLatin1String("*"));
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        // The Windows captions name their patterns already ("Text files(*.txt)"); Qt shows the
        // whole filter text, so the caption loses its own pattern and shows the one in use.
        QString caption = parts[i];
        if (caption.endsWith(QLatin1Char(')'))) {
            const qsizetype open = caption.lastIndexOf(QLatin1Char('('));
            if (open > 0) {
                caption.truncate(open);
            }
        }
        filters << caption.trimmed() + QLatin1String(" (") + pattern + QLatin1Char(')');
    }
    return filters.join(QLatin1String(";;"));
}

std::optional<QString> QtDialogs::InputQuery(QWidget* parent, const QString& caption,
                                             const QString& prompt, const QString& value) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    dialog.setOkButtonText(Utf8(kOkButton));
    dialog.setCancelButtonText(Utf8(kCancelButton));
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue();
}

void QtDialogs::Information(QWidget* parent, const QString& message) {
    ShowBox(parent, QMessageBox::Information, Utf8(kInformationCaption), message);
}

void QtDialogs::PlainMessage(QWidget* parent, const QString& message) {
    ShowBox(parent, QMessageBox::NoIcon, Utf8(kApplicationTitle), message);
}

void QtDialogs::Error(QWidget* parent, const QString& message) {
    ShowBox(parent, QMessageBox::Critical, Utf8(kApplicationTitle), ErrorBoxText(message));
}

bool QtDialogs::ConfirmExit(QWidget* parent) {
    ExitQuestion question(parent);
    question.exec();
    return question.CloseGoesOn();
}

bool QtDialogs::Question(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Question, Utf8(kConfirmCaption), message, QMessageBox::NoButton,
                    parent);
    QPushButton* yes = box.addButton(Utf8(kYesButton), QMessageBox::YesRole);
    QPushButton* no = box.addButton(Utf8(kNoButton), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

QString QtDialogs::SaveFileName(QWidget* parent, const FileDialogOptions& options) {
    std::unique_ptr<QFileDialog> dialog(MakeFileDialog(parent, options));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return {};
    }
    return dialog->selectedFiles().constFirst();
}

QStringList QtDialogs::OpenFileNames(QWidget* parent, const FileDialogOptions& options) {
    std::unique_ptr<QFileDialog> dialog(MakeFileDialog(parent, options));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    if (dialog->exec() != QDialog::Accepted) {
        return {};
    }
    return dialog->selectedFiles();
}

}  // namespace velmofax::app
