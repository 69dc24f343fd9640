/*
 * Exercises BuilderWindow, which crosses category lines with marker lines into a list of search
 * phrases, then saves that list or hands it on. Apart from the memo conversion test, the tests
 * build a window through MakeWindow, drive it by clicks, keys or direct calls, and compare memo
 * texts, file bytes and recorded calls with fixed expectations. The temporary directory, the
 * scripted dialogs and the list of enabled texts are shared members, renewed in init so that
 * nothing queued or written by one test reaches the next.
 */
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/builder_window.h"
#include "app/dialogs.h"
#include "browser/qt_gbk.h"
#include "tests/support/fake_dialogs.h"
#include "text/gbk_codec.h"

namespace velmofax::app {
namespace {

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The length is passed explicitly, so zero bytes inside the text are kept. QCOMPARE can then print
// the differing bytes.
QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A marker rather than an empty array: an empty file is a valid result of saving an empty
        // memo, and a failed read must not compare equal to it.
        return "<unreadable>";
    }
    // Opened without QIODevice::Text, so CR LF arrives untranslated and the comparisons see the
    // bytes as they are on disk.
    return file.readAll();
}

// The twelve lines that the default memos give; every third ends in the space before the empty
// marker.
constexpr const char* kDefaultLines[] = {
    "广州 服装 传真：", "广州 服装 FAX：", "广州 服装 ",  //
    "广州 服饰 传真：", "广州 服饰 FAX：", "广州 服饰 ",  //
    "广州 制衣 传真：", "广州 制衣 FAX：", "广州 制衣 ",  //
    "广州 时装 传真：", "广州 时装 FAX：", "广州 时装 ",
};

// As the result memo shows them.
QString DefaultResult() {
    QString text;
    for (const char* line : kDefaultLines) {
        // The last line gets its break too, so the expected text ends in a line feed.
        text += Utf8(line) + QLatin1Char('\n');
    }
    return text;
}

// As Save writes them and Enable hands them over: GBK, each line followed by CR LF.
QByteArray DefaultResultGbk() {
    QByteArray bytes;
    for (const char* line : kDefaultLines) {
        // Only the line itself needs encoding, since CR and LF are the same bytes in GBK. "广州 服装 "
        // gives four two-byte characters and two spaces, 10 bytes, and 12 with the line end.
        bytes += Bytes(text::Gbk(line)) + "\r\n";
    }
    return bytes;
}

}  // namespace

// Qt Test runs the private slots as tests, except init and the slots ending in _data, which supply
// rows to the test of the same name. The tests use the window's member names directly, so renaming
// a control there means changing them here.
class BuilderWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> program_dir_;  // a fresh one for every test
    // The window works with this very object: tests queue answers in it after building the window
    // and read the recorded dialogs and errors from it afterwards.
    gui_test::FakeDialogs dialogs_;
    // Each text the window passed to its enable callback, oldest first, in GBK with CR LF.
    std::vector<std::string> enabled_;

    std::filesystem::path ProgramDirectory() const {
        return std::filesystem::path(QFile::encodeName(program_dir_->path()).toStdString());
    }
    // The caller owns the window. The callback captures this test object, so a window must not
    // outlive it; the tests hold theirs in a local unique_ptr, which is gone before init replaces
    // the shared members.
    BuilderWindow* MakeWindow() {
        return new BuilderWindow(dialogs_, ProgramDirectory(),
                                 [this](const std::string& text) { enabled_.push_back(text); });
    }
    // Only joins the names; neither the file nor a missing folder on the way is created.
    QString InProgramDir(const char* name) const { return program_dir_->filePath(Utf8(name)); }

private slots:
    // Qt Test calls this by name before every test function and again before every data row. A
    // failed check here keeps that test from running.
    void init() {
        // Replacing the pointer destroys the previous directory object, which removes its folder
        // with the files in it. SaveCancelledWritesNothing depends on starting with an empty one.
        program_dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(program_dir_->isValid());
        dialogs_ = gui_test::FakeDialogs();
        enabled_.clear();
    }

    void WindowAndControlsAsLaidOut() {
        std::unique_ptr<BuilderWindow> window(MakeWindow());
        QCOMPARE(window->windowTitle(), Utf8("创建关键词列表文件"));
        QCOMPARE(window->size(), QSize(310, 236));
        QVERIFY(window->minimumSize() != window->maximumSize());  // sizeable
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!window->windowIcon().isNull());
        QCOMPARE(window->font().pixelSize(), 12);
        QCOMPARE(window->font().families().value(0), QStringLiteral("SimSun"));

        struct Place {
            QWidget* control;
            QRect geometry;  // for labels, the position and the least size
        };
        const std::vector<Place> places = {
            {window->category_memo_, {8, 24, 137, 65}},
            {window->marker_memo_, {168, 24, 137, 65}},
            {window->result_memo_, {8, 120, 297, 73}},
            {window->create_button_, {40, 204, 65, 25}},
            {window->enable_button_, {120, 203, 65, 25}},
            {window->save_button_, {200, 204, 65, 25}},
            {window->category_label_, {40, 8, 72, 12}},
            {window->marker_label_, {200, 8, 72, 12}},
            {window->result_label_, {72, 104, 156, 12}},
        };
        // Positions must match exactly, while sizes are lower bounds, as fonts may need more room.
        // Nothing may leave the client area: the result memo ends at x = 8 + 297 - 1 = 304 in a
        // window 310 wide.
        for (const Place& place : places) {
            QCOMPARE(place.control->pos(), place.geometry.topLeft());
            QVERIFY(place.control->width() >= place.geometry.width());
            QVERIFY(place.control->height() >= place.geometry.height());
            QVERIFY(window->rect().contains(place.control->geometry()));
        }
        // A label that grew to fit its font must not run into the memo below it.
        QVERIFY(window->category_label_->geometry().bottom() < window->category_memo_->y());
        // QRect::bottom() is y + height - 1. At its least height the result label ends at 104 + 12
        // - 1 = 115, above the memo at 120, so it may grow to 16 pixels before this fails.
        QVERIFY(window->result_label_->geometry().bottom() < window->result_memo_->y());

        QCOMPARE(window->category_label_->text(), Utf8("产品分类词语"));
        QCOMPARE(window->marker_label_->text(), Utf8("定向搜索标志"));
        QCOMPARE(window->result_label_->text(), Utf8("生成搜索关键词列表文件内容"));
        for (QPlainTextEdit* memo :
             {window->category_memo_, window->marker_memo_, window->result_memo_}) {
            QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
            QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            // Without this a memo would take Tab as a character to insert instead of passing the
            // focus on.
            QVERIFY(memo->tabChangesFocus());
        }

        const struct {
            QToolButton* button;
            const char* caption;
        } buttons[] = {{window->create_button_, "创建"},
                       {window->enable_button_, "启用"},
                       {window->save_button_, "保存"}};
        for (const auto& entry : buttons) {
            QCOMPARE(entry.button->text(), Utf8(entry.caption));
            QVERIFY(entry.button->autoRaise());
            // Keeps the buttons out of the tab order, which TabMovesThroughTheMemosInOrder relies
            // on.
            QCOMPARE(entry.button->focusPolicy(), Qt::NoFocus);
            QVERIFY(!entry.button->icon().isNull());
            QCOMPARE(entry.button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        }
    }

    void DefaultMemosCreateTheTwelveLines() {
        std::unique_ptr<BuilderWindow> window(MakeWindow());
        // The final break closes the fourth category and does not open an empty fifth. Four
        // categories by three markers make the twelve lines.
        QCOMPARE(window->category_memo_->toPlainText(),
                 Utf8("广州 服装\n广州 服饰\n广州 制衣\n广州 时装\n"));
        // Two markers with full-width colons, then an empty third one.
        QCOMPARE(window->marker_memo_->toPlainText(), Utf8("传真：\nFAX：\n\n"));
        QVERIFY(window->result_memo_->toPlainText().isEmpty());

        // The first run goes through the button, which also proves its connection; the second
        // calls the method directly.
        QTest::mouseClick(window->create_button_, Qt::LeftButton);
        QCOMPARE(window->result_memo_->toPlainText(), DefaultResult());
        // Create empties the result memo first.
        window->CreateLines();
        QCOMPARE(window->result_memo_->toPlainText(), DefaultResult());
    }

    // The memos hold LF; the commands see GBK with CR LF. A memo's final line break must survive
    // the trip, since it decides whether the marker memo has an empty last line.
    void MemoTextKeepsLineBreaksExactly_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("gbk");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("one break") << QStringLiteral("\n") << QByteArray("\r\n");
        QTest::newRow("no final break") << QStringLiteral("a\nb") << QByteArray("a\r\nb");
        QTest::newRow("final break") << QStringLiteral("a\nb\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("two final breaks") << QStringLiteral("a\n\n") << QByteArray("a\r\n\r\n");
        QTest::newRow("empty middle line") << QStringLiteral("a\n\nb") << QByteArray("a\r\n\r\nb");
        QTest::newRow("chinese") << Utf8("传真：") << QByteArray("\xB4\xAB\xD5\xE6\xA3\xBA");
    }

    // Checks the two directions separately. The way back starts from the expected bytes, not from
    // what MemoText returned, so two errors that cancel each other out cannot pass.
    void MemoTextKeepsLineBreaksExactly() {
        QFETCH(QString, shown);
        QFETCH(QByteArray, gbk);
        QPlainTextEdit memo;
        memo.setPlainText(shown);
        QCOMPARE(Bytes(BuilderWindow::MemoText(memo)), gbk);
        QPlainTextEdit back;
        BuilderWindow::SetMemoText(back, gbk.toStdString());
        QCOMPARE(back.toPlainText(), shown);
    }

    void CreateFollowsTheMemosOfTheMoment_data() {
        QTest::addColumn<QString>("categories");
        QTest::addColumn<QString>("markers");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty categories") << QString() << Utf8("传真：\n") << QString();
        // A memo without text has no lines at all, so there is no marker to combine. A memo
        // holding just a line break would have one empty line.
        QTest::newRow("empty markers") << Utf8("深圳\n") << QString() << QString();
        // The last line counts even when no break closes it: "b" still gives "b m", and the result
        // closes every line.
        QTest::newRow("category without final break")
            << QStringLiteral("a\nb") << QStringLiteral("m\n") << QStringLiteral("a m\nb m\n");
        // "m\n\n" is two lines, "m" and an empty one. The empty marker gives "a " with the
        // separating space kept.
        QTest::newRow("marker ending in two breaks")
            << QStringLiteral("a\n") << QStringLiteral("m\n\n") << QStringLiteral("a m\na \n");
        // An empty category between others is a line like any other and gives " m", with the space
        // in front.
        QTest::newRow("empty middle category")
            << QStringLiteral("a\n\nc\n") << QStringLiteral("m\n")
            << QStringLiteral("a m\n m\nc m\n");
    }

    void CreateFollowsTheMemosOfTheMoment() {
        QFETCH(QString, categories);
        QFETCH(QString, markers);
        QFETCH(QString, result);
        std::unique_ptr<BuilderWindow> window(MakeWindow());
        // Old text is put in first, so the rows that expect an empty result also prove that the
        // memo is cleared when there is nothing to add.
        window->result_memo_->setPlainText(QStringLiteral("old\n"));
        window->category_memo_->setPlainText(categories);
        window->marker_memo_->setPlainText(markers);
        window->CreateLines();
        QCOMPARE(window->result_memo_->toPlainText(), result);
    }

    void SaveWritesTheResultMemoByteForByte() {
        std::unique_ptr<BuilderWindow> window(MakeWindow());
        window->CreateLines();
        const QString target = InProgramDir("关键词.txt");
        // Queued before the click, because the click runs the whole save, dialog included, before
        // it returns.
        dialogs_.save_answers.push_back(target);
        QTest::mouseClick(window->save_button_, Qt::LeftButton);

        QVERIFY(dialogs_.errors.isEmpty());
        QCOMPARE(dialogs_.save_dialogs.size(), std::size_t{1});
        const FileDialogOptions& options = dialogs_.save_dialogs.front();
        QCOMPARE(options.title, Utf8("生成搜索关键词列表文件"));
        // Labels and patterns alternate between bars here, unlike the ";;" form that QFileDialog
        // takes.
        QCOMPARE(options.filter, QStringLiteral("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*"));
        QCOMPARE(options.default_suffix, QStringLiteral("txt"));
        QCOMPARE(options.directory, program_dir_->path());
        QCOMPARE(options.file_name, Utf8("搜索关键词列表文件.txt"));

        QCOMPARE(ReadBytes(target), DefaultResultGbk());
    }

    void SaveWritesHandTypedTextAsItStands() {
        std::unique_ptr<BuilderWindow> window(MakeWindow());
        const QString target = InProgramDir("typed.txt");
        // One answer for each of the two saves. Both name the same file, so the second save has to
        // replace the first one's content.
        dialogs_.save_answers = {target, target};

        // The last line has no break, and the file must not gain one.
        window->result_memo_->setPlainText(Utf8("上海 食品 传真：\n手写"));
        window->SaveLines();
        QCOMPARE(ReadBytes(target), Bytes(text::Gbk("上海 食品 传真：\r\n手写")));

        // An empty result memo gives an empty file, replacing the old one.
        window->result_memo_->clear();
        window->SaveLines();
        QVERIFY(QFile::exists(target));
        QCOMPARE(ReadBytes(target), QByteArray());
        QVERIFY(dialogs_.errors.isEmpty());
    }

    void SaveProposesTheProgramDirectoryEveryTime() {
        std::unique_ptr<BuilderWindow> window(MakeWindow());
        QTemporaryDir elsewhere;
        // The first save goes to another folder under another name, so a dialog that remembered
        // either would show it the second time.
        dialogs_.save_answers.push_back(elsewhere.filePath(QStringLiteral("a.txt")));
        window->SaveLines();
        dialogs_.save_answers.push_back(InProgramDir("b.txt"));
        window->SaveLines();
        QCOMPARE(dialogs_.save_dialogs.size(), std::size_t{2});
        for (const FileDialogOptions& options : dialogs_.save_dialogs) {
            QCOMPARE(options.directory, program_dir_->path());
            QCOMPARE(options.file_name, Utf8("搜索关键词列表文件.txt"));
        }
    }

    void SaveCancelledWritesNothing() {
        std::unique_ptr<BuilderWindow> window(MakeWindow());
        window->CreateLines();
        // No answer is queued, and the fake dialog then acts as cancelled. The result memo was
        // filled first, so a save that went ahead would leave a file behind.
        window->SaveLines();
        QCOMPARE(dialogs_.save_dialogs.size(), std::size_t{1});
        QVERIFY(dialogs_.errors.isEmpty());
        QVERIFY(QDir(program_dir_->path()).entryList(QDir::Files).isEmpty());
    }

    void SaveFailureShowsTheErrorNamingTheFile() {
        std::unique_ptr<BuilderWindow> window(MakeWindow());
        window->CreateLines();
        // The folder in this path does not exist, so the file cannot be created there.
        const QString target = InProgramDir("没有的文件夹/列表.txt");
        dialogs_.save_answers.push_back(target);
        window->SaveLines();
        QCOMPARE(dialogs_.errors.size(), 1);
        QVERIFY2(dialogs_.errors.front().contains(target), qPrintable(dialogs_.errors.front()));
        QVERIFY(!QFile::exists(target));
        // The lines survive a failed save, so the user can try again with another name.
        QCOMPARE(window->result_memo_->toPlainText(), DefaultResult());
    }

    void EnablePassesTheResultText() {
        std::unique_ptr<BuilderWindow> window(MakeWindow());
        QTest::mouseClick(window->enable_button_, Qt::LeftButton);
        QCOMPARE(enabled_.size(), std::size_t{1});
        // Enable hands over an empty result as well, as one call with empty text; it does not skip
        // the callback.
        QVERIFY(enabled_.back().empty());

        window->CreateLines();
        window->AddLinesToKeywordList();
        QCOMPARE(enabled_.size(), std::size_t{2});
        QCOMPARE(Bytes(enabled_.back()), DefaultResultGbk());

        window->result_memo_->setPlainText(Utf8("手写 传真："));
        window->AddLinesToKeywordList();
        // The typed text has no final break, so none is added on the way out.
        QCOMPARE(Bytes(enabled_.back()), Bytes(text::Gbk("手写 传真：")));
        // The window stays as it was: Enable changes no memo.
        QCOMPARE(window->result_memo_->toPlainText(), Utf8("手写 传真："));
    }

    void MemosKeepTheirTextBetweenOpenings() {
        std::unique_ptr<BuilderWindow> window(MakeWindow());
        window->open();
        QVERIFY(window->isVisible());
        window->category_memo_->setPlainText(QStringLiteral("edited\n"));
        window->CreateLines();
        const QString result = window->result_memo_->toPlainText();
        // Closing must only hide the window. One that deleted itself would break the reopening
        // below and be deleted again by the unique_ptr.
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());

        window->open();
        QCOMPARE(window->category_memo_->toPlainText(), QStringLiteral("edited\n"));
        QCOMPARE(window->marker_memo_->toPlainText(), Utf8("传真：\nFAX：\n\n"));
        QCOMPARE(window->result_memo_->toPlainText(), result);
        window->close();
    }

    void TabMovesThroughTheMemosInOrder() {
        std::unique_ptr<BuilderWindow> window(MakeWindow());
        window->show();
        // Qt reports a focus widget only while one of the application's windows is active, so the
        // window is activated and awaited before any key is sent.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->category_memo_->setFocus();
        QTest::keyClick(window->category_memo_, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->marker_memo_);
        QTest::keyClick(window->marker_memo_, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->result_memo_);
        // The tool buttons take no focus, so Tab comes round to the first memo again.
        QTest::keyClick(window->result_memo_, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->category_memo_);
        // A Tab taken as input would have left its character in the memo where the round began.
        QVERIFY(window->category_memo_->toPlainText().indexOf(QLatin1Char('\t')) < 0);
    }

    // Esc closes the window from any memo, as the close box does; the memos keep their text.
    void EscClosesTheWindow() {
        // One window serves all three rounds, so each later round also shows that it opens again
        // after Esc.
        std::unique_ptr<BuilderWindow> window(MakeWindow());
        for (QPlainTextEdit* memo :
             {window->category_memo_, window->marker_memo_, window->result_memo_}) {
            window->open();
            memo->setPlainText(QStringLiteral("abc"));
            memo->setFocus();
            // The key reaches the memo first and has to travel on to the window; a memo that
            // consumed it would leave the window open.
            QTest::keyClick(memo, Qt::Key_Escape);
            QVERIFY(!window->isVisible());
            QCOMPARE(memo->toPlainText(), QStringLiteral("abc"));
        }
    }
};

}  // namespace velmofax::app

// Supplies main with an application object. The include below brings in the meta-object code,
// which a Q_OBJECT class defined in a source file needs in order to link.
QTEST_MAIN(velmofax::app::BuilderWindowTest)
#include "builder_window_test.moc"
