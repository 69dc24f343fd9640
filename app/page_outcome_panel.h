#pragma once

#include <QFrame>
#include <QString>
#include <array>
#include <cstdint>

#include "harvest/engine_pace_meter.h"
#include "harvest/run_journal.h"

class QLabel;
class QTabWidget;

namespace velmofax::app {

// How the run's pages turned out, beside the number list: pages with numbers, without numbers,
// verification pages, error pages, pages that never completed and pages not recognised as the
// engine's result pages, one count a row. It fills the
// room the number list's one column leaves free, so the run's health is in sight while the
// numbers come in, and the status bar keeps its panels and its room for messages. Beside the
// title the engine's current interval, which backs off when the engine blocks.
class PageOutcomePanel final : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 104;
    // The pace rows beside the counts, top to bottom.
    enum class PaceRow { kPagesPerMinute, kNewNumbers, kInterval, kTimeLeft };
    static constexpr std::size_t kPaceRowCount = 4;

    explicit PageOutcomePanel(QWidget* parent = nullptr);

    void ShowCounts(const harvest::PageOutcomeCounts& counts);
    // The count shown for an outcome, as text.
    QString CountText(harvest::PageOutcome outcome) const;
    // The row's caption ("有号码页" ...).
    QString Caption(harvest::PageOutcome outcome) const;
    // Blank keyword lines the run passed over: a row below the pages, shown while there are any.
    void ShowBlankLines(std::int32_t count);
    // The blank-line row's count as text; empty while the row is hidden.
    QString BlankLinesText() const;
    // The engine's pace: pages a minute, new numbers, the interval it waits now and the time
    // left for its lines at that pace.
    void ShowPace(const harvest::EngineFigures& figures);
    QString PaceText(PaceRow row) const;
    // The pace's page of the box, in front of the counts' (a user's click does the same).
    void ShowPacePage(bool in_front);
    // The engine's current interval between requests ("8秒", "2.5秒"), on the pace's page.
    void ShowInterval(std::int64_t milliseconds);
    QString IntervalText() const;

private:
    std::array<QLabel*, harvest::kPageOutcomeCount> captions_{};
    std::array<QLabel*, harvest::kPageOutcomeCount> counts_{};
    QTabWidget* tabs_ = nullptr;
    std::array<QLabel*, kPaceRowCount> pace_{};
    QLabel* blank_caption_ = nullptr;
    QLabel* blank_count_ = nullptr;
};

}  // namespace velmofax::app
