#include "cli/event_program.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <algorithm>

#include "cli/cli_support.h"

namespace velmofax::cli {

EventProgram::EventProgram(QString program, QObject* parent)
    : QObject(parent), program_(std::move(program)) {}

EventProgram::~EventProgram() {
    for (QProcess* process : running_) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
        delete process;
    }
}

void EventProgram::Tell(const std::string& event, const Figures& figures) {
    auto* process = new QProcess();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMOFAX_EVENT"), QString::fromStdString(event));
    for (const auto& [name, value] : figures) {
        environment.insert(QStringLiteral("VELMOFAX_") + QString::fromStdString(name),
                           QString::fromStdString(value));
    }
    process->setProcessEnvironment(environment);
    process->setProgram(program_);
    process->setArguments({});
    process->setStandardInputFile(QProcess::nullDevice());
    // Its output is its own; it must not mix into the numbers on standard output.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    running_.push_back(process);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            Told(process, QStringLiteral("cannot start: ") + process->errorString());
        }
    });
    connect(process, &QProcess::finished, this,
            [this, process](int exit_code, QProcess::ExitStatus status) {
                if (status != QProcess::NormalExit) {
                    Told(process, QStringLiteral("ended by a signal"));
                } else if (exit_code != 0) {
                    Told(process, QStringLiteral("exited with status %1").arg(exit_code));
                } else {
                    Told(process, QString());
                }
            });
    QTimer::singleShot(kBoundMs, process, [this, process] {
        Told(process, QStringLiteral("still running after %1 s: ended").arg(kBoundMs / 1000));
    });
    process->start();
}

void EventProgram::Told(QProcess* process, const QString& problem) {
    const auto it = std::find(running_.begin(), running_.end(), process);
    if (it == running_.end()) {
        return;
    }
    running_.erase(it);
    if (!problem.isEmpty()) {
        PrintErrorUtf8("--on-event " + QuotedArgument(program_.toStdString()) + ": " +
                       problem.toStdString());
    }
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    process->deleteLater();
}

void EventProgram::WaitForRunning(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!running_.empty()) {
        QProcess* process = running_.front();
        if (process->state() == QProcess::Starting &&
            !process->waitForStarted(
                static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) {
            Told(process, QStringLiteral("cannot start: ") + process->errorString());
            continue;
        }
        if (process->error() == QProcess::FailedToStart) {
            Told(process, QStringLiteral("cannot start: ") + process->errorString());
            continue;
        }
        if (!process->waitForFinished(
                static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) {
            Told(process, QStringLiteral("still running at the end: ended"));
        }
        // A process that finished has told itself through its signal; one still in the list is
        // taken off here.
        Told(process, QString());
    }
}

}  // namespace velmofax::cli
