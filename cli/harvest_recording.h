#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/run_journal.h"
#include "record/harvest_recorder.h"
#include "server/open_record.h"

namespace velmofax::cli {

// The harvest command's record: the program directory's harvest record, or the one on the
// PostgreSQL server that `location` names, kept as the run goes, shared with the window. When
// it cannot be opened or written, standard error says so once and the run goes on; the numbers
// on standard output never wait for it. While a server is away its pages are kept in the
// program directory and sent when it is back; pages still kept at the end are named then.
class HarvestRecording {
public:
    explicit HarvestRecording(const std::filesystem::path& program_directory,
                              std::string_view location = {});
    ~HarvestRecording();
    HarvestRecording(const HarvestRecording&) = delete;
    HarvestRecording& operator=(const HarvestRecording&) = delete;

    // What to give the run as its journal; nullptr when the record could not be opened.
    harvest::RunJournal* Journal();
    // The record itself; nullptr when it could not be opened.
    record::HarvestStore* Store() { return record_.store.get(); }
    // Pages are stored as the team's from now on: each number is claimed for the team by the
    // first worker to find it, and LastPageListed gives the team's answer. Nothing changes
    // when the record has no teams (a record file) or could not be opened.
    void ListForTeam(std::string team);
    // Per find of the page the record took last, whether it stays listed; empty when the record
    // did not take it (it is off or could not be opened).
    const std::vector<bool>& LastPageListed() const;
    // A run the command leaves before its finish step (a second Ctrl-C) is recorded as stopped,
    // not left for the window to offer back as broken off.
    void EndOpenRun(std::int32_t keyword_position);

private:
    server::OpenedRecord record_;
    std::unique_ptr<record::HarvestRecorder> recorder_;
};

}  // namespace velmofax::cli
