// Grabs the About box, the keyword list builder, the main window in the middle of a run (on the
// run's fakes, 1000 in the interval field) and the save dialog as PNG files, to look at their
// layout with the fonts and Qt translations of the machine at hand (docs/about.png and
// docs/builder.png come from here):
//
//     xvfb-run -a -s "-screen 0 1280x800x24" window_shots OUTPUT_DIR

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

#include "app/about_box.h"
#include "app/builder_window.h"
#include "app/dialogs.h"
#include "app/interval_spin_edit.h"
#include "app/main_window.h"
#include "app/qt_translations.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/run_fakes.h"
#include "text/gbk_codec.h"

namespace {

bool Grab(QWidget& window, const QString& path) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return false;
    }
    QTest::qWait(200);
    return window.grab().save(path, "PNG");
}

// The main window on the run's fakes, searching the second of its keywords, 1000 seconds apart.
bool GrabMainWindow(const QString& path) {
    using namespace velmofax;
    QTemporaryDir dir;
    gui_test::FakeDialogs dialogs;
    harvest::fakes::FakeBrowser browser;
    harvest::fakes::FakeTimer poll_timer{"poll_timer"};
    harvest::fakes::FakeTimer watchdog_timer{"watchdog_timer"};
    app::MainWindow::Collaborators parts;
    parts.dialogs = &dialogs;
    parts.program_directory = dir.path().toStdString();
    parts.browser = &browser;
    parts.poll_timer = &poll_timer;
    parts.watchdog_timer = &watchdog_timer;
    parts.local_address = [] { return std::string("192.0.2.10"); };
    parts.pause = [](int) {};
    app::MainWindow window(parts);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return false;
    }
    window.interval_field_->setValue(1000);
    browser.default_page.text = text::Gbk("传真：0755-12345678\r\n传真：021-55556666\r\n");
    dialogs.input_answers = {QStringLiteral("0")};
    window.Search();
    window.DocumentCompleted();
    window.PagePollTick();
    return Grab(window, path);
}

// The save dialog as the number list's 保存 opens it.
bool GrabSaveDialog(const QString& path) {
    bool saved = false;
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !QTest::qWaitForWindowExposed(dialog)) {
            return;
        }
        look.stop();
        QTest::qWait(300);
        saved = dialog->grab().save(path, "PNG");
        dialog->reject();
    });
    look.start();
    velmofax::app::QtDialogs dialogs;
    dialogs.SaveFileName(nullptr, {QString::fromUtf8("搜索结果保存为"),
                                   QStringLiteral("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*"),
                                   QStringLiteral("txt"), QDir::homePath(), QString()});
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_shots OUTPUT_DIR\n");
        return 2;
    }
    QTranslator qt_translator;
    velmofax::app::InstallQtTranslations(qt_translator);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    velmofax::app::QtDialogs dialogs;

    velmofax::app::AboutBox about([](const QUrl&) {});
    // As an installed program shows it: the per-user folder.
    about.ShowFilesFolder(
        (QDir::homePath() + QStringLiteral("/.local/share/velmofax")).toStdString());
    velmofax::app::BuilderWindow builder(dialogs, QDir::tempPath().toStdString(),
                                         [](const std::string&) {});
    builder.CreateLines();  // show the result memo filled

    // Keep the pointer off the windows, so no link shows its hover colour.
    QCursor::setPos(0, 0);
    bool ok = Grab(about, out.filePath(QStringLiteral("about.png")));
    ok = Grab(builder, out.filePath(QStringLiteral("builder.png"))) && ok;
    ok = GrabMainWindow(out.filePath(QStringLiteral("main.png"))) && ok;
    ok = GrabSaveDialog(out.filePath(QStringLiteral("save.png"))) && ok;
    if (!ok) {
        std::fprintf(stderr, "window_shots: could not grab the windows\n");
        return 1;
    }
    return 0;
}
