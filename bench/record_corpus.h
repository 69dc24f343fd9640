#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "harvest/run_journal.h"

namespace velmofax::bench {

// Processed pages as a run reports them (GBK): a keyword, an address, and numbers of many area
// codes (some mobile, a few not valid), each with a page line around its label. Seeded, so
// every run sees the same pages.
class RecordCorpus {
public:
    // Numbers are drawn from `distinct_numbers` different ones; 0 makes every number new.
    RecordCorpus(std::uint64_t seed, std::size_t distinct_numbers);

    harvest::RunOpening Opening() const;
    harvest::PageReport Page(std::int32_t keyword_line, std::size_t numbers);

private:
    std::uint64_t Next();
    std::size_t Pick(std::size_t below) { return static_cast<std::size_t>(Next() % below); }
    std::string FreshNumber();
    std::string Number();

    std::uint64_t state_;
    std::vector<std::string> pool_;
    std::vector<std::string> cities_;
    std::vector<std::string> trades_;
    std::int32_t page_index_ = 0;
};

// Makes `file` a record of one finished run whose pages hold `finds` numbers, 20 a page,
// through the run's own recorder.
void FillRecord(const std::filesystem::path& file, std::int64_t finds);

}  // namespace velmofax::bench
