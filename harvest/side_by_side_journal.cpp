#include "harvest/side_by_side_journal.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace velmofax::harvest {

class SideBySideJournal::LaneJournal final : public RunJournal {
public:
    explicit LaneJournal(SideBySideJournal& all) : all_(all) {}

    void RunStarted(const RunOpening& opening) noexcept override { all_.Started(opening); }
    void PageProcessed(const PageReport& page) noexcept override {
        if (all_.inner_ != nullptr && all_.open_lanes_ > 0) {
            all_.inner_->PageProcessed(page);
        }
    }
    void RunEnded(RunEnding ending, std::int32_t keyword_position) noexcept override {
        all_.Ended(ending, keyword_position);
    }

private:
    SideBySideJournal& all_;
};

SideBySideJournal::SideBySideJournal(RunJournal* inner, std::vector<std::string> engine_texts,
                                     std::vector<std::string> engine_names)
    : inner_(inner),
      engine_texts_(std::move(engine_texts)),
      engine_names_(std::move(engine_names)) {
    for (std::size_t i = 0; i < engine_texts_.size(); ++i) {
        lanes_.push_back(std::make_unique<LaneJournal>(*this));
    }
}

SideBySideJournal::~SideBySideJournal() = default;

RunJournal& SideBySideJournal::Lane(std::size_t index) {
    return *lanes_.at(index);
}

void SideBySideJournal::Started(const RunOpening& opening) noexcept {
    if (open_lanes_++ > 0) {
        return;
    }
    stopped_ = false;
    position_ = std::numeric_limits<std::int32_t>::max();
    if (inner_ == nullptr) {
        return;
    }
    RunOpening all = opening;
    if (!engine_texts_.empty()) {
        all.engine_text = engine_texts_.front();
        all.engine_name = engine_names_.empty() ? std::string() : engine_names_.front();
    }
    all.other_engine_texts.assign(engine_texts_.begin() + (engine_texts_.empty() ? 0 : 1),
                                  engine_texts_.end());
    all.other_engine_names.assign(engine_names_.begin() + (engine_names_.empty() ? 0 : 1),
                                  engine_names_.end());
    inner_->RunStarted(all);
}

void SideBySideJournal::Ended(RunEnding ending, std::int32_t keyword_position) noexcept {
    if (open_lanes_ == 0) {
        return;
    }
    stopped_ = stopped_ || ending == RunEnding::kStopped;
    position_ = std::min(position_, keyword_position);
    if (--open_lanes_ == 0 && inner_ != nullptr) {
        inner_->RunEnded(stopped_ ? RunEnding::kStopped : RunEnding::kFinished, position_);
    }
}

}  // namespace velmofax::harvest
