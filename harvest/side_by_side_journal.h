#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "harvest/run_journal.h"

namespace velmofax::harvest {

// Several runs side by side over one keyword list, one per engine, told to one journal as one
// run: it opens with the first run to start, naming every engine; every page of every run is
// passed on (each names its engine); it ends when the last of them has ended, as stopped when
// any was, at the smallest keyword position among them, so that a run resumed from it skips no
// line of any engine.
class SideBySideJournal {
public:
    // `inner` may be null (no record); it outlives this. Engines as selector texts and names,
    // in order: the first is the one whose opening the others join.
    SideBySideJournal(RunJournal* inner, std::vector<std::string> engine_texts,
                      std::vector<std::string> engine_names);
    ~SideBySideJournal();
    SideBySideJournal(const SideBySideJournal&) = delete;
    SideBySideJournal& operator=(const SideBySideJournal&) = delete;

    // The journal to give the run of engine `index`.
    RunJournal& Lane(std::size_t index);
    std::size_t Lanes() const { return lanes_.size(); }

private:
    class LaneJournal;

    void Started(const RunOpening& opening) noexcept;
    void Ended(RunEnding ending, std::int32_t keyword_position) noexcept;

    RunJournal* inner_;
    std::vector<std::string> engine_texts_;
    std::vector<std::string> engine_names_;
    std::vector<std::unique_ptr<LaneJournal>> lanes_;
    int open_lanes_ = 0;
    bool stopped_ = false;
    std::int32_t position_ = 0;
};

}  // namespace velmofax::harvest
