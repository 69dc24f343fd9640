#include "harvest/engine_profiles.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

#include "harvest/engine_settings_file.h"
#include "text/gbk_codec.h"

namespace velmofax::harvest {
namespace {

// Markers as the result pages show them, in GBK. Matching is byte by byte and ignores character
// boundaries, like the Windows edition's Pos(): a marker may start on a trail byte.
constexpr std::string_view kNextPage = "\xCF\xC2\xD2\xBB\xD2\xB3";      // 下一页
constexpr std::string_view kPreviousPage = "\xC9\xCF\xD2\xBB\xD2\xB3";  // 上一页
constexpr std::string_view kYahooNext =
    "\xCF\xC2\xD2\xBB\xD2\xB3>"                                            // 下一页>
    "\xCF\xE0\xB9\xD8\xCB\xD1\xCB\xF7";                                    // 相关搜索
constexpr std::string_view kYahooPrevious = "<\xC9\xCF\xD2\xBB\xD2\xB3";   // <上一页
constexpr std::string_view kSosoNext = " \xCF\xC2\xD2\xBB\xD2\xB3> ";      // " 下一页> "
constexpr std::string_view kSogouNext = "\xCF\xC2\xD2\xBB\xD2\xB3>>";      // 下一页>>
constexpr std::string_view kSogouPrevious = "<<\xC9\xCF\xD2\xBB\xD2\xB3";  // <<上一页
constexpr std::string_view kBracketNext = "] \xCF\xC2\xD2\xBB\xD2\xB3";    // "] 下一页"

using Lines = std::span<const std::string>;

bool Contains(std::string_view line, std::string_view marker) {
    return line.find(marker) != std::string_view::npos;
}

// "Begins with": the first occurrence of the marker starts at the line's first byte.
bool BeginsWith(std::string_view line, std::string_view marker) {
    return line.starts_with(marker);
}

// A pager line with page numbers in brackets: "[", "]" count wherever they stand, trail bytes
// of double-byte characters included.
bool HasBrackets(std::string_view line) {
    return Contains(line, "[") && Contains(line, "]");
}

template <typename Test>
bool AnyLine(Lines lines, Test test) {
    for (const std::string& line : lines) {
        if (test(std::string_view(line))) {
            return true;
        }
    }
    return false;
}

bool AnyLineContains(Lines lines, std::string_view marker) {
    return AnyLine(lines, [marker](std::string_view line) { return Contains(line, marker); });
}

bool BaiduOffersNextPage(Lines lines) {
    return AnyLine(lines, [](std::string_view line) {
        return Contains(line, kNextPage) && HasBrackets(line) &&
               (BeginsWith(line, kPreviousPage) || BeginsWith(line, "1"));
    });
}

bool GoogleOffersNextPage(Lines lines) {
    if (AnyLineContains(lines, kNextPage)) {
        return true;
    }
    // Google's last page has no marker but ends with its own name in the footer; a page that
    // ends otherwise (or has no text at all) is taken as not finished yet.
    return lines.empty() || !Contains(lines.back(), "Google");
}

bool YahooOffersNextPage(Lines lines) {
    return AnyLine(lines, [](std::string_view line) {
        return Contains(line, kYahooNext) &&
               (BeginsWith(line, kYahooPrevious) || BeginsWith(line, "1"));
    });
}

bool SosoOffersNextPage(Lines lines) {
    return AnyLineContains(lines, kSosoNext);
}

bool SogouOffersNextPage(Lines lines) {
    return AnyLine(lines, [](std::string_view line) {
        // The first page's pager begins with one Chinese character and then "1"; a trail byte
        // is never 0x31, so a byte search finds the digit itself.
        return Contains(line, kSogouNext) && HasBrackets(line) &&
               (BeginsWith(line, kSogouPrevious) || line.find('1') == 2);
    });
}

bool BracketNextOffersNextPage(Lines lines) {
    return AnyLineContains(lines, kBracketNext);
}

bool PlainNextOffersNextPage(Lines lines) {
    return AnyLineContains(lines, kNextPage);
}

using enum KeywordEncoding;

// Page number = PageIndex * factor + offset; the keyword gets no further page once
// PageIndex * limit_factor >= limit after a processed page.
constexpr std::array<EngineProfile, 10> kProfiles = {{
    {
        .name = "Baidu",
        .builtin_home_host = "www.baidu.com",
        .builtin_query_host = "www.baidu.com",
        .query_path = "/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0&word=",
        .encoding = kUrlEncoded,
        .page_parameter = "&pn=",
        .page_number_factor = 10,
        .page_number_offset = 0,
        .first_page_suffix = "&cl=3",
        .later_page_suffix = "&cl=3",
        .start_index = 0,
        .limit_factor = 10,
        .limit = 750,
        .offers_next_page = BaiduOffersNextPage,
    },
    {
        .name = "Google",
        .builtin_home_host = "www.google.com",
        .builtin_query_host = "www.google.com",
        .query_path = "/search?q=",
        .encoding = kUrlEncoded,
        .page_parameter = "&hl=zh-CN&lr=lang_zh-CN|lang_zh-TW&newwindow=1&start=",
        .page_number_factor = 10,
        .page_number_offset = 0,
        .first_page_suffix = "&sa=N",
        .later_page_suffix = "&sa=N",
        .start_index = 0,
        .limit_factor = 10,
        .limit = 750,
        .offers_next_page = GoogleOffersNextPage,
    },
    {
        .name = "Yahoo",
        .builtin_home_host = "www.yahoo.cn",
        .builtin_query_host = "www.yahoo.cn",
        .query_path = "/s?p=",
        .encoding = kUrlEncoded,
        .page_parameter = "&pid=hp&v=web&b=",
        .page_number_factor = 10,
        .page_number_offset = 0,
        .first_page_suffix = "",
        .later_page_suffix = "",
        .start_index = 0,
        .limit_factor = 10,
        .limit = 990,
        .offers_next_page = YahooOffersNextPage,
    },
    {
        .name = "Soso",
        .builtin_home_host = "www.soso.com",
        .builtin_query_host = "www.soso.com",
        .query_path = "/q?w=",
        .encoding = kUrlEncoded,
        .page_parameter = "&lr=&sc=web&ch=w.p&filter=1&num=10&gid=&cin=&site=&pg=",
        .page_number_factor = 1,
        .page_number_offset = 0,
        .first_page_suffix = "",
        .later_page_suffix = "",
        .start_index = 1,
        .limit_factor = 1,
        .limit = 60,
        .offers_next_page = SosoOffersNextPage,
    },
    {
        .name = "Sogou",
        .builtin_home_host = "www.sogou.com",
        .builtin_query_host = "www.sogou.com",
        .query_path = "/web?query=",
        .encoding = kUrlEncoded,
        .page_parameter = "&pid=58009401&page=",
        .page_number_factor = 1,
        .page_number_offset = 0,
        .first_page_suffix = "&duppid=1&p=40040100&dp=1&w=01019900&dr=1",
        .later_page_suffix = "&duppid=1&p=40040100&dp=1&w=01019900&dr=1",
        .start_index = 0,
        .limit_factor = 10,
        .limit = 990,
        .offers_next_page = SogouOffersNextPage,
    },
    {
        .name = "Gougou",
        .builtin_home_host = "www.gougou.com",
        .builtin_query_host = "search.gougou.com",
        .query_path = "/bfs?search=",
        .encoding = kUrlEncoded,
        .page_parameter = "&page=",
        .page_number_factor = 1,
        .page_number_offset = 0,
        .first_page_suffix = "&id=10000001&f=1&t=-1",
        .later_page_suffix = "&id=10000001&restype=-1",
        .start_index = 1,
        .limit_factor = 1,
        .limit = 76,
        .offers_next_page = BracketNextOffersNextPage,
    },
    {
        .name = "Youdao",
        .builtin_home_host = "www.youdao.com",
        .builtin_query_host = "www.youdao.com",
        .query_path = "/search?q=",
        .encoding = kPlain,
        .page_parameter = "&start=",
        .page_number_factor = 10,
        .page_number_offset = 0,
        .first_page_suffix = "&keyfrom=web.page",
        .later_page_suffix = "&keyfrom=web.page",
        .start_index = 0,
        .limit_factor = 1,
        .limit = 49,
        .offers_next_page = PlainNextOffersNextPage,
    },
    {
        .name = "Live",
        .builtin_home_host = "www.live.com",
        .builtin_query_host = "search.live.com",
        .query_path = "/results.aspx?q=",
        .encoding = kUtf8Percent,
        .page_parameter = "&first=",
        .page_number_factor = 10,
        .page_number_offset = 1,
        .first_page_suffix = "&FORM=PERE",
        .later_page_suffix = "&FORM=PERE",
        .start_index = 0,
        .limit_factor = 1,
        .limit = 99,
        .offers_next_page = PlainNextOffersNextPage,
    },
    {
        .name = "Zhongsou",
        .builtin_home_host = "www.zhongsou.com",
        .builtin_query_host = "p.zhongsou.com",
        .query_path = "/p?w=",
        .encoding = kUrlEncoded,
        .page_parameter = "&b=",
        .page_number_factor = 1,
        .page_number_offset = 0,
        .first_page_suffix = "&n=0&pt=1&dt=1",
        .later_page_suffix = "&n=0&pt=1&dt=1",
        .start_index = 1,
        .limit_factor = 1,
        .limit = 100,
        .offers_next_page = BracketNextOffersNextPage,
    },
    {
        .name = "114search",
        .builtin_home_host = "www.114search.com",
        .builtin_query_host = "www.114search.com",
        .query_path = "/search_web.html?id=1&fm=index&bt=s&st=web&kw=",
        .encoding = kUrlEncoded,
        .page_parameter = "&start=",
        .page_number_factor = 10,
        .page_number_offset = 0,
        .first_page_suffix = "",
        .later_page_suffix = "",
        .start_index = 0,
        .limit_factor = 1,
        .limit = 99,
        .offers_next_page = PlainNextOffersNextPage,
    },
}};

constexpr std::string_view kHttp = "http://";

}  // namespace

std::span<const EngineProfile> EngineProfiles() {
    return kProfiles;
}

Engine::Engine(const EngineProfile& profile, std::string home_host, std::string query_host)
    : profile_(&profile), home_host_(std::move(home_host)), query_host_(std::move(query_host)) {
    selector_key_.reserve(kHttp.size() + home_host_.size());
    selector_key_.append(kHttp).append(home_host_);
    query_address_.reserve(kHttp.size() + query_host_.size() + profile.query_path.size());
    query_address_.append(kHttp).append(query_host_).append(profile.query_path);
}

std::string Engine::Base(std::string_view keyword_text) const {
    std::string base;
    base.reserve(query_address_.size() + keyword_text.size() + profile_->page_parameter.size());
    base.append(query_address_).append(keyword_text).append(profile_->page_parameter);
    return base;
}

std::string Engine::PageSuffix(std::int32_t page_index, PageKind kind) const {
    // 64 bits: PageIndex * 10 + 1 does not fit 32 bits near the ends of PageIndex's range.
    const std::int64_t page_number =
        static_cast<std::int64_t>(page_index) * profile_->page_number_factor +
        profile_->page_number_offset;
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, page_number).ptr;
    const std::string_view suffix =
        kind == PageKind::kFirst ? profile_->first_page_suffix : profile_->later_page_suffix;
    std::string result;
    result.reserve(static_cast<std::size_t>(end - digits) + suffix.size());
    result.append(digits, end).append(suffix);
    return result;
}

bool Engine::OffersNextPage(std::span<const std::string> lines) const {
    return profile_->offers_next_page(lines);
}

bool Engine::LimitReached(std::int32_t page_index) const {
    return static_cast<std::int64_t>(page_index) * profile_->limit_factor >= profile_->limit;
}

std::string UnknownEngineMessage(std::string_view selector_text) {
    std::string message = text::Gbk("不支持的搜索引擎：");
    message.append(selector_text);
    message += text::Gbk("，请重新选择搜索引擎！");
    return message;
}

EngineTable::EngineTable() {
    engines_.reserve(kProfiles.size());
    for (const EngineProfile& profile : kProfiles) {
        engines_.emplace_back(profile, std::string(profile.builtin_home_host),
                              std::string(profile.builtin_query_host));
    }
}

EngineTable EngineTable::FromProgramDirectory(const std::filesystem::path& program_directory,
                                              const std::filesystem::path& shared_directory) {
    std::filesystem::path file = program_directory / kEngineSettingsFileName;
    std::error_code error;
    // The user's own file wins whenever it is there, readable or not: an unreadable one is
    // reported rather than silently replaced by the shared one.
    if (!shared_directory.empty() &&
        !std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        file = shared_directory / kEngineSettingsFileName;
    }
    // Read and check the whole file before touching the table: a bad line applies nothing.
    const std::vector<EngineHostSetting> settings = ReadEngineSettingsFile(file);
    EngineTable table;
    for (const EngineHostSetting& setting : settings) {
        for (Engine& engine : table.engines_) {
            if (engine.Profile().name == setting.name) {
                engine = Engine(engine.Profile(), setting.home_host, setting.query_host);
            }
        }
    }
    return table;
}

const Engine* EngineTable::Find(std::string_view selector_text) const {
    for (const Engine& engine : engines_) {
        if (engine.SelectorKey() == selector_text) {
            return &engine;
        }
    }
    return nullptr;
}

const Engine* EngineTable::FindByName(std::string_view name) const {
    for (const Engine& engine : engines_) {
        if (engine.Profile().name == name) {
            return &engine;
        }
    }
    return nullptr;
}

}  // namespace velmofax::harvest
