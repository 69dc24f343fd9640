#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <utility>
#include <vector>

class QProcess;

namespace velmofax::cli {

// The user's --on-event program, run at a harvest's events: started directly (no shell, no
// arguments), the event and the run's figures in its environment (VELMOFAX_EVENT and the
// figures as VELMOFAX_<NAME>), so nothing of a page or a keyword can change what runs. It is
// not waited for: the run goes on; one that has not ended after kBoundMs is ended. A program
// that cannot start, fails or is ended is told on standard error, and the run goes on.
class EventProgram final : public QObject {
public:
    static constexpr int kBoundMs = 30'000;

    // Figure names ("ENGINE") and values (UTF-8).
    using Figures = std::vector<std::pair<std::string, std::string>>;

    explicit EventProgram(QString program, QObject* parent = nullptr);
    ~EventProgram() override;

    // "verification", "engine-failing" or "run-ended".
    void Tell(const std::string& event, const Figures& figures);
    // Waits for the programs still running, at most `ms` in all; ends the rest. For the end of
    // the command, so the last event's program is not cut off.
    void WaitForRunning(int ms);

private:
    void Told(QProcess* process, const QString& problem);

    QString program_;
    std::vector<QProcess*> running_;
};

}  // namespace velmofax::cli
