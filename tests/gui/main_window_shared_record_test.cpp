// The window's record on a server, chosen by velmofaxrecord.ini: a password in the file's
// address is refused naming the file, and a server that cannot be reached keeps the run's pages
// in velmofax-spool.db, which the status bar names.

#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

#include "app/main_window.h"
#include "app/status_bar.h"
#include "tests/gui/window_fixture.h"

using velmofax::app::MainWindow;
using velmofax::gui_test::G;
using velmofax::gui_test::ListedNumbers;
using velmofax::gui_test::U;
using velmofax::gui_test::WindowFixture;
using velmofax::harvest::fakes::FakePage;

class MainWindowSharedRecordTest : public QObject {
    Q_OBJECT

private slots:
    void passwordInTheSettingIsRefusedNamingTheFile() {
        WindowFixture f;
        f.Write("velmofaxrecord.ini",
                "; 团队的记录\r\nrecord=postgresql://team:s3cret@db.example/fax\r\n");
        auto window = f.Make();
        QVERIFY(window->Record() == nullptr);
        QTRY_VERIFY2(window->status_bar_->Text(6).startsWith(U("搜索记录已停用：")),
                     qPrintable(window->status_bar_->Text(6)));
        const QString said = window->status_bar_->Text(6);
        QVERIFY2(said.contains(f.PathOf("velmofaxrecord.ini")), qPrintable(said));
        QVERIFY2(said.contains(U("第 2 行")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("s3cret")), qPrintable(said));
        // No record file in its place: the user asked for the server.
        QVERIFY(!QFile::exists(f.PathOf("velmofax.db")));
    }

    void serverAwayKeepsTheRunsPagesBesideTheProgram() {
        WindowFixture f;
        // Nothing listens on port 1: the connection is refused at once.
        f.Write("velmofaxrecord.ini", "record=postgresql://127.0.0.1:1/fax?connect_timeout=5\r\n");
        auto window = f.Make();
        QVERIFY(window->Record() != nullptr);

        window->keyword_list_->setPlainText(U("深圳 机械 传真:"));
        f.browser.page_for = [](const std::string&) {
            return FakePage{G("传真：0755-12345678\r\n")};
        };
        f.dialogs.input_answers.push_back(QString("0"));
        window->Search();
        window->DocumentCompleted();
        window->PagePollTick();

        QCOMPARE(ListedNumbers(*window), QStringList{QStringLiteral("0755-12345678")});
        const QString spool = f.PathOf("velmofax-spool.db");
        QTRY_VERIFY2(window->status_bar_->Text(6).contains(spool),
                     qPrintable(window->status_bar_->Text(6)));
        QVERIFY(QFile::exists(spool));
        QVERIFY(!QFile::exists(f.PathOf("velmofax.db")));
        QVERIFY2(f.dialogs.errors.isEmpty(), qPrintable(f.dialogs.errors.join('|')));
    }
};

QTEST_MAIN(MainWindowSharedRecordTest)
#include "main_window_shared_record_test.moc"
