/*
 * Makes runs, pages and endings with predictable contents for the record tests. One clock serves
 * all three kinds and moves on a second at each use, so the times rise in the order of the calls,
 * while page indexes begin again at 0 with each new run.
 */
#include "tests/record/record_test_data.h"

#include <cstdio>
#include <string_view>

#include "record/phone_facts.h"

namespace velmofax::record_test {

using namespace record;

// Gives the current second and moves on. For s = 3661 the text says 10:01:01, since 9 + 3661 /
// 3600 = 10, 61 % 60 = 1 and 3661 % 60 = 1.
std::string RecordTestData::NextTime() {
    const int s = seconds_++;
    char text[40];
    std::snprintf(text, sizeof text, "2024-05-01T%02d:%02d:%02d+08:00", 9 + s / 3600, s / 60 % 60,
                  s % 60);
    return text;
}

RunStart RecordTestData::Start(std::string engine_name, std::int32_t start_line, RunOwner owner) {
    RunStart start;
    start.started_at = NextTime();
    // Built before the next line moves engine_name away.
    start.engine_text = "http://www." + engine_name + ".example";
    start.engine_name = std::move(engine_name);
    start.interval_seconds = 8;
    start.dedupe = true;
    start.start_line = start_line;
    start.keyword_count = 20;
    start.owner = std::move(owner);
    page_index_ = 0;
    return start;
}

PageRecord RecordTestData::Page(std::int32_t keyword_line,
                                std::initializer_list<const char*> numbers, std::string keyword) {
    static PhoneFactFinder facts;
    PageRecord page;
    page.processed_at = NextTime();
    page.keyword_line = keyword_line;
    page.keyword = std::move(keyword);
    page.page_index = page_index_++;
    page.address = "http://www.example.com/s?wd=" + std::to_string(keyword_line) +
                   "&pn=" + std::to_string(page.page_index);
    page.http_status = 200;
    // Skipped numbers count here too, so a page with nothing but "!0755-12345678" has the outcome
    // kResultsWithNumbers.
    page.outcome = numbers.size() > 0 ? harvest::PageOutcome::kResultsWithNumbers
                                      : harvest::PageOutcome::kResultsWithoutNumbers;
    for (std::string_view number : numbers) {
        FindRecord& find = page.finds.emplace_back();
        // A leading '!' marks a find that was not listed. It is cut off before the number, the
        // source line and the facts are filled in.
        find.appended = !number.starts_with('!');
        if (!find.appended) {
            number.remove_prefix(1);
        }
        find.number = number;
        find.source_line = "传真：" + find.number;
        find.facts = facts.Of(find.number);
    }
    return page;
}

RunClose RecordTestData::End(harvest::RunEnding ending, std::int32_t next_line) {
    return RunClose{NextTime(), ending, next_line};
}

std::vector<std::string> Numbers(HarvestStore& store, const FindFilter& filter) {
    std::vector<std::string> numbers;
    store.ForEachFind(filter, [&](const FoundNumber& find) { numbers.push_back(find.number); });
    return numbers;
}

}  // namespace velmofax::record_test
