#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace velmofax::app {

class Dialogs;

// The keyword list builder window (TForm3): crosses the category memo with the marker memo into
// the result memo (Create), writes the result to a file (Save) and hands it to the main window's
// keyword list (Enable). Created once and reused, so the memos keep their text from one opening
// to the next while the program runs.
class BuilderWindow final : public QDialog {
    Q_OBJECT
public:
    // `enable` receives the result memo's text (GBK, CR LF breaks) and appends its lines to the
    // keyword list.
    BuilderWindow(Dialogs& dialogs, std::filesystem::path program_directory,
                  std::function<void(const std::string& gbk_result_text)> enable,
                  QWidget* parent = nullptr);

    // Client area at start: 310 x 236, which is 318 x 263 outside with the usual frame.
    static constexpr int kClientWidth = 310;
    static constexpr int kClientHeight = 236;

    // The controls, named as in the layout.
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;  // category phrases
    QPlainTextEdit* Memo2 = nullptr;  // fax markers
    QLabel* Label3 = nullptr;
    QPlainTextEdit* Memo3 = nullptr;      // generated keyword lines
    QToolButton* SpeedButton2 = nullptr;  // 创建
    QToolButton* SpeedButton3 = nullptr;  // 启用
    QToolButton* SpeedButton1 = nullptr;  // 保存

    void SpeedButton2Click();  // 创建: crosses the category and marker memos into the result
    void SpeedButton1Click();  // 保存: writes the result memo to a keyword list file
    void SpeedButton3Click();  // 启用: adds the result's lines to the main window's keyword list

    // A memo's text as GBK with CR LF breaks, as the commands and the file see it, and back.
    static std::string MemoText(const QPlainTextEdit& memo);
    static void SetMemoText(QPlainTextEdit& memo, const std::string& gbk_text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Dialogs& dialogs_;
    std::filesystem::path program_directory_;
    std::function<void(const std::string&)> enable_;
};

}  // namespace velmofax::app
