#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "record/harvest_store.h"

namespace velmofax::record_test {

// Runs and pages for store tests, with times that count up from a fixed moment.
class RecordTestData {
public:
    record::RunStart Start(std::string engine_name = "Baidu", std::int32_t start_line = 0,
                           record::RunOwner owner = {"host-a", 4242});
    // A page of the given numbers, in order, each listed but those written with a leading "!",
    // which are recorded as skipped (listed already).
    record::PageRecord Page(std::int32_t keyword_line, std::initializer_list<const char*> numbers,
                            std::string keyword = "深圳 机械 传真");
    record::RunClose End(harvest::RunEnding ending = harvest::RunEnding::kFinished,
                         std::int32_t next_line = 1);
    std::string NextTime();

private:
    int seconds_ = 0;
    std::int32_t page_index_ = 0;
};

// The numbers of every find that passes the filter, in order.
std::vector<std::string> Numbers(record::HarvestStore& store, const record::FindFilter& filter);

}  // namespace velmofax::record_test
