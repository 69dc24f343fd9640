#include "app/main_window.h"

#include <QAbstractItemModel>
#include <QAction>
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
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QWebEngineView>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/address_opening.h"
#include "app/app_texts.h"
#include "app/icons.h"
#include "app/interval_spin_edit.h"
#include "app/keyword_line_marker.h"
#include "app/number_list_journal.h"
#include "app/number_list_model.h"
#include "app/page_outcome_panel.h"
#include "app/record_window.h"
#include "app/status_bar.h"
#include "app/window_placement.h"
#include "browser/browsing_session.h"
#include "browser/qt_gbk.h"
#include "browser/qt_run_timer.h"
#include "browser/web_browser.h"
#include "files/default_keywords.h"
#include "files/keyword_builder.h"
#include "files/keyword_file.h"
#include "files/number_merge.h"
#include "harvest/run_controller.h"
#include "host/atomic_file.h"
#include "host/local_address.h"
#include "host/process_identity.h"
#include "record/broken_off_run.h"
#include "record/harvest_recorder.h"
#include "record/listed_number_export.h"
#include "record/open_record.h"
#include "record/record_clock.h"
#include "record/record_setting.h"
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
// The interval field holds "1000" whole beside its arrows (WenQuanYi Zen Hei at 12 pixels, the
// Fusion style); the controls right of it moved right by as much as it grew, keeping their gaps.
constexpr int kIntervalFieldWidth = 56;
constexpr int kSettingsShift = kIntervalFieldWidth - 41;
constexpr int kEngineSelectorX = 248 + kSettingsShift;
// The engine selector ends one pixel short of the window's right edge, at any width.
constexpr int kEngineSelectorRightGap = 1;

// The caption's title has no space before "V2.1", unlike the application title.
constexpr char kCaptionTitle[] = "『铂鸥传真搜索』V2.1";
constexpr char kCaptionHomePage[] = "  —主页: ";
constexpr char kCaptionTelephone[] = " 电话: ";
constexpr char kIntervalLabel[] = "搜索间隔[秒]：";
constexpr char kDedupeCaption[] = "去重";
constexpr char kEngineLabel[] = "搜索引擎：";
constexpr char kTotalLabel[] = "总数：";
constexpr char kKeywordLabel[] = "进程：";
constexpr char kFoundLabel[] = "号码：";

constexpr char kSaveDialogTitle[] = "搜索结果保存为";
// The text file stays first, so 保存 writes what it always wrote unless another kind is chosen.
constexpr char kSaveDialogFilter[] =
    "Text files(*.txt)|*.txt|CSV 文件 (*.csv)|*.csv|Excel 工作簿 (*.xlsx)|*.xlsx|"
    "All files(*.*)|*.*";
constexpr char kMergeOpenTitle[] = "选择待合并的数据文件";
constexpr char kMergeSaveTitle[] = "合并后的数据文件保存为";
constexpr char kMergeFilter[] = "文本文件(*.txt)|*.txt|所有文件(*.*)|*.*";
constexpr char kDefaultSuffix[] = "txt";
constexpr char kProgressSaved[] = "已经保存当前传真号码搜索进程！";
constexpr char kVerificationTrayMessage[] =
    "搜索引擎要求验证：请在浏览器中完成，完成后搜索自动继续";
constexpr char kGoOnQuestion[] = "。是否继续搜索？";
constexpr int kTrayMessageMs = 15000;
constexpr char kMergeWorking[] = "数据正处理中...";
// The question about a run whose program died: its start, engine, numbers, and where it stood.
constexpr char kBrokenOffRunQuestion[] =
    "上次的搜索没有正常结束（%1开始，搜索引擎：%2，已找到 %3 个号码）。\n"
    "要把这些号码按找到的顺序放回号码列表，并把搜索起始行数设为中断处的 %4 吗？";

// The tray menu, top to bottom; the letter after "&" is the item's access key.
constexpr char kTrayShow[] = "显示主程序(&S)";
constexpr char kTrayHide[] = "最小化显示(&M)";
constexpr char kTrayContact[] = "与我们联系(&L)";
constexpr char kTrayHomePage[] = "访问澜拓主页(&V)";
constexpr char kTrayAbout[] = "关于本软件(&A)";
constexpr char kTrayExit[] = "退 出(&Exit)";

constexpr int kMessagePanel = 6;

// The four engines the selector's list offers, in its order.
constexpr std::array<const char*, 4> kListedEngines = {"Baidu", "Google", "Yahoo", "Soso"};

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
    BuildTray();
    keyword_marker_ = std::make_unique<KeywordLineMarker>(*Memo2);

    harvest::Browser* browser = parts_.browser;
    if (browser == nullptr) {
        session_ = std::make_unique<browser::BrowsingSession>();
        web_browser_ = std::make_unique<browser::WebBrowser>(*session_, errors_);
        web_browser_->SetDocumentCompleteHandler([this] { controller_->DocumentCompleted(); });
        web_browser_->SetRendererTerminatedHandler([this] { controller_->RendererTerminated(); });
        WebBrowser1 = new QWebEngineView(Panel11);
        Panel11->layout()->addWidget(WebBrowser1);
        WebBrowser1->setPage(session_->Page());
        // Every run gets a fresh page; the view shows whichever is current.
        connect(session_.get(), &browser::BrowsingSession::PageReplaced, WebBrowser1,
                [view = WebBrowser1](QWebEnginePage* page) { view->setPage(page); });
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
    ListView1->setModel(number_model_.get());
    // 传真号码 keeps its width; 地区 and 关键字 stand to its right, the keyword taking the rest.
    ListView1->horizontalHeader()->setStretchLastSection(true);
    ListView1->horizontalHeader()->setSectionsMovable(false);
    ListView1->horizontalHeader()->resizeSection(NumberListModel::kNumberColumn,
                                                 kNumberColumnWidth);
    ListView1->horizontalHeader()->resizeSection(NumberListModel::kRegionColumn,
                                                 kRegionColumnWidth);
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
                ListView1->scrollToBottom();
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

    FormCreate();
}

MainWindow::~MainWindow() {
    FormDestroy();
    // A run still going when the window goes was ended by the user: the record keeps it as
    // stopped, rather than offering it back as broken off at the next start.
    if (recorder_ != nullptr && recorder_->RunIsOpen()) {
        recorder_->RunEnded(harvest::RunEnding::kStopped,
                            controller_->CurrentProgress().keyword_position);
    }
    controller_->SetJournal(nullptr);
    // The list's view and model let go of the run's number list before the run takes it away.
    ListView1->setModel(nullptr);
    number_model_.reset();
    // The run goes first, then what it talks to; the view lets go of the session's page before
    // the session releases it.
    controller_.reset();
    delete WebBrowser1;
    WebBrowser1 = nullptr;
    web_browser_.reset();
    session_.reset();
}

std::array<QToolButton*, 10> MainWindow::ToolButtons() const {
    return {SpeedButton2, SpeedButton3, SpeedButton5, SpeedButton8,  SpeedButton6,
            SpeedButton1, SpeedButton4, SpeedButton9, SpeedButton10, SpeedButton11};
}

void MainWindow::BuildControls() {
    CoolBar1 = new QFrame(this);
    SpeedButton2 = AddToolButton(0, "搜索", "开始号码搜索", "search", &MainWindow::Search);
    SpeedButton3 = AddToolButton(1, "终止", "终止号码搜索", "stop", &MainWindow::Stop);
    SpeedButton5 = AddToolButton(2, "保存", "保存搜索结果", "save", &MainWindow::N5Click);
    SpeedButton8 =
        AddToolButton(3, "进程", "保存搜索进程", "progress", &MainWindow::SpeedButton8Click);
    SpeedButton6 = AddToolButton(4, "创建", "创建搜索文件", "create", &MainWindow::N20Click);
    SpeedButton1 =
        AddToolButton(5, "合并", "合并号码列表", "merge", &MainWindow::SpeedButton1Click);
    SpeedButton4 = AddToolButton(6, "主页", "访问软件网站", "home", &MainWindow::SpeedButton4Click);
    SpeedButton9 = AddToolButton(7, "关于", "关于本软件", "about", &MainWindow::N15Click);
    SpeedButton10 =
        AddToolButton(8, "退出", "退出软件系统", "exit", &MainWindow::SpeedButton10Click);
    SpeedButton11 =
        AddToolButton(9, "记录", "查看搜索记录", "records", &MainWindow::SpeedButton11Click);

    Panel2 = new QFrame(this);
    Label1 = new QLabel(Utf8(kIntervalLabel), Panel2);
    Label1->setGeometry(2, 7, 86, 14);
    SpinEdit1 = new IntervalSpinEdit(Panel2);
    SpinEdit1->setGeometry(88, 3, kIntervalFieldWidth, 22);
    CheckBox1 = new QCheckBox(Utf8(kDedupeCaption), Panel2);
    // The caption stands left of the box.
    CheckBox1->setLayoutDirection(Qt::RightToLeft);
    CheckBox1->setGeometry(136 + kSettingsShift, 5, 41, 18);
    Label2 = new QLabel(Utf8(kEngineLabel), Panel2);
    Label2->setGeometry(188 + kSettingsShift, 7, 60, 14);
    ComboBox1 = new QComboBox(Panel2);
    ComboBox1->setEditable(true);
    // Whatever is typed stays the selector's text; it never becomes a list item.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);

    Panel1 = MakeBevelPanel(this);
    // A report view of one column. A table view with fixed row heights keeps an append at a
    // million rows as cheap as at ten; a tree view lays out every row again each time.
    ListView1 = new QTableView(Panel1);
    ListView1->verticalHeader()->hide();
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListView1->verticalHeader()->setDefaultSectionSize(QFontMetrics(WindowFont()).height() + 4);
    ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ListView1->horizontalHeader()->setHighlightSections(false);
    ListView1->setShowGrid(false);
    ListView1->setWordWrap(false);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setFrameStyle(QFrame::NoFrame);
    // Tab goes on to the keyword list; the arrow keys move between the numbers.
    ListView1->setTabKeyNavigation(false);
    Panel1->layout()->addWidget(ListView1);
    OutcomePanel = new PageOutcomePanel(Panel1);
    Panel1->layout()->addWidget(OutcomePanel);

    Panel3 = MakeBevelPanel(this);
    Memo2 = new QPlainTextEdit(Panel3);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setTabChangesFocus(true);
    Memo2->setFrameStyle(QFrame::NoFrame);
    {
        std::string lines;
        for (const std::string& line : files::DefaultKeywordLines()) {
            if (!lines.empty()) {
                lines += '\n';
            }
            lines += line;
        }
        Memo2->setPlainText(browser::QStringFromGbk(lines));
    }
    Panel3->layout()->addWidget(Memo2);

    Panel10 = MakeBevelPanel(this);
    Panel11 = MakeBevelPanel(Panel10);
    Panel10->layout()->addWidget(Panel11);

    StatusBar1 = new StatusBar(this);
    StatusBar1->SetText(0, Utf8(kTotalLabel));
    StatusBar1->SetText(2, Utf8(kKeywordLabel));
    StatusBar1->SetText(4, Utf8(kFoundLabel));
    StatusBar1->SetText(kMessagePanel, Utf8(kContactsText));

    FillEngineSelector();
}

QToolButton* MainWindow::AddToolButton(int position, const char* caption, const char* hint,
                                       const char* icon, void (MainWindow::*handler)()) {
    auto* button = new QToolButton(CoolBar1);
    button->setText(Utf8(caption));
    button->setToolTip(Utf8(hint));
    button->setIcon(ToolbarIcon(icon));
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // Like the speed buttons they stand for, they never take the focus from the field being
    // edited.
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
        {SpeedButton2, QKeySequence(Qt::Key_F5), false},
        // Stop is enabled before any run, as it always was; its key waits for a run.
        {SpeedButton3, QKeySequence(Qt::SHIFT | Qt::Key_F5), true},
        {SpeedButton5, QKeySequence(Qt::CTRL | Qt::Key_S), false},
        {SpeedButton8, QKeySequence(Qt::CTRL | Qt::Key_P), false},
        {SpeedButton6, QKeySequence(Qt::CTRL | Qt::Key_N), false},
        {SpeedButton1, QKeySequence(Qt::CTRL | Qt::Key_M), false},
        {SpeedButton9, QKeySequence(Qt::Key_F1), false},
        // Through the exit question, as the button.
        {SpeedButton10, QKeySequence(Qt::CTRL | Qt::Key_Q), false},
    };
    for (const Key& entry : keys) {
        QToolButton* button = entry.button;
        button->setToolTip(button->toolTip() + QStringLiteral(" (") +
                           entry.key.toString(QKeySequence::NativeText) + u')');
        auto* shortcut = new QShortcut(entry.key, this);
        const bool during_run_only = entry.during_run_only;
        connect(shortcut, &QShortcut::activated, this, [this, button, during_run_only] {
            // Search is given back when a run finishes and at Stop.
            const bool run_goes_on = !SpeedButton2->isEnabled();
            if (button->isEnabled() && (!during_run_only || run_goes_on)) {
                button->click();
            }
        });
    }
}

void MainWindow::BuildTray() {
    // A popup of its own that goes with the window; it opens whether the window is shown or not.
    PopupMenu1 = new QMenu(this);
    const auto add = [this](const char* caption, void (MainWindow::*handler)()) {
        QAction* item = PopupMenu1->addAction(Utf8(caption));
        connect(item, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return item;
    };
    N17 = add(kTrayShow, &MainWindow::N17Click);
    N18 = add(kTrayHide, &MainWindow::N18Click);
    N19 = add(kTrayContact, &MainWindow::N14Click);
    N20 = add(kTrayHomePage, &MainWindow::SpeedButton4Click);
    N21 = add(kTrayAbout, &MainWindow::N15Click);
    N22 = PopupMenu1->addSeparator();
    N23 = add(kTrayExit, &MainWindow::N23Click);
    // The window starts shown.
    N17->setEnabled(false);

    antTaskbarIcon1 = new QSystemTrayIcon(ProgramIcon(), this);
    antTaskbarIcon1->setToolTip(Utf8(kTrayToolTip));
    // The icon opens the menu itself, as a popup: the event loop, and so a run, goes on.
    antTaskbarIcon1->setContextMenu(PopupMenu1);
    connect(antTaskbarIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A double click arrives as a click followed by a double click: it shows the
                // window once and toggles nothing.
                if (reason == QSystemTrayIcon::Trigger) {
                    N17Click();
                }
            });
    // Where there is no notification area yet, Qt docks the icon should one appear.
    antTaskbarIcon1->show();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void MainWindow::LayOut() {
    const int w = width();
    const int h = height();
    CoolBar1->setGeometry(0, 0, w, kToolBandHeight);
    Panel2->setGeometry(0, kToolBandHeight, w, kSettingsRowHeight);
    ComboBox1->setGeometry(kEngineSelectorX, 3,
                           std::max(0, w - kEngineSelectorX - kEngineSelectorRightGap), 22);
    const int lists_top = kToolBandHeight + kSettingsRowHeight;
    Panel1->setGeometry(0, lists_top, w, kNumberListHeight);
    const int lower_top = lists_top + kNumberListHeight;
    const int lower_height = std::max(0, h - lower_top - StatusBar::kHeight);
    Panel3->setGeometry(0, lower_top, kKeywordListWidth, lower_height);
    Panel10->setGeometry(kKeywordListWidth, lower_top, std::max(0, w - kKeywordListWidth),
                         lower_height);
    StatusBar1->setGeometry(0, h - StatusBar::kHeight, w, StatusBar::kHeight);
    StatusBar1->LayOut();
}

void MainWindow::FillEngineSelector() {
    ComboBox1->clear();
    for (const char* name : kListedEngines) {
        if (const harvest::Engine* engine = engines_.FindByName(name)) {
            ComboBox1->addItem(browser::QStringFromGbk(engine->SelectorKey()));
        }
    }
    // Engines defined in velmofaxengines.ini follow, in the file's order.
    for (const harvest::Engine& engine : engines_.Engines()) {
        if (!engine.Profile().built_in) {
            ComboBox1->addItem(browser::QStringFromGbk(engine.SelectorKey()));
        }
    }
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setEditText(ComboBox1->itemText(0));
}

void MainWindow::Guarded(const std::function<void()>& handler) {
    browser::RunGuarded(errors_, handler);
}

// --- Start-up and exit ---

void MainWindow::FormCreate() {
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

    Guarded([&] { OpenRecord(); });
    OfferBrokenOffRun();
}

void MainWindow::OpenRecord() {
    try {
        // velmofaxrecord.ini may put the record on a server; its notices (the server is away,
        // where the pages are kept meanwhile) show as the record's own do.
        record_ = record::OpenRecord(parts_.program_directory,
                                     record::ReadRecordSetting(parts_.program_directory),
                                     [this](const std::string& message) { RecordOff(message); });
        recorder_ = std::make_unique<record::HarvestRecorder>(
            *record_, record::ThisProcess(), record::SystemClock(),
            [this](const std::string& message) { RecordOff(message); });
    } catch (const UserError& error) {
        // The runs go on without it.
        record_.reset();
        record_error_ = error.what();
        RecordOff(record::RecordOffMessage(record_error_));
    }
    journal_ = std::make_unique<NumberListJournal>(*number_model_, controller_->Numbers(),
                                                   recorder_.get());
    controller_->SetJournal(journal_.get());
}

void MainWindow::RecordOff(const std::string& gbk_message) {
    const QString message = browser::QStringFromGbk(gbk_message);
    // After the handler that ran into it: the run's own texts for this step come first.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            StatusBar1->SetText(kMessagePanel, message);
            // The panel is narrow; the whole message, with the file's name, is its tool tip.
            StatusBar1->Panel(kMessagePanel)->setToolTip(message);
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
        const QString engine =
            QString::fromStdString(run.engine_name.empty() ? run.engine_text : run.engine_name);
        const QString question = Utf8(kBrokenOffRunQuestion)
                                     .arg(started, engine, QString::number(run.listed_numbers),
                                          QString::number(broken_off->resume_line));
        if (parts_.dialogs->Question(this, question)) {
            // What the run's progress file would have said, had it come to its end.
            PutRunsInList({run.id}, false);
            SetEngineText(text::GbkFromUtf8(run.engine_text));
            SetKeywordIndex(broken_off->resume_line);
            SetDedupe(run.dedupe);
            SetInterval(run.interval_seconds);
        }
        // Asked once: whatever the answer, the run is not offered again.
        record_->CloseBrokenOffRun(run.id, broken_off->resume_line);
    });
}

void MainWindow::PutRunsInList(const std::vector<std::int64_t>& runs, bool skip_listed) {
    if (record_ == nullptr) {
        throw UserError(record_error_);
    }
    BusyCursor busy;
    harvest::NumberList& numbers = controller_->Numbers();
    std::size_t first = numbers.Size();
    std::string keyword;
    record::ListedOrigin origin;
    record::ListedOrigin find_origin;
    std::string number;
    const auto label = [&] {
        number_model_->LabelRows(first, numbers.Size(), keyword, origin);
        first = numbers.Size();
    };
    record::FindFilter filter;
    filter.runs.assign(runs.begin(), runs.end());
    filter.listed_only = true;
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
            if (!skip_listed || !numbers.Contains(number)) {
                numbers.Append(number);
            }
        });
    } catch (...) {
        // What was put in keeps its keyword.
        label();
        throw;
    }
    label();
}

bool MainWindow::FormCloseQuery() {
    bool close_goes_on = true;
    Guarded([&] { close_goes_on = parts_.dialogs->ConfirmExit(this); });
    return close_goes_on;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (exit_confirmed_ || FormCloseQuery()) {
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

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool minimised = windowState().testFlag(Qt::WindowMinimized) &&
                           !change->oldState().testFlag(Qt::WindowMinimized);
    // The minimise box hides the window in the tray once the minimise has run its course (with
    // no tray, hiding leaves it minimised in the taskbar).
    if (minimised && isVisible()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (windowState().testFlag(Qt::WindowMinimized) && isVisible()) {
                    N18Click();
                }
            },
            Qt::QueuedConnection);
    }
}

bool MainWindow::SessionEnding() {
    if (!FormCloseQuery()) {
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

void MainWindow::FormDestroy() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    if (keyword_file_unread_ && KeywordListText() == keyword_text_at_start_) {
        return;
    }
    Guarded([&] { files::SaveKeywordFile(parts_.program_directory, KeywordListText()); });
}

// --- Toolbar ---

void MainWindow::Search() {
    Guarded([&] { controller_->Search(); });
}

void MainWindow::Stop() {
    Guarded([&] { controller_->Stop(); });
}

void MainWindow::N5Click() {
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
            record::ExportListedNumbers(record_.get(), controller_->Numbers().Items(),
                                        number_model_->Sources(), PathFromQString(name));
            return;
        }
        // One number a line, CR LF after each: the form the merge and the Windows edition read.
        host::WriteFileAtomically(PathFromQString(name),
                                  text::JoinMemoLines(controller_->Numbers().Items()));
    });
}

void MainWindow::SpeedButton8Click() {
    Guarded([&] {
        files::WriteProgressFile(parts_.program_directory, controller_->CurrentProgress());
        parts_.dialogs->PlainMessage(this, Utf8(kProgressSaved));
    });
}

void MainWindow::N20Click() {
    Guarded([&] {
        if (parts_.show_builder) {
            parts_.show_builder();
        }
    });
}

void MainWindow::SpeedButton1Click() {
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
        const QString before = StatusBar1->Text(kMessagePanel);
        StatusBar1->SetText(kMessagePanel, Utf8(kMergeWorking));
        Repaint();
        files::MergeResult result;
        try {
            result = files::MergeNumberFiles(paths, PathFromQString(output), [this](int percent) {
                StatusBar1->SetText(kMessagePanel,
                                    Utf8(kMergeWorking) + QString::number(percent) + u'%');
                Repaint();
            });
        } catch (...) {
            // Nothing was merged: the panel says what it said before.
            StatusBar1->SetText(kMessagePanel, before);
            throw;
        }
        SetStatusText(kMessagePanel, files::MergeCompletionText(result.line_count));
        Repaint();
    });
}

void MainWindow::SpeedButton4Click() {
    Guarded(
        [&] { OpenAddress(parts_.open_url, *parts_.dialogs, this, QUrl(Utf8(kHomePageAddress))); });
}

void MainWindow::N15Click() {
    Guarded([&] {
        if (parts_.show_about) {
            parts_.show_about();
        }
    });
}

void MainWindow::SpeedButton10Click() {
    close();
}

void MainWindow::SpeedButton11Click() {
    Guarded([&] {
        if (record_ == nullptr) {
            throw UserError(record_error_);
        }
        RecordWindow window(
            *record_, *parts_.dialogs,
            [this](const std::vector<record::RunId>& runs) {
                PutRunsInList(runs, DedupeChecked());
            },
            save_folder_, this);
        window.Refresh();
        if (parts_.show_records) {
            parts_.show_records(window);
        } else {
            window.exec();
        }
    });
}

// --- Tray ---

void MainWindow::N17Click() {
    N17->setEnabled(false);
    N18->setEnabled(true);
    // A window hidden from the minimise box comes back in its former state, maximised or not.
    if (windowState().testFlag(Qt::WindowMinimized)) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    raise();
    activateWindow();
}

void MainWindow::N18Click() {
    if (!parts_.tray_available()) {
        // Hidden without a tray icon to click, the window could never come back; it goes to the
        // taskbar instead and counts as shown.
        N17->setEnabled(false);
        N18->setEnabled(true);
        showMinimized();
        return;
    }
    N18->setEnabled(false);
    N17->setEnabled(true);
    // An unmapped window has no taskbar button either.
    hide();
}

void MainWindow::N14Click() {
    Guarded([&] { OpenAddress(parts_.open_url, *parts_.dialogs, this, QUrl(Utf8(kMailAddress))); });
}

void MainWindow::N23Click() {
    close();
}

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
    QString text = Memo2->toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    return browser::GbkFromQString(text);
}

void MainWindow::SetKeywordListText(std::string_view gbk_text) {
    QString text = browser::QStringFromGbk(gbk_text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo2->setPlainText(text);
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
    return text::SplitMemoLines(browser::GbkFromQString(Memo2->toPlainText()));
}

std::string MainWindow::EngineText() {
    return browser::GbkFromQString(ComboBox1->currentText());
}

int MainWindow::IntervalSeconds() {
    return IntervalSpinEdit::SecondsFromText(SpinEdit1->text());
}

bool MainWindow::DedupeChecked() {
    return CheckBox1->isChecked();
}

void MainWindow::SetStatusText(int panel, const std::string& text) {
    if (panel >= 0 && panel < StatusBar::kPanelCount) {
        StatusBar1->SetText(panel, browser::QStringFromGbk(text));
    }
}

void MainWindow::SetSearchEnabled(bool enabled) {
    SpeedButton2->setEnabled(enabled);
}

void MainWindow::SetStopEnabled(bool enabled) {
    SpeedButton3->setEnabled(enabled);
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
    return browser::GbkFromQString(*answer);
}

void MainWindow::ShowInformation(const std::string& message) {
    parts_.dialogs->Information(this, browser::QStringFromGbk(message));
}

void MainWindow::ShowMessage(const std::string& message) {
    parts_.dialogs->PlainMessage(this, browser::QStringFromGbk(message));
}

void MainWindow::WriteProgressFile(const files::ProgressRecord& record) {
    files::WriteProgressFile(parts_.program_directory, record);
}

void MainWindow::ShowKeywordLine(std::int32_t line) {
    keyword_marker_->Show(line);
}

void MainWindow::ShowPageOutcomes(const harvest::PageOutcomeCounts& counts) {
    OutcomePanel->ShowCounts(counts);
}

harvest::VerificationResponse MainWindow::VerificationPageShown(const harvest::BlockedPage&) {
    N17Click();
    if (parts_.tray_available()) {
        antTaskbarIcon1->showMessage(Utf8(kTrayToolTip), Utf8(kVerificationTrayMessage),
                                     QSystemTrayIcon::Information, kTrayMessageMs);
    }
    return {harvest::VerificationResponse::Action::kWaitForUser, 0};
}

bool MainWindow::GoOnWithFailingEngine(const harvest::EngineFailure& failure) {
    N17Click();
    return parts_.dialogs->Question(
        this, browser::QStringFromGbk(harvest::EngineFailureText(failure)) + Utf8(kGoOnQuestion));
}

// --- The progress file at start-up ---

void MainWindow::SetEngineText(const std::string& gbk_text) {
    ComboBox1->setEditText(browser::QStringFromGbk(gbk_text));
}

void MainWindow::SetKeywordIndex(std::int32_t keyword_index) {
    controller_->SetKeywordIndex(keyword_index);
}

void MainWindow::SetDedupe(bool dedupe) {
    CheckBox1->setChecked(dedupe);
}

void MainWindow::SetInterval(int seconds) {
    SpinEdit1->setValue(seconds);
}

}  // namespace velmofax::app
