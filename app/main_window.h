#pragma once

#include <QElapsedTimer>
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
#include "app/engine_lane.h"
#include "browser/error_boundary.h"
#include "files/progress_file.h"
#include "harvest/engine_pace_meter.h"
#include "harvest/engine_profiles.h"
#include "harvest/run_interfaces.h"
#include "harvest/side_by_side_journal.h"
#include "record/harvest_store.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QTabWidget;
class QPlainTextEdit;
class QSessionManager;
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

class ContactKindsChooser;
class IntervalSpinEdit;
class KeywordLineMarker;
class NumberListJournal;
class NumberListModel;
class PageOutcomePanel;
class RecordWindow;
class StatusBar;
class TrayIcon;

// The main window: toolbar, settings row, number list, keyword list, browser and status
// bar, and the commands of the toolbar. The search run itself is the RunController's; the window
// is the RunWindow it runs on. Every click, tick and page load enters through one error
// boundary whose failures show the standard error box.
//
// Engines checked in the 多引擎 menu search beside the selector's engine, each in a tab of the
// browser area (EngineLane); the status bar, the page counts and the keyword list's mark follow
// the engine of the tab in front.
class MainWindow final : public QWidget,
                         public harvest::RunWindow,
                         private files::ProgressTarget,
                         private LaneHost {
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
        // (browser_view_) and two QTimers. With them, browser_view_ is absent and the test
        // forwards ticks and page loads through PagePollTick, WatchdogTick and DocumentCompleted.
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

    // Builds the controls and the tray icon, then runs StartUp (engines file, keyword file,
    // progress file).
    explicit MainWindow(Collaborators parts, QWidget* parent = nullptr);
    // Runs SaveKeywordListOnExit.
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Client area at start: 567 x 409, which is 575 x 436 outside with the usual frame.
    static constexpr int kClientWidth = 567;
    static constexpr int kClientHeight = 409;

    // --- Controls, named after their role ---
    QFrame* tool_bar_ = nullptr;
    QToolButton* search_button_ = nullptr;    // 搜索
    QToolButton* stop_button_ = nullptr;      // 终止
    QToolButton* save_button_ = nullptr;      // 保存
    QToolButton* progress_button_ = nullptr;  // 进程
    QToolButton* build_button_ = nullptr;     // 创建
    QToolButton* merge_button_ = nullptr;     // 合并
    QToolButton* home_button_ = nullptr;      // 主页
    QToolButton* about_button_ = nullptr;     // 关于
    QToolButton* exit_button_ = nullptr;      // 退出
    QToolButton* record_button_ = nullptr;    // 记录
    QFrame* settings_row_ = nullptr;
    QLabel* interval_label_ = nullptr;  // 搜索间隔[秒]：
    IntervalSpinEdit* interval_field_ = nullptr;
    QCheckBox* dedupe_switch_ = nullptr;            // 去重
    ContactKindsChooser* kinds_chooser_ = nullptr;  // 识别
    QLabel* engine_label_ = nullptr;                // 搜索引擎：
    QComboBox* engine_selector_ = nullptr;
    // 多引擎: the engines that search beside the selector's, checked in its menu.
    QToolButton* engines_button_ = nullptr;
    QMenu* engines_menu_ = nullptr;
    QFrame* number_panel_ = nullptr;  // the number list and the page outcomes
    QTableView* number_list_ = nullptr;
    // How the run's pages turned out, right of the number list.
    PageOutcomePanel* outcome_panel_ = nullptr;
    QFrame* keyword_panel_ = nullptr;
    QPlainTextEdit* keyword_list_ = nullptr;
    QFrame* browser_panel_ = nullptr;
    QFrame* browser_bevel_ = nullptr;  // inside browser_panel_, around browser_view_
    QWebEngineView* browser_view_ = nullptr;
    // Around browser_view_: a tab for each engine of the run; the bar shows with two or more.
    QTabWidget* browser_tabs_ = nullptr;
    StatusBar* status_bar_ = nullptr;
    // The icon in the notification area and its menu, from the start until the window goes.
    TrayIcon* tray_ = nullptr;

    // The toolbar's buttons, left to right.
    std::array<QToolButton*, 10> ToolButtons() const;

    // --- Handlers ---
    // Start-up: engines file, keyword file, progress file into the controls; the record.
    void StartUp();
    // The exit question; true lets the close go on.
    bool ConfirmExit();
    // Saves the keyword list to the keyword file on the way out.
    void SaveKeywordListOnExit();
    void Search();  // 搜索: starts a run after the starting-line question
    void Stop();    // 终止: stops the run after the awaited page
    // 保存: writes the number list to a file: one number a line (.txt and any other name), or
    // with where each number came from (.csv, .xlsx).
    void SaveNumbers();
    void SaveProgress();  // 进程: writes the progress file now
    void OpenBuilder();   // 创建: opens the keyword list builder
    void MergeFiles();    // 合并: merges number files into one sorted file
    void OpenHomePage();  // 主页, and the tray's 访问澜拓主页: opens the maker's home page
    void ShowAbout();     // 关于, and the tray's 关于本软件: shows the About box
    // 退出, and the tray's 退 出: closes the window, through the exit question.
    void Exit();
    void ShowRecords();  // 记录: the runs in the harvest record
    // The browser area's 清除 Cookie: after a question, the browser forgets its cookies (a
    // passed check with them); not while a run goes on.
    void ClearCookies();
    void WriteToMaker();       // the tray's 与我们联系: opens a mail to the maker
    void PagePollTick();       // a tick of the page poll timer
    void WatchdogTick();       // a tick of the run's watchdog timer
    void DocumentCompleted();  // the browser finished loading a page
    // The desktop session is ending: the exit question; false refuses the shut-down.
    bool SessionEnding();

    harvest::RunController& Controller() { return *controller_; }
    // The engines checked to search beside the selector's (GBK selector texts), and checking
    // them as the menu does.
    std::vector<std::string> SideEngines() const;
    void SetSideEngines(const std::vector<std::string>& selector_texts);
    // The engines searching beside the window's own in the current (or last) run.
    const std::vector<std::unique_ptr<EngineLane>>& Lanes() const { return lanes_; }
    // The harvest record, or nullptr when it could not be opened.
    record::HarvestStore* Record() { return record_.get(); }

    // The finds that pass the filter put into the number list after what it holds, in the order
    // found, with their keywords, kinds and companies; with skip_listed, numbers listed already
    // are left out.
    void PutRunsInList(const record::FindFilter& finds, bool skip_listed);

    // The keyword list's whole text as GBK, lines separated by CR LF as the keyword file holds
    // it; and the reverse.
    std::string KeywordListText() const;
    void SetKeywordListText(std::string_view gbk_text);
    // The builder's 启用: each line of its result text added to the keyword list.
    void AppendKeywordLines(std::string_view gbk_result_text);

    // --- RunWindow ---
    std::vector<std::string> KeywordLines() override;
    std::string EngineText() override;
    int IntervalSeconds() override;
    bool DedupeChecked() override;
    harvest::ContactKinds KindsChosen() override;
    void SetStatusText(int panel, const std::string& text) override;
    void SetSearchEnabled(bool enabled) override;
    void SetStopEnabled(bool enabled) override;
    void Repaint() override;
    void Pause(int milliseconds) override;
    std::optional<std::string> InputQuery(const std::string& caption, const std::string& prompt,
                                          const std::string& value) override;
    void ShowInformation(const std::string& message) override;
    void ShowMessage(const std::string& message) override;
    void ShowNotice(const std::string& message) override;
    void WriteProgressFile(const files::ProgressRecord& record) override;
    // Lines with characters GBK cannot hold are named and the user asked whether to search
    // anyway.
    bool ConfirmKeywordLines() override;
    // Writes the keyword file (as at exit); a failure is shown and the run goes on.
    void KeepKeywordList() override;
    void ShowBlankLinesPassedOver(std::int32_t count) override;
    // Marks the line in the keyword list (KeywordLineMarker).
    void ShowKeywordLine(std::int32_t line) override;
    void ShowPageOutcomes(const harvest::PageOutcomeCounts& counts) override;
    // Brings the window up from the tray (with a tray message) and lets the user pass the check
    // in the browser; the run goes on by itself once a later page is no check.
    harvest::VerificationResponse VerificationPageShown(const harvest::BlockedPage& page) override;
    void ShowRequestInterval(std::int64_t milliseconds) override;
    // Brings the window up and asks whether to go on.
    bool GoOnWithFailingEngine(const harvest::EngineFailure& failure) override;
    void EnginePagesChanged(const harvest::LayoutChange& change) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // --- ProgressTarget: the progress file's lines as start-up applies them ---
    void SetEngineText(const std::string& gbk_text) override;
    void SetKeywordIndex(std::int32_t keyword_index) override;
    void SetDedupe(bool dedupe) override;
    void SetInterval(int seconds) override;

    // --- LaneHost ---
    std::vector<std::string> LaneKeywordLines() override { return KeywordLines(); }
    int LaneIntervalSeconds() override { return IntervalSeconds(); }
    bool LaneDedupeChecked() override { return DedupeChecked(); }
    harvest::ContactKinds LaneKindsChosen() override { return KindsChosen(); }
    void LaneChanged(EngineLane& lane) override;
    void LaneFinished(EngineLane& lane) override;
    void LaneBlocked(EngineLane& lane) override;
    void LaneNotice(const std::string& message) override { ShowNotice(message); }
    bool LaneGoOnWithFailingEngine(const harvest::EngineFailure& failure) override;
    void LaneEnginePagesChanged(const harvest::LayoutChange& change) override {
        EnginePagesChanged(change);
    }

    // Before Search: the checked engines' lanes and the journal that keeps them in one run.
    void PrepareLanes();
    // After Search started the window's run: the lanes start at its line.
    void StartLanes();
    bool LanesRunning() const;
    // The lane of the tab in front; nullptr for the window's own engine.
    EngineLane* ShownLane() const;
    // The status bar, the counts, the pace and the mark of the engine in front.
    void ShowEngineInFront();
    // The progress file of a run of several engines: the first one's, at the smallest position.
    files::ProgressRecord ProgressOfAllEngines(files::ProgressRecord record);

    void BuildControls();
    QToolButton* AddToolButton(int position, const char* caption, const char* hint,
                               const char* icon, void (MainWindow::*handler)());
    void BindShortcuts();
    void LayOut();
    // The number list's 类型 and 公司 columns show only for kinds beyond fax.
    void ShowKindColumns(harvest::ContactKinds kinds);
    void FillEngineSelector();
    void Guarded(const std::function<void()>& handler);
    void CommitData(QSessionManager& manager);
    // Writes the list to the keyword file, unless the file could not be read at start-up and the
    // list is still what the window showed then; throws UserError naming the file.
    void SaveKeywordList();
    // Start-up: opens the harvest record and offers back the run it holds unfinished.
    void OpenRecord();
    void OfferBrokenOffRun();
    // The record has turned off (it could not be opened or written): said once, in the message
    // panel, after whatever the run says there at this moment.
    void RecordOff(const std::string& gbk_message);
    // The tray's word that the run has ended, with the pages and numbers of every engine.
    void TellRunEnded();
    // The window's own engine's pace so far.
    harvest::EngineFigures OwnFigures() const;

    Collaborators parts_;
    browser::ErrorSink errors_;
    harvest::EngineTable engines_;

    // The real browser and timers, when none were injected.
    // The profile whose cookies last, shared by the engines side by side; null off the record.
    QWebEngineProfile* kept_profile_ = nullptr;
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
    // The run's pace, shown beside its page counts.
    harvest::EnginePaceMeter pace_meter_{std::string(), 0};
    QElapsedTimer pace_clock_;
    std::unique_ptr<harvest::PaceMeteringJournal> pace_journal_;
    // A run of several engines: what the window's own engine shows, kept while another's tab is
    // in front; the lanes beside it; their one record run.
    std::array<std::string, 7> own_panels_;
    harvest::PageOutcomeCounts own_counts_;
    std::int32_t own_blank_lines_ = 0;
    std::int32_t own_keyword_line_ = -1;
    std::string start_answer_;  // the starting line the window's run was given
    // After a crash of a run of several engines, the line each engine goes on from (GBK
    // selector texts), while the starting line offered stays lane_start_answer_.
    std::vector<std::pair<std::string, std::int32_t>> lane_start_lines_;
    std::string lane_start_answer_;
    bool own_search_enabled_ = true;
    std::unique_ptr<harvest::SideBySideJournal> side_by_side_;
    std::vector<std::unique_ptr<EngineLane>> lanes_;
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
    bool saved_on_exit_ = false;
};

}  // namespace velmofax::app
