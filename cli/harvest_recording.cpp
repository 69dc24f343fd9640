#include "cli/harvest_recording.h"

#include <utility>

#include "cli/cli_support.h"
#include "record/record_clock.h"
#include "record/run_owner.h"
#include "server/open_record.h"
#include "server/team_record.h"
#include "text/user_error.h"

namespace velmofax::cli {

HarvestRecording::HarvestRecording(const std::filesystem::path& program_directory,
                                   std::string_view location) {
    try {
        record_ = server::OpenRecord(program_directory, location,
                                     [](const std::string& message) { PrintError(message); });
    } catch (const UserError& error) {
        PrintError(record::RecordOffMessage(error.what()));
        return;
    }
    recorder_ = std::make_unique<record::HarvestRecorder>(
        *record_.store, record::ThisProcess(), record::SystemClock(),
        [](const std::string& message) { PrintError(message); });
}

HarvestRecording::~HarvestRecording() {
    if (server::KeptPages* kept = record_.kept_pages) {
        try {
            if (!kept->Flush()) {
                const std::string pending = kept->PendingMessage();
                if (!pending.empty()) {
                    PrintError(pending);
                }
            }
        } catch (const UserError& error) {
            PrintError(error.what());
        }
    }
}

harvest::RunJournal* HarvestRecording::Journal() {
    return recorder_.get();
}

void HarvestRecording::ListForTeam(std::string team) {
    server::TeamRecord* shared = record_.team;
    if (shared == nullptr || recorder_ == nullptr) {
        return;
    }
    recorder_->SetTeamPageWriter(
        [shared, team = std::move(team)](record::RunId run, const record::PageRecord& page) {
            return shared->AddTeamPage(run, team, page);
        });
}

const std::vector<bool>& HarvestRecording::LastPageListed() const {
    static const std::vector<bool> kNone;
    return recorder_ != nullptr ? recorder_->LastPageListed() : kNone;
}

void HarvestRecording::EndOpenRun(std::int32_t keyword_position) {
    if (recorder_ != nullptr && recorder_->RunIsOpen()) {
        recorder_->RunEnded(harvest::RunEnding::kStopped, keyword_position);
    }
}

}  // namespace velmofax::cli
