#pragma once

#include <QFrame>
#include <QString>
#include <array>
#include <cstdint>

#include "harvest/run_journal.h"

class QLabel;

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
    // The engine's current interval between requests ("8 秒", "2.5 秒").
    void ShowInterval(std::int64_t milliseconds);
    QString IntervalText() const;

private:
    std::array<QLabel*, harvest::kPageOutcomeCount> captions_{};
    std::array<QLabel*, harvest::kPageOutcomeCount> counts_{};
    QLabel* blank_caption_ = nullptr;
    QLabel* blank_count_ = nullptr;
    QLabel* interval_ = nullptr;
};

}  // namespace velmofax::app
