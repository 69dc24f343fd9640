#include "export/listed_number_export.h"

#include <algorithm>
#include <memory>

#include "record/phone_facts.h"
#include "text/gbk_codec.h"

namespace velmofax::exporting {
namespace {

// Ends a walk through a run's finds once its rows are all matched.
struct WalkDone {};

class ListExport {
public:
    ListExport(record::HarvestStore* store, const std::vector<std::string>& numbers,
               const std::vector<std::uint8_t>* kinds, const record::ListedNumberSources& sources,
               FindWriter& writer)
        : store_(store), numbers_(numbers), kinds_(kinds), sources_(sources), writer_(writer) {}

    void Run() {
        const std::vector<record::ListedNumberSources::Stretch>& stretches = sources_.Stretches();
        std::size_t next = 0;  // the first stretch that may still hold rows
        while (row_ < numbers_.size()) {
            while (next < stretches.size() && stretches[next].end <= row_) {
                ++next;
            }
            if (next == stretches.size() || stretches[next].first > row_) {
                // Rows nobody labelled, up to the next stretch.
                const std::size_t end = next == stretches.size()
                                            ? numbers_.size()
                                            : std::min(stretches[next].first, numbers_.size());
                WriteBareUpTo(end);
                continue;
            }
            // The stretches that follow on one another from the same recorded run are matched
            // in one walk through its finds.
            const std::optional<record::RunId> run = sources_.Origin(stretches[next].origin).run;
            std::size_t end = stretches[next].end;
            for (std::size_t s = next + 1;
                 run && s < stretches.size() && stretches[s].first == end &&
                 sources_.Origin(stretches[s].origin).run == run;
                 ++s) {
                end = stretches[s].end;
            }
            end = std::min(end, numbers_.size());
            if (run && store_ != nullptr) {
                MatchRecordedFinds(*run, end);
            }
            WriteBareUpTo(end);
        }
    }

private:
    // The rows from here to `end` are the run's listed numbers or some of them, in the order
    // found (numbers put back with de-duplication on skip some): each row takes the next find of
    // its number.
    void MatchRecordedFinds(record::RunId run, std::size_t end) {
        record::FindFilter filter;
        filter.runs = {run};
        filter.listed_only = true;
        std::string wanted = text::Utf8FromGbk(numbers_[row_]);
        try {
            store_->ForEachFind(filter, [&](const record::FoundNumber& find) {
                if (find.number != wanted) {
                    return;
                }
                writer_.Add(find);
                if (++row_ == end) {
                    throw WalkDone{};
                }
                wanted = text::Utf8FromGbk(numbers_[row_]);
            });
        } catch (const WalkDone&) {
        }
    }

    // Rows the record does not hold: what the list knows of them.
    void WriteBareUpTo(std::size_t end) {
        for (; row_ < end; ++row_) {
            bare_.number = text::Utf8FromGbk(numbers_[row_]);
            bare_.appended = true;
            bare_.kind = kinds_ != nullptr && row_ < kinds_->size()
                             ? static_cast<harvest::ContactKind>((*kinds_)[row_])
                             : harvest::ContactKind::kFax;
            // An address is no number: it has no facts.
            bare_.facts = bare_.kind == harvest::ContactKind::kEmail ? record::PhoneFacts{}
                                                                     : facts_.Of(bare_.number);
            bare_.keyword.clear();
            bare_.engine_text.clear();
            bare_.engine_name.clear();
            bare_.run = 0;
            bare_.page_index = -1;
            if (const record::ListedNumberSources::Stretch* stretch = sources_.StretchOf(row_)) {
                const record::ListedOrigin& origin = sources_.Origin(stretch->origin);
                bare_.keyword = text::Utf8FromGbk(sources_.Keyword(stretch->keyword));
                bare_.engine_text = text::Utf8FromGbk(origin.engine_text);
                bare_.engine_name = text::Utf8FromGbk(origin.engine_name);
                bare_.run = origin.run.value_or(0);
            }
            writer_.Add(bare_);
        }
    }

    record::HarvestStore* store_;
    const std::vector<std::string>& numbers_;
    const std::vector<std::uint8_t>* kinds_;
    const record::ListedNumberSources& sources_;
    FindWriter& writer_;
    record::PhoneFactFinder facts_;
    record::FoundNumber bare_;
    std::size_t row_ = 0;
};

}  // namespace

std::int64_t ExportListedNumbers(record::HarvestStore* store,
                                 const std::vector<std::string>& numbers,
                                 const record::ListedNumberSources& sources,
                                 const std::filesystem::path& target, const ExportOptions& options,
                                 const std::vector<std::uint8_t>* kinds) {
    std::unique_ptr<FindWriter> writer = OpenFindWriter(target, options);
    ListExport(store, numbers, kinds, sources, *writer).Run();
    writer->Commit();
    return static_cast<std::int64_t>(numbers.size());
}

}  // namespace velmofax::exporting
