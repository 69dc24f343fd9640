#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace velmofax::app {

// A file dialog's settings.
struct FileDialogOptions {
    QString title;
    QString filter;          // "文本文件(*.txt)|*.txt|所有文件(*.*)|*.*"
    QString default_suffix;  // "txt"
    QString directory;       // empty: wherever the dialog was last
    QString file_name;       // empty: none proposed
};

// Every question and message the program asks or shows. The windows take this interface, so
// tests answer with a fake instead of hunting for dialog widgets.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The input box: caption, prompt, editable value, OK and Cancel; std::nullopt on Cancel.
    virtual std::optional<QString> InputQuery(QWidget* parent, const QString& caption,
                                              const QString& prompt, const QString& value) = 0;
    // "信息", information icon, one button "确定".
    virtual void Information(QWidget* parent, const QString& message) = 0;
    // The plain message box: the application title, no icon, one button "确定".
    virtual void PlainMessage(QWidget* parent, const QString& message) = 0;
    // The standard error box: the application title, error icon, one button "确定"; shows
    // ErrorBoxText(message).
    virtual void Error(QWidget* parent, const QString& message) = 0;
    // The exit question "确认退出铂鸥传真搜索吗?": true lets the close go on ("(&Y)是", Enter, or
    // the question's own close box), false keeps the program ("(&N)否", Esc).
    virtual bool ConfirmExit(QWidget* parent) = 0;
    // A yes-or-no question ("确认", question icon, "(&Y)是" and "(&N)否"): true for yes; Esc and
    // the close box answer no.
    virtual bool Question(QWidget* parent, const QString& message) = 0;
    // The chosen file, or an empty text when cancelled. The save dialog asks before replacing;
    // choosing a filter of one extension makes that the suffix added to a bare name.
    virtual QString SaveFileName(QWidget* parent, const FileDialogOptions& options) = 0;
    // The chosen files (several may be chosen, each must exist), or none when cancelled.
    virtual QStringList OpenFileNames(QWidget* parent, const FileDialogOptions& options) = 0;
};

// The standard error box's text: a full stop is added when the message's last character sorts
// after ".".
QString ErrorBoxText(const QString& message);

// Turns "文本文件(*.txt)|*.txt|所有文件(*.*)|*.*" into Qt's "文本文件 (*.txt);;所有文件 (*)":
// each pattern shown once, as the dialog applies it.
QString QtFileFilter(const QString& filter);

// The real dialogs.
class QtDialogs final : public Dialogs {
public:
    std::optional<QString> InputQuery(QWidget* parent, const QString& caption,
                                      const QString& prompt, const QString& value) override;
    void Information(QWidget* parent, const QString& message) override;
    void PlainMessage(QWidget* parent, const QString& message) override;
    void Error(QWidget* parent, const QString& message) override;
    bool ConfirmExit(QWidget* parent) override;
    bool Question(QWidget* parent, const QString& message) override;
    QString SaveFileName(QWidget* parent, const FileDialogOptions& options) override;
    QStringList OpenFileNames(QWidget* parent, const FileDialogOptions& options) override;
};

}  // namespace velmofax::app
