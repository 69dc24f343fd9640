// The real window with the real browser, offscreen, running a search against the engine
// simulator on loopback.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>

#include "app/interval_spin_edit.h"
#include "app/main_window.h"
#include "app/status_bar.h"
#include "tests/gui/window_fixture.h"
#include "tests/support/engine_simulator.h"
#include "tests/support/fake_dialogs.h"

using velmofax::app::MainWindow;
using velmofax::gui_test::FakeDialogs;
using velmofax::testing::EngineSimulator;
using velmofax::testing::ResponseKind;

class MainWindowBrowserTest : public QObject {
    Q_OBJECT

private slots:
    void runsTwoPagesAgainstTheSimulator() {
        EngineSimulator simulator;
        QVERIFY(simulator.Start());
        QTemporaryDir dir;
        QVERIFY(simulator.WriteEnginesFile(dir.path()));

        FakeDialogs dialogs;
        MainWindow::Collaborators parts;
        parts.dialogs = &dialogs;
        parts.program_directory = dir.path().toStdString();
        parts.local_address = [] { return std::string(); };
        parts.open_url = [](const QUrl&) { return true; };
        MainWindow window(parts);
        QVERIFY(dialogs.errors.isEmpty());
        QVERIFY(window.WebBrowser1 != nullptr);
        QVERIFY(window.Panel11->isAncestorOf(window.WebBrowser1));
        const QString baidu = QStringLiteral("http://127.0.0.1:%1").arg(simulator.Port("Baidu"));
        QCOMPARE(window.ComboBox1->currentText(), baidu);

        window.Memo2->setPlainText(QString::fromUtf8("深圳 机械 传真:"));
        window.SpinEdit1->setValue(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        dialogs.input_answers = {QStringLiteral("0")};
        window.SpeedButton2->click();
        QVERIFY(!window.SpeedButton2->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window.SpeedButton2->isEnabled(), 90'000);
        QVERIFY2(dialogs.errors.isEmpty(), qPrintable(dialogs.errors.join('\n')));
        QCOMPARE(window.StatusBar1->Text(6), QString::fromUtf8("搜索已经结束！"));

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
        QCOMPARE(window.StatusBar1->Text(5), QString::number(expected.size()));
        // The view shows the run's page.
        QCOMPARE(window.WebBrowser1->url().port(), int(simulator.Port("Baidu")));

        QFile progress(dir.filePath("velmofaxscan.ini"));
        QVERIFY(progress.open(QIODevice::ReadOnly));
        QCOMPARE(progress.readAll(), (baidu + "\r\n0\r\nqcno\r\n1\r\n").toLatin1());
    }
};

int main(int argc, char** argv) {
    // Qt WebEngine shares its OpenGL contexts with the widgets; this must precede the
    // application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    MainWindowBrowserTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_browser_test.moc"
