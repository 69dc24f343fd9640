#include "server/spooling_store.h"

#include <algorithm>
#include <limits>

#include "host/process_identity.h"
#include "record/record_error.h"
#include "server/page_spool.h"
#include "server/server_away_error.h"
#include "text/gbk_codec.h"

namespace velmofax::server {
namespace {

namespace fs = std::filesystem;

// Messages (UTF-8 here, GBK when raised). The server's message comes first.
constexpr std::string_view kGoingOn = "。搜索继续，找到的号码暂存在 ";
constexpr std::string_view kGoingOnEnd = "，服务器恢复后自动补传。";
constexpr std::string_view kStillKept = "；还没有送到服务器的号码暂存在 ";
constexpr std::string_view kBack = "记录服务器 ";
constexpr std::string_view kBackMiddle = " 已恢复，暂存在 ";
constexpr std::string_view kBackEnd = " 页已补传。";
constexpr std::string_view kBackPages = " 的 ";
constexpr std::string_view kPending = " 仍无法连接：";
constexpr std::string_view kPendingMiddle = " 页找到的号码暂存在 ";
constexpr std::string_view kPendingEnd = "，下次连上服务器时自动补传。";
constexpr std::string_view kUnknownRun = "搜索记录里没有这次搜索（编号 ";
constexpr std::string_view kRefusedKept = "；还没有送到服务器的 ";
constexpr std::string_view kRefusedKeptMiddle = " 页找到的号码留在 ";
constexpr std::string_view kRefusedKeptEnd = "，问题解决后用 velmofax-cli record replay 补传。";

constexpr std::size_t kPagesPerRead = 64;
constexpr std::size_t kEverything = std::numeric_limits<std::size_t>::max();

// Whether a run kept by another program may still get pages: its program runs on this machine.
bool OwnerMayStillWrite(const record::RunOwner& owner) {
    if (owner.host != host::HostName()) {
        return owner.process_id != 0;  // another machine sharing the folder: cannot tell
    }
    return owner.process_id == host::CurrentProcessId() || host::ProcessIsRunning(owner.process_id);
}

}  // namespace

SpoolingStore::SpoolingStore(std::string server_name, Connect connect, fs::path spool_file,
                             RecordNotice notice)
    : SpoolingStore(std::move(server_name), std::move(connect), std::move(spool_file),
                    std::move(notice), Options{}) {}

SpoolingStore::SpoolingStore(std::string server_name, Connect connect, fs::path spool_file,
                             RecordNotice notice, Options options)
    : server_name_(std::move(server_name)),
      connect_(std::move(connect)),
      spool_file_(std::move(spool_file)),
      notice_(std::move(notice)),
      options_(std::move(options)) {
    // Pages another run left in the spool go at the first chance.
    pending_ = SpoolExists();
    try {
        server_ = connect_();
    } catch (const ServerAwayError& error) {
        WentAway(error);
    } catch (const record::RecordError& error) {
        if (pending_) {
            Refused(error);
        }
        throw;
    }
}

SpoolingStore::~SpoolingStore() = default;

bool SpoolingStore::SpoolExists() const {
    std::error_code error;
    return spool_ != nullptr || fs::exists(spool_file_, error);
}

PageSpool& SpoolingStore::Spool() {
    if (!spool_) {
        spool_ = std::make_unique<PageSpool>(spool_file_);
    }
    return *spool_;
}

SpoolingStore::Slot& SpoolingStore::Find(record::RunId run) {
    const auto found = slots_.find(run);
    if (found == slots_.end()) {
        throw record::RecordError(text::Gbk(std::string(kUnknownRun) + std::to_string(run) + "）"));
    }
    return found->second;
}

void SpoolingStore::WentAway(const std::exception& error) {
    away_ = true;
    away_reason_ = error.what();
    next_attempt_ = options_.clock() + options_.retry_interval;
    if (!told_away_) {
        told_away_ = true;
        replayed_since_away_ = 0;
        if (notice_) {
            notice_(away_reason_ + text::Gbk(std::string(kGoingOn) + spool_file_.string() +
                                             std::string(kGoingOnEnd)));
        }
    }
}

void SpoolingStore::Refused(const record::RecordError& error) {
    std::string message = error.what();
    std::int64_t pages = 0;
    try {
        pages = PendingPages();
    } catch (const record::RecordError&) {
        // The spool itself failed: its own message says so.
    }
    if (pages > 0) {
        message += text::Gbk(std::string(kRefusedKept) + std::to_string(pages) +
                             std::string(kRefusedKeptMiddle) + spool_file_.string() +
                             std::string(kRefusedKeptEnd));
    }
    last_refusal_ = message;
    throw record::RecordError(message);
}

void SpoolingStore::ThrowAway() {
    throw record::RecordError(away_reason_ +
                              text::Gbk(std::string(kStillKept) + spool_file_.string() + "。"));
}

bool SpoolingStore::Resume(bool force, std::size_t budget) {
    if (!away_ && !pending_) {
        return true;
    }
    if (away_ && !force && options_.clock() < next_attempt_) {
        return false;
    }
    try {
        if (!server_) {
            server_ = connect_();
        }
        away_ = false;
        const bool complete = !pending_ || Replay(budget);
        if (complete) {
            pending_ = false;
            if (told_away_) {
                told_away_ = false;
                if (notice_) {
                    notice_(text::Gbk(std::string(kBack) + server_name_ + std::string(kBackMiddle) +
                                      spool_file_.string() + std::string(kBackPages) +
                                      std::to_string(replayed_since_away_) +
                                      std::string(kBackEnd)));
                }
            }
        }
        return complete;
    } catch (const ServerAwayError& error) {
        WentAway(error);
        return false;
    } catch (const record::RecordError& error) {
        // The server answered and refused (a login, a database, a statement), or the spool
        // failed: waiting mends neither. What is kept stays for a replay once it is mended.
        Refused(error);
    }
}

bool SpoolingStore::Replay(std::size_t budget) {
    if (!SpoolExists()) {
        return true;
    }
    PageSpool& spool = Spool();
    std::size_t sent = 0;
    for (const SpooledRun& run : spool.Runs()) {
        Slot* mine = nullptr;
        for (auto& [handle, slot] : slots_) {
            if (slot.spooled == run.id) {
                mine = &slot;
            }
        }
        // A reserved id first: if the answer to the opening is lost, opening it again under the
        // same id makes no second run.
        const std::optional<record::RunId> given =
            run.server_run ? run.server_run : spool.SetServerRun(run.id, server_->ReserveRunId());
        if (!given) {
            continue;  // another program has sent it meanwhile
        }
        const record::RunId server_run = *given;
        server_->OpenRunAs(server_run, run.start);
        std::int64_t next = 0;
        while (true) {
            if (sent >= budget) {
                return false;
            }
            std::int64_t sequence = 0;
            const std::vector<SpooledPage> pages =
                spool.Pages(run.id, std::min(kPagesPerRead, budget - sent), sequence);
            next = sequence;
            if (pages.empty()) {
                break;
            }
            for (const SpooledPage& kept : pages) {
                server_->AddPageAt(server_run, next, kept.page, run.team);
                ++next;
                spool.PageSent(run.id, kept.id, next);
                ++sent;
                ++replayed_since_away_;
            }
        }
        if (run.close) {
            server_->CloseRun(server_run, *run.close);
        }
        if (mine != nullptr) {
            // Its pages go straight to the server again.
            mine->server = server_run;
            mine->server_pages = next;
            mine->spooled.reset();
            spool.RemoveRun(run.id);
        } else if (run.close || !OwnerMayStillWrite(run.start.owner)) {
            spool.RemoveRun(run.id);
        }
    }
    return true;
}

record::RunId SpoolingStore::KeptRun(Slot& slot) {
    if (!slot.spooled) {
        slot.spooled = Spool().AddRun(slot.start, slot.server, slot.server_pages, slot.team);
    }
    pending_ = true;
    return *slot.spooled;
}

record::RunId SpoolingStore::OpenRun(const record::RunStart& start) {
    Resume(true, options_.pages_per_call);
    Slot slot;
    slot.start = start;
    bool broke = false;
    if (!away_) {
        try {
            slot.server = server_->ReserveRunId();
            server_->OpenRunAs(*slot.server, start);
            const record::RunId id = *slot.server;
            slots_.emplace(id, std::move(slot));
            return id;
        } catch (const ServerAwayError&) {
            // The run may be open on the server or not: sent again under its id, it is one run.
            broke = true;
        }
    }
    const record::RunId handle = next_local_id_--;
    Slot& kept = slots_.emplace(handle, std::move(slot)).first->second;
    KeptRun(kept);
    if (broke) {
        // If the connection merely broke, the run goes to the server at once.
        Resume(true, options_.pages_per_call);
    }
    return handle;
}

std::vector<bool> SpoolingStore::Add(record::RunId run, std::string_view team,
                                     const record::PageRecord& page) {
    Slot& slot = Find(run);
    if (!team.empty() && slot.team != team) {
        slot.team = team;
        if (slot.spooled) {
            Spool().SetTeam(*slot.spooled, team);
        }
    }
    try {
        Resume(false, options_.pages_per_call);
    } catch (const record::RecordError&) {
        if (away_ || slot.spooled) {
            // It belongs with the run's kept pages, for the replay.
            Spool().AddPage(KeptRun(slot), page);
        }
        throw;
    }
    if (!away_ && !slot.spooled) {
        try {
            std::vector<bool> listed;
            if (team.empty()) {
                server_->AddPage(*slot.server, page);
            } else {
                listed = server_->AddTeamPage(*slot.server, team, page);
            }
            ++slot.server_pages;
            if (!team.empty()) {
                return listed;
            }
            return {};
        } catch (const ServerAwayError&) {
            // The page may have reached the server. It is kept, and sent again at once if the
            // connection merely broke: the server takes it only if it does not have it.
            Spool().AddPage(KeptRun(slot), page);
            Resume(true, options_.pages_per_call);
            return {};
        }
    }
    Spool().AddPage(KeptRun(slot), page);
    return {};
}

void SpoolingStore::AddPage(record::RunId run, const record::PageRecord& page) {
    Add(run, {}, page);
}

std::vector<bool> SpoolingStore::AddTeamPage(record::RunId run, std::string_view team,
                                             const record::PageRecord& page) {
    std::vector<bool> listed = Add(run, team, page);
    if (listed.size() != page.finds.size()) {
        // Kept: the worker's own flags stand.
        listed.clear();
        for (const record::FindRecord& find : page.finds) {
            listed.push_back(find.appended);
        }
    }
    return listed;
}

void SpoolingStore::CloseRun(record::RunId run, const record::RunClose& close) {
    Slot& slot = Find(run);
    Resume(false, options_.pages_per_call);
    bool broke = false;
    if (!away_ && !slot.spooled) {
        try {
            server_->CloseRun(*slot.server, close);
            slots_.erase(run);
            return;
        } catch (const ServerAwayError&) {
            broke = true;
        }
    }
    Spool().CloseRun(KeptRun(slot), close);
    slots_.erase(run);
    Resume(broke, options_.pages_per_call);
}

void SpoolingStore::CloseBrokenOffRun(record::RunId run, std::int32_t resume_line) {
    if (!Resume(true, kEverything)) {
        ThrowAway();
    }
    try {
        server_->CloseBrokenOffRun(run, resume_line);
    } catch (const ServerAwayError& error) {
        WentAway(error);
        ThrowAway();
    }
}

std::vector<record::RunSummary> SpoolingStore::ListRuns() {
    if (!Resume(true, kEverything)) {
        ThrowAway();
    }
    try {
        return server_->ListRuns();
    } catch (const ServerAwayError& error) {
        WentAway(error);
        ThrowAway();
    }
}

std::optional<record::UnfinishedRun> SpoolingStore::LastOpenRun(std::string_view host) {
    if (Resume(true, kEverything)) {
        try {
            return server_->LastOpenRun(host);
        } catch (const ServerAwayError& error) {
            WentAway(error);
        }
    }
    // The server is away: a run that broke off while it was away is in the spool. Without one,
    // none broke off here that can be offered now; the user has been told the server is away,
    // and a run it holds is offered once it answers.
    if (!SpoolExists()) {
        return std::nullopt;
    }
    return Spool().Store().LastOpenRun(host);
}

std::vector<record::EngineResumption> SpoolingStore::EnginesToResume(record::RunId run) {
    if (Resume(true, kEverything)) {
        try {
            return server_->EnginesToResume(run);
        } catch (const ServerAwayError& error) {
            WentAway(error);
        }
    }
    // As LastOpenRun: while the server is away, the run it offered is one of the spool's.
    if (!SpoolExists()) {
        return {};
    }
    return Spool().Store().EnginesToResume(run);
}

void SpoolingStore::ForEachFind(const record::FindFilter& filter,
                                const std::function<void(const record::FoundNumber&)>& visit) {
    if (!Resume(true, kEverything)) {
        ThrowAway();
    }
    try {
        server_->ForEachFind(filter, visit);
    } catch (const ServerAwayError& error) {
        WentAway(error);
        ThrowAway();
    }
}

std::unordered_map<std::string, record::ContactSeen> SpoolingStore::SeenBefore(
    record::RunId run, const std::vector<std::string>& keys) {
    const Slot& slot = Find(run);
    if (away_ || !server_ || !slot.server) {
        return {};
    }
    try {
        return server_->SeenBefore(*slot.server, keys);
    } catch (const ServerAwayError& error) {
        WentAway(error);
        return {};
    }
}

std::vector<record::RunId> SpoolingStore::TeamRuns(std::string_view team) {
    if (!Resume(true, kEverything)) {
        ThrowAway();
    }
    try {
        return server_->TeamRuns(team);
    } catch (const ServerAwayError& error) {
        WentAway(error);
        ThrowAway();
    }
}

bool SpoolingStore::Flush() {
    // A refusal thrown to the store's user before has been told by it; a new one is told here.
    const std::string told = last_refusal_;
    try {
        return Resume(true, kEverything);
    } catch (const record::RecordError& error) {
        if (error.what() != told && notice_) {
            notice_(error.what());
        }
        return false;
    }
}

bool SpoolingStore::SendKept() {
    return Resume(true, kEverything);
}

std::int64_t SpoolingStore::PendingPages() {
    return SpoolExists() ? Spool().PageCount() : 0;
}

std::string SpoolingStore::PendingMessage() {
    const std::int64_t pages = PendingPages();
    if (pages == 0) {
        return {};
    }
    return text::Gbk(std::string(kBack) + server_name_ + std::string(kPending) +
                     std::to_string(pages) + std::string(kPendingMiddle) + spool_file_.string() +
                     std::string(kPendingEnd));
}

}  // namespace velmofax::server
