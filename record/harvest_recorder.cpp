#include "record/harvest_recorder.h"

#include <exception>
#include <utility>

#include "record/contact_key.h"
#include "record/source_excerpt.h"
#include "text/gbk_codec.h"

namespace velmofax::record {
namespace {

constexpr std::string_view kRecordOff = "搜索记录已停用：";

}  // namespace

// The prefix is converted to GBK here, while the reason must be GBK already, as a mixed string
// would be unreadable.
std::string RecordOffMessage(const std::string& gbk_reason) {
    return text::Gbk(kRecordOff) + gbk_reason;
}

HarvestRecorder::HarvestRecorder(HarvestStore& store, RunOwner owner, RecordClock clock,
                                 OffReport off)
    : store_(store),
      owner_(std::move(owner)),
      clock_(std::move(clock)),
      off_report_(std::move(off)) {}

void HarvestRecorder::TurnOff(const std::string& gbk_reason) noexcept {
    if (off_) {
        return;
    }
    // Set before the callback runs, so a second failure or a call back into the recorder cannot
    // report twice. run_ is kept, so CurrentRun still names the run that was cut short.
    off_ = true;
    run_open_ = false;
    if (off_report_) {
        try {
            off_report_(RecordOffMessage(gbk_reason));
        } catch (...) {
            // Nothing more can be said: the run goes on either way.
        }
    }
}

void HarvestRecorder::RunStarted(const harvest::RunOpening& opening) noexcept {
    if (off_) {
        return;
    }
    try {
        RunStart start;
        start.started_at = clock_();
        start.engine_text = text::Utf8FromGbk(opening.engine_text);
        start.engine_name = text::Utf8FromGbk(opening.engine_name);
        start.interval_seconds = opening.interval_seconds;
        start.dedupe = opening.dedupe;
        start.start_line = opening.start_line;
        start.keyword_count = static_cast<std::int64_t>(opening.keyword_count);
        start.owner = owner_;
        for (std::size_t i = 0; i < opening.other_engine_texts.size(); ++i) {
            start.other_engines.push_back({text::Utf8FromGbk(opening.other_engine_texts[i]),
                                           i < opening.other_engine_names.size()
                                               ? text::Utf8FromGbk(opening.other_engine_names[i])
                                               : std::string()});
        }
        run_ = store_.OpenRun(start);
        run_open_ = true;
    } catch (const std::exception& error) {
        run_.reset();
        TurnOff(error.what());
    } catch (...) {
        run_.reset();
        TurnOff({});
    }
}

void HarvestRecorder::PageProcessed(const harvest::PageReport& page) noexcept {
    last_listed_.clear();
    last_seen_.clear();
    if (off_ || !run_open_) {
        return;
    }
    try {
        page_.processed_at = clock_();
        page_.keyword_line = page.keyword_line;
        page_.keyword = text::Utf8FromGbk(page.keyword);
        page_.page_index = page.page_index;
        page_.address = text::Utf8FromGbk(page.address);
        page_.final_address = text::Utf8FromGbk(page.final_address);
        page_.http_status = page.http_status;
        page_.outcome = page.outcome;
        page_.engine_name = text::Utf8FromGbk(page.engine_name);
        page_.finds.resize(page.finds.size());
        for (std::size_t i = 0; i < page.finds.size(); ++i) {
            const harvest::PageFind& find = page.finds[i];
            FindRecord& record = page_.finds[i];
            record.number = text::Utf8FromGbk(find.number);
            record.appended = find.appended;
            record.source_line = SourceExcerpt(find.source_line);
            record.kind = find.kind;
            record.extension = text::Utf8FromGbk(find.extension);
            record.company = text::Utf8FromGbk(find.company);
            // An address is no number: the phone library would make nonsense of it.
            record.facts =
                find.kind == harvest::ContactKind::kEmail ? PhoneFacts{} : facts_.Of(record.number);
        }
        if (team_writer_) {
            last_listed_ = team_writer_(*run_, page_);
        } else {
            store_.AddPage(*run_, page_);
            for (const FindRecord& find : page_.finds) {
                last_listed_.push_back(find.appended);
            }
        }
    } catch (const std::exception& error) {
        last_listed_.clear();
        TurnOff(error.what());
        return;
    } catch (...) {
        last_listed_.clear();
        TurnOff({});
        return;
    }
    if (look_up_seen_) {
        LookUpSeenBefore();
    }
}

void HarvestRecorder::LookUpSeenBefore() noexcept {
    try {
        std::vector<std::string> keys;
        keys.reserve(page_.finds.size());
        for (const FindRecord& find : page_.finds) {
            keys.push_back(ContactKey(find.kind, find.number, find.facts.e164, find.extension));
        }
        const std::unordered_map<std::string, ContactSeen> seen = store_.SeenBefore(*run_, keys);
        last_seen_.resize(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (const auto found = seen.find(keys[i]); found != seen.end()) {
                last_seen_[i] = found->second;
            }
        }
    } catch (...) {
        last_seen_.clear();
    }
}

void HarvestRecorder::RunEnded(harvest::RunEnding ending, std::int32_t next_keyword_line) noexcept {
    if (off_ || !run_open_) {
        return;
    }
    try {
        // Marked closed before the clock and the store are called, so the run does not count as
        // open even when one of them throws.
        run_open_ = false;
        store_.CloseRun(*run_, RunClose{clock_(), ending, next_keyword_line});
    } catch (const std::exception& error) {
        TurnOff(error.what());
    } catch (...) {
        TurnOff({});
    }
}

}  // namespace velmofax::record
