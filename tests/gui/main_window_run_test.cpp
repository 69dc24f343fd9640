// A search run through the window, on the fake browser and timers: the window's controls feed
// the run, and the run's states show in the buttons, the status bar and the number list.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

#include "app/interval_spin_edit.h"
#include "app/main_window.h"
#include "app/page_outcome_panel.h"
#include "app/status_bar.h"
#include "app/tray_icon.h"
#include "harvest/engine_profiles.h"
#include "harvest/run_controller.h"
#include "tests/gui/window_fixture.h"

using velmofax::app::MainWindow;
using velmofax::gui_test::G;
using velmofax::gui_test::ListedNumbers;
using velmofax::gui_test::U;
using velmofax::gui_test::WindowFixture;
using velmofax::harvest::fakes::Answer;
using velmofax::harvest::fakes::FakePage;

namespace {

constexpr char kNumberA[] = "0755-12345678";
constexpr char kNumberB[] = "0755-87654321";
constexpr char kNumberC[] = "021-55556666";
// "深圳" as the URL-encoded keyword holds it.
constexpr char kShenzhen[] = "%C9%EE%DB%DA";

std::string BaiduQuery() {
    return velmofax::harvest::EngineTable().FindByName("Baidu")->QueryAddress();
}
std::string FaxLine(const char* number) {
    return G("传真：") + number + "\r\n";
}
// A line that satisfies Baidu's next-page rule.
std::string BaiduPager() {
    return G("1 [2] 下一页") + "\r\n";
}

QString Panel(const MainWindow& window, int panel) {
    return window.status_bar_->Text(panel);
}

// The keyword line marked as being searched, or -1; checks that the mark is the whole line in
// the selection's colours.
int MarkedLine(const MainWindow& window) {
    const QList<QTextEdit::ExtraSelection> marks = window.keyword_list_->extraSelections();
    if (marks.isEmpty()) {
        return -1;
    }
    if (marks.size() != 1 ||
        !marks.front().format.property(QTextFormat::FullWidthSelection).toBool() ||
        marks.front().format.background().color() !=
            window.keyword_list_->palette().color(QPalette::Active, QPalette::Highlight)) {
        return -2;
    }
    return marks.front().cursor.blockNumber();
}

// Whether the keyword line is inside the keyword list's visible part.
bool LineInView(const MainWindow& window, int line) {
    const QTextBlock block = window.keyword_list_->document()->findBlockByNumber(line);
    return window.keyword_list_->viewport()->rect().contains(
        window.keyword_list_->cursorRect(QTextCursor(block)).center());
}

QString NumberedLines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines << QString("k%1").arg(i);
    }
    return lines.join(u'\n');
}

// DocumentComplete, then the poll tick that takes the page.
void CompletePage(MainWindow& window) {
    window.DocumentCompleted();
    window.PagePollTick();
}

}  // namespace

class MainWindowRunTest : public QObject {
    Q_OBJECT

private slots:
    void fullRunShowsItsStatesInTheWindow() {
        WindowFixture f;
        auto window = f.Make();
        window->keyword_list_->setPlainText(U("深圳 机械 传真:\n上海 食品 FAX:\n"));
        window->interval_field_->setValue(3);
        // Keyword 1 has two pages, keyword 2 one.
        f.browser.page_for = [](const std::string& address) {
            if (address.find(kShenzhen) == std::string::npos) {
                return FakePage{FaxLine(kNumberC) + FaxLine(kNumberA)};
            }
            if (address.find("pn=0&") != std::string::npos) {
                return FakePage{FaxLine(kNumberA) + BaiduPager()};
            }
            return FakePage{FaxLine(kNumberB)};
        };
        f.dialogs.input_answers = {QString("0")};

        window->search_button_->click();
        QCOMPARE(f.dialogs.questions.size(), 1u);
        QCOMPARE(f.dialogs.questions[0].caption, U("搜索参数设置"));
        QCOMPARE(f.dialogs.questions[0].prompt, U("请输入关键字搜索起始行数        "));
        QCOMPARE(f.dialogs.questions[0].value, QString("0"));
        QCOMPARE(f.pauses, std::vector<int>{500});
        QCOMPARE(f.browser.clears, 1);
        QCOMPARE(f.browser.navigations.size(), 1u);
        QVERIFY(f.browser.LastAddress().rfind(BaiduQuery() + kShenzhen, 0) == 0);
        QVERIFY(!window->search_button_->isEnabled());
        QVERIFY(window->stop_button_->isEnabled());
        QCOMPARE(Panel(*window, 1), QString("2"));
        QCOMPARE(Panel(*window, 3), QString("1"));
        QCOMPARE(Panel(*window, 5), QString("0"));
        QCOMPARE(Panel(*window, 6), U("正在搜索..."));
        QVERIFY(f.poll_timer.IsActive());
        QCOMPARE(f.poll_timer.Interval(), 3000);  // the interval field, in milliseconds

        CompletePage(*window);  // keyword 1, page 1: one number and a next page
        QCOMPARE(ListedNumbers(*window), QStringList({kNumberA}));
        QCOMPARE(Panel(*window, 5), QString("1"));
        QCOMPARE(Panel(*window, 3), QString("1"));
        QCOMPARE(f.browser.navigations.size(), 2u);

        CompletePage(*window);  // keyword 1, page 2
        QCOMPARE(Panel(*window, 3), QString("2"));
        CompletePage(*window);  // keyword 2: the last page of the run
        QCOMPARE(ListedNumbers(*window), QStringList({kNumberA, kNumberB, kNumberC, kNumberA}));
        QCOMPARE(Panel(*window, 5), QString("4"));
        QCOMPARE(Panel(*window, 6), U("搜索已经结束！"));
        QVERIFY(window->search_button_->isEnabled());
        QVERIFY(!window->stop_button_->isEnabled());
        QVERIFY(!f.poll_timer.IsActive());
        QVERIFY(f.dialogs.errors.isEmpty());
        // The finish step wrote the progress file from the window's controls.
        QCOMPARE(f.Read("velmofaxscan.ini"), window->EngineText() + "\r\n1\r\nqcno\r\n3\r\n");
    }

    void dedupeSwitchAndEngineTextComeFromTheControls() {
        WindowFixture f;
        auto window = f.Make();
        window->keyword_list_->setPlainText(U("北京 酒店 传真:"));
        window->dedupe_switch_->setChecked(true);
        const velmofax::harvest::EngineTable engines;
        window->engine_selector_->setEditText(
            QString::fromStdString(engines.FindByName("Google")->SelectorKey()));
        f.browser.default_page.text = FaxLine(kNumberA) + FaxLine(kNumberA) + "Google\r\n";
        f.dialogs.input_answers = {QString("0")};
        window->Search();
        QVERIFY(f.browser.LastAddress().rfind(engines.FindByName("Google")->QueryAddress(), 0) ==
                0);
        CompletePage(*window);
        QCOMPARE(ListedNumbers(*window), QStringList({kNumberA}));
        QCOMPARE(f.Read("velmofaxscan.ini"), window->EngineText() + "\r\n0\r\nqcyes\r\n8\r\n");
    }

    void stopLetsTheAwaitedPageFinishTheRun() {
        WindowFixture f;
        auto window = f.Make();
        window->keyword_list_->setPlainText(U("a\nb\nc"));
        f.browser.default_page.text = FaxLine(kNumberB) + BaiduPager();
        f.dialogs.input_answers = {QString("1")};
        window->Search();
        window->stop_button_->click();
        QCOMPARE(Panel(*window, 6), U("终止搜索..."));
        QVERIFY(window->search_button_->isEnabled());
        QVERIFY(!window->stop_button_->isEnabled());
        QVERIFY(f.poll_timer.IsActive());  // the awaited page is still taken

        CompletePage(*window);
        QCOMPARE(ListedNumbers(*window), QStringList({kNumberB}));
        QCOMPARE(Panel(*window, 6), U("搜索已经结束！"));
        QCOMPARE(f.browser.navigations.size(), 1u);
        // The keyword that was being searched: line 1.
        QCOMPARE(f.Read("velmofaxscan.ini"), window->EngineText() + "\r\n1\r\nqcno\r\n8\r\n");
    }

    // Search's refusals reach the user through the right box, and leave the window idle.
    void searchRefusals_data() {
        QTest::addColumn<QString>("local_address");
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("answer");  // "<cancel>": the question is cancelled
        QTest::addColumn<QString>("box");     // information, error or none
        QTest::addColumn<QString>("message");
        QTest::newRow("loopback only") << "127.0.0.1"
                                       << "a"
                                       << "0"
                                       << "information" << U("您还没有连接到网上！");
        QTest::newRow("empty keyword list") << "192.0.2.1"
                                            << ""
                                            << "0"
                                            << "error" << U("请先输入搜索关键字列表");
        QTest::newRow("starting line not a number")
            << "192.0.2.1"
            << "a"
            << "x"
            << "error" << U("'x' is not a valid integer value");
        QTest::newRow("question cancelled") << "192.0.2.1"
                                            << "a"
                                            << "<cancel>"
                                            << "none" << QString();
    }
    void searchRefusals() {
        QFETCH(QString, local_address);
        QFETCH(QString, keywords);
        QFETCH(QString, answer);
        QFETCH(QString, box);
        QFETCH(QString, message);
        WindowFixture f;
        f.local_address = local_address.toStdString();
        auto window = f.Make();
        window->keyword_list_->setPlainText(keywords);
        window->Controller().Numbers().Append(kNumberC);
        if (answer != "<cancel>") {
            f.dialogs.input_answers = {answer};
        }
        window->Search();
        QCOMPARE(f.dialogs.informations,
                 box == "information" ? QStringList{message} : QStringList{});
        QCOMPARE(f.dialogs.errors, box == "error" ? QStringList{message} : QStringList{});
        QVERIFY(f.browser.navigations.empty());
        QVERIFY(window->search_button_->isEnabled());
        // The list of an earlier run stays.
        QCOMPARE(ListedNumbers(*window), QStringList({kNumberC}));
    }

    void startingLinePastTheEndIsAPlainMessage() {
        WindowFixture f;
        auto window = f.Make();
        window->keyword_list_->setPlainText(U("a\nb"));
        f.dialogs.input_answers = {QString("2")};
        window->Search();
        QCOMPARE(f.dialogs.plain_messages, QStringList{U("搜索起始行数超过关键字列表行数！")});
        QCOMPARE(Panel(*window, 3), QString("1"));
        QCOMPARE(f.browser.navigations.size(), 1u);
    }

    void unreadablePageShowsTheErrorBoxAndHaltsTheRun() {
        WindowFixture f;
        auto window = f.Make();
        f.browser.default_page.text = std::nullopt;
        f.dialogs.input_answers = {QString("0")};
        window->Search();
        CompletePage(*window);
        QCOMPARE(f.dialogs.errors, QStringList{U("无法读取搜索结果网页的内容")});
        QVERIFY(!f.poll_timer.IsActive());
        QVERIFY(!window->search_button_->isEnabled());
        QCOMPARE(f.Read("velmofaxscan.ini"), std::string("<missing>"));
    }

    void textArrivingLaterIsTakenThroughTheErrorBoundary() {
        WindowFixture f;
        auto window = f.Make();
        window->keyword_list_->setPlainText(U("a"));
        f.browser.default_page = FakePage{FaxLine(kNumberA), Answer::kLater};
        f.dialogs.input_answers = {QString("0")};
        window->Search();
        CompletePage(*window);
        QVERIFY(ListedNumbers(*window).isEmpty());
        f.browser.AnswerPendingReads();
        QCOMPARE(ListedNumbers(*window), QStringList({kNumberA}));
        QCOMPARE(Panel(*window, 6), U("搜索已经结束！"));
    }

    void newSearchEmptiesTheList() {
        WindowFixture f;
        auto window = f.Make();
        window->keyword_list_->setPlainText(U("a"));
        f.browser.default_page.text = FaxLine(kNumberA);
        f.dialogs.input_answers = {QString("0"), QString("0")};
        window->Search();
        CompletePage(*window);
        QCOMPARE(ListedNumbers(*window), QStringList({kNumberA}));
        f.browser.default_page.text = FaxLine(kNumberB);
        window->Search();
        QCOMPARE(window->number_list_->model()->rowCount(), 0);
        CompletePage(*window);
        QCOMPARE(ListedNumbers(*window), QStringList({kNumberB}));
    }

    // Appends keep the newest number in view, and a long list stays a view on the run's list.
    void appendedNumbersScrollIntoView() {
        WindowFixture f;
        auto window = f.Make();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        velmofax::harvest::NumberList& numbers = window->Controller().Numbers();
        for (int i = 0; i < 5000; ++i) {
            numbers.Append("0755-" + std::to_string(10000000 + i));
        }
        QCOMPARE(window->number_list_->model()->rowCount(), 5000);
        QTRY_VERIFY(window->number_list_->verticalScrollBar()->maximum() > 0);
        QTRY_COMPARE(window->number_list_->verticalScrollBar()->value(),
                     window->number_list_->verticalScrollBar()->maximum());
        const QModelIndex last = window->number_list_->model()->index(4999, 0);
        QCOMPARE(last.data().toString(), QString("0755-10004999"));
        QVERIFY(window->number_list_->viewport()->rect().intersects(
            window->number_list_->visualRect(last)));
        numbers.Clear();
        QCOMPARE(window->number_list_->model()->rowCount(), 0);
    }

    // The keyword line being searched is marked, the mark follows the run from line to line and
    // goes when the run finishes; the user's own cursor stays where it was.
    void keywordLineBeingSearchedIsMarked() {
        WindowFixture f;
        auto window = f.Make();
        window->keyword_list_->setPlainText(U("a\nb\nc\nd"));
        QTextCursor user = window->keyword_list_->textCursor();
        user.setPosition(3);  // in line 1, "b|"
        window->keyword_list_->setTextCursor(user);
        QCOMPARE(MarkedLine(*window), -1);

        f.dialogs.input_answers = {QString("1")};
        window->Search();
        QCOMPARE(MarkedLine(*window), 1);
        CompletePage(*window);  // a page without a next page: the next keyword
        QCOMPARE(MarkedLine(*window), 2);
        QCOMPARE(window->keyword_list_->textCursor().position(), 3);
        QVERIFY(!window->keyword_list_->textCursor().hasSelection());
        CompletePage(*window);
        QCOMPARE(MarkedLine(*window), 3);
        CompletePage(*window);  // the last keyword: the run finishes
        QCOMPARE(Panel(*window, 6), U("搜索已经结束！"));
        QCOMPARE(MarkedLine(*window), -1);
        QCOMPARE(window->keyword_list_->textCursor().position(), 3);
        QCOMPARE(window->keyword_list_->toPlainText(), U("a\nb\nc\nd"));
    }

    // The user types in the list while the run goes on: the next keyword's mark neither moves
    // their cursor nor takes their text, and a line they add above the mark carries it along.
    void typingInTheListDuringARunIsUndisturbed() {
        WindowFixture f;
        auto window = f.Make();
        window->keyword_list_->setPlainText(U("a\nb\nc"));
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        f.dialogs.input_answers = {QString("0")};
        window->Search();
        QCOMPARE(MarkedLine(*window), 0);

        window->keyword_list_->setFocus();
        QTRY_VERIFY(window->keyword_list_->hasFocus());
        window->keyword_list_->moveCursor(QTextCursor::End);
        QTest::keyClicks(window->keyword_list_, "x");
        CompletePage(*window);  // keyword b starts while the user is typing
        QTest::keyClicks(window->keyword_list_, "y");
        QCOMPARE(window->keyword_list_->toPlainText(), U("a\nb\ncxy"));
        QCOMPARE(window->keyword_list_->textCursor().position(),
                 window->keyword_list_->toPlainText().size());
        QCOMPARE(MarkedLine(*window), 1);

        // A new first line: "b" is now line 2, and its mark went with it.
        window->keyword_list_->moveCursor(QTextCursor::Start);
        QTest::keyClick(window->keyword_list_, Qt::Key_Return);
        QCOMPARE(MarkedLine(*window), 2);
        QCOMPARE(window->keyword_list_->document()->findBlockByNumber(2).text(), U("b"));
    }

    // A marked line out of sight is scrolled into view, unless the user is working in the list
    // and that would take their cursor out of sight.
    void markedLineIsKeptInView_data() {
        QTest::addColumn<bool>("user_in_list");
        QTest::addColumn<bool>("scrolled");
        QTest::newRow("list not in use") << false << true;
        QTest::newRow("user working at the top of the list") << true << false;
    }
    void markedLineIsKeptInView() {
        QFETCH(bool, user_in_list);
        QFETCH(bool, scrolled);
        WindowFixture f;
        auto window = f.Make();
        window->keyword_list_->setPlainText(NumberedLines(80));
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->keyword_list_->moveCursor(QTextCursor::Start);
        if (user_in_list) {
            window->keyword_list_->setFocus();
            QTRY_VERIFY(window->keyword_list_->hasFocus());
        } else {
            window->interval_field_->setFocus();
            QTRY_VERIFY(window->interval_field_->hasFocus());
        }
        QVERIFY(!LineInView(*window, 60));

        f.dialogs.input_answers = {QString("60")};
        window->Search();
        QCOMPARE(MarkedLine(*window), 60);
        QCOMPARE(LineInView(*window, 60), scrolled);
        QCOMPARE(LineInView(*window, 0), !scrolled);
        CompletePage(*window);
        QCOMPARE(MarkedLine(*window), 61);
        QCOMPARE(LineInView(*window, 61), scrolled);
        QCOMPARE(window->keyword_list_->textCursor().position(), 0);

        // Going back up (a new run from an earlier line) brings the line back into view too.
        if (scrolled) {
            f.dialogs.input_answers = {QString("2")};
            window->Search();
            QCOMPARE(MarkedLine(*window), 2);
            QVERIFY(LineInView(*window, 2));
        }
    }

    // A new text for the whole list (the builder's lines added) keeps the run's mark on its line.
    void replacedListTextKeepsTheMark() {
        WindowFixture f;
        auto window = f.Make();
        window->keyword_list_->setPlainText(U("a\nb\nc"));
        f.dialogs.input_answers = {QString("1")};
        window->Search();
        window->AppendKeywordLines(G("d\r\ne"));
        QCOMPARE(window->keyword_list_->toPlainText(), U("a\nb\nc\nd\ne\n"));
        QCOMPARE(MarkedLine(*window), 1);
    }

    // Closing in the middle of a run asks nothing about the run and writes no progress file.
    void closingDuringARunWritesNoProgressFile() {
        WindowFixture f;
        {
            auto window = f.Make();
            window->keyword_list_->setPlainText(U("a"));
            f.dialogs.input_answers = {QString("0")};
            window->Search();
            QVERIFY(f.poll_timer.IsActive());
            QVERIFY(window->close());
            QCOMPARE(f.dialogs.exit_questions, 1);
        }
        QCOMPARE(f.Read("velmofaxscan.ini"), std::string("<missing>"));
        QCOMPARE(f.Read("velmofaxbody.ini"), std::string("a"));
    }

    // Blank and spaces-only lines get no request; the box beside the number list counts them,
    // and shows the row only when there are any.
    void blankKeywordLinesAreNotSearched() {
        WindowFixture f;
        auto window = f.Make();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->keyword_list_->setPlainText(U("a\n  \n\nb\n\t"));
        f.browser.default_page = FakePage{FaxLine(kNumberA)};
        f.dialogs.input_answers = {QString("0"), QString("3")};
        window->Search();
        CompletePage(*window);
        CompletePage(*window);
        QVERIFY(window->search_button_->isEnabled());
        QCOMPARE(f.browser.navigations.size(), 2u);
        QVERIFY(f.browser.navigations[0].find("word=a&") != std::string::npos);
        QVERIFY(f.browser.navigations[1].find("word=b&") != std::string::npos);
        QCOMPARE(window->outcome_panel_->BlankLinesText(), QString("3"));
        // The extra row fits in the box beside the number list.
        QVERIFY(window->outcome_panel_->minimumSizeHint().height() <=
                window->outcome_panel_->height());
        QCOMPARE(Panel(*window, 5), QString("2"));
        QCOMPARE(f.Read("velmofaxscan.ini"), window->EngineText() + "\r\n4\r\nqcno\r\n8\r\n");

        // A run of b alone passes over nothing before it; the row goes.
        window->Search();
        CompletePage(*window);
        QCOMPARE(f.browser.navigations.size(), 3u);
        QCOMPARE(window->outcome_panel_->BlankLinesText(), QString("1"));
        f.dialogs.input_answers = {QString("0")};
        window->keyword_list_->setPlainText(U("a"));
        window->Search();
        QCOMPARE(window->outcome_panel_->BlankLinesText(), QString());
    }

    // Characters the keyword list cannot search as typed: the window names the lines and asks.
    void unencodableCharactersAreAskedAbout_data() {
        QTest::addColumn<bool>("search_anyway");
        QTest::newRow("yes: the lines are searched as GBK has them") << true;
        QTest::newRow("no: no run starts") << false;
    }
    void unencodableCharactersAreAskedAbout() {
        QFETCH(bool, search_anyway);
        WindowFixture f;
        auto window = f.Make();
        QStringList lines = {U("서울 传真"), U("深圳 传真"), U("\U0001F4E0 fax")};
        for (int i = 0; i < 6; ++i) {
            lines << U("Ω ok") << U("한");
        }
        window->keyword_list_->setPlainText(lines.join('\n'));
        f.dialogs.question_answers = {search_anyway};
        f.dialogs.input_answers = {QString("0")};
        window->Search();

        QCOMPARE(f.dialogs.yes_no_questions.size(), 1);
        const QString question = f.dialogs.yes_no_questions[0];
        // The first five lines by number and as they would be searched, then how many more.
        QVERIFY2(question.startsWith(U("关键字列表有 8 行含有 GBK 编码无法表示的字符")),
                 qPrintable(question));
        QVERIFY2(question.contains(U("\n第 0 行：?? 传真\n第 2 行：? fax\n第 4 行：?\n")),
                 qPrintable(question));
        QVERIFY2(question.contains(U("\n另有 3 行\n是否仍然搜索？")), qPrintable(question));
        QVERIFY2(!question.contains(U("深圳")) && !question.contains(U("Ω")), qPrintable(question));
        if (search_anyway) {
            QCOMPARE(f.dialogs.questions.size(), 1u);
            QCOMPARE(f.browser.navigations.size(), 1u);
            QVERIFY(f.browser.LastAddress().rfind(BaiduQuery() + "%3F%3F+%B4%AB%D5%E6&", 0) == 0);
        } else {
            QVERIFY(f.dialogs.questions.empty());
            QVERIFY(f.browser.navigations.empty());
            QVERIFY(window->search_button_->isEnabled());
        }
        // The list keeps what was typed.
        QCOMPARE(window->keyword_list_->toPlainText(), lines.join('\n'));
        QVERIFY(f.dialogs.errors.isEmpty());
    }

    // The keyword file is written as a run starts, so a crash cannot leave it behind the list
    // the record and the progress file speak of; a failure is said, and the run goes on.
    void runStartWritesTheKeywordFile() {
        WindowFixture f;
        f.Write("velmofaxbody.ini", "old\r\n");
        auto window = f.Make();
        window->keyword_list_->setPlainText(U("深圳\nb\n"));
        f.dialogs.input_answers = {QString("0")};
        window->Search();
        QCOMPARE(f.Read("velmofaxbody.ini"), G("深圳\r\nb\r\n"));
        QCOMPARE(f.browser.navigations.size(), 1u);

        WindowFixture g;
        QDir(g.dir.path()).mkdir("velmofaxbody.ini");
        auto unwritable = g.Make();
        QCOMPARE(g.dialogs.errors.size(), 1);  // unreadable at start-up
        // Unchanged since, the default lines are not written over it; changed, the write fails.
        g.dialogs.input_answers = {QString("0"), QString("0")};
        unwritable->Search();
        QCOMPARE(g.dialogs.errors.size(), 1);
        // A new Search replaces the run, as the button would after Stop.
        unwritable->keyword_list_->setPlainText(U("x"));
        unwritable->Search();
        QCOMPARE(g.dialogs.errors.size(), 2);
        QVERIFY2(g.dialogs.errors[1].contains("velmofaxbody.ini"), qPrintable(g.dialogs.errors[1]));
        QCOMPARE(g.browser.navigations.size(), 2u);
        QVERIFY(g.browser.LastAddress().find("word=x&") != std::string::npos);
    }

    // Beside the number list: how the run's pages turned out, from zero at each Search.
    void pageOutcomesShowBesideTheNumberList() {
        using velmofax::harvest::PageOutcome;
        WindowFixture f;
        auto window = f.Make();
        QVERIFY(window->number_panel_->isAncestorOf(window->outcome_panel_));
        QCOMPARE(window->outcome_panel_->Caption(PageOutcome::kResultsWithNumbers), U("有号码页"));
        QCOMPARE(window->outcome_panel_->Caption(PageOutcome::kNeverCompleted), U("未完成页"));
        window->keyword_list_->setPlainText(U("a\nb\nc"));
        f.browser.page_for = [](const std::string& address) {
            if (address.find("word=a&") != std::string::npos) {
                return FakePage{FaxLine(kNumberA)};
            }
            FakePage page{std::string()};
            if (address.find("word=b&") != std::string::npos) {
                page.stage = velmofax::harvest::LoadStage::kFailed;
                page.error = "net::ERR_CONNECTION_REFUSED";
            }
            return page;
        };
        f.dialogs.input_answers = {QString("0"), QString("0")};
        window->Search();
        CompletePage(*window);
        CompletePage(*window);
        CompletePage(*window);
        QCOMPARE(window->outcome_panel_->CountText(PageOutcome::kResultsWithNumbers), QString("1"));
        QCOMPARE(window->outcome_panel_->CountText(PageOutcome::kResultsWithoutNumbers),
                 QString("1"));
        QCOMPARE(window->outcome_panel_->CountText(PageOutcome::kError), QString("1"));
        QCOMPARE(window->outcome_panel_->CountText(PageOutcome::kVerification), QString("0"));
        // Its pace beside the counts: the one new number, the interval, nothing left to search.
        using Pace = velmofax::app::PageOutcomePanel::PaceRow;
        QCOMPARE(window->outcome_panel_->PaceText(Pace::kNewNumbers), QString("1"));
        QCOMPARE(window->outcome_panel_->PaceText(Pace::kInterval),
                 QString::number(window->IntervalSeconds()) + U("秒"));
        QCOMPARE(window->outcome_panel_->PaceText(Pace::kTimeLeft), U("0秒"));
        // The number list keeps its column, the box stands right of it.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->number_list_->horizontalHeader()->sectionSize(0), 229);
        QVERIFY(window->number_list_->width() > 229);
        QVERIFY(window->outcome_panel_->x() >= window->number_list_->geometry().right());
        QVERIFY(window->outcome_panel_->isVisible());
        // An estimate of hours, short enough for the box.
        velmofax::harvest::EngineFigures long_run;
        long_run.pages_per_minute = 123.4;
        long_run.new_numbers = 99999;
        long_run.interval_ms = 1000 * 1000;
        long_run.seconds_left = 99 * 3600 + 59 * 60;
        window->outcome_panel_->ShowPace(long_run);
        window->outcome_panel_->ShowPacePage(true);
        QCOMPARE(window->outcome_panel_->PaceText(Pace::kTimeLeft), U("99时59分"));

        window->Search();
        QCOMPARE(window->outcome_panel_->CountText(PageOutcome::kResultsWithNumbers), QString("0"));
    }

    // An engine whose pages no longer look like its result pages: the 页面未识别 row comes up,
    // and after three in a row the status bar and one message say where its rules are.
    void unrecognisedPagesShowTheirRowAndAreToldOnce() {
        using velmofax::harvest::PageOutcome;
        WindowFixture f;
        auto window = f.Make();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const velmofax::harvest::EngineTable engines;
        window->engine_selector_->setEditText(
            QString::fromStdString(engines.FindByName("Bing")->SelectorKey()));
        window->keyword_list_->setPlainText(U("a\nb\nc\nd"));
        f.browser.default_page = FakePage{std::string("x\r\n")};
        f.browser.default_page.facts.next_page_links = {false};
        f.browser.default_page.facts.result_items = 0;
        f.dialogs.input_answers = {QString("0")};
        window->Search();
        for (int i = 0; i < 4; ++i) {
            CompletePage(*window);
        }
        QVERIFY(window->search_button_->isEnabled());
        QCOMPARE(window->outcome_panel_->CountText(PageOutcome::kUnrecognised), QString("4"));
        QCOMPARE(window->outcome_panel_->Caption(PageOutcome::kUnrecognised), U("页面未识别"));
        QTRY_COMPARE(f.dialogs.informations.size(), 1);
        QVERIFY2(f.dialogs.informations[0].contains(U("连续 3 页没有可识别的搜索结果")),
                 qPrintable(f.dialogs.informations[0]));
        QVERIFY2(f.dialogs.informations[0].contains(QStringLiteral("velmofaxengines.ini")),
                 qPrintable(f.dialogs.informations[0]));
        QTRY_VERIFY(Panel(*window, 6).contains(U("可能已改版")));
        // The row fits in the box beside the number list.
        QVERIFY(window->outcome_panel_->minimumSizeHint().height() <=
                window->outcome_panel_->height());
    }

    // Five pages in a row that fail: the window asks; no ends the run as Stop does.
    void failingEngineAsksWhetherToGoOn_data() {
        QTest::addColumn<bool>("go_on");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void failingEngineAsksWhetherToGoOn() {
        QFETCH(bool, go_on);
        WindowFixture f;
        auto window = f.Make();
        window->keyword_list_->setPlainText(U("a\nb\nc\nd\ne\nf"));
        FakePage refused{std::string()};
        refused.stage = velmofax::harvest::LoadStage::kFailed;
        refused.error = "net::ERR_CONNECTION_REFUSED";
        f.browser.default_page = refused;
        f.dialogs.question_answers = {go_on};
        f.dialogs.input_answers = {QString("0")};
        window->Search();
        for (int i = 0; i < 5; ++i) {
            CompletePage(*window);
        }
        QCOMPARE(f.dialogs.yes_no_questions,
                 QStringList({U("搜索引擎 Baidu 连续 5 个页面出错或未能完成，最后一次："
                                "net::ERR_CONNECTION_REFUSED。是否继续搜索？")}));
        if (go_on) {
            QCOMPARE(f.browser.navigations.size(), 6u);
            QVERIFY(f.poll_timer.IsActive());
            QCOMPARE(f.Read("velmofaxscan.ini"), std::string("<missing>"));
        } else {
            QCOMPARE(f.browser.navigations.size(), 5u);
            QCOMPARE(Panel(*window, 6), U("搜索已经结束！"));
            QVERIFY(window->search_button_->isEnabled());
            QCOMPARE(f.Read("velmofaxscan.ini"), window->EngineText() + "\r\n4\r\nqcno\r\n8\r\n");
        }
    }

    // The engine's interval beside the page counts, doubled by a verification page; the tray
    // tells of the pause, a failing engine and the run's end.
    void paceAndRunEventsShowInTheWindow() {
        WindowFixture f;
        MainWindow::Collaborators parts = f.Parts();
        parts.tray_available = [] { return true; };
        auto window = WindowFixture::Make(parts);
        window->keyword_list_->setPlainText(U("a\nb"));
        window->interval_field_->setValue(3);
        f.browser.page_for = [](const std::string& address) {
            if (address.find("word=a&") != std::string::npos) {
                return FakePage{G("请完成人机验证\r\n")};
            }
            return FakePage{FaxLine(kNumberA)};
        };
        f.dialogs.input_answers = {QString("0")};
        window->Search();
        QCOMPARE(window->outcome_panel_->IntervalText(), U("3秒"));
        CompletePage(*window);
        QCOMPARE(window->outcome_panel_->IntervalText(), U("6秒"));
        QCOMPARE(window->tray_->MessagesShown(),
                 QStringList({U("搜索引擎要求验证：请在浏览器中完成，完成后搜索自动继续")}));
        window->stop_button_->click();
        QCOMPARE(window->tray_->MessagesShown().last(), U("搜索已经结束：页面 1，号码 0"));

        // Five failures in a row: the question, and the tray says why.
        FakePage refused{std::string()};
        refused.stage = velmofax::harvest::LoadStage::kFailed;
        refused.error = "net::ERR_CONNECTION_REFUSED";
        f.browser.page_for = nullptr;
        f.browser.default_page = refused;
        window->keyword_list_->setPlainText(U("a\nb\nc\nd\ne\nf"));
        f.dialogs.question_answers = {false};
        f.dialogs.input_answers = {QString("0")};
        window->Search();
        for (int i = 0; i < 5; ++i) {
            CompletePage(*window);
        }
        const QStringList shown = window->tray_->MessagesShown().mid(2);
        QCOMPARE(shown, QStringList({U("搜索引擎 Baidu 连续 5 个页面出错或未能完成，最后一次："
                                       "net::ERR_CONNECTION_REFUSED"),
                                     U("搜索已经结束：页面 5，号码 0")}));
        QVERIFY(window->search_button_->isEnabled());
    }

    // 终止 at a verification page ends the run at once, the blocked keyword in the progress file.
    void stopAtAVerificationPageFinishesTheRun() {
        WindowFixture f;
        auto window = f.Make();
        window->keyword_list_->setPlainText(U("a\nb"));
        FakePage check{G("请完成人机验证\r\n")};
        f.browser.default_page = check;
        f.dialogs.input_answers = {QString("1")};
        window->Search();
        CompletePage(*window);
        QCOMPARE(Panel(*window, 6), U("引擎要求验证，请在浏览器中完成，完成后自动继续"));
        window->stop_button_->click();
        QCOMPARE(Panel(*window, 6), U("搜索已经结束！"));
        QVERIFY(window->search_button_->isEnabled());
        QVERIFY(!window->stop_button_->isEnabled());
        QCOMPARE(f.Read("velmofaxscan.ini"), window->EngineText() + "\r\n1\r\nqcno\r\n8\r\n");
        QCOMPARE(window->outcome_panel_->CountText(velmofax::harvest::PageOutcome::kVerification),
                 QString("1"));
    }
};

QTEST_MAIN(MainWindowRunTest)
#include "main_window_run_test.moc"
