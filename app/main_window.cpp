#include "app/main_window.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QSessionManager>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/address_opening.h"
#include "app/app_texts.h"
#include "app/contact_kinds_chooser.h"
#include "app/icons.h"
#include "app/interval_spin_edit.h"
#include "app/keyword_line_marker.h"
#include "app/number_list_journal.h"
#include "app/number_list_model.h"
#include "app/page_outcome_panel.h"
#include "app/record_window.h"
#include "app/status_bar.h"
#include "app/tray_icon.h"
#include "app/window_placement.h"
#include "browser/browsing_session.h"
#include "browser/qt_gbk.h"
#include "browser/qt_run_timer.h"
#include "browser/web_browser.h"
#include "export/listed_number_export.h"
#include "files/default_keywords.h"
#include "files/keyword_builder.h"
#include "files/keyword_file.h"
#include "files/number_merge.h"
#include "files/unencodable_keywords.h"
#include "harvest/contact_kinds_file.h"
#include "harvest/run_controller.h"
#include "host/atomic_file.h"
#include "host/local_address.h"
#include "host/process_identity.h"
#include "record/broken_off_run.h"
#include "record/harvest_recorder.h"
#include "record/record_clock.h"
#include "record/run_owner.h"
#include "server/open_record.h"
#include "server/record_setting.h"
#include "text/gbk_codec.h"
#include "text/memo_lines.h"
#include "text/user_error.h"

namespace velmofax::app {
namespace {

// Layout of the client area, in pixels.
constexpr int kToolBandHeight = 30;
constexpr int kSettingsRowHeight = 28;
constexpr int kNumberListHeight = 139;
constexpr int kKeywordListWidth = 233;
constexpr int kToolButtonWidth = 55;
constexpr int kToolButtonHeight = 23;
constexpr int kToolButtonStep = 56;
constexpr int kNumberColumnWidth = 229;
constexpr int kRegionColumnWidth = 100;
constexpr int kKeywordColumnWidth = 120;
constexpr int kKindColumnWidth = 60;
// The interval field holds "1000" whole beside its arrows (WenQuanYi Zen Hei at 12 pixels, the
// Fusion style); the controls right of it moved right by as much as it grew, keeping their gaps.
constexpr int kIntervalFieldWidth = 56;
constexpr int kSettingsShift = kIntervalFieldWidth - 41;
// 识别 stands right of 去重; the engine label and selector moved right by its width and gap.
constexpr int kKindsChooserX = 181 + kSettingsShift;
constexpr int kKindsChooserWidth = 44;
constexpr int kKindsShift = kKindsChooserWidth + 4;
constexpr int kEngineSelectorX = 248 + kSettingsShift + kKindsShift;
// The engine selector ends one pixel short of the window's right edge, at any width.
constexpr int kEngineSelectorRightGap = 1;
// 多引擎, right of the engine selector.
constexpr int kEnginesButtonWidth = 24;
constexpr char kEnginesButtonHint[] = "同时用这些搜索引擎搜索（每个引擎一个浏览器页面）";
constexpr char kEnginesButtonCaption[] = "+";

// The caption's title has no space before "V2.1", unlike the application title.
constexpr char kCaptionTitle[] = "『铂鸥传真搜索』V2.1";
constexpr char kCaptionHomePage[] = "  —主页: ";
constexpr char kCaptionTelephone[] = " 电话: ";
constexpr char kIntervalLabel[] = "搜索间隔[秒]：";
constexpr char kRunEndedMessage[] = "搜索已经结束：页面 ";
constexpr char kRunEndedNumbers[] = "，号码 ";
constexpr char kClearCookiesCommand[] = "清除 Cookie...";
constexpr char kClearCookiesQuestion[] =
    "清除内置浏览器保存的全部 Cookie 吗？搜索引擎的验证结果也随之清除，下次搜索可能需要重新验证。";
constexpr char kCookiesCleared[] = "Cookie 已清除。";
constexpr char kDedupeCaption[] = "去重";
constexpr char kEngineLabel[] = "搜索引擎：";
constexpr char kTotalLabel[] = "总数：";
constexpr char kKeywordLabel[] = "进程：";
constexpr char kFoundLabel[] = "号码：";

constexpr char kSaveDialogTitle[] = "搜索结果保存为";
// The text file stays first, so 保存 writes what it always wrote unless another kind is chosen.
constexpr char kSaveDialogFilter[] =
    "文本文件(*.txt)|*.txt|CSV 文件 (*.csv)|*.csv|Excel 工作簿 (*.xlsx)|*.xlsx|"
    "所有文件(*.*)|*.*";
constexpr char kMergeOpenTitle[] = "选择待合并的数据文件";
constexpr char kMergeSaveTitle[] = "合并后的数据文件保存为";
constexpr char kMergeFilter[] = "文本文件(*.txt)|*.txt|所有文件(*.*)|*.*";
constexpr char kDefaultSuffix[] = "txt";
constexpr char kProgressSaved[] = "已经保存当前传真号码搜索进程！";
constexpr char kGoOnQuestion[] = "。是否继续搜索？";
constexpr char kSearchAnywayQuestion[] = "\n是否仍然搜索？";
constexpr char kMergeWorking[] = "数据正处理中...";
// The question about a run whose program died: its start, engine, numbers, and where it stood.
constexpr char kBrokenOffRunQuestion[] =
    "上次的搜索没有正常结束（%1开始，搜索引擎：%2，已找到 %3 个号码）。\n"
    "要把这些号码按找到的顺序放回号码列表，并把搜索起始行数设为中断处的 %4 吗？";

constexpr int kMessagePanel = 6;

// The four engines the selector's list offers, in its order.
// The drop-down's four original items, then the engines of today.
constexpr std::array<const char*, 8> kListedEngines = {
    "Baidu", "Google", "Yahoo", "Soso", "BaiduHttps", "SogouHttps", "Bing", "So360"};

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

std::filesystem::path PathFromQString(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

QFont WindowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), Utf8("宋体"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(12);
    return font;
}

// A panel with the number list's, keyword list's and browser's bevels, whose one child fills it.
QFrame* MakeBevelPanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    return panel;
}

// The list's fax numbers, in order: the whole list unless it holds other kinds.
std::vector<std::string> FaxNumbersOf(const harvest::NumberList& numbers) {
    const auto fax = static_cast<std::uint8_t>(harvest::ContactKind::kFax);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < numbers.Size(); ++i) {
        if (numbers.KindAt(i) == fax) {
            kept.push_back(numbers.At(i));
        }
    }
    return kept;
}

// The busy cursor of a long command; it comes back however the command ends.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

MainWindow::MainWindow(Collaborators parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)) {
    pace_clock_.start();
    errors_ = [this](const std::string& message) {
        parts_.dialogs->Error(this, browser::QStringFromGbk(message));
    };
    if (!parts_.local_address) {
        parts_.local_address = [] { return host::GetLocalAddress(); };
    }
    if (!parts_.open_url) {
        parts_.open_url = OpenOnDesktop;
    }
    if (!parts_.tray_available) {
        parts_.tray_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    }

    setWindowTitle(Utf8(kCaptionTitle) + Utf8(kCaptionHomePage) + Utf8(kHomePageAddress) +
                   Utf8(kCaptionTelephone) + Utf8(kTelephone));
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    BuildControls();
    BindShortcuts();
    tray_ = new TrayIcon(*this, parts_.tray_available);
    connect(tray_, &TrayIcon::ContactRequested, this, &MainWindow::WriteToMaker);
    connect(tray_, &TrayIcon::HomePageRequested, this, &MainWindow::OpenHomePage);
    connect(tray_, &TrayIcon::AboutRequested, this, &MainWindow::ShowAbout);
    connect(tray_, &TrayIcon::ExitRequested, this, &MainWindow::Exit);
    keyword_marker_ = std::make_unique<KeywordLineMarker>(*keyword_list_);

    harvest::Browser* browser = parts_.browser;
    if (browser == nullptr) {
        // Cookies and site storage last in the program directory; without one, off the record.
        kept_profile_ = parts_.program_directory.empty()
                            ? nullptr
                            : browser::MakeKeptProfile(parts_.program_directory, this);
        session_ = std::make_unique<browser::BrowsingSession>(kept_profile_);
        web_browser_ = std::make_unique<browser::WebBrowser>(*session_, errors_);
        web_browser_->SetDocumentCompleteHandler([this] { controller_->DocumentCompleted(); });
        web_browser_->SetRendererTerminatedHandler([this] { controller_->RendererTerminated(); });
        browser_tabs_ = new QTabWidget(browser_bevel_);
        browser_tabs_->setDocumentMode(true);
        browser_tabs_->setTabBarAutoHide(true);
        browser_tabs_->setFocusPolicy(Qt::NoFocus);
        browser_bevel_->layout()->addWidget(browser_tabs_);
        browser_view_ = new QWebEngineView(browser_tabs_);
        browser_tabs_->addTab(browser_view_, QString());
        connect(browser_tabs_, &QTabWidget::currentChanged, this, [this] { ShowEngineInFront(); });
        browser_view_->setPage(session_->Page());
        // The browser area's menu: the browser's own entries, and 清除 Cookie.
        browser_view_->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(
            browser_view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) {
                QMenu* menu = browser_view_->createStandardContextMenu();
                if (menu == nullptr) {
                    menu = new QMenu(browser_view_);
                }
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->addSeparator();
                QAction* clear = menu->addAction(Utf8(kClearCookiesCommand));
                clear->setEnabled(search_button_->isEnabled() && session_->Profile() != nullptr);
                connect(clear, &QAction::triggered, this,
                        [this] { Guarded([this] { ClearCookies(); }); });
                menu->popup(browser_view_->mapToGlobal(position));
            });
        // Every run gets a fresh page; the view shows whichever is current.
        connect(session_.get(), &browser::BrowsingSession::PageReplaced, browser_view_,
                [view = browser_view_](QWebEnginePage* page) { view->setPage(page); });
        browser = web_browser_.get();
    }
    harvest::RunTimer* poll_timer = parts_.poll_timer;
    if (poll_timer == nullptr) {
        own_poll_timer_ = std::make_unique<browser::QtRunTimer>(8000, [this] { PagePollTick(); });
        poll_timer = own_poll_timer_.get();
    }
    harvest::RunTimer* watchdog_timer = parts_.watchdog_timer;
    if (watchdog_timer == nullptr) {
        own_watchdog_timer_ =
            std::make_unique<browser::QtRunTimer>(60000, [this] { WatchdogTick(); });
        watchdog_timer = own_watchdog_timer_.get();
    }
    controller_ = std::make_unique<harvest::RunController>(
        *this, *browser, *poll_timer, *watchdog_timer, engines_, parts_.local_address);

    number_model_ = std::make_unique<NumberListModel>(controller_->Numbers());
    number_list_->setModel(number_model_.get());
    // 传真号码 keeps its width; 地区 and 关键字 stand to its right, the keyword taking the rest.
    number_list_->horizontalHeader()->setStretchLastSection(true);
    number_list_->horizontalHeader()->setSectionsMovable(false);
    number_list_->horizontalHeader()->resizeSection(NumberListModel::kNumberColumn,
                                                    kNumberColumnWidth);
    number_list_->horizontalHeader()->resizeSection(NumberListModel::kRegionColumn,
                                                    kRegionColumnWidth);
    number_list_->horizontalHeader()->resizeSection(NumberListModel::kKindColumn, kKindColumnWidth);
    ShowKindColumns(kinds_chooser_->Kinds());
    connect(kinds_chooser_, &ContactKindsChooser::KindsChanged, this, &MainWindow::ShowKindColumns);
    // One scroll per batch of appends (one page's numbers), not one per number.
    connect(number_model_.get(), &QAbstractItemModel::rowsInserted, this, [this] {
        if (scroll_pending_) {
            return;
        }
        scroll_pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                scroll_pending_ = false;
                number_list_->scrollToBottom();
            },
            Qt::QueuedConnection);
    });

    resize(kClientWidth, kClientHeight);
    // A hidden window gets its resize event only when shown; the controls stand in place now.
    LayOut();
    CentreOnScreen(*this);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this, &MainWindow::CommitData,
                Qt::DirectConnection);
    }

    StartUp();
    // Kept from now on: the choice read at start-up is written back only once it changes.
    connect(kinds_chooser_, &ContactKindsChooser::KindsChanged, this,
            [this](harvest::ContactKinds kinds) {
                Guarded([&] { harvest::WriteContactKindsFile(parts_.program_directory, kinds); });
            });
}

MainWindow::~MainWindow() {
    SaveKeywordListOnExit();
    // A run still going when the window goes was ended by the user: the record keeps it as
    // stopped, rather than offering it back as broken off at the next start.
    if (recorder_ != nullptr && recorder_->RunIsOpen()) {
        recorder_->RunEnded(harvest::RunEnding::kStopped,
                            controller_->CurrentProgress().keyword_position);
    }
    controller_->SetJournal(nullptr);
    // The engines beside the window's go before the number list they share.
    lanes_.clear();
    side_by_side_.reset();
    // The list's view and model let go of the run's number list before the run takes it away.
    number_list_->setModel(nullptr);
    number_model_.reset();
    // The run goes first, then what it talks to; the view lets go of the session's page before
    // the session releases it.
    controller_.reset();
    delete browser_view_;
    browser_view_ = nullptr;
    web_browser_.reset();
    session_.reset();
}

std::array<QToolButton*, 10> MainWindow::ToolButtons() const {
    return {search_button_, stop_button_, save_button_,  progress_button_, build_button_,
            merge_button_,  home_button_, about_button_, exit_button_,     record_button_};
}

void MainWindow::BuildControls() {
    tool_bar_ = new QFrame(this);
    search_button_ = AddToolButton(0, "搜索", "开始号码搜索", "search", &MainWindow::Search);
    stop_button_ = AddToolButton(1, "终止", "终止号码搜索", "stop", &MainWindow::Stop);
    save_button_ = AddToolButton(2, "保存", "保存搜索结果", "save", &MainWindow::SaveNumbers);
    progress_button_ =
        AddToolButton(3, "进程", "保存搜索进程", "progress", &MainWindow::SaveProgress);
    build_button_ = AddToolButton(4, "创建", "创建搜索文件", "create", &MainWindow::OpenBuilder);
    merge_button_ = AddToolButton(5, "合并", "合并号码列表", "merge", &MainWindow::MergeFiles);
    home_button_ = AddToolButton(6, "主页", "访问软件网站", "home", &MainWindow::OpenHomePage);
    about_button_ = AddToolButton(7, "关于", "关于本软件", "about", &MainWindow::ShowAbout);
    exit_button_ = AddToolButton(8, "退出", "退出软件系统", "exit", &MainWindow::Exit);
    record_button_ = AddToolButton(9, "记录", "查看搜索记录", "records", &MainWindow::ShowRecords);

    settings_row_ = new QFrame(this);
    interval_label_ = new QLabel(Utf8(kIntervalLabel), settings_row_);
    interval_label_->setGeometry(2, 7, 86, 14);
    interval_field_ = new IntervalSpinEdit(settings_row_);
    interval_field_->setGeometry(88, 3, kIntervalFieldWidth, 22);
    dedupe_switch_ = new QCheckBox(Utf8(kDedupeCaption), settings_row_);
    // The caption stands left of the box.
    dedupe_switch_->setLayoutDirection(Qt::RightToLeft);
    dedupe_switch_->setGeometry(136 + kSettingsShift, 5, 41, 18);
    kinds_chooser_ = new ContactKindsChooser(settings_row_);
    kinds_chooser_->setGeometry(kKindsChooserX, 3, kKindsChooserWidth, 22);
    engine_label_ = new QLabel(Utf8(kEngineLabel), settings_row_);
    engine_label_->setGeometry(188 + kSettingsShift + kKindsShift, 7, 60, 14);
    engine_selector_ = new QComboBox(settings_row_);
    engine_selector_->setEditable(true);
    // Whatever is typed stays the selector's text; it never becomes a list item.
    engine_selector_->setInsertPolicy(QComboBox::NoInsert);
    engines_button_ = new QToolButton(settings_row_);
    engines_button_->setText(Utf8(kEnginesButtonCaption));
    engines_button_->setToolTip(Utf8(kEnginesButtonHint));
    engines_button_->setPopupMode(QToolButton::InstantPopup);
    engines_button_->setFocusPolicy(Qt::NoFocus);
    engines_menu_ = new QMenu(engines_button_);
    engines_button_->setMenu(engines_menu_);

    number_panel_ = MakeBevelPanel(this);
    // A report view of one column. A table view with fixed row heights keeps an append at a
    // million rows as cheap as at ten; a tree view lays out every row again each time.
    number_list_ = new QTableView(number_panel_);
    number_list_->verticalHeader()->hide();
    number_list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    number_list_->verticalHeader()->setDefaultSectionSize(QFontMetrics(WindowFont()).height() + 4);
    number_list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    number_list_->horizontalHeader()->setHighlightSections(false);
    number_list_->setShowGrid(false);
    number_list_->setWordWrap(false);
    number_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    number_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    number_list_->setSelectionMode(QAbstractItemView::SingleSelection);
    number_list_->setFrameStyle(QFrame::NoFrame);
    // Tab goes on to the keyword list; the arrow keys move between the numbers.
    number_list_->setTabKeyNavigation(false);
    number_panel_->layout()->addWidget(number_list_);
    outcome_panel_ = new PageOutcomePanel(number_panel_);
    number_panel_->layout()->addWidget(outcome_panel_);

    keyword_panel_ = MakeBevelPanel(this);
    keyword_list_ = new QPlainTextEdit(keyword_panel_);
    keyword_list_->setLineWrapMode(QPlainTextEdit::NoWrap);
    keyword_list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    keyword_list_->setTabChangesFocus(true);
    keyword_list_->setFrameStyle(QFrame::NoFrame);
    {
        std::string lines;
        for (const std::string& line : files::DefaultKeywordLines()) {
            if (!lines.empty()) {
                lines += '\n';
            }
            lines += line;
        }
        keyword_list_->setPlainText(browser::QStringFromGbk(lines));
    }
    keyword_panel_->layout()->addWidget(keyword_list_);

    browser_panel_ = MakeBevelPanel(this);
    browser_bevel_ = MakeBevelPanel(browser_panel_);
    browser_panel_->layout()->addWidget(browser_bevel_);

    status_bar_ = new StatusBar(this);
    status_bar_->SetText(0, Utf8(kTotalLabel));
    status_bar_->SetText(2, Utf8(kKeywordLabel));
    status_bar_->SetText(4, Utf8(kFoundLabel));
    status_bar_->SetText(kMessagePanel, Utf8(kContactsText));

    FillEngineSelector();
}

QToolButton* MainWindow::AddToolButton(int position, const char* caption, const char* hint,
                                       const char* icon, void (MainWindow::*handler)()) {
    auto* button = new QToolButton(tool_bar_);
    button->setText(Utf8(caption));
    button->setToolTip(Utf8(hint));
    button->setIcon(ToolbarIcon(icon));
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // A toolbar button never takes the focus from the field being edited.
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(2 + position * kToolButtonStep, 2, kToolButtonWidth, kToolButtonHeight);
    connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    return button;
}

void MainWindow::BindShortcuts() {
    // The toolbar's commands from the keyboard, as a click on their button would run them; a
    // button's tool tip names its key. Like the buttons they answer only in the main window, not
    // while a question or another window is in front.
    struct Key {
        QToolButton* button;
        QKeySequence key;
        bool during_run_only;
    };
    const Key keys[] = {
        {search_button_, QKeySequence(Qt::Key_F5), false},
        // Stop is enabled before any run, as it always was; its key waits for a run.
        {stop_button_, QKeySequence(Qt::SHIFT | Qt::Key_F5), true},
        {save_button_, QKeySequence(Qt::CTRL | Qt::Key_S), false},
        {progress_button_, QKeySequence(Qt::CTRL | Qt::Key_P), false},
        {build_button_, QKeySequence(Qt::CTRL | Qt::Key_N), false},
        {merge_button_, QKeySequence(Qt::CTRL | Qt::Key_M), false},
        {about_button_, QKeySequence(Qt::Key_F1), false},
        // Through the exit question, as the button.
        {exit_button_, QKeySequence(Qt::CTRL | Qt::Key_Q), false},
    };
    for (const Key& entry : keys) {
        QToolButton* button = entry.button;
        button->setToolTip(button->toolTip() + QStringLiteral(" (") +
                           entry.key.toString(QKeySequence::NativeText) + u')');
        auto* shortcut = new QShortcut(entry.key, this);
        const bool during_run_only = entry.during_run_only;
        connect(shortcut, &QShortcut::activated, this, [this, button, during_run_only] {
            // Search is given back when a run finishes and at Stop.
            const bool run_goes_on = !search_button_->isEnabled();
            if (button->isEnabled() && (!during_run_only || run_goes_on)) {
                button->click();
            }
        });
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void MainWindow::LayOut() {
    const int w = width();
    const int h = height();
    tool_bar_->setGeometry(0, 0, w, kToolBandHeight);
    settings_row_->setGeometry(0, kToolBandHeight, w, kSettingsRowHeight);
    const int selector_width =
        std::max(0, w - kEngineSelectorX - kEngineSelectorRightGap - kEnginesButtonWidth);
    engine_selector_->setGeometry(kEngineSelectorX, 3, selector_width, 22);
    engines_button_->setGeometry(kEngineSelectorX + selector_width, 3, kEnginesButtonWidth, 22);
    const int lists_top = kToolBandHeight + kSettingsRowHeight;
    number_panel_->setGeometry(0, lists_top, w, kNumberListHeight);
    const int lower_top = lists_top + kNumberListHeight;
    const int lower_height = std::max(0, h - lower_top - StatusBar::kHeight);
    keyword_panel_->setGeometry(0, lower_top, kKeywordListWidth, lower_height);
    browser_panel_->setGeometry(kKeywordListWidth, lower_top, std::max(0, w - kKeywordListWidth),
                                lower_height);
    status_bar_->setGeometry(0, h - StatusBar::kHeight, w, StatusBar::kHeight);
    status_bar_->LayOut();
}

void MainWindow::FillEngineSelector() {
    engine_selector_->clear();
    for (const char* name : kListedEngines) {
        if (const harvest::Engine* engine = engines_.FindByName(name)) {
            engine_selector_->addItem(browser::QStringFromGbk(engine->SelectorKey()));
        }
    }
    // Engines defined in velmofaxengines.ini follow, in the file's order.
    for (const harvest::Engine& engine : engines_.Engines()) {
        if (!engine.Profile().built_in) {
            engine_selector_->addItem(browser::QStringFromGbk(engine.SelectorKey()));
        }
    }
    engine_selector_->setCurrentIndex(0);
    engine_selector_->setEditText(engine_selector_->itemText(0));
    engines_menu_->clear();
    for (int i = 0; i < engine_selector_->count(); ++i) {
        QAction* action = engines_menu_->addAction(engine_selector_->itemText(i));
        action->setCheckable(true);
    }
}

void MainWindow::Guarded(const std::function<void()>& handler) {
    browser::RunGuarded(errors_, handler);
}

// --- Start-up and exit ---

void MainWindow::StartUp() {
    // Every tool tip of the program is bright green.
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, QColor(0, 255, 0));
    tips.setColor(QPalette::ToolTipText, QColor(0, 0, 0));
    QToolTip::setPalette(tips);

    // A bad engines file is reported and the built-in hosts stay; the user's lists still load.
    Guarded([&] {
        engines_ = harvest::EngineTable::FromProgramDirectory(parts_.program_directory,
                                                              parts_.shared_directory);
    });
    FillEngineSelector();

    bool keyword_file_read = false;
    Guarded([&] {
        std::optional<std::string> text = files::LoadKeywordFile(parts_.program_directory);
        keyword_file_read = true;
        if (text) {
            SetKeywordListText(*text);
        }
        files::ReadProgressFile(parts_.program_directory, *this);
    });
    keyword_file_unread_ = !keyword_file_read;
    keyword_text_at_start_ = KeywordListText();
    // A file that cannot be read is reported; the run looks for fax numbers only.
    Guarded([&] {
        if (const std::optional<harvest::ContactKinds> kinds =
                harvest::ReadContactKindsFile(parts_.program_directory)) {
            kinds_chooser_->SetKinds(*kinds);
        }
    });

    Guarded([&] { OpenRecord(); });
    OfferBrokenOffRun();
}

void MainWindow::OpenRecord() {
    try {
        // velmofaxrecord.ini may put the record on a server; its notices (the server is away,
        // where the pages are kept meanwhile) show as the record's own do.
        record_ = server::OpenRecord(parts_.program_directory,
                                     server::ReadRecordSetting(parts_.program_directory),
                                     [this](const std::string& message) { RecordOff(message); })
                      .store;
        recorder_ = std::make_unique<record::HarvestRecorder>(
            *record_, record::ThisProcess(), record::SystemClock(),
            [this](const std::string& message) { RecordOff(message); });
        // The number list mutes what earlier runs found.
        recorder_->SetLookUpSeenBefore(true);
    } catch (const UserError& error) {
        // The runs go on without it.
        record_.reset();
        record_error_ = error.what();
        RecordOff(record::RecordOffMessage(record_error_));
    }
    journal_ = std::make_unique<NumberListJournal>(*number_model_, controller_->Numbers(),
                                                   recorder_.get());
    pace_journal_ = std::make_unique<harvest::PaceMeteringJournal>(
        journal_.get(), pace_meter_, [this] { return pace_clock_.elapsed(); },
        [this] {
            if (ShownLane() == nullptr) {
                outcome_panel_->ShowPace(OwnFigures());
            }
        });
    controller_->SetJournal(pace_journal_.get());
}

void MainWindow::RecordOff(const std::string& gbk_message) {
    ShowNotice(gbk_message);
}

void MainWindow::ShowNotice(const std::string& gbk_message) {
    const QString message = browser::QStringFromGbk(gbk_message);
    // After the handler that ran into it: the run's own texts for this step come first.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            status_bar_->SetText(kMessagePanel, message);
            // The panel is narrow; the whole message, with the file's name, is its tool tip.
            status_bar_->Panel(kMessagePanel)->setToolTip(message);
        },
        Qt::QueuedConnection);
}

void MainWindow::OfferBrokenOffRun() {
    if (record_ == nullptr) {
        return;
    }
    Guarded([&] {
        const std::optional<record::UnfinishedRun> broken_off =
            record::FindBrokenOffRun(*record_, record::ThisProcess(), host::ProcessIsRunning);
        if (!broken_off) {
            return;
        }
        const record::RunSummary& run = broken_off->run;
        const QString started = QString::fromStdString(run.started_at.substr(0, 19))
                                    .replace(QLatin1Char('T'), QLatin1Char(' '));
        const QString engine = QString::fromStdString(run.EnginesNamed());
        // A run of several engines goes on from each one's own line; the question names the
        // first one's, which the starting-line question offers.
        std::vector<record::EngineResumption> engines;
        if (!run.other_engine_names.empty()) {
            engines = record_->EnginesToResume(run.id);
        }
        const std::int32_t resume_line =
            engines.empty() ? broken_off->resume_line : engines.front().resume_line;
        std::int32_t earliest = resume_line;
        for (const record::EngineResumption& side : engines) {
            earliest = std::min(earliest, side.resume_line);
        }
        const QString question = Utf8(kBrokenOffRunQuestion)
                                     .arg(started, engine, QString::number(run.listed_numbers),
                                          QString::number(resume_line));
        if (parts_.dialogs->Question(this, question)) {
            // What the run's progress file would have said, had it come to its end.
            record::FindFilter filter;
            filter.runs = {run.id};
            filter.listed_only = true;
            PutRunsInList(filter, false);
            SetEngineText(text::GbkFromUtf8(run.engine_text));
            SetKeywordIndex(resume_line);
            SetDedupe(run.dedupe);
            SetInterval(run.interval_seconds);
            std::vector<std::string> side_engines;
            lane_start_lines_.clear();
            for (std::size_t i = 1; i < engines.size(); ++i) {
                const std::string text = text::GbkFromUtf8(engines[i].engine_text);
                side_engines.push_back(text);
                lane_start_lines_.emplace_back(text, engines[i].resume_line);
            }
            if (!engines.empty()) {
                SetSideEngines(side_engines);
                lane_start_answer_ = std::to_string(resume_line);
            }
        }
        // Asked once: whatever the answer, the run is not offered again.
        record_->CloseBrokenOffRun(run.id, earliest);
    });
}

void MainWindow::PutRunsInList(const record::FindFilter& filter, bool skip_listed) {
    if (record_ == nullptr) {
        throw UserError(record_error_);
    }
    BusyCursor busy;
    harvest::NumberList& numbers = controller_->Numbers();
    const std::size_t size_before = numbers.Size();
    std::size_t first = size_before;
    std::string keyword;
    record::ListedOrigin origin;
    record::ListedOrigin find_origin;
    std::string number;
    const auto label = [&] {
        number_model_->LabelRows(first, numbers.Size(), keyword, origin);
        first = numbers.Size();
    };
    try {
        record_->ForEachFind(filter, [&](const record::FoundNumber& find) {
            // The record's texts are UTF-8; the list's are GBK.
            find_origin.run = find.run;
            find_origin.engine_text = text::GbkFromUtf8(find.engine_text);
            find_origin.engine_name = text::GbkFromUtf8(find.engine_name);
            std::string find_keyword = text::GbkFromUtf8(find.keyword);
            if (find_keyword != keyword || find_origin != origin) {
                label();
                keyword = std::move(find_keyword);
                origin = find_origin;
            }
            number = text::GbkFromUtf8(find.number);
            const auto kind = static_cast<std::uint8_t>(find.kind);
            if (!skip_listed || !numbers.Contains(number, kind)) {
                numbers.Append(number, kind);
                number_model_->NoteRow(numbers.Size() - 1, text::GbkFromUtf8(find.company),
                                       std::nullopt);
            }
        });
    } catch (...) {
        // What was put in keeps its keyword and is counted.
        label();
        controller_->CountPutBackNumbers(numbers.Size() - size_before);
        throw;
    }
    label();
    controller_->CountPutBackNumbers(numbers.Size() - size_before);
}

bool MainWindow::ConfirmExit() {
    bool close_goes_on = true;
    Guarded([&] { close_goes_on = parts_.dialogs->ConfirmExit(this); });
    return close_goes_on;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (exit_confirmed_ || ConfirmExit()) {
        event->accept();
        // The program ends with its main window, also one hidden in the tray, which Qt's end on
        // the last visible window closing never sees. Qt refuses to end while a window is still
        // shown, so this one goes first.
        hide();
        QCoreApplication::quit();
    } else {
        event->ignore();
    }
}

bool MainWindow::SessionEnding() {
    if (!ConfirmExit()) {
        return false;
    }
    exit_confirmed_ = true;
    // The session may end the process without letting the window close: keep the list now.
    Guarded([&] { files::SaveKeywordFile(parts_.program_directory, KeywordListText()); });
    return true;
}

void MainWindow::CommitData(QSessionManager& manager) {
    if (exit_confirmed_ || !manager.allowsInteraction()) {
        return;
    }
    const bool session_goes_on = SessionEnding();
    manager.release();
    if (!session_goes_on) {
        manager.cancel();
    }
}

void MainWindow::SaveKeywordListOnExit() {
    if (saved_on_exit_) {
        return;
    }
    saved_on_exit_ = true;
    Guarded([&] { SaveKeywordList(); });
}

void MainWindow::SaveKeywordList() {
    const std::string text = KeywordListText();
    if (keyword_file_unread_ && text == keyword_text_at_start_) {
        return;
    }
    files::SaveKeywordFile(parts_.program_directory, text);
    // The file holds the list now: whatever it held before is replaced.
    keyword_file_unread_ = false;
}

// --- Toolbar ---

void MainWindow::Search() {
    Guarded([&] {
        PrepareLanes();
        controller_->Search();
        StartLanes();
    });
}

void MainWindow::Stop() {
    Guarded([&] { controller_->Stop(); });
    for (const std::unique_ptr<EngineLane>& lane : lanes_) {
        lane->Stop();
    }
}

// --- Engines side by side ---

std::vector<std::string> MainWindow::SideEngines() const {
    std::vector<std::string> checked;
    for (const QAction* action : engines_menu_->actions()) {
        if (action->isChecked()) {
            checked.push_back(browser::GbkFromQString(action->text()));
        }
    }
    return checked;
}

void MainWindow::SetSideEngines(const std::vector<std::string>& selector_texts) {
    for (QAction* action : engines_menu_->actions()) {
        const std::string text = browser::GbkFromQString(action->text());
        action->setChecked(std::find(selector_texts.begin(), selector_texts.end(), text) !=
                           selector_texts.end());
    }
}

void MainWindow::PrepareLanes() {
    if (LanesRunning() || !search_button_->isEnabled()) {
        return;  // a run goes on; Search does nothing more
    }
    // The last run's lanes and tabs go; their pages stay in view until the next Search.
    if (browser_tabs_ != nullptr) {
        browser_tabs_->setCurrentIndex(0);
    }
    lanes_.clear();
    side_by_side_.reset();
    pace_journal_->SetInner(journal_.get());
    const harvest::Engine* own = engines_.Find(EngineText());
    if (browser_tabs_ == nullptr || own == nullptr) {
        return;  // without the real browser, or without an engine, the window's run alone
    }
    browser_tabs_->setTabText(0, QString::fromStdString(std::string(own->Profile().name)));
    std::vector<std::string> texts = {own->SelectorKey()};
    std::vector<std::string> names = {std::string(own->Profile().name)};
    for (const std::string& text : SideEngines()) {
        const harvest::Engine* engine = engines_.Find(text);
        if (engine == nullptr || std::find(names.begin(), names.end(),
                                           std::string(engine->Profile().name)) != names.end()) {
            continue;  // the selector's engine searches once
        }
        texts.push_back(engine->SelectorKey());
        names.emplace_back(engine->Profile().name);
    }
    if (texts.size() < 2) {
        return;
    }
    side_by_side_ = std::make_unique<harvest::SideBySideJournal>(journal_.get(), texts, names);
    pace_journal_->SetInner(&side_by_side_->Lane(0));
    for (std::size_t i = 1; i < texts.size(); ++i) {
        LaneHost& host = *this;
        auto lane = std::make_unique<EngineLane>(
            host, engines_, texts[i], names[i], controller_->Numbers(), &side_by_side_->Lane(i),
            [this] { return pace_clock_.elapsed(); }, errors_, kept_profile_, browser_tabs_);
        browser_tabs_->addTab(lane->View(), QString::fromStdString(names[i]));
        lanes_.push_back(std::move(lane));
    }
}

void MainWindow::StartLanes() {
    if (lanes_.empty()) {
        return;
    }
    if (search_button_->isEnabled()) {
        // The window's run did not start (a question answered no, a check that failed).
        lanes_.clear();
        side_by_side_.reset();
        pace_journal_->SetInner(journal_.get());
        return;
    }
    for (const std::unique_ptr<EngineLane>& lane : lanes_) {
        // After a crash each engine goes on from its own line, unless the user chose another.
        std::string answer = start_answer_;
        if (start_answer_ == lane_start_answer_) {
            for (const auto& [text, line] : lane_start_lines_) {
                if (text == lane->Controller().CurrentProgress().engine_text) {
                    answer = std::to_string(line);
                }
            }
        }
        lane->Start(answer);
    }
    lane_start_lines_.clear();
    lane_start_answer_.clear();
    search_button_->setEnabled(false);
}

bool MainWindow::LanesRunning() const {
    return std::any_of(lanes_.begin(), lanes_.end(),
                       [](const std::unique_ptr<EngineLane>& lane) { return lane->Running(); });
}

EngineLane* MainWindow::ShownLane() const {
    if (browser_tabs_ == nullptr || browser_tabs_->currentIndex() <= 0) {
        return nullptr;
    }
    for (const std::unique_ptr<EngineLane>& lane : lanes_) {
        if (lane->View() == browser_tabs_->currentWidget()) {
            return lane.get();
        }
    }
    return nullptr;
}

void MainWindow::ShowEngineInFront() {
    const EngineLane* lane = ShownLane();
    const std::array<std::string, 7>& panels = lane != nullptr ? lane->StatusTexts() : own_panels_;
    // The panels a run writes: lines, keyword, numbers, state.
    for (const int panel : {1, 3, 5, 6}) {
        status_bar_->SetText(panel,
                             browser::QStringFromGbk(panels[static_cast<std::size_t>(panel)]));
    }
    outcome_panel_->ShowCounts(lane != nullptr ? lane->Counts() : own_counts_);
    outcome_panel_->ShowBlankLines(lane != nullptr ? lane->BlankLines() : own_blank_lines_);
    outcome_panel_->ShowPace(lane != nullptr ? lane->Figures() : OwnFigures());
    keyword_marker_->Show(lane != nullptr ? lane->KeywordLine() : own_keyword_line_);
}

void MainWindow::LaneChanged(EngineLane& lane) {
    if (ShownLane() == &lane) {
        ShowEngineInFront();
    }
}

void MainWindow::LaneFinished(EngineLane&) {
    if (LanesRunning() || !own_search_enabled_) {
        return;
    }
    // The last engine to finish: the progress file for them all, Search back, Stop away.
    search_button_->setEnabled(true);
    stop_button_->setEnabled(false);
    Guarded([&] { WriteProgressFile(controller_->CurrentProgress()); });
    TellRunEnded();
}

void MainWindow::LaneBlocked(EngineLane& lane) {
    tray_->ShowWindow();
    tray_->ShowVerificationMessage();
    browser_tabs_->setCurrentWidget(lane.View());
}

bool MainWindow::LaneGoOnWithFailingEngine(const harvest::EngineFailure& failure) {
    return GoOnWithFailingEngine(failure);
}

files::ProgressRecord MainWindow::ProgressOfAllEngines(files::ProgressRecord record) {
    for (const std::unique_ptr<EngineLane>& lane : lanes_) {
        record.keyword_position = std::min(record.keyword_position,
                                           lane->Controller().CurrentProgress().keyword_position);
    }
    return record;
}

void MainWindow::SaveNumbers() {
    Guarded([&] {
        const QString name =
            parts_.dialogs->SaveFileName(this, {Utf8(kSaveDialogTitle), Utf8(kSaveDialogFilter),
                                                Utf8(kDefaultSuffix), save_folder_, QString()});
        if (name.isEmpty()) {
            return;
        }
        save_folder_ = QFileInfo(name).absolutePath();
        const QString suffix = QFileInfo(name).suffix().toLower();
        if (suffix == QLatin1String("csv") || suffix == QLatin1String("xlsx")) {
            // Each number with the find that listed it, from the record where it holds it.
            BusyCursor busy;
            exporting::ExportListedNumbers(record_.get(), controller_->Numbers().Items(),
                                           number_model_->Sources(), PathFromQString(name), {},
                                           &controller_->Numbers().Kinds());
            return;
        }
        // One number a line, CR LF after each: the form the merge and the Windows edition read.
        // Fax numbers only, as it always held; the other kinds go to CSV and XLSX.
        host::WriteFileAtomically(PathFromQString(name),
                                  text::JoinMemoLines(FaxNumbersOf(controller_->Numbers())));
    });
}

void MainWindow::SaveProgress() {
    Guarded([&] {
        files::WriteProgressFile(parts_.program_directory, controller_->CurrentProgress());
        parts_.dialogs->PlainMessage(this, Utf8(kProgressSaved));
    });
}

void MainWindow::OpenBuilder() {
    Guarded([&] {
        if (parts_.show_builder) {
            parts_.show_builder();
        }
    });
}

void MainWindow::MergeFiles() {
    Guarded([&] {
        const QStringList inputs = parts_.dialogs->OpenFileNames(
            this, {Utf8(kMergeOpenTitle), Utf8(kMergeFilter), Utf8(kDefaultSuffix),
                   merge_open_folder_, QString()});
        if (inputs.isEmpty()) {
            return;
        }
        merge_open_folder_ = QFileInfo(inputs.constFirst()).absolutePath();
        const QString output = parts_.dialogs->SaveFileName(
            this, {Utf8(kMergeSaveTitle), Utf8(kMergeFilter), Utf8(kDefaultSuffix),
                   merge_save_folder_, QString()});
        if (output.isEmpty()) {
            return;
        }
        merge_save_folder_ = QFileInfo(output).absolutePath();

        std::vector<std::filesystem::path> paths;
        paths.reserve(static_cast<std::size_t>(inputs.size()));
        for (const QString& input : inputs) {
            paths.push_back(PathFromQString(input));
        }

        BusyCursor busy;
        const QString before = status_bar_->Text(kMessagePanel);
        status_bar_->SetText(kMessagePanel, Utf8(kMergeWorking));
        Repaint();
        files::MergeResult result;
        try {
            result = files::MergeNumberFiles(paths, PathFromQString(output), [this](int percent) {
                status_bar_->SetText(kMessagePanel,
                                     Utf8(kMergeWorking) + QString::number(percent) + u'%');
                Repaint();
            });
        } catch (...) {
            // Nothing was merged: the panel says what it said before.
            status_bar_->SetText(kMessagePanel, before);
            throw;
        }
        SetStatusText(kMessagePanel, files::MergeCompletionText(result.line_count));
        Repaint();
    });
}

void MainWindow::OpenHomePage() {
    Guarded(
        [&] { OpenAddress(parts_.open_url, *parts_.dialogs, this, QUrl(Utf8(kHomePageAddress))); });
}

void MainWindow::ShowAbout() {
    Guarded([&] {
        if (parts_.show_about) {
            parts_.show_about();
        }
    });
}

void MainWindow::Exit() {
    close();
}

void MainWindow::ShowRecords() {
    Guarded([&] {
        if (record_ == nullptr) {
            throw UserError(record_error_);
        }
        RecordWindow window(
            *record_, *parts_.dialogs,
            [this](const record::FindFilter& finds) { PutRunsInList(finds, DedupeChecked()); },
            save_folder_, this);
        window.Refresh();
        if (parts_.show_records) {
            parts_.show_records(window);
        } else {
            window.exec();
        }
    });
}

// --- The tray's own command ---

void MainWindow::WriteToMaker() {
    Guarded([&] { OpenAddress(parts_.open_url, *parts_.dialogs, this, QUrl(Utf8(kMailAddress))); });
}

// --- The run's events ---

void MainWindow::PagePollTick() {
    Guarded([&] { controller_->PagePollTick(); });
}

void MainWindow::WatchdogTick() {
    Guarded([&] { controller_->WatchdogTick(); });
}

void MainWindow::DocumentCompleted() {
    Guarded([&] { controller_->DocumentCompleted(); });
}

// --- Keyword list ---

std::string MainWindow::KeywordListText() const {
    QString text = keyword_list_->toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    return browser::GbkFromQString(text);
}

void MainWindow::SetKeywordListText(std::string_view gbk_text) {
    QString text = browser::QStringFromGbk(gbk_text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    keyword_list_->setPlainText(text);
    // A run's mark stays on its line number in the new text, which is where the run reads.
    keyword_marker_->Reapply();
}

void MainWindow::AppendKeywordLines(std::string_view gbk_result_text) {
    const std::string text = files::AppendLines(KeywordListText(), gbk_result_text);
    if (text != KeywordListText()) {
        SetKeywordListText(text);
    }
}

// --- RunWindow ---

std::vector<std::string> MainWindow::KeywordLines() {
    return text::SplitMemoLines(browser::GbkFromQString(keyword_list_->toPlainText()));
}

std::string MainWindow::EngineText() {
    return browser::GbkFromQString(engine_selector_->currentText());
}

int MainWindow::IntervalSeconds() {
    return IntervalSpinEdit::SecondsFromText(interval_field_->text());
}

bool MainWindow::DedupeChecked() {
    return dedupe_switch_->isChecked();
}

harvest::ContactKinds MainWindow::KindsChosen() {
    return kinds_chooser_->Kinds();
}

void MainWindow::ShowKindColumns(harvest::ContactKinds kinds) {
    // With fax numbers only the list looks as it always did; other kinds bring 类型 and 公司.
    const bool fax_only = kinds.IsFaxOnly();
    number_list_->setColumnHidden(NumberListModel::kKindColumn, fax_only);
    number_list_->setColumnHidden(NumberListModel::kCompanyColumn, fax_only);
    // The last shown column takes the rest of the width (a hidden last section stretches none).
    QHeaderView* header = number_list_->horizontalHeader();
    header->setStretchLastSection(!fax_only);
    header->setSectionResizeMode(NumberListModel::kKeywordColumn,
                                 fax_only ? QHeaderView::Stretch : QHeaderView::Interactive);
    if (!fax_only) {
        header->resizeSection(NumberListModel::kKeywordColumn, kKeywordColumnWidth);
    }
}

void MainWindow::SetStatusText(int panel, const std::string& text) {
    if (panel >= 0 && panel < StatusBar::kPanelCount) {
        own_panels_[static_cast<std::size_t>(panel)] = text;
        if (ShownLane() == nullptr) {
            status_bar_->SetText(panel, browser::QStringFromGbk(text));
        }
    }
}

void MainWindow::SetSearchEnabled(bool enabled) {
    own_search_enabled_ = enabled;
    // With engines beside it, Search comes back once they all have finished.
    search_button_->setEnabled(enabled && !LanesRunning());
}

void MainWindow::SetStopEnabled(bool enabled) {
    // Stop stops every engine: it stays while any of them goes on.
    stop_button_->setEnabled(enabled || LanesRunning());
}

void MainWindow::Repaint() {
    repaint();
}

void MainWindow::Pause(int milliseconds) {
    Repaint();
    if (parts_.pause) {
        parts_.pause(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

std::optional<std::string> MainWindow::InputQuery(const std::string& caption,
                                                  const std::string& prompt,
                                                  const std::string& value) {
    std::optional<QString> answer =
        parts_.dialogs->InputQuery(this, browser::QStringFromGbk(caption),
                                   browser::QStringFromGbk(prompt), browser::QStringFromGbk(value));
    if (!answer) {
        return std::nullopt;
    }
    // The engines beside the window's start at the same line.
    start_answer_ = browser::GbkFromQString(*answer);
    return start_answer_;
}

void MainWindow::ShowInformation(const std::string& message) {
    parts_.dialogs->Information(this, browser::QStringFromGbk(message));
}

void MainWindow::ShowMessage(const std::string& message) {
    parts_.dialogs->PlainMessage(this, browser::QStringFromGbk(message));
}

void MainWindow::WriteProgressFile(const files::ProgressRecord& record) {
    files::WriteProgressFile(parts_.program_directory, ProgressOfAllEngines(record));
}

bool MainWindow::ConfirmKeywordLines() {
    const std::vector<files::UnencodableLine> lines =
        files::LinesGbkCannotHold(keyword_list_->toPlainText().toStdString());
    if (lines.empty()) {
        return true;
    }
    return parts_.dialogs->Question(this,
                                    browser::QStringFromGbk(files::UnencodableLinesMessage(lines)) +
                                        Utf8(kSearchAnywayQuestion));
}

void MainWindow::KeepKeywordList() {
    // Before the run's first request, so a crash cannot leave the record and the progress file
    // pointing into an older list. The run needs no file: a failure is said and the run goes on.
    Guarded([&] { SaveKeywordList(); });
}

void MainWindow::ShowBlankLinesPassedOver(std::int32_t count) {
    own_blank_lines_ = count;
    if (ShownLane() == nullptr) {
        outcome_panel_->ShowBlankLines(count);
    }
}

void MainWindow::ShowKeywordLine(std::int32_t line) {
    own_keyword_line_ = line;
    if (ShownLane() == nullptr) {
        keyword_marker_->Show(line);
    }
    if (line == -1 && !LanesRunning()) {
        TellRunEnded();  // the window's engine was the last to finish
    }
}

void MainWindow::TellRunEnded() {
    // The whole run's pages and numbers, of every engine side by side.
    std::int64_t pages = controller_->OutcomeCounts().Total();
    std::int64_t numbers = controller_->Variables().found_count;
    for (const std::unique_ptr<EngineLane>& lane : lanes_) {
        pages += lane->Counts().Total();
        numbers += lane->Controller().Variables().found_count;
    }
    tray_->ShowEventMessage(Utf8(kRunEndedMessage) + QString::number(pages) +
                            Utf8(kRunEndedNumbers) + QString::number(numbers));
}

void MainWindow::ShowRequestInterval(std::int64_t milliseconds) {
    pace_meter_.SetCurrentInterval(milliseconds);
    if (ShownLane() == nullptr) {
        outcome_panel_->ShowInterval(milliseconds);
    }
}

harvest::EngineFigures MainWindow::OwnFigures() const {
    return pace_meter_.Figures(pace_clock_.elapsed());
}
void MainWindow::ClearCookies() {
    if (!search_button_->isEnabled() || session_ == nullptr || session_->Profile() == nullptr) {
        return;
    }
    if (!parts_.dialogs->Question(this, Utf8(kClearCookiesQuestion))) {
        return;
    }
    session_->Profile()->cookieStore()->deleteAllCookies();
    parts_.dialogs->Information(this, Utf8(kCookiesCleared));
}

void MainWindow::ShowPageOutcomes(const harvest::PageOutcomeCounts& counts) {
    own_counts_ = counts;
    if (ShownLane() == nullptr) {
        outcome_panel_->ShowCounts(counts);
    }
}

harvest::VerificationResponse MainWindow::VerificationPageShown(const harvest::BlockedPage&) {
    if (browser_tabs_ != nullptr) {
        browser_tabs_->setCurrentIndex(0);
    }
    tray_->ShowWindow();
    tray_->ShowVerificationMessage();
    return {harvest::VerificationResponse::Action::kWaitForUser, 0};
}

bool MainWindow::GoOnWithFailingEngine(const harvest::EngineFailure& failure) {
    tray_->ShowWindow();
    tray_->ShowEventMessage(browser::QStringFromGbk(harvest::EngineFailureText(failure)));
    return parts_.dialogs->Question(
        this, browser::QStringFromGbk(harvest::EngineFailureText(failure)) + Utf8(kGoOnQuestion));
}

void MainWindow::EnginePagesChanged(const harvest::LayoutChange& change) {
    const std::filesystem::path file = parts_.program_directory / harvest::kEngineSettingsFileName;
    const std::string message = harvest::LayoutChangeText(change, text::GbkFromUtf8(file.string()));
    ShowNotice(message);
    // After the page's step, as the notice: the run goes on while the message is open.
    const QString text = browser::QStringFromGbk(message);
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            tray_->ShowWindow();
            parts_.dialogs->Information(this, text);
        },
        Qt::QueuedConnection);
}

// --- The progress file at start-up ---

void MainWindow::SetEngineText(const std::string& gbk_text) {
    engine_selector_->setEditText(browser::QStringFromGbk(gbk_text));
}

void MainWindow::SetKeywordIndex(std::int32_t keyword_index) {
    controller_->SetKeywordIndex(keyword_index);
}

void MainWindow::SetDedupe(bool dedupe) {
    dedupe_switch_->setChecked(dedupe);
}

void MainWindow::SetInterval(int seconds) {
    interval_field_->setValue(seconds);
}

}  // namespace velmofax::app
