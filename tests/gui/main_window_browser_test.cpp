// The real window with the real browser, offscreen, running a search against the engine
// simulator on loopback.

#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMap>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>

#include <QWebEnginePage>

#include "app/contact_kinds_chooser.h"
#include "app/interval_spin_edit.h"
#include "app/main_window.h"
#include "app/number_list_model.h"
#include "app/page_outcome_panel.h"
#include "app/status_bar.h"
#include "app/tray_icon.h"
#include "harvest/run_controller.h"
#include "host/process_identity.h"
#include "record/harvest_store.h"
#include "record/sqlite_store.h"
#include "tests/gui/window_fixture.h"
#include "tests/support/ended_process.h"
#include "tests/support/engine_simulator.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/simulated_pages.h"

using velmofax::app::EngineLane;
using velmofax::app::MainWindow;
using velmofax::gui_test::FakeDialogs;
using velmofax::testing::EngineSimulator;
using velmofax::testing::ResponseKind;
using velmofax::testing::ResponseKindName;

namespace {

// The window's parts for a run on the real browser against the simulator's engines file in
// `dir`: no connectivity check, addresses never opened.
MainWindow::Collaborators RealBrowserParts(const QTemporaryDir& dir, FakeDialogs& dialogs) {
    MainWindow::Collaborators parts;
    parts.dialogs = &dialogs;
    parts.program_directory = dir.path().toStdString();
    parts.local_address = [] { return std::string(); };
    parts.open_url = [](const QUrl&) { return true; };
    return parts;
}

}  // namespace

class MainWindowBrowserTest : public QObject {
    Q_OBJECT

private slots:
    // The engine sends the browser to its captcha; the run waits with the window up until the
    // user has passed it in the browser, then asks for the blocked page again and goes on.
    void pausesAtAVerificationPageAndGoesOnOnceItIsPassed() {
        EngineSimulator simulator;
        QVERIFY(simulator.Start());
        QTemporaryDir dir;
        QVERIFY(simulator.WriteEnginesFile(dir.path()));

        FakeDialogs dialogs;
        MainWindow::Collaborators parts = RealBrowserParts(dir, dialogs);
        parts.tray_available = [] { return true; };
        MainWindow window(parts);
        QVERIFY(dialogs.errors.isEmpty());
        const QString blocked = QString::fromUtf8("深圳 captcha pages=1");
        const QString after = QString::fromUtf8("上海 pages=1");
        window.keyword_list_->setPlainText(blocked + QLatin1Char('\n') + after);
        window.interval_field_->setValue(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.tray_->HideWindow();  // into the tray
        QVERIFY(window.isHidden());

        dialogs.input_answers = {QStringLiteral("0")};
        window.search_button_->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.Controller().PausedAtVerification(), 90'000);
        QVERIFY(window.isVisible());
        QCOMPARE(window.status_bar_->Text(6),
                 QString::fromUtf8("引擎要求验证，请在浏览器中完成，完成后自动继续"));
        QVERIFY(window.stop_button_->isEnabled());
        QCOMPARE(window.browser_view_->url().path(),
                 QStringLiteral("/wappass/static/captcha/tuxing.html"));
        // Nothing more is asked while the run waits.
        const qsizetype asked = simulator.Requests().size();
        QTest::qWait(3000);
        QCOMPARE(simulator.Requests().size(), asked);

        // The user passes the check in the browser area.
        window.browser_view_->page()->runJavaScript(
            QStringLiteral("document.getElementById('solve').click();"));
        QTRY_VERIFY_WITH_TIMEOUT(window.search_button_->isEnabled(), 90'000);
        QVERIFY2(dialogs.errors.isEmpty(), qPrintable(dialogs.errors.join('\n')));
        QCOMPARE(window.status_bar_->Text(6), QString::fromUtf8("搜索已经结束！"));

        QStringList answers;
        for (const EngineSimulator::Request& request : simulator.Requests()) {
            answers << ResponseKindName(request.kind) + QLatin1Char(' ') + request.keyword;
        }
        // Passing the check comes back to the results once; the run asks for them itself again.
        QCOMPARE(answers, QStringList({QStringLiteral("captcha-redirect ") + blocked,
                                       QStringLiteral("verification "), QStringLiteral("solve "),
                                       QStringLiteral("results ") + blocked,
                                       QStringLiteral("results ") + blocked,
                                       QStringLiteral("results ") + after}));
        // The page the check came back to is only looked at; the run takes its own request.
        QCOMPARE(velmofax::gui_test::ListedNumbers(window),
                 EngineSimulator::ExpectedNumbers(blocked, 1) +
                     EngineSimulator::ExpectedNumbers(after, 1));
        using velmofax::harvest::PageOutcome;
        QCOMPARE(window.outcome_panel_->CountText(PageOutcome::kVerification), QString("1"));
        QCOMPARE(window.outcome_panel_->CountText(PageOutcome::kResultsWithNumbers), QString("2"));

        QFile progress(dir.filePath("velmofaxscan.ini"));
        QVERIFY(progress.open(QIODevice::ReadOnly));
        QVERIFY(progress.readAll().contains("\r\n1\r\nqcno\r\n"));
    }

    // 识别 beyond fax: the page's every kind listed with its 类型 and 公司, the record keeping
    // them; what the run before found is muted, its tool tip naming the run; 保存's text keeps
    // the fax numbers only.
    void chosenKindsAreListedRecordedAndMarkedWhenSeenBefore() {
        EngineSimulator simulator;
        QVERIFY(simulator.Start());
        QTemporaryDir dir;
        QVERIFY(simulator.WriteEnginesFile(dir.path()));
        FakeDialogs dialogs;
        MainWindow::Collaborators parts = RealBrowserParts(dir, dialogs);
        MainWindow window(parts);
        const QString keyword = QString::fromUtf8("深圳 contacts pages=1");
        window.keyword_list_->setPlainText(keyword);
        window.interval_field_->setValue(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto run = [&] {
            dialogs.input_answers = {QStringLiteral("0")};
            window.search_button_->click();
            QTRY_VERIFY_WITH_TIMEOUT(window.search_button_->isEnabled(), 90'000);
            QVERIFY2(dialogs.errors.isEmpty(), qPrintable(dialogs.errors.join('\n')));
        };

        // Fax numbers only, as always.
        run();
        const QStringList fax_numbers = EngineSimulator::ExpectedNumbers(keyword, 1);
        QCOMPARE(velmofax::gui_test::ListedNumbers(window), fax_numbers);
        QVERIFY(window.number_list_->isColumnHidden(velmofax::app::NumberListModel::kKindColumn));

        using velmofax::harvest::ContactKind;
        for (const ContactKind kind : {ContactKind::kPhone, ContactKind::kMobile,
                                       ContactKind::kHotline, ContactKind::kEmail}) {
            window.kinds_chooser_->ActionOf(kind)->trigger();
        }
        QVERIFY(window.KindsChosen() == velmofax::harvest::ContactKinds::All());
        QVERIFY(!window.number_list_->isColumnHidden(velmofax::app::NumberListModel::kKindColumn));
        QVERIFY(
            !window.number_list_->isColumnHidden(velmofax::app::NumberListModel::kCompanyColumn));
        run();
        const QStringList expected = velmofax::testing::ExpectedContactsOnPage();
        const QAbstractItemModel* model = window.number_list_->model();
        QCOMPARE(model->rowCount(), expected.size());
        const QMap<QString, QString> kind_texts{{"fax", QString::fromUtf8("传真")},
                                                {"phone", QString::fromUtf8("电话")},
                                                {"mobile", QString::fromUtf8("手机")},
                                                {"hotline", QStringLiteral("400/800")},
                                                {"email", QString::fromUtf8("电子邮件")}};
        QStringList fax_in_second;
        for (int row = 0; row < expected.size(); ++row) {
            const QStringList fields = expected[row].split('\t');
            const QString value = model->index(row, 0).data().toString();
            QCOMPARE(value, fields[1]);
            QCOMPARE(
                model->index(row, velmofax::app::NumberListModel::kKindColumn).data().toString(),
                kind_texts.value(fields[0]));
            QCOMPARE(
                model->index(row, velmofax::app::NumberListModel::kCompanyColumn).data().toString(),
                fields[3]);
            const bool seen_before = fax_numbers.contains(value) && fields[0] == "fax";
            const QString tip = model->index(row, 0).data(Qt::ToolTipRole).toString();
            QCOMPARE(model->index(row, 0).data(Qt::ForegroundRole).isValid(), seen_before);
            QVERIFY2(seen_before == tip.contains(QString::fromUtf8("第 1 次搜索")),
                     qPrintable(tip));
            if (fields[0] == "fax") {
                fax_in_second << value;
            }
        }

        // The record keeps every kind with its extension and company.
        const std::vector<velmofax::record::RunSummary> runs = window.Record()->ListRuns();
        QCOMPARE(runs.size(), 2u);
        velmofax::record::FindFilter second;
        second.runs = {runs[1].id};
        QStringList recorded;
        window.Record()->ForEachFind(second, [&](const velmofax::record::FoundNumber& find) {
            recorded << QString::fromUtf8(velmofax::harvest::ContactKindName(find.kind).data()) +
                            '\t' + QString::fromStdString(find.number) + '\t' +
                            QString::fromStdString(find.extension) + '\t' +
                            QString::fromStdString(find.company);
        });
        QCOMPARE(recorded, expected);

        dialogs.save_answers = {dir.filePath("numbers.txt")};
        window.SaveNumbers();
        QFile saved(dir.filePath("numbers.txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(saved.readAll()), fax_in_second.join("\r\n") + "\r\n");
    }

    // Three engines side by side, each in a tab: every line on every engine, each number listed
    // once with 去重; a verification page on one pauses it alone, its tab in front, while the
    // others go on to the end; Stop then ends it, and the progress file keeps its line.
    void threeEnginesSideBySideAndABlockOnOne() {
        EngineSimulator simulator;
        QVERIFY(simulator.Start());
        QTemporaryDir dir;
        QVERIFY(simulator.WriteEnginesFile(dir.path()));

        FakeDialogs dialogs;
        MainWindow::Collaborators parts = RealBrowserParts(dir, dialogs);
        parts.tray_available = [] { return true; };
        MainWindow window(parts);
        const QStringList lines = {QString::fromUtf8("深圳 机械 pages=1"),
                                   QString::fromUtf8("广州 五金 pages=1"),
                                   QString::fromUtf8("上海 电子 pages=1 verifyon=Google")};
        window.keyword_list_->setPlainText(lines.join(QLatin1Char('\n')));
        window.interval_field_->setValue(1);
        window.dedupe_switch_->setChecked(true);
        const auto selector = [&](const char* engine) {
            return QStringLiteral("http://127.0.0.1:%1").arg(simulator.Port(engine)).toStdString();
        };
        window.SetSideEngines({selector("Google"), selector("Yahoo")});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        dialogs.input_answers = {QStringLiteral("0")};
        window.search_button_->click();
        QCOMPARE(window.Lanes().size(), 2u);
        QCOMPARE(window.browser_tabs_->count(), 3);
        QCOMPARE(window.browser_tabs_->tabText(1), QStringLiteral("Google"));
        EngineLane& google = *window.Lanes()[0];
        QTRY_VERIFY_WITH_TIMEOUT(google.Controller().PausedAtVerification(), 90'000);
        QCOMPARE(window.browser_tabs_->currentWidget(), google.View());
        QCOMPARE(window.status_bar_->Text(6),
                 QString::fromUtf8("引擎要求验证，请在浏览器中完成，完成后自动继续"));
        // Baidu and Yahoo go on to their end; Search waits for Google.
        QTRY_VERIFY_WITH_TIMEOUT(
            !window.Lanes()[1]->Running() && window.status_bar_->Text(6) != QString(), 90'000);
        QTRY_VERIFY_WITH_TIMEOUT(window.Controller().Variables().keyword_index == 3, 90'000);
        // The window's own engine has asked for its last line by then; its page counts once
        // processed (on a busy machine a while later).
        QTRY_VERIFY_WITH_TIMEOUT(window.Controller().OutcomeCounts().Total() == 3, 90'000);
        QVERIFY(!window.search_button_->isEnabled());
        QVERIFY(google.Controller().PausedAtVerification());

        QMap<QString, QStringList> asked;
        for (const EngineSimulator::Request& request : simulator.Requests()) {
            QStringList& engine = asked[request.engine];
            if (!request.keyword.isEmpty() && !engine.contains(request.keyword)) {
                engine << request.keyword;
            }
        }
        QCOMPARE(asked.value("Baidu"), lines);
        QCOMPARE(asked.value("Yahoo"), lines);
        QCOMPARE(asked.value("Google"), lines);
        // Every number once, however many engines found it.
        QStringList expected;
        for (const QString& line : lines) {
            expected << EngineSimulator::ExpectedNumbers(line, 1);
        }
        QStringList listed = velmofax::gui_test::ListedNumbers(window);
        listed.sort();
        expected.sort();
        QCOMPARE(listed, expected);

        // The page counts follow the tab in front.
        using velmofax::harvest::PageOutcome;
        QCOMPARE(window.outcome_panel_->CountText(PageOutcome::kVerification), QString("1"));
        window.browser_tabs_->setCurrentIndex(0);
        QCOMPARE(window.outcome_panel_->CountText(PageOutcome::kVerification), QString("0"));
        QCOMPARE(window.outcome_panel_->CountText(PageOutcome::kResultsWithNumbers), QString("3"));

        window.stop_button_->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.search_button_->isEnabled(), 90'000);
        QVERIFY2(dialogs.errors.isEmpty(), qPrintable(dialogs.errors.join('\n')));
        QFile progress(dir.filePath("velmofaxscan.ini"));
        QVERIFY(progress.open(QIODevice::ReadOnly));
        // The first engine, at Google's blocked line: a later run skips nothing.
        QCOMPARE(
            progress.readAll(),
            (QString::fromStdString(selector("Baidu")) + "\r\n2\r\nqcyes\r\n1\r\n").toLatin1());
        const std::vector<velmofax::record::RunSummary> runs = window.Record()->ListRuns();
        QCOMPARE(runs.size(), 1u);
        QCOMPARE(runs[0].EnginesNamed(), std::string("Baidu+Google+Yahoo"));
    }

    // After a crash of a run of three engines, the start-up question puts them back, and the
    // next Search goes on with each engine from its own line.
    void aBrokenOffRunOfThreeEnginesGoesOnFromEachOnesLine() {
        EngineSimulator simulator;
        QVERIFY(simulator.Start());
        QTemporaryDir dir;
        QVERIFY(simulator.WriteEnginesFile(dir.path()));
        const auto selector = [&](const char* engine) {
            return QStringLiteral("http://127.0.0.1:%1").arg(simulator.Port(engine)).toStdString();
        };
        const QStringList lines = {QStringLiteral("k0 pages=1"), QStringLiteral("k1 pages=1"),
                                   QStringLiteral("k2 pages=1"), QStringLiteral("k3 pages=1")};
        {
            // Baidu was at line 2, Google at line 1, Yahoo had no page yet when it died.
            velmofax::record::SqliteStore store(
                velmofax::record::RecordFilePath(dir.path().toStdString()));
            velmofax::record::RunStart start;
            start.started_at = "2024-05-01T09:00:00+08:00";
            start.engine_text = selector("Baidu");
            start.engine_name = "Baidu";
            start.interval_seconds = 1;
            start.owner = {velmofax::host::HostName(), velmofax::testing::EndedProcess()};
            start.other_engines = {{selector("Google"), "Google"}, {selector("Yahoo"), "Yahoo"}};
            const velmofax::record::RunId id = store.OpenRun(start);
            for (const auto& [engine, line] :
                 {std::pair{"Baidu", 1}, std::pair{"Google", 1}, std::pair{"Baidu", 2}}) {
                velmofax::record::PageRecord page;
                page.processed_at = "2024-05-01T09:01:00+08:00";
                page.keyword_line = line;
                page.keyword = lines[line].toStdString();
                page.engine_name = engine;
                store.AddPage(id, page);
            }
        }

        FakeDialogs dialogs;
        dialogs.question_answers = {true};
        MainWindow::Collaborators parts = RealBrowserParts(dir, dialogs);
        MainWindow window(parts);
        QCOMPARE(dialogs.yes_no_questions.size(), 1);
        QVERIFY(dialogs.yes_no_questions[0].contains(QStringLiteral("Baidu+Google+Yahoo")));
        QCOMPARE(window.SideEngines(),
                 (std::vector<std::string>{selector("Google"), selector("Yahoo")}));
        window.keyword_list_->setPlainText(lines.join(QLatin1Char('\n')));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        dialogs.input_answers = {QStringLiteral("2")};  // as offered
        window.search_button_->click();
        QCOMPARE(dialogs.questions.back().value, QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(window.search_button_->isEnabled(), 90'000);
        QVERIFY2(dialogs.errors.isEmpty(), qPrintable(dialogs.errors.join('\n')));

        QMap<QString, QStringList> asked;
        for (const EngineSimulator::Request& request : simulator.Requests()) {
            QStringList& engine = asked[request.engine];
            if (!request.keyword.isEmpty() && !engine.contains(request.keyword)) {
                engine << request.keyword;
            }
        }
        QCOMPARE(asked.value("Baidu"), lines.mid(2));
        QCOMPARE(asked.value("Google"), lines.mid(1));
        QCOMPARE(asked.value("Yahoo"), lines);
    }

    void runsTwoPagesAgainstTheSimulator() {
        EngineSimulator simulator;
        QVERIFY(simulator.Start());
        QTemporaryDir dir;
        QVERIFY(simulator.WriteEnginesFile(dir.path()));

        FakeDialogs dialogs;
        MainWindow::Collaborators parts = RealBrowserParts(dir, dialogs);
        MainWindow window(parts);
        QVERIFY(dialogs.errors.isEmpty());
        QVERIFY(window.browser_view_ != nullptr);
        QVERIFY(window.browser_bevel_->isAncestorOf(window.browser_view_));
        const QString baidu = QStringLiteral("http://127.0.0.1:%1").arg(simulator.Port("Baidu"));
        QCOMPARE(window.engine_selector_->currentText(), baidu);

        window.keyword_list_->setPlainText(QString::fromUtf8("深圳 机械 传真:"));
        window.interval_field_->setValue(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        dialogs.input_answers = {QStringLiteral("0")};
        window.search_button_->click();
        QVERIFY(!window.search_button_->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window.search_button_->isEnabled(), 90'000);
        QVERIFY2(dialogs.errors.isEmpty(), qPrintable(dialogs.errors.join('\n')));
        QCOMPARE(window.status_bar_->Text(6), QString::fromUtf8("搜索已经结束！"));

        // Two result pages asked for, in order, and every number of both listed.
        QStringList expected;
        QList<int> pages;
        for (const EngineSimulator::Request& request : simulator.Requests()) {
            if (request.engine == "Baidu" && request.kind == ResponseKind::kResults) {
                pages << request.page_ordinal;
                expected << EngineSimulator::ExpectedNumbers(request.keyword, request.page_ordinal);
            }
        }
        QCOMPARE(pages, QList<int>({1, 2}));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(velmofax::gui_test::ListedNumbers(window), expected);
        QCOMPARE(window.status_bar_->Text(5), QString::number(expected.size()));
        // The view shows the run's page.
        QCOMPARE(window.browser_view_->url().port(), int(simulator.Port("Baidu")));

        QFile progress(dir.filePath("velmofaxscan.ini"));
        QVERIFY(progress.open(QIODevice::ReadOnly));
        QCOMPARE(progress.readAll(), (baidu + "\r\n0\r\nqcno\r\n1\r\n").toLatin1());

        // The harvest record holds the run, each number with its keyword, as the list shows.
        QVERIFY(window.Record() != nullptr);
        const std::vector<velmofax::record::RunSummary> runs = window.Record()->ListRuns();
        QCOMPARE(runs.size(), 1u);
        QCOMPARE(runs[0].state, velmofax::record::RunState::kFinished);
        QCOMPARE(runs[0].Pages(), 2);
        velmofax::record::FindFilter filter;
        filter.listed_only = true;
        QStringList recorded;
        window.Record()->ForEachFind(filter, [&](const velmofax::record::FoundNumber& find) {
            recorded << QString::fromStdString(find.number);
            QCOMPARE(QString::fromStdString(find.keyword), QString::fromUtf8("深圳 机械 传真:"));
        });
        QCOMPARE(recorded, expected);
        const QAbstractItemModel* model = window.number_list_->model();
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("地区"));
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("关键字"));
        QCOMPARE(model->index(0, 2).data().toString(), QString::fromUtf8("深圳 机械 传真:"));
    }
};

// Written out because QTEST_MAIN creates the application object itself and leaves no place for a
// step before it.
int main(int argc, char** argv) {
    // Qt WebEngine shares its OpenGL contexts with the widgets; this must precede the
    // application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    MainWindowBrowserTest test;
    // The result becomes the exit code, which is zero only when no test failed.
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_browser_test.moc"
