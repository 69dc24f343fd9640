// number_view_bench: what one page's numbers cost the window's number list as the list grows to a
// million. Each "page" appends 20 numbers to the run's list, then the window lays out, scrolls
// the newest number into view and paints, as after a processed result page. Prints the median
// and the worst page at each list length. Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "harvest/run_controller.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/run_fakes.h"

namespace {

constexpr int kNumbersPerPage = 20;
constexpr int kPagesMeasured = 50;

// "0" and eleven digits, a different number for each i.
std::string Number(long i) {
    std::string number = std::to_string(100000000000L + i);
    number[0] = '0';
    return number;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    velmofax::gui_test::FakeDialogs dialogs;
    velmofax::harvest::fakes::FakeBrowser browser;
    velmofax::harvest::fakes::FakeTimer poll_timer("poll_timer");
    velmofax::harvest::fakes::FakeTimer watchdog_timer("watchdog_timer");
    QTemporaryDir dir;
    velmofax::app::MainWindow::Collaborators parts;
    parts.dialogs = &dialogs;
    parts.program_directory = dir.path().toStdString();
    parts.browser = &browser;
    parts.poll_timer = &poll_timer;
    parts.watchdog_timer = &watchdog_timer;
    velmofax::app::MainWindow window(parts);
    window.show();
    QCoreApplication::processEvents();

    velmofax::harvest::NumberList& numbers = window.Controller().Numbers();
    long next = 0;
    std::printf("%10s %12s %12s\n", "numbers", "median ms", "worst ms");
    for (long length : {1'000L, 100'000L, 1'000'000L}) {
        while (static_cast<long>(numbers.Size()) < length) {
            numbers.Append(Number(next++));
        }
        QCoreApplication::processEvents();
        std::vector<double> pages;
        for (int page = 0; page < kPagesMeasured; ++page) {
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < kNumbersPerPage; ++i) {
                numbers.Append(Number(next++));
            }
            QCoreApplication::processEvents();
            window.repaint();
            pages.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(pages.begin(), pages.end());
        std::printf("%10ld %12.2f %12.2f\n", length, pages[pages.size() / 2], pages.back());
    }
    return 0;
}
