/*
 * Makes up harvest pages from a seeded generator and can store them through a recorder to fill a
 * database. The constructor converts the word lists to GBK and may draw a pool of numbers; each
 * page then takes its keyword from the line number, and its numbers from the pool or fresh from
 * the generator. Generator state and page index carry on from page to page, so a page's content
 * depends on the calls before it.
 */
#include "bench/record_corpus.h"

#include <array>
#include <cstdio>
#include <stdexcept>

#include "record/harvest_recorder.h"
#include "record/sqlite_store.h"
#include "text/gbk_codec.h"

namespace velmofax::bench {
namespace {

constexpr std::array<const char*, 24> kAreaCodes{
    "010",  "020",  "021",  "022",  "023",  "024",  "025",  "027",  "028",  "029",  "0371", "0512",
    "0571", "0574", "0591", "0592", "0755", "0757", "0760", "0769", "0531", "0532", "0731", "0311",
};

}  // namespace

// Adding 1 keeps seed 0 from giving state 0, which the shifts in Next() would never leave.
RecordCorpus::RecordCorpus(std::uint64_t seed, std::size_t distinct_numbers)
    : state_(seed * 2654435761u + 1) {
    for (const char* city : {"深圳", "广州", "东莞", "佛山", "上海", "苏州", "宁波", "杭州", "北京",
                             "天津", "成都", "武汉", "郑州", "福州", "厦门", "青岛"}) {
        cities_.push_back(text::Gbk(city));
    }
    for (const char* trade : {"机械", "五金", "模具", "印刷", "包装", "电子", "塑胶", "化工",
                              "纺织", "服装", "家具", "建材", "物流", "食品", "医疗器械"}) {
        trades_.push_back(text::Gbk(trade));
    }
    for (std::size_t i = 0; i < distinct_numbers; ++i) {
        pool_.push_back(FreshNumber());
    }
}

std::uint64_t RecordCorpus::Next() {
    // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ull;
}

// Of 20 kinds, 3 give a mobile number, 1 a short one and 16 an area code with eight digits: about
// 15, 5 and 80 percent.
std::string RecordCorpus::FreshNumber() {
    char number[32];
    const std::size_t kind = Pick(20);
    if (kind < 3) {
        // A mobile number, with the list's leading 0.
        std::snprintf(number, sizeof number, "01%02zu%08zu", 30 + Pick(60), Pick(100000000));
    } else if (kind < 4) {
        // One digit short: not valid.
        std::snprintf(number, sizeof number, "%s-%07zu", kAreaCodes[Pick(kAreaCodes.size())],
                      1000000 + Pick(9000000));
    } else {
        const char* area = kAreaCodes[Pick(kAreaCodes.size())];
        // The longest result is 4 + 1 + 8 = 13 characters, as in 0371-20000000; area code 010
        // gives 12.
        std::snprintf(number, sizeof number, "%s-%08zu", area, 20000000 + Pick(70000000));
        number[13] = '\0';  // the list's normal form holds at most 13 characters
    }
    return number;
}

std::string RecordCorpus::Number() {
    return pool_.empty() ? FreshNumber() : pool_[Pick(pool_.size())];
}

harvest::RunOpening RecordCorpus::Opening() const {
    harvest::RunOpening opening;
    opening.engine_text = "http://www.baidu.com";
    opening.engine_name = "Baidu";
    opening.interval_seconds = 8;
    opening.dedupe = true;
    opening.keyword_count = 100000;
    return opening;
}

harvest::PageReport RecordCorpus::Page(std::int32_t keyword_line, std::size_t numbers) {
    harvest::PageReport page;
    page.keyword_line = keyword_line;
    const std::string& city = cities_[static_cast<std::size_t>(keyword_line) % cities_.size()];
    const std::string& trade =
        trades_[static_cast<std::size_t>(keyword_line) / cities_.size() % trades_.size()];
    page.keyword = city + " " + trade + " " + text::Gbk("传真:");
    page.page_index = page_index_;
    // Runs 0, 10 and so on to 750, then 0 again, whatever the keyword line. The address below uses
    // the value saved before this step.
    page_index_ = (page_index_ + 10) % 760;
    page.address = "http://www.baidu.com/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0&word=%C9%EE%DB%DA+" +
                   std::to_string(keyword_line) + "&pn=" + std::to_string(page.page_index) +
                   "&cl=3";
    page.http_status = 200;
    page.outcome = numbers > 0 ? harvest::PageOutcome::kResultsWithNumbers
                               : harvest::PageOutcome::kResultsWithoutNumbers;
    const std::string company = text::Gbk("有限公司 地址：") + city + text::Gbk("市工业区");
    const std::string phone = text::Gbk(" 电话：");
    const std::string fax = text::Gbk(" 传真：");
    for (std::size_t i = 0; i < numbers; ++i) {
        harvest::PageFind& find = page.finds.emplace_back();
        // Drawn before the line is built, because the text repeats it after both the phone and the
        // fax label.
        find.number = Number();
        find.source_line = city + trade + company + std::to_string(Pick(900) + 100) +
                           text::Gbk("号") + phone + find.number + fax + find.number;
        find.appended = Pick(5) != 0;
    }
    return page;
}

void FillRecord(const std::filesystem::path& file, std::int64_t finds) {
    record::SqliteStore::Options options;
    options.sync = record::SqliteStore::Sync::kNormal;
    record::SqliteStore store(file, options);
    // Declared before the recorder, whose callback writes to it, so that it outlives the recorder.
    std::string failure;
    record::HarvestRecorder recorder(store, {"bench", 1}, record::SystemClock(),
                                     [&failure](const std::string& message) { failure = message; });
    // Numbers repeat across pages, as on real result pages.
    RecordCorpus corpus(2024, 6000);
    recorder.RunStarted(corpus.Opening());
    constexpr std::int64_t kPerPage = 20;
    for (std::int64_t stored = 0; stored < finds; stored += kPerPage) {
        const auto line = static_cast<std::int32_t>(stored / (kPerPage * 7));
        recorder.PageProcessed(
            corpus.Page(line, static_cast<std::size_t>(std::min(kPerPage, finds - stored))));
    }
    recorder.RunEnded(harvest::RunEnding::kFinished, 0);
    // The callback only notes a failure and the loop runs on; the last message noted is thrown
    // here, once the run has ended.
    if (!failure.empty()) {
        throw std::runtime_error(text::Utf8FromGbk(failure));
    }
}

}  // namespace velmofax::bench
