#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialogs.h"
#include "browser/error_boundary.h"
#include "files/progress_file.h"
#include "harvest/engine_profiles.h"
#include "harvest/run_interfaces.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSessionManager;
class QSystemTrayIcon;
class QToolButton;
class QTableView;
class QUrl;
class QWebEngineView;

namespace velmofax::harvest {
class RunController;
}
namespace velmofax::record {
class HarvestRecorder;
class HarvestStore;
}  // namespace velmofax::record
namespace velmofax::browser {
class BrowsingSession;
class QtRunTimer;
class WebBrowser;
}  // namespace velmofax::browser

namespace velmofax::app {

class IntervalSpinEdit;
class KeywordLineMarker;
class NumberListJournal;
class NumberListModel;
class PageOutcomePanel;
class RecordWindow;
class StatusBar;

// The main window (TForm1): toolbar, settings row, number list, keyword list, browser and status
// bar, and the commands of the toolbar. The search run itself is the RunController's; the window
// is the RunWindow it runs on. Every click, tick and page load enters through one error
// boundary whose failures show the standard error box.
class MainWindow final : public QWidget, public harvest::RunWindow, private files::ProgressTarget {
    Q_OBJECT
public:
    // What the window works with. Tests inject fakes; the program passes the real things or
    // leaves a member empty to get its default.
    struct Collaborators {
        Dialogs* dialogs = nullptr;  // required; outlives the window
        std::filesystem::path program_directory;
        // Where velmofaxengines.ini is read from when program_directory has none: the folder of
        // a system-wide installed program (host::ProgramFiles). Empty: nowhere else.
        std::filesystem::path shared_directory;
        // A browser and both timers, all or none. None: the window makes the real browser
        // (WebBrowser1) and two QTimers. With them, WebBrowser1 is absent and the test forwards
        // ticks and page loads through PagePollTick, WatchdogTick and DocumentCompleted.
        harvest::Browser* browser = nullptr;
        harvest::RunTimer* poll_timer = nullptr;
        harvest::RunTimer* watchdog_timer = nullptr;
        std::function<std::string()> local_address;  // empty: host::GetLocalAddress
        // Hands an address to the desktop; false when it could not (no browser, no mail
        // program). Empty: QDesktopServices::openUrl.
        std::function<bool(const QUrl&)> open_url;
        std::function<void(int milliseconds)> pause;  // empty: the thread sleeps
        std::function<void()> show_about;             // the About box, modally
        std::function<void()> show_builder;           // the keyword list builder, modally
        // Whether the desktop has a notification area to hide the window in; asked each time
        // the window would hide. Empty: QSystemTrayIcon::isSystemTrayAvailable.
        std::function<bool()> tray_available;
        // Shows the 记录 window, filled with the record's runs. Empty: modally; tests act on the
        // window instead.
        std::function<void(RecordWindow&)> show_records;
    };

    // Builds the controls, then runs FormCreate (engines file, keyword file, progress file).
    explicit MainWindow(Collaborators parts, QWidget* parent = nullptr);
    // Runs FormDestroy.
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Client area at start: 567 x 409, which is 575 x 436 outside with the usual frame.
    static constexpr int kClientWidth = 567;
    static constexpr int kClientHeight = 409;

    // --- Controls ---
    QFrame* CoolBar1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;   // 搜索
    QToolButton* SpeedButton3 = nullptr;   // 终止
    QToolButton* SpeedButton5 = nullptr;   // 保存
    QToolButton* SpeedButton8 = nullptr;   // 进程
    QToolButton* SpeedButton6 = nullptr;   // 创建
    QToolButton* SpeedButton1 = nullptr;   // 合并
    QToolButton* SpeedButton4 = nullptr;   // 主页
    QToolButton* SpeedButton9 = nullptr;   // 关于
    QToolButton* SpeedButton10 = nullptr;  // 退出
    QToolButton* SpeedButton11 = nullptr;  // 记录
    QFrame* Panel2 = nullptr;
    QLabel* Label1 = nullptr;  // 搜索间隔[秒]：
    IntervalSpinEdit* SpinEdit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel* Label2 = nullptr;  // 搜索引擎：
    QComboBox* ComboBox1 = nullptr;
    QFrame* Panel1 = nullptr;
    QTableView* ListView1 = nullptr;
    // How the run's pages turned out, right of the number list.
    PageOutcomePanel* OutcomePanel = nullptr;
    QFrame* Panel3 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QFrame* Panel10 = nullptr;
    QFrame* Panel11 = nullptr;
    QWebEngineView* WebBrowser1 = nullptr;
    StatusBar* StatusBar1 = nullptr;

    // The tray icon, from the building of the controls until the window goes, and its menu.
    QSystemTrayIcon* antTaskbarIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N17 = nullptr;  // 显示主程序(&S)
    QAction* N18 = nullptr;  // 最小化显示(&M)
    QAction* N19 = nullptr;  // 与我们联系(&L)
    QAction* N20 = nullptr;  // 访问澜拓主页(&V)
    QAction* N21 = nullptr;  // 关于本软件(&A)
    QAction* N22 = nullptr;  // separator
    QAction* N23 = nullptr;  // 退 出(&Exit)

    // The toolbar's buttons, left to right.
    std::array<QToolButton*, 10> ToolButtons() const;

    // --- Handlers ---
    // The names are the program's own: most toolbar buttons' handlers are named after the menu
    // item they once shared, not after the button.
    // Start-up: engines file, keyword file, progress file into the controls.
    void FormCreate();
    // The exit question; true lets the close go on.
    bool FormCloseQuery();
    // Saves the keyword list to the keyword file on the way out.
    void FormDestroy();
    void Search();  // 搜索 (SpeedButton2): starts a run after the starting-line question
    void Stop();    // 终止 (SpeedButton3): stops the run after the awaited page
    // 保存 (SpeedButton5): writes the number list to a file: one number a line (.txt and any
    // other name), or with where each number came from (.csv, .xlsx).
    void N5Click();
    void SpeedButton8Click();   // 进程: writes the progress file now
    void N20Click();            // 创建 (SpeedButton6): opens the keyword list builder
    void SpeedButton1Click();   // 合并: merges number files into one sorted file
    void SpeedButton4Click();   // 主页: opens the maker's home page
    void N15Click();            // 关于 (SpeedButton9): shows the About box
    void SpeedButton10Click();  // 退出: closes the window, through the exit question
    void SpeedButton11Click();  // 记录: the runs in the harvest record
    // The tray's commands. Show brings the window back where it was, un-minimised; hide takes
    // it and its taskbar button away, leaving the tray icon. Where the desktop has no
    // notification area, hide minimises instead, so the window stays reachable.
    void N17Click();      // 显示主程序: shows the window
    void N18Click();      // 最小化显示: hides the window in the tray; also the minimise box
    void N14Click();      // 与我们联系: opens a mail to the maker
    void N23Click();      // 退 出: closes the window, through the exit question
    void PagePollTick();  // a tick of the page poll
    void WatchdogTick();  // a tick of the run's watchdog
    void DocumentCompleted();  // the browser finished loading a page
    // The desktop session is ending: the exit question; false refuses the shut-down.
    bool SessionEnding();

    harvest::RunController& Controller() { return *controller_; }
    // The harvest record, or nullptr when it could not be opened.
    record::HarvestStore* Record() { return record_.get(); }

    // The listed numbers of these runs (oldest first) put into the number list after what it
    // holds, in the order found, with their keywords; with skip_listed, numbers listed already
    // are left out.
    void PutRunsInList(const std::vector<std::int64_t>& runs, bool skip_listed);

    // The keyword list's whole text as GBK, lines separated by CR LF as the keyword file holds
    // it; and the reverse.
    std::string KeywordListText() const;
    void SetKeywordListText(std::string_view gbk_text);
    // The builder's Enable: each line of its result text added to the keyword list.
    void AppendKeywordLines(std::string_view gbk_result_text);

    // --- RunWindow ---
    std::vector<std::string> KeywordLines() override;
    std::string EngineText() override;
    int IntervalSeconds() override;
    bool DedupeChecked() override;
    void SetStatusText(int panel, const std::string& text) override;
    void SetSearchEnabled(bool enabled) override;
    void SetStopEnabled(bool enabled) override;
    void Repaint() override;
    void Pause(int milliseconds) override;
    std::optional<std::string> InputQuery(const std::string& caption, const std::string& prompt,
                                          const std::string& value) override;
    void ShowInformation(const std::string& message) override;
    void ShowMessage(const std::string& message) override;
    void WriteProgressFile(const files::ProgressRecord& record) override;
    // Marks the line in the keyword list (KeywordLineMarker).
    void ShowKeywordLine(std::int32_t line) override;
    void ShowPageOutcomes(const harvest::PageOutcomeCounts& counts) override;
    // Brings the window up from the tray (with a tray message) and lets the user pass the check
    // in the browser; the run goes on by itself once a later page is no check.
    harvest::VerificationResponse VerificationPageShown(const harvest::BlockedPage& page) override;
    // Brings the window up and asks whether to go on.
    bool GoOnWithFailingEngine(const harvest::EngineFailure& failure) override;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // --- ProgressTarget: the progress file's lines as start-up applies them ---
    void SetEngineText(const std::string& gbk_text) override;
    void SetKeywordIndex(std::int32_t keyword_index) override;
    void SetDedupe(bool dedupe) override;
    void SetInterval(int seconds) override;

    void BuildControls();
    void BuildTray();
    QToolButton* AddToolButton(int position, const char* caption, const char* hint,
                               const char* icon, void (MainWindow::*handler)());
    void BindShortcuts();
    void LayOut();
    void FillEngineSelector();
    void Guarded(const std::function<void()>& handler);
    void CommitData(QSessionManager& manager);
    // Start-up: opens the harvest record and offers back the run it holds unfinished.
    void OpenRecord();
    void OfferBrokenOffRun();
    // The record has turned off (it could not be opened or written): said once, in the message
    // panel, after whatever the run says there at this moment.
    void RecordOff(const std::string& gbk_message);

    Collaborators parts_;
    browser::ErrorSink errors_;
    harvest::EngineTable engines_;

    // The real browser and timers, when none were injected.
    std::unique_ptr<browser::BrowsingSession> session_;
    std::unique_ptr<browser::WebBrowser> web_browser_;
    std::unique_ptr<browser::QtRunTimer> own_poll_timer_;
    std::unique_ptr<browser::QtRunTimer> own_watchdog_timer_;

    std::unique_ptr<harvest::RunController> controller_;
    std::unique_ptr<NumberListModel> number_model_;
    // The harvest record and what keeps the runs in it; no store when it could not be opened.
    std::unique_ptr<record::HarvestStore> record_;
    std::unique_ptr<record::HarvestRecorder> recorder_;
    std::unique_ptr<NumberListJournal> journal_;
    std::string record_error_;  // why it could not be opened (GBK)
    bool scroll_pending_ = false;
    std::unique_ptr<KeywordLineMarker> keyword_marker_;

    // Folders the file dialogs were last used in, while the program runs.
    QString save_folder_;
    QString merge_open_folder_;
    QString merge_save_folder_;

    // The keyword file could not be read at start-up: exit leaves it alone unless the list was
    // changed since, so an unreadable file is not replaced by the default lines.
    bool keyword_file_unread_ = false;
    std::string keyword_text_at_start_;
    bool exit_confirmed_ = false;
    bool destroyed_ = false;
};

}  // namespace velmofax::app
