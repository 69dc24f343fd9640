#pragma once

#include <QFrame>
#include <QString>
#include <array>

#include "harvest/run_journal.h"

class QLabel;

namespace velmofax::app {

// How the run's pages turned out, beside the number list: pages with numbers, without numbers,
// verification pages, error pages and pages that never completed, one count a row. It fills the
// room the number list's one column leaves free, so the run's health is in sight while the
// numbers come in, and the status bar keeps its panels and its room for messages.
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

private:
    std::array<QLabel*, harvest::kPageOutcomeCount> captions_{};
    std::array<QLabel*, harvest::kPageOutcomeCount> counts_{};
};

}  // namespace velmofax::app
