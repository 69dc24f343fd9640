#include "app/number_list_journal.h"

#include <algorithm>

#include "app/number_list_model.h"

namespace velmofax::app {

NumberListJournal::NumberListJournal(NumberListModel& model, const harvest::NumberList& numbers,
                                     record::HarvestRecorder* recorder)
    : model_(model), numbers_(numbers), recorder_(recorder) {}

void NumberListJournal::RunStarted(const harvest::RunOpening& opening) noexcept {
    if (recorder_ != nullptr) {
        recorder_->RunStarted(opening);
    }
    origins_.clear();
    try {
        origins_.push_back({std::nullopt, opening.engine_text, opening.engine_name});
        for (std::size_t i = 0; i < opening.other_engine_names.size(); ++i) {
            origins_.push_back({std::nullopt,
                                i < opening.other_engine_texts.size()
                                    ? opening.other_engine_texts[i]
                                    : opening.other_engine_names[i],
                                opening.other_engine_names[i]});
        }
    } catch (...) {
        origins_.clear();
    }
}

void NumberListJournal::PageProcessed(const harvest::PageReport& page) noexcept {
    // The record first: whether it kept this page decides what the rows point at.
    if (recorder_ != nullptr) {
        recorder_->PageProcessed(page);
    }
    const bool recorded = recorder_ != nullptr && recorder_->RunIsOpen();
    // The page's listed numbers are the last rows of the list: the run appends them just before
    // it reports the page.
    const auto listed = static_cast<std::size_t>(
        std::count_if(page.finds.begin(), page.finds.end(),
                      [](const harvest::PageFind& find) { return find.appended; }));
    const std::size_t end = numbers_.Size();
    const std::size_t first = end - std::min(listed, end);
    try {
        // A page that names no engine, or one the run did not start with, is the first one's.
        record::ListedOrigin origin;
        const auto engine =
            std::find_if(origins_.begin(), origins_.end(), [&](const record::ListedOrigin& known) {
                return known.engine_name == page.engine_name;
            });
        if (engine != origins_.end()) {
            origin = *engine;
        } else if (!origins_.empty()) {
            origin = origins_.front();
        }
        origin.run = recorded ? recorder_->CurrentRun() : std::nullopt;
        model_.LabelRows(first, end, page.keyword, origin);
        // Per listed find, its company and whether an earlier run found it.
        const std::vector<std::optional<record::ContactSeen>>* seen =
            recorder_ != nullptr ? &recorder_->LastPageSeenBefore() : nullptr;
        std::size_t row = first;
        for (std::size_t i = 0; i < page.finds.size() && row < end; ++i) {
            if (!page.finds[i].appended) {
                continue;
            }
            const bool known = seen != nullptr && i < seen->size();
            model_.NoteRow(row++, page.finds[i].company,
                           known ? (*seen)[i] : std::optional<record::ContactSeen>());
        }
    } catch (...) {
        // Without its keyword a row still shows its number; the run goes on.
    }
}

void NumberListJournal::RunEnded(harvest::RunEnding ending,
                                 std::int32_t keyword_position) noexcept {
    if (recorder_ != nullptr) {
        recorder_->RunEnded(ending, keyword_position);
    }
}

}  // namespace velmofax::app
