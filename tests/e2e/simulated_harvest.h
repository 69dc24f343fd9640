#pragma once

// Running velmofax-cli harvest on a temporary program directory whose engines file points at the
// engine simulator, for the end-to-end tests.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "harvest/engine_profiles.h"
#include "tests/support/engine_simulator.h"

namespace velmofax::testing {

struct HarvestResult {
    int exit_code = -1;  // -1: did not start or did not end in time; -2: crashed
    QStringList numbers;
    QString errors;
};

// What a run is given besides its arguments.
struct HarvestSetup {
    // Ctrl-C once the run has asked for that many pages.
    std::optional<int> interrupt_after;
    // SIGTERM to the run's whole process group (it gets one of its own) once this holds.
    std::function<bool()> terminate_when;
    // Environment variables to set, and to take away.
    QList<std::pair<QString, QString>> environment;
    QStringList unset_environment;
    // Seconds between polls; the watchdog gives a page fifteen of them, twice.
    int interval = 1;
    // Standard output to this file instead of the result's numbers.
    QString output_file;
};

// What each case starts from: a new program directory in `dir` and a started simulator in
// `simulator`, whose engines file is in the directory. False (and the test failed) when one of
// them could not be made.
bool StartSimulatedDirectory(std::unique_ptr<QTemporaryDir>& dir,
                             std::unique_ptr<EngineSimulator>& simulator);
// Stops the simulator, then removes the directory; either may be missing.
void StopSimulatedDirectory(std::unique_ptr<QTemporaryDir>& dir,
                            std::unique_ptr<EngineSimulator>& simulator);

// keywords.txt in `dir`: the lines in GBK, each ended by CR LF.
void WriteKeywordFile(const QString& dir, const QStringList& lines);

// `harvest --dir DIR --keywords DIR/keywords.txt --interval N --no-connectivity-check` and the
// extra arguments. Bounded: a run that does not end in 15 minutes is killed.
HarvestResult RunHarvest(const QString& dir, EngineSimulator& simulator,
                         const QStringList& extra_args, const HarvestSetup& setup = {});

// The progress file's bytes, or "<missing>".
QByteArray ReadProgressFile(const QString& dir);

// The address the run should ask for, as the simulator logs it (path and query).
QString ExpectedTarget(const QString& dir, const QString& engine, const QString& keyword_line,
                       int page_index, harvest::PageKind kind);

}  // namespace velmofax::testing
