#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "harvest/run_journal.h"
#include "record/harvest_store.h"
#include "record/phone_facts.h"
#include "record/record_clock.h"

namespace velmofax::record {

// "搜索记录已停用：" + the store's message: what the record says, once, when it turns itself off.
std::string RecordOffMessage(const std::string& gbk_reason);

// Keeps a run in the record as it goes: listens to the run, turns its GBK texts into the
// record's Unicode, cuts each find's page line, works out each number's facts and hands every
// page to the store in one call. It never throws and never stops the run: at the first failure
// of the store it reports RecordOffMessage(...) through `off` and records nothing more.
class HarvestRecorder final : public harvest::RunJournal {
public:
    using OffReport = std::function<void(const std::string& gbk_message)>;

    // Stores a page for a team (the shared record's AddTeamPage) in place of the store's
    // AddPage and returns, per find, whether the number stays listed: new to the worker and to
    // the team.
    using TeamPageWriter = std::function<std::vector<bool>(RunId run, const PageRecord& page)>;

    HarvestRecorder(HarvestStore& store, RunOwner owner, RecordClock clock, OffReport off);

    void SetTeamPageWriter(TeamPageWriter writer) { team_writer_ = std::move(writer); }
    // Per find of the last page, whether it stays listed as the record took it; empty when the
    // record did not take the page (it is off, or no run is open).
    const std::vector<bool>& LastPageListed() const { return last_listed_; }

    // Whether to ask the store, after each page, which of its contacts earlier runs found
    // (one more call per page): for a list that marks them.
    void SetLookUpSeenBefore(bool look_up) { look_up_seen_ = look_up; }
    // Per find of the last page, when an earlier run found its contact; none for a contact new
    // to the record, and empty when the record did not look (not asked, off, or the look-up
    // failed: the mark is a help, its failure turns nothing off).
    const std::vector<std::optional<ContactSeen>>& LastPageSeenBefore() const { return last_seen_; }

    void RunStarted(const harvest::RunOpening& opening) noexcept override;
    void PageProcessed(const harvest::PageReport& page) noexcept override;
    void RunEnded(harvest::RunEnding ending, std::int32_t next_keyword_line) noexcept override;

    bool IsOff() const { return off_; }
    // The run being recorded, or the last one; none before the first or when it failed to open.
    std::optional<RunId> CurrentRun() const { return run_; }
    // Whether the current run is still open in the record.
    bool RunIsOpen() const { return run_open_; }

private:
    void LookUpSeenBefore() noexcept;
    void TurnOff(const std::string& gbk_reason) noexcept;

    HarvestStore& store_;
    RunOwner owner_;
    RecordClock clock_;
    OffReport off_report_;
    PhoneFactFinder facts_;
    PageRecord page_;  // kept between pages so its buffers are reused
    TeamPageWriter team_writer_;
    std::vector<bool> last_listed_;
    std::vector<std::optional<ContactSeen>> last_seen_;
    bool look_up_seen_ = false;
    std::optional<RunId> run_;
    bool run_open_ = false;
    bool off_ = false;
};

}  // namespace velmofax::record
