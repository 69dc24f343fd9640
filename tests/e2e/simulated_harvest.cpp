#include "tests/e2e/simulated_harvest.h"

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>
#include <csignal>
#include <string>

#include "harvest/keyword_encoding.h"
#include "text/gbk_codec.h"

namespace velmofax::testing {
namespace {

// 15 minutes. The wait for the terminate condition and the wait for the end each get this much, so
// one run can use it twice.
constexpr int kRunTimeoutMs = 900'000;

}  // namespace

bool StartSimulatedDirectory(std::unique_ptr<QTemporaryDir>& dir,
                             std::unique_ptr<EngineSimulator>& simulator) {
    dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) {
        qWarning("no temporary program directory: %s", qPrintable(dir->errorString()));
        return false;
    }
    simulator = std::make_unique<EngineSimulator>();
    if (!simulator->Start()) {
        qWarning("the engine simulator did not start");
        return false;
    }
    if (!simulator->WriteEnginesFile(dir->path())) {
        qWarning("no engines file in %s", qPrintable(dir->path()));
        return false;
    }
    return true;
}

void StopSimulatedDirectory(std::unique_ptr<QTemporaryDir>& dir,
                            std::unique_ptr<EngineSimulator>& simulator) {
    if (simulator) {
        simulator->Stop();
    }
    simulator.reset();
    dir.reset();
}

// QVERIFY returns from this function only: after a failed open the caller carries on without a new
// list.
void WriteKeywordFile(const QString& dir, const QStringList& lines) {
    QFile file(QDir(dir).filePath(QStringLiteral("keywords.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const QString& line : lines) {
        const std::string gbk = text::GbkFromUtf8(line.toStdString());
        file.write(QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size())) + "\r\n");
    }
}

// A run that does not start or does not end in time gives a default-constructed result, without
// whatever it printed.
HarvestResult RunHarvest(const QString& dir, EngineSimulator& simulator,
                         const QStringList& extra_args, const HarvestSetup& setup) {
    QProcess process;
    process.setProgram(QStringLiteral(VELMOFAX_CLI_PATH));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : setup.environment) {
        environment.insert(name, value);
    }
    // Removals come after insertions, so a name in both lists ends up unset.
    for (const QString& name : setup.unset_environment) {
        environment.remove(name);
    }
    process.setProcessEnvironment(environment);
    if (setup.terminate_when) {
        // Makes the child the leader of a group whose id is its own pid; the negative pid below
        // then reaches its descendants but not the test process.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
    }
    if (!setup.output_file.isEmpty()) {
        // With the output sent to a file, nothing is left to read from the pipe and the result's
        // numbers stay empty.
        process.setStandardOutputFile(setup.output_file);
    }
    const QStringList args = {QStringLiteral("harvest"),
                              QStringLiteral("--dir"),
                              dir,
                              QStringLiteral("--keywords"),
                              QDir(dir).filePath(QStringLiteral("keywords.txt")),
                              QStringLiteral("--interval"),
                              QString::number(setup.interval),
                              QStringLiteral("--no-connectivity-check")};
    process.setArguments(args + extra_args);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start();
    HarvestResult result;
    if (!process.waitForStarted()) {
        return result;
    }
    if (setup.interrupt_after) {
        // Interrupt once the run has asked for that many pages.
        QSignalSpy requests(&simulator, &EngineSimulator::RequestReceived);
        // Requests already received count before any waiting. 30 seconds without a new one also
        // end the loop, and the interrupt is sent all the same.
        while (simulator.Requests().size() < *setup.interrupt_after && requests.wait(30'000)) {
        }
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    }
    if (setup.terminate_when) {
        // Bounded: at most kRunTimeoutMs of looking, the simulator answering meanwhile.
        QElapsedTimer waited;
        waited.start();
        while (!setup.terminate_when() && finished.count() == 0 &&
               waited.elapsed() < kRunTimeoutMs) {
            // Spins the event loop between looks, so pages are still served.
            QTest::qWait(200);
        }
        // As `timeout` does: the whole group, the browser engine's processes included.
        ::kill(-static_cast<pid_t>(process.processId()), SIGTERM);
    }
    // The simulator answers from this thread's event loop, so wait by spinning it.
    if (!finished.wait(kRunTimeoutMs)) {
        process.kill();
        finished.wait(5'000);
        return result;
    }
    // An end by an unhandled signal gives -2, which keeps it apart from the exit codes of a normal
    // end.
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    result.numbers = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QByteArray ReadProgressFile(const QString& dir) {
    QFile progress(QDir(dir).filePath(QStringLiteral("velmofaxscan.ini")));
    if (!progress.open(QIODevice::ReadOnly)) {
        // Tells a file that cannot be opened from an empty one.
        return "<missing>";
    }
    return progress.readAll();
}

// The engine must be named in the table read from dir, as its profile is used directly.
QString ExpectedTarget(const QString& dir, const QString& engine, const QString& keyword_line,
                       int page_index, harvest::PageKind kind) {
    const harvest::EngineTable engines =
        harvest::EngineTable::FromProgramDirectory(dir.toStdString());
    const harvest::Engine* profile = engines.FindByName(engine.toStdString());
    // Goes through GBK as the keyword file does, so both start from the same bytes.
    const std::string keyword = harvest::KeywordText(text::GbkFromUtf8(keyword_line.toStdString()),
                                                     profile->SelectorKey(), engines);
    const std::string address = profile->Base(keyword) + profile->PageSuffix(page_index, kind);
    // The browser takes addresses as URLs, which write percent-encoded letters and digits
    // plainly and encode "|" (equivalent forms of the same address); then drop the scheme and
    // host.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::TolerantMode);
    return QString::fromLatin1(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
}

}  // namespace velmofax::testing
