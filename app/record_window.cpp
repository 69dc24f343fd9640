#include "app/record_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/dialogs.h"
#include "app/icons.h"
#include "browser/error_boundary.h"
#include "browser/qt_gbk.h"
#include "export/find_export.h"
#include "record/run_state_names.h"

namespace velmofax::app {
namespace {

constexpr char kCaption[] = "搜索记录";
constexpr char kStartColumn[] = "开始时间";
constexpr char kEngineColumn[] = "搜索引擎";
constexpr char kKeywordsColumn[] = "关键字";
// Keyword lines count from 0 here, as the starting-line question and the progress file count.
constexpr char kStartLine[] = "（起始行数 %1，未搜索页面）";
constexpr char kLines[] = "关键字行数 %1";
constexpr char kPagesColumn[] = "页数";
constexpr char kNumbersColumn[] = "号码";
constexpr char kCompaniesColumn[] = "公司";
constexpr char kNewOnly[] = "只要新号码";
constexpr char kNewOnlyTip[] = "只放入或导出以前的搜索没有找到过的号码（从所选最早一次搜索算起）";
constexpr char kEndingColumn[] = "结束";
constexpr char kPutInList[] = "放入号码列表";
constexpr char kExport[] = "导出...";
constexpr char kClose[] = "关闭";
constexpr char kNoRuns[] = "记录里还没有搜索。";
constexpr char kChooseRuns[] = "选择一次或几次搜索，可以把它们的号码放回号码列表或导出。";
constexpr char kExported[] = "已导出 %1 个号码：%2";
constexpr char kExportDialogTitle[] = "搜索记录导出为";
// Captions and patterns alternate between bars. Qt's own file dialogs separate filters with two
// semicolons, so this string is not in their form.
constexpr char kExportFilter[] =
    "CSV 文件 (*.csv)|*.csv|Excel 工作簿 (*.xlsx)|*.xlsx|文本文件(*.txt)|*.txt";
constexpr char kExportSuffix[] = "csv";

// Counted from 0 in the order of the header labels. The stretched column and the cells Refresh
// fills both depend on it, so it has to move with the label.
constexpr int kKeywordsColumnIndex = 2;

constexpr int kClientWidth = 560;
constexpr int kClientHeight = 320;

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

// Takes the length from the view, so the text needs no terminating null; the std::string fields of
// a run come through here.
QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "2024-05-01T09:30:15+08:00" as "2024-05-01 09:30:15": the machine's own time, to the second.
QString ShownTime(const std::string& iso_time) {
    // 19 characters are the date (10), the "T" (1) and the time (8). The offset is cut off, not
    // applied, and a shorter or empty text passes through whole.
    QString time = Utf8(std::string_view(iso_time).substr(0, 19));
    if (time.size() > 10 && time[10] == u'T') {
        time[10] = u' ';
    }
    return time;
}

// The keyword lines a run searched, first to last, as "深圳 机械 传真 – 广州 服装 传真"; its
// starting line's number when it processed no page.
QString Keywords(const record::RunSummary& run) {
    if (!run.last_keyword_line) {
        return Utf8(kStartLine).arg(run.start_line);
    }
    QString keywords = Utf8(run.first_keyword);
    if (run.last_keyword != run.first_keyword) {
        keywords += QStringLiteral(" – ") + Utf8(run.last_keyword);
    }
    return keywords;
}

// The same as line numbers.
QString KeywordLines(const record::RunSummary& run) {
    QString lines = Utf8(kLines).arg(run.start_line);
    if (run.last_keyword_line && *run.last_keyword_line != run.start_line) {
        lines += QStringLiteral("–") + QString::number(*run.last_keyword_line);
    }
    return lines;
}

// The caller owns the item until setItem hands it to the table. The flags leave out editing, and
// numbers are set to the right so that their digits line up.
QTableWidgetItem* Cell(const QString& text, bool number = false) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (number) {
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return item;
}

}  // namespace

RecordWindow::RecordWindow(record::HarvestStore& store, Dialogs& dialogs,
                           std::function<void(const record::FindFilter&)> put_in_list,
                           QString& folder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      store_(store),
      dialogs_(dialogs),
      put_in_list_(std::move(put_in_list)),
      folder_(folder) {
    setWindowTitle(Utf8(kCaption));
    setWindowIcon(ToolbarIcon("records"));
    resize(kClientWidth, kClientHeight);

    run_list_ = new QTableWidget(0, 7, this);
    run_list_->setHorizontalHeaderLabels(
        {Utf8(kStartColumn), Utf8(kEngineColumn), Utf8(kKeywordsColumn), Utf8(kPagesColumn),
         Utf8(kNumbersColumn), Utf8(kCompaniesColumn), Utf8(kEndingColumn)});
    run_list_->verticalHeader()->hide();
    run_list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    run_list_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    run_list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    run_list_->horizontalHeader()->setHighlightSections(false);
    // The keywords take what the other columns leave, elided (whole in their tool tip), so that
    // a long keyword never pushes 页数, 号码 and 结束 out of sight.
    run_list_->horizontalHeader()->setStretchLastSection(false);
    run_list_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    run_list_->horizontalHeader()->setSectionResizeMode(kKeywordsColumnIndex, QHeaderView::Stretch);
    run_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    run_list_->setTextElideMode(Qt::ElideRight);
    run_list_->setShowGrid(false);
    run_list_->setWordWrap(false);
    run_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    run_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    run_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(run_list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ChoiceChanged(); });

    put_in_list_button_ = new QPushButton(Utf8(kPutInList), this);
    export_button_ = new QPushButton(Utf8(kExport), this);
    close_button_ = new QPushButton(Utf8(kClose), this);
    new_only_switch_ = new QCheckBox(Utf8(kNewOnly), this);
    new_only_switch_->setToolTip(Utf8(kNewOnlyTip));
    for (QPushButton* button : {put_in_list_button_, export_button_, close_button_}) {
        button->setAutoDefault(false);
    }
    connect(put_in_list_button_, &QPushButton::clicked, this, [this] { PutInList(); });
    connect(export_button_, &QPushButton::clicked, this, [this] { ExportRuns(); });
    connect(close_button_, &QPushButton::clicked, this, &QDialog::reject);

    message_label_ = new QLabel(this);
    message_label_->setTextFormat(Qt::PlainText);
    message_label_->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(put_in_list_button_);
    buttons->addWidget(export_button_);
    buttons->addWidget(new_only_switch_);
    buttons->addStretch(1);
    buttons->addWidget(close_button_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(run_list_, 1);
    layout->addWidget(message_label_);
    layout->addLayout(buttons);
    ChoiceChanged();
}

// Error messages arrive in GBK and are converted for the dialog. PutInList reads its flag right
// after this returns, so the handler must have run by then, not be queued.
void RecordWindow::Guarded(const std::function<void()>& handler) {
    browser::RunGuarded(
        [this](const std::string& message) {
            dialogs_.Error(this, browser::QStringFromGbk(message));
        },
        handler);
}

void RecordWindow::Refresh() {
    std::vector<record::RunSummary> runs = store_.ListRuns();
    std::reverse(runs.begin(), runs.end());
    run_list_->clearContents();
    run_list_->setRowCount(static_cast<int>(runs.size()));
    for (int row = 0; row < static_cast<int>(runs.size()); ++row) {
        const record::RunSummary& run = runs[static_cast<std::size_t>(row)];
        QTableWidgetItem* start = Cell(ShownTime(run.started_at));
        start->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(run.id));
        start->setToolTip(Utf8(run.engine_text));
        run_list_->setItem(row, 0, start);
        run_list_->setItem(row, 1, Cell(Utf8(run.EnginesNamed())));
        QTableWidgetItem* keywords = Cell(Keywords(run));
        keywords->setToolTip(keywords->text() + u'\n' + KeywordLines(run));
        run_list_->setItem(row, kKeywordsColumnIndex, keywords);
        run_list_->setItem(row, 3, Cell(QString::number(run.Pages()), true));
        run_list_->setItem(row, 4, Cell(QString::number(run.listed_numbers), true));
        run_list_->setItem(row, 5, Cell(QString::number(run.companies), true));
        QTableWidgetItem* ending = Cell(Utf8(record::RunStateText(run.state)));
        if (!run.finished_at.empty()) {
            ending->setToolTip(ShownTime(run.finished_at));
        }
        run_list_->setItem(row, 6, ending);
    }
    message_label_->setText(Utf8(runs.empty() ? kNoRuns : kChooseRuns));
    ChoiceChanged();
}

// Asks for column 0 of the selected rows, which yields one index a row, at the cell that holds the
// id. Sorting makes the result independent of the order in which the rows were clicked.
std::vector<record::RunId> RecordWindow::ChosenRuns() const {
    std::vector<record::RunId> runs;
    for (const QModelIndex& row : run_list_->selectionModel()->selectedRows(0)) {
        runs.push_back(row.data(Qt::UserRole).toLongLong());
    }
    std::sort(runs.begin(), runs.end());
    return runs;
}

// Replaces the selection with the rows of the given runs. Ids that are not in the table are passed
// over, and repeated ones change nothing.
void RecordWindow::ChooseRuns(const std::vector<record::RunId>& runs) {
    run_list_->clearSelection();
    for (int row = 0; row < run_list_->rowCount(); ++row) {
        const record::RunId id = run_list_->item(row, 0)->data(Qt::UserRole).toLongLong();
        if (std::find(runs.begin(), runs.end(), id) != runs.end()) {
            // Adds to the rows selected so far; selectRow would replace them under
            // ExtendedSelection. The signal this sends also updates the buttons.
            run_list_->selectionModel()->select(
                run_list_->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
}

void RecordWindow::ChoiceChanged() {
    const bool chosen = run_list_->selectionModel()->hasSelection();
    put_in_list_button_->setEnabled(chosen);
    export_button_->setEnabled(chosen);
}

record::FindFilter RecordWindow::ChosenFinds() const {
    record::FindFilter filter;
    filter.runs = ChosenRuns();
    filter.listed_only = true;
    if (new_only_switch_->isChecked() && !filter.runs.empty()) {
        filter.new_since = filter.runs.front();
    }
    return filter;
}

void RecordWindow::PutInList() {
    const std::vector<record::RunId> runs = ChosenRuns();
    if (runs.empty()) {
        return;
    }
    bool done = false;
    Guarded([&] {
        put_in_list_(ChosenFinds());
        done = true;
    });
    if (done) {
        accept();
    }
}

void RecordWindow::ExportRuns() {
    const std::vector<record::RunId> runs = ChosenRuns();
    if (runs.empty()) {
        return;
    }
    Guarded([&] {
        const QString name =
            dialogs_.SaveFileName(this, {Utf8(kExportDialogTitle), Utf8(kExportFilter),
                                         Utf8(kExportSuffix), folder_, QString()});
        if (name.isEmpty()) {
            return;
        }
        folder_ = QFileInfo(name).absolutePath();
        const std::int64_t rows = exporting::ExportFinds(
            store_, ChosenFinds(), std::filesystem::path(QFile::encodeName(name).toStdString()));
        message_label_->setText(Utf8(kExported).arg(rows).arg(QDir::toNativeSeparators(name)));
    });
}

}  // namespace velmofax::app
