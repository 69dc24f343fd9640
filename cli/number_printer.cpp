/*
 * Forwards a run's events to the record's journal and prints found numbers by one of two routes:
 * the number list's observer call or the page report. Both routes end in Flush and share
 * output_lost_, which is never reset, so one failed flush ends the printing for good.
 */
#include "cli/number_printer.h"

#include <string>
#include <utility>
#include <vector>

#include "cli/cli_support.h"
#include "cli/harvest_recording.h"

namespace velmofax::cli {

NumberPrinter::NumberPrinter(Listing listing, harvest::NumberList& numbers,
                             HarvestRecording& recording, std::function<void()> lost)
    : listing_(listing), numbers_(numbers), recording_(recording), lost_(std::move(lost)) {
    // Observing the list only in this mode keeps the routes apart; in kTeam a number would
    // otherwise be printed twice.
    if (listing_ == Listing::kNumberList) {
        numbers.SetObserver(this);
    }
}

void NumberPrinter::RunStarted(const harvest::RunOpening& opening) noexcept {
    if (harvest::RunJournal* record = recording_.Journal()) {
        record->RunStarted(opening);
    }
}

void NumberPrinter::PageProcessed(const harvest::PageReport& page) noexcept {
    if (harvest::RunJournal* record = recording_.Journal()) {
        record->PageProcessed(page);
    }
    if (listing_ != Listing::kTeam || output_lost_) {
        return;
    }
    // The team's answer, once the record has claimed the page's numbers; without it the
    // worker's own list decides.
    const std::vector<bool>& listed = recording_.LastPageListed();
    // Equal sizes mark an answer for this page: three finds against an empty list fall back to
    // `appended`, and listed[i] is never read past its end.
    const bool answered = listed.size() == page.finds.size();
    for (std::size_t i = 0; i < page.finds.size(); ++i) {
        if (answered ? listed[i] : page.finds[i].appended) {
            Print(page.finds[i].number);
        }
    }
    Flush();
}

void NumberPrinter::RunEnded(harvest::RunEnding ending, std::int32_t keyword_position) noexcept {
    if (harvest::RunJournal* record = recording_.Journal()) {
        record->RunEnded(ending, keyword_position);
    }
}

void NumberPrinter::NumberAppended(std::size_t index) {
    if (output_lost_) {
        return;
    }
    Print(numbers_.At(index));
    Flush();
}

void NumberPrinter::Print(const std::string& number) {
    WriteRaw(number + "\n");
}

void NumberPrinter::Flush() {
    if (!FlushStandardOutput() && !output_lost_) {
        // Set before the callback, so that a flush made from within it cannot report the loss
        // again.
        output_lost_ = true;
        if (lost_) {
            lost_();
        }
    }
}

}  // namespace velmofax::cli
