// velmofax-window-screenshot OUTPUT.png: the main window after a short run against the engine
// simulator, grabbed into a picture for the documentation. Needs a display; without a desktop:
//   xvfb-run -a -s "-screen 0 1280x800x24" velmofax-window-screenshot docs/screenshot.png

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <cstdio>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "tests/support/engine_simulator.h"
#include "text/gbk_codec.h"

namespace {

// Nothing waits for a person: the starting-line question takes the offered line, messages and
// errors go to standard error.
class UnattendedDialogs final : public velmofax::app::Dialogs {
public:
    std::optional<QString> InputQuery(QWidget*, const QString&, const QString&,
                                      const QString& value) override {
        return value;
    }
    void Information(QWidget*, const QString& message) override { Print(message); }
    void PlainMessage(QWidget*, const QString& message) override { Print(message); }
    void Error(QWidget*, const QString& message) override {
        Print(message);
        // Stays set once an error was shown, so main can report it after the picture is saved.
        failed = true;
    }
    bool ConfirmExit(QWidget*) override { return true; }
    // The answer is no whatever is asked; the printed text shows what was declined.
    bool Question(QWidget*, const QString& message) override {
        Print(message);
        return false;
    }
    // An empty name or list is also what Qt's own file dialogs return when the user cancels.
    QString SaveFileName(QWidget*, const velmofax::app::FileDialogOptions&) override { return {}; }
    QStringList OpenFileNames(QWidget*, const velmofax::app::FileDialogOptions&) override {
        return {};
    }

    bool failed = false;

private:
    static void Print(const QString& message) {
        // The temporary byte array lives until the end of the whole call, so constData() stays
        // valid while fprintf reads it.
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
};

// Replaces the whole file. If it cannot be opened, nothing is written and nothing is reported.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

QByteArray Gbk(const char* utf8) {
    const std::string gbk = velmofax::text::GbkFromUtf8(utf8);
    // Copies the bytes with their explicit length, so the result does not depend on the local
    // string.
    return QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: velmofax-window-screenshot OUTPUT.png\n", stderr);
        return 2;
    }
    // Qt requires this attribute to be set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const QString output = QString::fromLocal8Bit(argv[1]);

    velmofax::testing::EngineSimulator simulator;
    QTemporaryDir dir;
    // The checks stop at the first failure, so the engines file is written only when the simulator
    // has started and the folder is there.
    if (!simulator.Start() || !dir.isValid() || !simulator.WriteEnginesFile(dir.path())) {
        std::fputs("cannot start the engine simulator\n", stderr);
        return 1;
    }
    // One keyword to a line with CRLF ends, converted because the program's texts are GBK while
    // this source is UTF-8.
    WriteFile(dir.filePath("velmofaxbody.ini"),
              Gbk("深圳 机械 传真:\r\n上海 食品 FAX:\r\n广州 服装 传真:\r\n"));
    const QByteArray baidu = "http://127.0.0.1:" + QByteArray::number(simulator.Port("Baidu"));
    WriteFile(dir.filePath("velmofaxscan.ini"), baidu + "\r\n-1\r\nqcno\r\n1\r\n");

    // Declared before the window, which gets only a pointer to it: locals are destroyed in reverse
    // order, so the dialogs outlive the window.
    UnattendedDialogs dialogs;
    velmofax::app::MainWindow::Collaborators parts;
    parts.dialogs = &dialogs;
    parts.program_directory = dir.path().toStdString();
    parts.local_address = [] { return std::string(); };
    // Reports success without opening a browser.
    parts.open_url = [](const QUrl&) { return true; };
    velmofax::app::MainWindow window(parts);
    window.show();
    window.Search();

    // Three keywords of two pages each, then the picture of the finished run.
    QElapsedTimer waited;
    waited.start();
    // The run counts as finished once the search button is enabled again. Events are pumped here
    // because there is no exec() loop to do it. After 60 s the wait ends anyway and the picture
    // shows whatever state the window is in.
    while (!window.search_button_->isEnabled() && waited.elapsed() < 60'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    // Goes on handling events for another 1.5 s, so that late updates are painted: a run that ends
    // at 8,000 ms is grabbed at about 9,500 ms.
    const qint64 settle_until = waited.elapsed() + 1'500;
    while (waited.elapsed() < settle_until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    // Renders the widget itself, not the screen, so windows lying over it do not show. The format
    // is named, so the output's extension does not matter.
    const bool saved = window.grab().save(output, "PNG");
    if (!saved) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    // An error dialog during the run gives exit code 1 although the picture was written.
    return dialogs.failed ? 1 : 0;
}
