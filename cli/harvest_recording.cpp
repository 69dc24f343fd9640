#include "cli/harvest_recording.h"

#include "cli/cli_support.h"
#include "record/open_record.h"
#include "record/record_clock.h"
#include "text/user_error.h"

namespace velmofax::cli {

HarvestRecording::HarvestRecording(const std::filesystem::path& program_directory,
                                   std::string_view location) {
    try {
        store_ = record::OpenRecord(program_directory, location,
                                    [](const std::string& message) { PrintError(message); });
    } catch (const UserError& error) {
        PrintError(record::RecordOffMessage(error.what()));
        return;
    }
    recorder_ = std::make_unique<record::HarvestRecorder>(
        *store_, record::ThisProcess(), record::SystemClock(),
        [](const std::string& message) { PrintError(message); });
}

HarvestRecording::~HarvestRecording() {
    if (record::SpoolingStore* server = record::AsServerRecord(store_.get())) {
        try {
            if (!server->Flush()) {
                const std::string pending = server->PendingMessage();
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

void HarvestRecording::EndOpenRun(std::int32_t keyword_position) {
    if (recorder_ != nullptr && recorder_->RunIsOpen()) {
        recorder_->RunEnded(harvest::RunEnding::kStopped, keyword_position);
    }
}

}  // namespace velmofax::cli
