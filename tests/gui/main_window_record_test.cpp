// The window and the harvest record: runs kept as they go, a broken-off run offered back once,
// the list's 地区 and 关键字 columns, Save as CSV and XLSX, the 记录 window, and a record that
// cannot be kept.

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "app/main_window.h"
#include "app/number_list_model.h"
#include "app/record_window.h"
#include "app/status_bar.h"
#include "harvest/engine_profiles.h"
#include "harvest/run_controller.h"
#include "host/process_identity.h"
#include "record/sqlite_store.h"
#include "tests/gui/window_fixture.h"
#include "tests/support/ended_process.h"

using velmofax::app::MainWindow;
using velmofax::app::RecordWindow;
using velmofax::gui_test::G;
using velmofax::gui_test::ListedNumbers;
using velmofax::gui_test::U;
using velmofax::gui_test::WindowFixture;
using velmofax::harvest::fakes::FakePage;
namespace record = velmofax::record;

namespace {

constexpr char kShenzhenA[] = "0755-12345678";
constexpr char kShenzhenB[] = "0755-87654321";
constexpr char kShanghai[] = "021-55556666";

std::string FaxLine(const char* number) {
    return G("传真：") + number + "\r\n";
}

// One column of the number list, top to bottom.
QStringList Column(const MainWindow& window, int column) {
    QStringList cells;
    const QAbstractItemModel* model = window.number_list_->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        cells << model->index(row, column).data().toString();
    }
    return cells;
}

// The listed numbers of the record's runs, in the order found.
QStringList RecordedNumbers(record::HarvestStore& store, std::vector<record::RunId> runs = {}) {
    record::FindFilter filter;
    filter.runs = std::move(runs);
    filter.listed_only = true;
    QStringList numbers;
    store.ForEachFind(filter, [&](const record::FoundNumber& find) {
        numbers << QString::fromStdString(find.number);
    });
    return numbers;
}

std::string GoogleKey() {
    return velmofax::harvest::EngineTable().FindByName("Google")->SelectorKey();
}

// Keyword 0 ("深圳") finds two Shenzhen numbers, keyword 1 ("上海") a Shanghai number and one of
// Shenzhen again; one page each.
void ServeTwoKeywords(WindowFixture& f, MainWindow& window) {
    window.keyword_list_->setPlainText(U("深圳 机械 传真:\n上海 食品 FAX:"));
    f.browser.page_for = [](const std::string& address) {
        if (address.find("%C9%EE%DB%DA") != std::string::npos) {  // 深圳
            return FakePage{FaxLine(kShenzhenA) + FaxLine(kShenzhenB)};
        }
        return FakePage{FaxLine(kShanghai) + FaxLine(kShenzhenA)};
    };
}

void CompletePage(MainWindow& window) {
    window.DocumentCompleted();
    window.PagePollTick();
}

// A whole run of the two keywords from line 0.
void RunTwoKeywords(WindowFixture& f, MainWindow& window) {
    ServeTwoKeywords(f, window);
    f.dialogs.input_answers.push_back(QString("0"));
    window.Search();
    CompletePage(window);
    CompletePage(window);
}

}  // namespace

class MainWindowRecordTest : public QObject {
    Q_OBJECT

private slots:
    void runThroughTheWindowFillsTheRecordAndTheColumns() {
        WindowFixture f;
        auto window = f.Make();
        RunTwoKeywords(f, *window);
        QVERIFY(window->search_button_->isEnabled());  // finished
        const QStringList listed = {kShenzhenA, kShenzhenB, kShanghai, kShenzhenA};
        QCOMPARE(ListedNumbers(*window), listed);
        QCOMPARE(Column(*window, 1), QStringList({U("广东省深圳市"), U("广东省深圳市"), U("上海市"),
                                                  U("广东省深圳市")}));
        QCOMPARE(Column(*window, 2), QStringList({U("深圳 机械 传真:"), U("深圳 机械 传真:"),
                                                  U("上海 食品 FAX:"), U("上海 食品 FAX:")}));
        // Cut short in their columns, they are whole in the tool tip.
        const QAbstractItemModel* model = window->number_list_->model();
        QCOMPARE(model->index(2, 1).data(Qt::ToolTipRole).toString(), U("上海市"));
        QCOMPARE(model->index(2, 2).data(Qt::ToolTipRole).toString(), U("上海 食品 FAX:"));

        record::HarvestStore* store = window->Record();
        QVERIFY(store != nullptr);
        const std::vector<record::RunSummary> runs = store->ListRuns();
        QCOMPARE(runs.size(), 1u);
        QVERIFY(runs[0].state == record::RunState::kFinished);
        QCOMPARE(runs[0].Pages(), std::int64_t{2});
        QCOMPARE(runs[0].engine_name, std::string("Baidu"));
        QCOMPARE(runs[0].owner.process_id, velmofax::host::CurrentProcessId());
        QCOMPARE(RecordedNumbers(*store), listed);
        QVERIFY(f.dialogs.errors.isEmpty());
        QVERIFY(f.dialogs.yes_no_questions.isEmpty());
    }

    void windowClosedDuringARunRecordsItAsStopped() {
        WindowFixture f;
        {
            auto window = f.Make();
            ServeTwoKeywords(f, *window);
            f.dialogs.input_answers.push_back(QString("0"));
            window->Search();
            CompletePage(*window);  // the first keyword; the second is awaited
        }
        record::SqliteStore store(record::RecordFilePath(f.Dir()));
        const std::vector<record::RunSummary> runs = store.ListRuns();
        QCOMPARE(runs.size(), 1u);
        QVERIFY(runs[0].state == record::RunState::kStopped);
        QCOMPARE(runs[0].listed_numbers, std::int64_t{2});
        // Not offered back at the next start.
        auto again = f.Make();
        QVERIFY(f.dialogs.yes_no_questions.isEmpty());
    }

    void brokenOffRunIsOfferedOnce_data() {
        QTest::addColumn<bool>("put_back");
        QTest::newRow("yes: numbers and starting line back") << true;
        QTest::newRow("no: nothing changes") << false;
    }
    void brokenOffRunIsOfferedOnce() {
        QFETCH(bool, put_back);
        WindowFixture f;
        f.Write("velmofaxbody.ini", G("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n"));
        record::RunId id = 0;
        {
            // A run of another engine whose program died on this machine during keyword 4.
            record::SqliteStore store(record::RecordFilePath(f.Dir()));
            record::RunStart start;
            start.started_at = "2024-05-01T09:00:00+08:00";
            start.engine_text = GoogleKey();
            start.engine_name = "Google";
            start.interval_seconds = 5;
            start.dedupe = true;
            start.start_line = 2;
            start.owner = {velmofax::host::HostName(), velmofax::testing::EndedProcess()};
            id = store.OpenRun(start);
            record::PhoneFactFinder facts;
            const auto page = [&](std::int32_t line, const char* keyword,
                                  std::vector<std::pair<const char*, bool>> finds) {
                record::PageRecord record;
                record.processed_at = "2024-05-01T09:01:00+08:00";
                record.keyword_line = line;
                record.keyword = keyword;
                record.address = "http://www.google.com/search?q=" + std::to_string(line);
                for (const auto& [number, appended] : finds) {
                    record.finds.push_back(
                        {number, appended, "传真：" + std::string(number), facts.Of(number)});
                }
                store.AddPage(id, record);
            };
            page(2, "深圳 机械", {{kShenzhenA, true}, {kShanghai, true}});
            page(3, "上海 食品", {{kShanghai, false}, {kShenzhenB, true}});
            page(4, "北京", {});
        }
        f.dialogs.question_answers = {put_back};
        auto window = f.Make();
        QCOMPARE(f.dialogs.yes_no_questions.size(), 1);
        const QString question = f.dialogs.yes_no_questions[0];
        QVERIFY2(question.contains("2024-05-01 09:00:00") && question.contains("Google") &&
                     question.contains(U("已找到 3 个号码")) && question.contains(U("中断处的 4")),
                 qPrintable(question));
        QVERIFY(f.dialogs.errors.isEmpty());

        if (put_back) {
            QCOMPARE(ListedNumbers(*window), QStringList({kShenzhenA, kShanghai, kShenzhenB}));
            QCOMPARE(window->status_bar_->Text(5), QString("3"));  // 号码
            QCOMPARE(Column(*window, 1),
                     QStringList({U("广东省深圳市"), U("上海市"), U("广东省深圳市")}));
            QCOMPARE(Column(*window, 2),
                     QStringList({U("深圳 机械"), U("深圳 机械"), U("上海 食品")}));
            QCOMPARE(window->EngineText(), GoogleKey());
            QVERIFY(window->DedupeChecked());
            QCOMPARE(window->IntervalSeconds(), 5);
        } else {
            QVERIFY(ListedNumbers(*window).isEmpty());
            QVERIFY(!window->DedupeChecked());
        }
        // The starting-line question offers the keyword where the run broke off.
        window->Search();  // cancelled
        QCOMPARE(f.dialogs.questions.size(), 1u);
        QCOMPARE(f.dialogs.questions[0].value, put_back ? QString("4") : QString("0"));

        // Closed as broken off, whatever the answer: the next start does not ask again.
        const std::vector<record::RunSummary> runs = window->Record()->ListRuns();
        QCOMPARE(runs.size(), 1u);
        QVERIFY(runs[0].state == record::RunState::kInterrupted);
        QVERIFY(runs[0].next_keyword_line == 4);
        window.reset();
        auto again = f.Make();
        QCOMPARE(f.dialogs.yes_no_questions.size(), 1);
    }

    void runOfAProgramStillRunningIsNotOffered() {
        WindowFixture f;
        {
            record::SqliteStore store(record::RecordFilePath(f.Dir()));
            record::RunStart start;
            start.started_at = "2024-05-01T09:00:00+08:00";
            start.engine_name = "Baidu";
            // This test's own process stands in for a command-line run still going.
            start.owner = {velmofax::host::HostName(), ::getppid()};
            store.OpenRun(start);
        }
        auto window = f.Make();
        QVERIFY(f.dialogs.yes_no_questions.isEmpty());
        QVERIFY(window->Record()->ListRuns()[0].state == record::RunState::kOpen);
    }

    void saveAsCsvAndWorkbookGivesWhereEachNumberCameFrom() {
        WindowFixture f;
        auto window = f.Make();
        RunTwoKeywords(f, *window);
        // Numbers not in the record (put in some other way) still get their row.
        window->Controller().Numbers().Append("010-12345678");

        f.Write("out.csv", "old");
        f.dialogs.save_answers = {f.PathOf("out.csv"), f.PathOf("out.xlsx"), f.PathOf("out.txt")};
        window->SaveNumbers();
        window->SaveNumbers();
        window->SaveNumbers();
        QVERIFY2(f.dialogs.errors.isEmpty(), qPrintable(f.dialogs.errors.join('\n')));

        const QStringList csv = QString::fromStdString(f.Read("out.csv")).split("\r\n");
        QCOMPARE(csv.size(), 7);  // header, five numbers, the empty rest after the last CR LF
        QCOMPARE(csv[0], U("\xEF\xBB\xBF传真号码,国际格式,地区,类型,有效,关键字,搜索引擎,页码,"
                           "网页地址,原文,时间,联系方式,分机,公司"));
        const QStringList first = csv[1].split(',');
        QCOMPARE(first.mid(0, 8),
                 QStringList({kShenzhenA, "\"=\"\"+8675512345678\"\"\"", U("广东省深圳市"),
                              U("固定电话"), U("是"), U("深圳 机械 传真:"), "Baidu", "1"}));
        QVERIFY2(first[8].startsWith("http://www.baidu.com/"), qPrintable(first[8]));
        QCOMPARE(first[9], U("传真：") + kShenzhenA);
        QVERIFY(csv[4].startsWith(QString(kShenzhenA) + ",\"=\"\"+8675512345678\"\"\","));
        QVERIFY(csv[4].contains(U("上海 食品 FAX:")));
        QCOMPARE(csv[5],
                 U("010-12345678,\"=\"\"+861012345678\"\"\",北京市,固定电话,是,,,,,,,传真,,"));

        const std::string workbook = f.Read("out.xlsx");
        QVERIFY(workbook.rfind("PK", 0) == 0);
        // The text file is what Save always wrote.
        QCOMPARE(f.Read("out.txt"), std::string(kShenzhenA) + "\r\n" + kShenzhenB + "\r\n" +
                                        kShanghai + "\r\n" + kShenzhenA + "\r\n010-12345678\r\n");

        // A failed export names the file and leaves the old one whole.
        f.dialogs.save_answers = {f.PathOf("no-such-folder/out.xlsx")};
        window->SaveNumbers();
        QCOMPARE(f.dialogs.errors.size(), 1);
        QVERIFY2(f.dialogs.errors[0].contains(f.PathOf("no-such-folder/out.xlsx")),
                 qPrintable(f.dialogs.errors[0]));
    }

    void recordsWindowListsRunsAndPutsTheirNumbersBack() {
        WindowFixture f;
        auto window = f.Make();
        RunTwoKeywords(f, *window);
        // A second run, of the second keyword only; Search empties the list.
        f.dialogs.input_answers.push_back(QString("1"));
        window->Search();
        CompletePage(*window);
        QCOMPARE(ListedNumbers(*window), QStringList({kShanghai, kShenzhenA}));

        int shown = 0;
        QStringList rows;
        QStringList lines;
        f.show_records = [&](RecordWindow& records) {
            ++shown;
            for (int row = 0; row < records.run_list_->rowCount(); ++row) {
                lines << records.run_list_->item(row, 2)->toolTip();
                QStringList cells;
                for (int column = 1; column < records.run_list_->columnCount(); ++column) {
                    cells << records.run_list_->item(row, column)->text();
                }
                rows << cells.join('|');
            }
            // Nothing chosen, nothing to do.
            QVERIFY(!records.put_in_list_button_->isEnabled());
            QVERIFY(!records.export_button_->isEnabled());
            records.ChooseRuns({1});
            QVERIFY(records.put_in_list_button_->isEnabled());
            records.PutInList();
        };
        window->record_button_->click();
        QCOMPARE(shown, 1);
        // Newest first: engine, keywords first to last, pages, numbers, companies, how it ended.
        QCOMPARE(rows, QStringList({U("Baidu|上海 食品 FAX:|1|2|0|完成"),
                                    U("Baidu|深圳 机械 传真: – 上海 食品 FAX:|2|4|0|完成")}));
        QCOMPARE(lines, QStringList({U("上海 食品 FAX:\n关键字行数 1"),
                                     U("深圳 机械 传真: – 上海 食品 FAX:\n关键字行数 0–1")}));
        // The first run's numbers after what the list held, with their keywords; 号码 counts
        // them all.
        QCOMPARE(ListedNumbers(*window), QStringList({kShanghai, kShenzhenA, kShenzhenA, kShenzhenB,
                                                      kShanghai, kShenzhenA}));
        QCOMPARE(window->status_bar_->Text(5), QString("6"));
        QCOMPARE(Column(*window, 2).mid(2, 2),
                 QStringList({U("深圳 机械 传真:"), U("深圳 机械 传真:")}));

        // With 去重 on, numbers listed already are left out; then both runs are exported.
        window->Controller().Numbers().Clear();
        window->Controller().Numbers().Append(kShenzhenB);
        window->dedupe_switch_->setChecked(true);
        f.dialogs.save_answers = {f.PathOf("both.csv")};
        f.show_records = [&](RecordWindow& records) {
            records.ChooseRuns({1, 2});
            records.ExportRuns();
            QVERIFY2(records.message_label_->text().contains(U("已导出 6 个号码")),
                     qPrintable(records.message_label_->text()));
            records.PutInList();
        };
        window->record_button_->click();
        QCOMPARE(ListedNumbers(*window), QStringList({kShenzhenB, kShenzhenA, kShanghai}));
        QCOMPARE(f.dialogs.save_dialogs.back().filter,
                 U("CSV 文件 (*.csv)|*.csv|Excel 工作簿 (*.xlsx)|*.xlsx|文本文件(*.txt)|*.txt"));
        const QStringList csv = QString::fromStdString(f.Read("both.csv")).split("\r\n");
        QCOMPARE(csv.size(), 8);
        QVERIFY(csv[6].startsWith(QString(kShenzhenA) + ","));
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // 只要新号码: of the chosen runs, only the numbers that no run before the first of them found,
    // put back (with their kind and company) and exported alike.
    void recordsWindowPutsBackAndExportsOnlyWhatIsNew() {
        WindowFixture f;
        record::SqliteStore store(record::RecordFilePath(f.Dir()));
        const auto run = [&](std::vector<record::FindRecord> finds) {
            record::RunStart start;
            start.started_at = "2024-05-01T09:00:00+08:00";
            start.engine_name = "Baidu";
            const record::RunId id = store.OpenRun(start);
            record::PageRecord page;
            page.processed_at = "2024-05-01T09:00:05+08:00";
            page.keyword = "深圳 机械 传真:";
            page.outcome = velmofax::harvest::PageOutcome::kResultsWithNumbers;
            page.finds = std::move(finds);
            store.AddPage(id, page);
            store.CloseRun(
                id, {"2024-05-01T09:00:09+08:00", velmofax::harvest::RunEnding::kFinished, 1});
        };
        record::FindRecord seen{kShenzhenA, true, "传真：0755-12345678", {}};
        seen.facts.e164 = "+8675512345678";
        record::FindRecord fresh{"Sales@huake.com", true, "邮箱：Sales@huake.com", {}};
        fresh.kind = velmofax::harvest::ContactKind::kEmail;
        fresh.company = "深圳市华科机械有限公司";
        run({seen});
        run({seen, fresh});

        std::vector<record::FindFilter> put_back;
        QString folder = f.Dir().c_str();
        RecordWindow records(
            store, f.dialogs, [&](const record::FindFilter& finds) { put_back.push_back(finds); },
            folder);
        records.Refresh();
        QCOMPARE(records.run_list_->item(0, 5)->text(), QString("1"));  // 公司 of the second run
        records.ChooseRuns({2});
        records.new_only_switch_->setChecked(true);
        f.dialogs.save_answers = {f.PathOf("new.csv")};
        records.ExportRuns();
        const QStringList csv = QString::fromStdString(f.Read("new.csv")).split("\r\n");
        QCOMPARE(csv.size(), 3);  // header, the address, the empty rest
        QVERIFY2(csv[1].startsWith("Sales@huake.com,"), qPrintable(csv[1]));
        QVERIFY2(csv[1].endsWith(U(",电子邮件,,深圳市华科机械有限公司")), qPrintable(csv[1]));
        records.PutInList();
        QCOMPARE(put_back.size(), 1u);
        QCOMPARE(put_back[0].new_since, std::optional<record::RunId>(2));

        // Put back into the window's list: the address keeps its kind and company.
        auto window = f.Make();
        window->PutRunsInList(put_back[0], false);
        const QAbstractItemModel* model = window->number_list_->model();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, 0).data().toString(), QString("Sales@huake.com"));
        QCOMPARE(model->index(0, velmofax::app::NumberListModel::kKindColumn).data().toString(),
                 U("电子邮件"));
        QCOMPARE(model->index(0, velmofax::app::NumberListModel::kCompanyColumn).data().toString(),
                 U("深圳市华科机械有限公司"));
    }

    // A long keyword takes what the counts leave, elided, with the whole of it in its tool tip:
    // 页数, 号码 and 结束 stay in view without a horizontal scroll.
    void recordsWindowKeepsTheCountsInViewBesideALongKeyword() {
        WindowFixture f;
        const std::string keyword = "深圳 " + std::string(300, 'x') + " 传真:";
        record::SqliteStore store(record::RecordFilePath(f.Dir()));
        record::RunStart start;
        start.started_at = "2024-05-01T09:00:00+08:00";
        start.engine_name = "Baidu";
        const record::RunId run = store.OpenRun(start);
        record::PageRecord page;
        page.processed_at = "2024-05-01T09:00:05+08:00";
        page.keyword = keyword;
        page.outcome = velmofax::harvest::PageOutcome::kResultsWithNumbers;
        page.finds.push_back({kShenzhenA, true, "传真：0755-12345678", {}});
        store.AddPage(run, page);
        store.CloseRun(run,
                       {"2024-05-01T09:00:09+08:00", velmofax::harvest::RunEnding::kFinished, 1});

        QString folder;
        RecordWindow records(
            store, f.dialogs, [](const record::FindFilter&) {}, folder);
        records.Refresh();
        records.show();
        QVERIFY(QTest::qWaitForWindowExposed(&records));
        QTableWidget& list = *records.run_list_;
        const QHeaderView& header = *list.horizontalHeader();
        QCOMPARE(list.item(0, 2)->toolTip(), U(keyword.c_str()) + U("\n关键字行数 0"));
        QVERIFY(!list.horizontalScrollBar()->isVisible());
        const QFontMetrics metrics = list.fontMetrics();
        QVERIFY2(header.sectionSize(2) < metrics.horizontalAdvance(list.item(0, 2)->text()),
                 qPrintable(QString::number(header.sectionSize(2))));
        for (int column : {0, 1, 3, 4, 5, 6}) {
            QVERIFY2(header.sectionSize(column) >
                         metrics.horizontalAdvance(list.item(0, column)->text()),
                     qPrintable(QString::number(column)));
        }
        QVERIFY2(
            header.sectionViewportPosition(6) + header.sectionSize(6) <= list.viewport()->width(),
            qPrintable(QString::number(header.sectionViewportPosition(6))));
        QCOMPARE(list.item(0, 3)->text(), QString("1"));
        QCOMPARE(list.item(0, 4)->text(), QString("1"));
    }

    // Another program holds the record longer than the wait: the run goes on without it, the
    // status bar says so naming the file, and Save still has every number with its keyword.
    void recordThatFailsDuringARunIsSaidAndTheRunGoesOn() {
        WindowFixture f;
        auto window = f.Make();
        QVERIFY(window->Record() != nullptr);
        ServeTwoKeywords(f, *window);
        f.dialogs.input_answers.push_back(QString("0"));
        window->Search();
        const QString path = f.PathOf("velmofax.db");
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        CompletePage(*window);
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        CompletePage(*window);

        QVERIFY(window->search_button_->isEnabled());  // finished
        QCOMPARE(ListedNumbers(*window),
                 QStringList({kShenzhenA, kShenzhenB, kShanghai, kShenzhenA}));
        QCOMPARE(Column(*window, 2)[2], U("上海 食品 FAX:"));
        QTRY_VERIFY2(window->status_bar_->Text(6).startsWith(U("搜索记录已停用：")) &&
                         window->status_bar_->Text(6).contains(path),
                     qPrintable(window->status_bar_->Text(6)));
        QVERIFY(f.dialogs.errors.isEmpty());
        const std::vector<record::RunSummary> runs = window->Record()->ListRuns();
        QCOMPARE(runs.size(), 1u);
        QCOMPARE(runs[0].Pages(), std::int64_t{0});

        f.dialogs.save_answers = {f.PathOf("out.csv")};
        window->SaveNumbers();
        const QStringList csv = QString::fromStdString(f.Read("out.csv")).split("\r\n");
        QCOMPARE(csv.size(), 6);  // the header, four numbers, the empty rest after the last CR LF
        QVERIFY2(csv[3].startsWith(QString(kShanghai) + ","), qPrintable(csv[3]));
        QVERIFY2(csv[3].contains(U("上海 食品 FAX:")), qPrintable(csv[3]));
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    void recordThatCannotBeOpenedIsSaidAndRunsGoOn() {
        WindowFixture f;
        const std::string foreign = "not a record, and not to be overwritten\n";
        f.Write("velmofax.db", foreign);
        auto window = f.Make();
        QVERIFY(window->Record() == nullptr);
        QVERIFY(f.dialogs.errors.isEmpty());
        const QString path = f.PathOf("velmofax.db");
        QTRY_VERIFY2(window->status_bar_->Text(6).startsWith(U("搜索记录已停用：") + path),
                     qPrintable(window->status_bar_->Text(6)));
        QCOMPARE(window->status_bar_->Panel(6)->toolTip(), window->status_bar_->Text(6));

        RunTwoKeywords(f, *window);
        QCOMPARE(ListedNumbers(*window).size(), 4);
        QCOMPARE(Column(*window, 2)[2], U("上海 食品 FAX:"));
        QCOMPARE(f.Read("velmofax.db"), foreign);

        // 记录 says why there is none; Save as CSV still has every number.
        window->record_button_->click();
        QCOMPARE(f.dialogs.errors.size(), 1);
        QVERIFY2(f.dialogs.errors[0].contains(path), qPrintable(f.dialogs.errors[0]));
        f.dialogs.save_answers = {f.PathOf("out.csv")};
        window->SaveNumbers();
        QCOMPARE(QString::fromStdString(f.Read("out.csv")).count("\r\n"), 5);
        QCOMPARE(f.dialogs.errors.size(), 1);
    }
};

QTEST_MAIN(MainWindowRecordTest)
#include "main_window_record_test.moc"
