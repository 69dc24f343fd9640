// The window's files: Save, 进程, 合并, and the keyword and progress files at start-up and exit.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "app/contact_kinds_chooser.h"
#include "app/interval_spin_edit.h"
#include "app/main_window.h"
#include "app/number_list_model.h"
#include "app/status_bar.h"
#include "harvest/engine_profiles.h"
#include "harvest/run_controller.h"
#include "tests/gui/window_fixture.h"

using velmofax::app::MainWindow;
using velmofax::gui_test::G;
using velmofax::gui_test::U;
using velmofax::gui_test::WindowFixture;

namespace {

// Takes the expected default engine text from the engine table itself, so the checks against it
// follow a change of the built-in host. It needs the table to have an entry named "Baidu".
std::string BaiduKey() {
    return velmofax::harvest::EngineTable().FindByName("Baidu")->SelectorKey();
}

// Turns the window's keyword lines from GBK into QString, so that a test can compare them with U()
// text. The cast lets a test pass a const window although KeywordLines is called through a
// non-const reference.
QStringList MemoLines(const MainWindow& window) {
    QStringList lines;
    for (const std::string& line : const_cast<MainWindow&>(window).KeywordLines()) {
        lines << QString::fromStdString(velmofax::text::Utf8FromGbk(line));
    }
    return lines;
}

}  // namespace

class MainWindowFilesTest : public QObject {
    Q_OBJECT

private slots:
    // --- Save ---

    void saveWritesOneNumberALine_data() {
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QByteArray>("bytes");
        // Save drops no duplicates: three entries give three lines, and the last one too ends with
        // CR LF.
        QTest::newRow("three numbers, one twice")
            << QStringList{"0755-12345678", "021-5555", "0755-12345678"}
            << QByteArray("0755-12345678\r\n021-5555\r\n0755-12345678\r\n");
        // With no numbers the file is still written, so nothing of the 100 old bytes may be left.
        QTest::newRow("empty list") << QStringList{} << QByteArray("");
    }
    void saveWritesOneNumberALine() {
        QFETCH(QStringList, numbers);
        QFETCH(QByteArray, bytes);
        WindowFixture f;
        auto window = f.Make();
        for (const QString& number : numbers) {
            // The numbers go straight into the controller's list, so no search run is needed to
            // have something to save.
            window->Controller().Numbers().Append(number.toStdString());
        }
        // An older, longer file is replaced as a whole.
        f.Write("out.txt", std::string(100, 'x'));
        f.dialogs.save_answers = {f.PathOf("out.txt")};
        // The click also checks that the button is wired to Save; the next test calls SaveNumbers
        // directly.
        window->save_button_->click();
        QCOMPARE(f.dialogs.save_dialogs.size(), 1u);
        QCOMPARE(f.dialogs.save_dialogs[0].title, U("搜索结果保存为"));
        QCOMPARE(f.dialogs.save_dialogs[0].filter,
                 U("文本文件(*.txt)|*.txt|CSV 文件 (*.csv)|*.csv|Excel 工作簿 (*.xlsx)|*.xlsx|"
                   "所有文件(*.*)|*.*"));
        QCOMPARE(f.dialogs.save_dialogs[0].default_suffix, QString("txt"));
        QCOMPARE(f.Read("out.txt"), bytes.toStdString());
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    void saveCancelledFailedAndRemembered() {
        WindowFixture f;
        auto window = f.Make();
        window->Controller().Numbers().Append("0755-1");
        window->SaveNumbers();  // cancelled
        QVERIFY(f.dialogs.errors.isEmpty());
        // Nothing beside the harvest record, which the window keeps from its start.
        QStringList files = QDir(f.dir.path()).entryList(QDir::Files);
        // Matched by prefix, so a companion file whose name goes on after "velmofax.db" is left
        // out as well.
        files.removeIf([](const QString& name) { return name.startsWith("velmofax.db"); });
        QVERIFY2(files.isEmpty(), qPrintable(files.join(' ')));

        // The parent folder does not exist, so the write fails after the dialog has been answered.
        // The error has to name the full path chosen.
        const QString missing = f.PathOf("no-such-folder/out.txt");
        f.dialogs.save_answers = {missing};
        window->SaveNumbers();
        QCOMPARE(f.dialogs.errors.size(), 1);
        QVERIFY2(f.dialogs.errors[0].contains(missing), qPrintable(f.dialogs.errors[0]));

        QDir(f.dir.path()).mkdir("sub");
        f.dialogs.save_answers = {f.PathOf("sub/out.txt")};
        window->SaveNumbers();
        window->SaveNumbers();
        QCOMPARE(f.dialogs.save_dialogs.size(), 4u);
        // The dialogs so far are the cancelled one, the failed one, the one that saved into "sub",
        // and this one at index 3. It must open where the successful save went.
        QCOMPARE(f.dialogs.save_dialogs[3].directory, f.PathOf("sub"));
    }

    // --- 进程 ---

    void progressCommandWritesTheMomentsValues_data() {
        QTest::addColumn<QByteArray>("progress_file");  // before start-up; empty: none
        QTest::addColumn<QByteArray>("written");
        // The four lines are engine, position, duplicate switch and interval. The position is
        // written as the keyword index less one, so an index still at 0 gives -1; 8 is the default
        // interval.
        QTest::newRow("first start")
            << QByteArray() << QByteArray(BaiduKey().c_str()) + "\r\n-1\r\nqcno\r\n8\r\n";
        // Position 5 is read and 4 is written. The interval 0 is below the field's range and comes
        // back as 1.
        QTest::newRow("restored position is written one less")
            << QByteArray("http://engine.example\r\n5\r\nqcyes\r\n0\r\n")
            << QByteArray("http://engine.example\r\n4\r\nqcyes\r\n1\r\n");
    }
    void progressCommandWritesTheMomentsValues() {
        QFETCH(QByteArray, progress_file);
        QFETCH(QByteArray, written);
        WindowFixture f;
        // An empty column means that no file exists at all, which is a different start from an
        // empty file.
        if (!progress_file.isEmpty()) {
            f.Write("velmofaxscan.ini", progress_file.toStdString());
        }
        auto window = f.Make();
        window->progress_button_->click();
        QCOMPARE(f.Read("velmofaxscan.ini"), written.toStdString());
        QCOMPARE(f.dialogs.plain_messages, QStringList{U("已经保存当前传真号码搜索进程！")});
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    void progressCommandFailureShowsNoConfirmation() {
        WindowFixture f;
        MainWindow::Collaborators parts = f.Parts();
        // This folder is never created, so the progress file cannot be written.
        parts.program_directory = f.Dir() / "missing";
        MainWindow window(parts);
        window.SaveProgress();
        // Counted while the window still lives: its exit tries to save the keyword file to the
        // same absent folder, and that failure is reported too.
        QCOMPARE(f.dialogs.errors.size(), 1);
        QVERIFY2(f.dialogs.errors[0].contains("velmofaxscan.ini"), qPrintable(f.dialogs.errors[0]));
        QVERIFY(f.dialogs.plain_messages.isEmpty());
    }

    // --- Start-up and exit ---

    void startUpAppliesKeywordAndProgressFiles() {
        WindowFixture f;
        // Written with bare LF on purpose: start-up has to accept it, and the exit below must turn
        // it into CR LF.
        f.Write("velmofaxbody.ini", G("广州 服装 传真:\n") + "x\n");
        // The engine is one the table does not have, and the interval 99999 lies far above the
        // upper limit of 1000.
        f.Write("velmofaxscan.ini", G("http://引擎.example") + "\r\n5\r\nqcyes\r\n99999\r\n");
        auto window = f.Make();
        QVERIFY(f.dialogs.errors.isEmpty());
        // The break after "x" ends the second line and does not begin an empty third one.
        QCOMPARE(MemoLines(*window), QStringList({U("广州 服装 传真:"), "x"}));
        QCOMPARE(window->engine_selector_->currentText(), U("http://引擎.example"));
        // The position is taken as it stands, though the list has only two lines; start-up does
        // not fit it to the list.
        QCOMPARE(window->Controller().Variables().keyword_index, 5);
        QVERIFY(window->dedupe_switch_->isChecked());
        QCOMPARE(window->IntervalSeconds(), 1000);
        QCOMPARE(window->interval_field_->text(), QString("1000"));
        // The keyword file is written when the window is destroyed, so this has to come before the
        // file is read.
        window.reset();
        // Written back at exit with CR LF.
        QCOMPARE(f.Read("velmofaxbody.ini"), G("广州 服装 传真:\r\n") + "x\r\n");
    }

    void startUpStopsAtTheFirstBadLine_data() {
        QTest::addColumn<QByteArray>("progress_file");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("keyword_index");
        QTest::addColumn<bool>("dedupe");
        QTest::addColumn<int>("interval");
        // The lines are applied in order, and those before the bad one stay: engine, position 3
        // and the switch are set, while the interval keeps its default of 8.
        QTest::newRow("line 4 not a number")
            << QByteArray("http://e.example\r\n3\r\nqcyes\r\nabc\r\n")
            << "'abc' is not a valid integer value"
            << "http://e.example" << 3 << true << 8;
        // A line that is absent counts as empty text, so the position already fails to convert.
        // Only the engine is applied; index 0, switch off and interval 8 are the defaults.
        QTest::newRow("one line only")
            << QByteArray("http://e.example") << "'' is not a valid integer value"
            << "http://e.example" << 0 << false << 8;
        QTest::newRow("QCYES is not qcyes")
            << QByteArray("http://e.example\r\n2\r\nQCYES\r\n30\r\n") << QString()
            << "http://e.example" << 2 << false << 30;
    }
    void startUpStopsAtTheFirstBadLine() {
        QFETCH(QByteArray, progress_file);
        QFETCH(QString, error);
        QFETCH(QString, engine);
        QFETCH(int, keyword_index);
        QFETCH(bool, dedupe);
        QFETCH(int, interval);
        WindowFixture f;
        f.Write("velmofaxscan.ini", progress_file.toStdString());
        auto window = f.Make();
        // An empty error column stands for no dialog at all, not for one dialog with empty text.
        QCOMPARE(f.dialogs.errors, error.isEmpty() ? QStringList{} : QStringList{error});
        QCOMPARE(window->engine_selector_->currentText(), engine);
        QCOMPARE(window->Controller().Variables().keyword_index, keyword_index);
        QCOMPARE(window->dedupe_switch_->isChecked(), dedupe);
        QCOMPARE(window->IntervalSeconds(), interval);
    }

    void unreadableKeywordFileSkipsTheProgressFileAndIsLeftAlone() {
        WindowFixture f;
        // A folder where the keyword file should be: it exists but cannot be read.
        QDir(f.dir.path()).mkdir("velmofaxbody.ini");
        // A valid file whose engine and interval differ from the defaults, so the checks below
        // would show it if it were applied.
        f.Write("velmofaxscan.ini", "http://e.example\r\n3\r\nqcyes\r\n30\r\n");
        auto window = f.Make();
        QCOMPARE(f.dialogs.errors.size(), 1);
        QVERIFY2(f.dialogs.errors[0].contains("velmofaxbody.ini"), qPrintable(f.dialogs.errors[0]));
        // The twelve built-in default lines are shown in place of the list that could not be read.
        QCOMPARE(MemoLines(*window).size(), 12);
        QCOMPARE(window->EngineText(), BaiduKey());
        QCOMPARE(window->IntervalSeconds(), 8);
        // The default lines are not written over what the user's file may hold.
        window.reset();
        // Still the one error from start-up. A try at saving over the folder would fail and add a
        // second, so the count shows that the exit did not try.
        QCOMPARE(f.dialogs.errors.size(), 1);
        QVERIFY(QFileInfo(f.PathOf("velmofaxbody.ini")).isDir());
    }

    void badEnginesFileKeepsTheBuiltInHostsAndLoadsTheLists() {
        WindowFixture f;
        f.Write("velmofaxengines.ini", "this is not an engine line\n");
        // Unlike an unreadable keyword file, a bad engines file does not end the loading: this
        // list must still arrive. It has no final line break and is one line all the same.
        f.Write("velmofaxbody.ini", "only line");
        auto window = f.Make();
        QCOMPARE(f.dialogs.errors.size(), 1);
        QVERIFY2(f.dialogs.errors[0].contains("velmofaxengines.ini"),
                 qPrintable(f.dialogs.errors[0]));
        QCOMPARE(window->EngineText(), BaiduKey());
        QCOMPARE(MemoLines(*window), QStringList{"only line"});
    }

    // 识别 is kept across starts in a file of its own; the progress file keeps its four lines.
    void kindsChoiceIsKeptAcrossStarts() {
        WindowFixture f;
        {
            auto window = f.Make();
            QVERIFY(window->KindsChosen().IsFaxOnly());
            // Nothing written while nothing was chosen.
            QVERIFY(!QFile::exists(f.PathOf("velmofaxkinds.ini")));
            window->kinds_chooser_->ActionOf(velmofax::harvest::ContactKind::kMobile)->trigger();
            // The last kind stays: unchecking both leaves mobile.
            window->kinds_chooser_->ActionOf(velmofax::harvest::ContactKind::kFax)->trigger();
            window->kinds_chooser_->ActionOf(velmofax::harvest::ContactKind::kMobile)->trigger();
            QVERIFY(window->kinds_chooser_->ActionOf(velmofax::harvest::ContactKind::kMobile)
                        ->isChecked());
            window->SaveProgress();
        }
        QCOMPARE(f.Read("velmofaxkinds.ini"), std::string("mobile\r\n"));
        QCOMPARE(QString::fromStdString(f.Read("velmofaxscan.ini")).count("\r\n"), 4);
        auto window = f.Make();
        QVERIFY(f.dialogs.errors.isEmpty());
        velmofax::harvest::ContactKinds mobile;
        mobile.Add(velmofax::harvest::ContactKind::kMobile);
        QVERIFY(window->KindsChosen() == mobile);
        QVERIFY(!window->number_list_->isColumnHidden(velmofax::app::NumberListModel::kKindColumn));

        // A file that says something else is named, and the run looks for fax numbers only.
        window.reset();
        f.Write("velmofaxkinds.ini", "fax,pager\r\n");
        window = f.Make();
        QCOMPARE(f.dialogs.errors.size(), 1);
        QVERIFY2(f.dialogs.errors[0].contains("velmofaxkinds.ini"),
                 qPrintable(f.dialogs.errors[0]));
        QVERIFY(window->KindsChosen().IsFaxOnly());
    }

    void enginesFileSetsTheSelectorsList() {
        WindowFixture f;
        f.Write("velmofaxengines.ini", "Baidu=127.0.0.1:8081\nSoso=127.0.0.1:8084\n");
        auto window = f.Make();
        QVERIFY(f.dialogs.errors.isEmpty());
        QCOMPARE(window->engine_selector_->itemText(0), QString("http://127.0.0.1:8081"));
        QCOMPARE(window->engine_selector_->itemText(3), QString("http://127.0.0.1:8084"));
        // The preselected text follows the replaced address too, not just the entry in the list.
        QCOMPARE(window->engine_selector_->currentText(), QString("http://127.0.0.1:8081"));
    }

    void enginesFileAddsItsOwnEnginesAfterTheListedOnes() {
        WindowFixture f;
        f.Write("velmofaxengines.ini",
                "[Yandex]\nSelector = https://cn.bing.com\nQuery = https://cn.bing.com/search?q=\n"
                "Encoding = utf8\nPageParameter = &first=\nPageLimit = 50\n"
                "NextPageContains = 下一页\n");
        auto window = f.Make();
        QVERIFY(f.dialogs.errors.isEmpty());
        // The file's engine takes the built-in Bing's selector text, which steps aside.
        QCOMPARE(window->engine_selector_->count(), 8);
        QCOMPARE(window->engine_selector_->itemText(3), QString("http://www.soso.com"));
        QCOMPARE(window->engine_selector_->itemText(4), QString("https://www.baidu.com"));
        QCOMPARE(window->engine_selector_->itemText(6), QString("https://www.so.com"));
        QCOMPARE(window->engine_selector_->itemText(7), QString("https://cn.bing.com"));
        QCOMPARE(window->engine_selector_->currentText(), QString::fromStdString(BaiduKey()));
    }

    void sharedEnginesFileAppliesWhenTheProgramDirectoryHasNone() {
        // A system-wide install: the engines file beside the program, none of the user's own.
        QTemporaryDir shared;
        QFile file(shared.filePath(QStringLiteral("velmofaxengines.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Baidu=127.0.0.1:8091\n");
        // Closed here so that the bytes are on disk before the window reads them.
        file.close();
        WindowFixture f;
        auto parts = f.Parts();
        parts.shared_directory = shared.path().toStdString();
        {
            // This window ends with the block, so the next one is a fresh start on the same
            // folders.
            velmofax::app::MainWindow window(parts);
            QVERIFY(f.dialogs.errors.isEmpty());
            QCOMPARE(window.engine_selector_->itemText(0), QString("http://127.0.0.1:8091"));
        }
        // Once the user has one, theirs applies.
        f.Write("velmofaxengines.ini", "Baidu=127.0.0.1:8092\n");
        velmofax::app::MainWindow window(parts);
        // The shared folder is still set in parts and still says 8091, so 8092 can only come from
        // the user's own file.
        QCOMPARE(window.engine_selector_->itemText(0), QString("http://127.0.0.1:8092"));
    }

    void exitSavesTheKeywordList_data() {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("lines") << U("甲 传真:\n乙 FAX:\n")
                               << QByteArray::fromStdString(G("甲 传真:\r\n乙 FAX:\r\n"));
        // The exit adds no line break that the list does not have: "a\nb" becomes a, CR LF, b and
        // nothing more.
        QTest::newRow("no final break") << "a\nb" << QByteArray("a\r\nb");
        QTest::newRow("empty list") << QString() << QByteArray();
    }
    void exitSavesTheKeywordList() {
        QFETCH(QString, memo);
        QFETCH(QByteArray, file);
        WindowFixture f;
        {
            auto window = f.Make();
            window->keyword_list_->setPlainText(memo);
        }
        // Read after the block, since the window writes the list as it is destroyed.
        QCOMPARE(f.Read("velmofaxbody.ini"), file.toStdString());
        QVERIFY(f.dialogs.errors.isEmpty());
        // An empty file gives an empty list at the next start, not the default lines.
        auto again = f.Make();
        // KeywordListText gives the list in the form the file has, GBK with CR LF, so a full round
        // trip must return the same bytes.
        QCOMPARE(again->KeywordListText(), file.toStdString());
    }

    void exitSaveFailureIsReportedAndExitGoesOn() {
        WindowFixture f;
        MainWindow::Collaborators parts = f.Parts();
        parts.program_directory = f.Dir() / "missing";
        {
            MainWindow window(parts);
            // Absent files are no error at start-up, so the single error counted below comes from
            // the exit's save.
            QVERIFY(f.dialogs.errors.isEmpty());
        }
        QCOMPARE(f.dialogs.errors.size(), 1);
        QVERIFY2(f.dialogs.errors[0].contains("velmofaxbody.ini"), qPrintable(f.dialogs.errors[0]));
    }

    void builderLinesAreAppendedToTheKeywordList() {
        WindowFixture f;
        auto window = f.Make();
        // The last line has no break after it, so the added text must start a new line and not run
        // on behind "b".
        window->keyword_list_->setPlainText("a\nb");
        window->AppendKeywordLines(G("深圳 化工 传真：\r\nc\r\n"));
        QCOMPARE(MemoLines(*window), QStringList({"a", "b", U("深圳 化工 传真："), "c"}));
        // Empty text must not even add an empty line, so the count stays at four.
        window->AppendKeywordLines("");
        QCOMPARE(MemoLines(*window).size(), 4);
    }

    // --- 合并 ---

    void mergeThroughTheWindow() {
        WindowFixture f;
        auto window = f.Make();
        // Neither input ends with a line break: each one's end still ends its last line.
        f.Write("a.txt", "0755-2\r\n0755-1");
        // "0755-1" is in both files, as the last line of the first and in the middle of this one.
        // If the files were simply joined, the text at the seam would read "0755-10755-4".
        f.Write("b.txt", "0755-4\r\n0755-1\r\n0755-3");
        // The outer braces hold one answer for each dialog, the inner ones the files chosen in it.
        f.dialogs.open_answers = {{f.PathOf("a.txt"), f.PathOf("b.txt")}};
        f.dialogs.save_answers = {f.PathOf("out.txt")};
        window->merge_button_->click();
        QCOMPARE(f.dialogs.open_dialogs.size(), 1u);
        QCOMPARE(f.dialogs.open_dialogs[0].title, U("选择待合并的数据文件"));
        QCOMPARE(f.dialogs.open_dialogs[0].filter, U("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*"));
        QCOMPARE(f.dialogs.open_dialogs[0].default_suffix, QString("txt"));
        QCOMPARE(f.dialogs.save_dialogs.size(), 1u);
        QCOMPARE(f.dialogs.save_dialogs[0].title, U("合并后的数据文件保存为"));
        QCOMPARE(f.dialogs.save_dialogs[0].filter, f.dialogs.open_dialogs[0].filter);
        QVERIFY(f.dialogs.errors.isEmpty());
        // Five lines go in and four come out: sorted, with the shared number kept once and CR LF
        // after the last.
        QCOMPARE(f.Read("out.txt"), std::string("0755-1\r\n0755-2\r\n0755-3\r\n0755-4\r\n"));
        // The total counts the lines written, after duplicates are dropped, so it is 4 and not 5.
        QCOMPARE(window->status_bar_->Text(6), U("文件合并整理完毕！共计：4"));
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // The inputs are untouched.
        QCOMPARE(f.Read("a.txt"), std::string("0755-2\r\n0755-1"));

        // The dialogs open where they were used last.
        window->MergeFiles();
        // No answer was set for this second open dialog, but its starting folder is recorded all
        // the same.
        QCOMPARE(f.dialogs.open_dialogs[1].directory, f.dir.path());
    }

    void mergeCancelledChangesNothing_data() {
        QTest::addColumn<bool>("open_chosen");
        QTest::addColumn<int>("save_dialogs");
        // The inputs are asked for first, so cancelling there means that the save dialog never
        // opens.
        QTest::newRow("open dialog cancelled") << false << 0;
        QTest::newRow("save dialog cancelled") << true << 1;
    }
    void mergeCancelledChangesNothing() {
        QFETCH(bool, open_chosen);
        QFETCH(int, save_dialogs);
        WindowFixture f;
        auto window = f.Make();
        f.Write("a.txt", "1\r\n");
        if (open_chosen) {
            // A save answer is never set, so the row that gets past the open dialog is cancelled
            // at the save dialog.
            f.dialogs.open_answers = {{f.PathOf("a.txt")}};
        }
        const QString before = window->status_bar_->Text(6);
        window->MergeFiles();
        QCOMPARE(static_cast<int>(f.dialogs.save_dialogs.size()), save_dialogs);
        QCOMPARE(window->status_bar_->Text(6), before);
        QStringList files = QDir(f.dir.path()).entryList(QDir::Files);
        files.removeIf([](const QString& name) { return name.startsWith("velmofax.db"); });
        QCOMPARE(files, QStringList{"a.txt"});
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    void mergeFailureIsReportedAndLeavesTheOutput() {
        WindowFixture f;
        auto window = f.Make();
        f.Write("a.txt", "1\r\n");
        f.Write("out.txt", "old\r\n");
        const QString missing = f.PathOf("gone.txt");
        // The first input can be read and only the second is absent, so the merge fails with part
        // of its input already named and valid.
        f.dialogs.open_answers = {{f.PathOf("a.txt"), missing}};
        f.dialogs.save_answers = {f.PathOf("out.txt")};
        const QString before = window->status_bar_->Text(6);
        window->MergeFiles();
        QCOMPARE(f.dialogs.errors.size(), 1);
        QVERIFY2(f.dialogs.errors[0].contains(missing), qPrintable(f.dialogs.errors[0]));
        // The old content survives, which would not hold if the output were emptied before the
        // inputs had been read.
        QCOMPARE(f.Read("out.txt"), std::string("old\r\n"));
        QCOMPARE(window->status_bar_->Text(6), before);
        // The failing path has to take back a wait cursor as well, or it would stay over the whole
        // application.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(MainWindowFilesTest)
#include "main_window_files_test.moc"
