#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "harvest/number_list.h"
#include "harvest/run_journal.h"

namespace velmofax::cli {

class HarvestRecording;

// The one place that decides which numbers a harvest prints on standard output, one a line, as
// they are found:
//   - kNumberList: each number the run's number list appends (with de-duplication, the first
//     time the run finds it);
//   - kTeam: each number the record's answer for the team lists, new to every worker of the
//     team; while the record is off, each number the worker's own list appended.
// It is the run's journal, in front of the record's. When standard output cannot be written it
// prints nothing more and says so once through `lost`: numbers that go nowhere are lost, so the
// run should stop rather than search on.
class NumberPrinter final : public harvest::RunJournal, public harvest::NumberList::Observer {
public:
    enum class Listing { kNumberList, kTeam };

    NumberPrinter(Listing listing, harvest::NumberList& numbers, HarvestRecording& recording,
                  std::function<void()> lost);
    NumberPrinter(const NumberPrinter&) = delete;
    NumberPrinter& operator=(const NumberPrinter&) = delete;

    bool OutputLost() const { return output_lost_; }

    // RunJournal
    void RunStarted(const harvest::RunOpening& opening) noexcept override;
    void PageProcessed(const harvest::PageReport& page) noexcept override;
    void RunEnded(harvest::RunEnding ending, std::int32_t keyword_position) noexcept override;

    // NumberList::Observer
    void NumberAppended(std::size_t index) override;
    void NumbersCleared() override {}

private:
    void Print(const std::string& number);
    void Flush();

    Listing listing_;
    const harvest::NumberList& numbers_;
    HarvestRecording& recording_;
    std::function<void()> lost_;
    bool output_lost_ = false;
};

}  // namespace velmofax::cli
