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

// The keyword list builder window: crosses the category memo with the marker memo into the
// result memo (创建), writes the result to a file (保存) and hands it to the main window's keyword
// list (启用). Created once and reused, so the memos keep their text from one opening to the next
// while the program runs. Esc closes it, as the close box does.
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

    // The controls, named after their role.
    QLabel* category_label_ = nullptr;
    QLabel* marker_label_ = nullptr;
    QPlainTextEdit* category_memo_ = nullptr;  // category phrases
    QPlainTextEdit* marker_memo_ = nullptr;    // fax markers
    QLabel* result_label_ = nullptr;
    QPlainTextEdit* result_memo_ = nullptr;  // generated keyword lines
    QToolButton* create_button_ = nullptr;   // 创建
    QToolButton* enable_button_ = nullptr;   // 启用
    QToolButton* save_button_ = nullptr;     // 保存

    void CreateLines();  // 创建: crosses the category and marker memos into the result
    void SaveLines();    // 保存: writes the result memo to a keyword list file
    // 启用: adds the result's lines to the main window's keyword list.
    void AddLinesToKeywordList();

    // A memo's text as GBK with CR LF breaks, as the commands and the file see it, and back.
    static std::string MemoText(const QPlainTextEdit& memo);
    static void SetMemoText(QPlainTextEdit& memo, const std::string& gbk_text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    Dialogs& dialogs_;
    std::filesystem::path program_directory_;
    std::function<void(const std::string&)> enable_;
};

}  // namespace velmofax::app
