#pragma once

// A main window on fakes: scripted dialogs, the run's fake browser and timers (ticks are called
// by hand), a recording open-URL function and a program directory of its own.

#include <QAbstractItemModel>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_window.h"
#include "harvest/run_controller.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/run_fakes.h"
#include "text/gbk_codec.h"

namespace velmofax::gui_test {

inline std::string G(std::string_view utf8) {
    return text::Gbk(utf8);
}
inline QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The numbers the window's number list shows, top to bottom.
inline QStringList ListedNumbers(const app::MainWindow& window) {
    QStringList numbers;
    const QAbstractItemModel* model = window.number_list_->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        numbers << model->index(row, 0).data().toString();
    }
    return numbers;
}

class WindowFixture {
public:
    FakeDialogs dialogs;
    harvest::fakes::FakeBrowser browser;
    harvest::fakes::FakeTimer poll_timer{"poll_timer"};
    harvest::fakes::FakeTimer watchdog_timer{"watchdog_timer"};
    QTemporaryDir dir;
    std::string local_address = "192.0.2.10";
    std::vector<int> pauses;
    std::vector<QUrl> opened;
    // Whether the desktop opens the addresses handed to it.
    bool desktop_opens = true;
    int about_shown = 0;
    int builder_shown = 0;
    // Acts on the 记录 window in place of a person; by default it is only looked at.
    std::function<void(app::RecordWindow&)> show_records;

    app::MainWindow::Collaborators Parts() {
        app::MainWindow::Collaborators parts;
        parts.dialogs = &dialogs;
        parts.program_directory = Dir();
        parts.browser = &browser;
        parts.poll_timer = &poll_timer;
        parts.watchdog_timer = &watchdog_timer;
        parts.local_address = [this] { return local_address; };
        parts.open_url = [this](const QUrl& url) {
            opened.push_back(url);
            return desktop_opens;
        };
        parts.pause = [this](int milliseconds) { pauses.push_back(milliseconds); };
        parts.show_about = [this] { ++about_shown; };
        parts.show_builder = [this] { ++builder_shown; };
        parts.show_records = [this](app::RecordWindow& window) {
            if (show_records) {
                show_records(window);
            }
        };
        return parts;
    }

    std::unique_ptr<app::MainWindow> Make() { return Make(Parts()); }
    // No spread in the pace: each wait is the interval, so a test can name it.
    static std::unique_ptr<app::MainWindow> Make(const app::MainWindow::Collaborators& parts) {
        auto window = std::make_unique<app::MainWindow>(parts);
        window->Controller().Pace().SetRandomSource([] { return 0.5; });
        return window;
    }

    std::filesystem::path Dir() const { return std::filesystem::path(dir.path().toStdString()); }
    QString PathOf(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    void Write(const char* name, std::string_view bytes) const {
        QFile file(PathOf(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        }
    }
    // The file's bytes; "<missing>" when there is none.
    std::string Read(const char* name) const { return ReadPath(PathOf(name)); }
    static std::string ReadPath(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return "<missing>";
        }
        const QByteArray bytes = file.readAll();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
};

}  // namespace velmofax::gui_test
