#include "harvest/engine_profiles.h"

#include <charconv>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <utility>

#include "harvest/engine_settings_file.h"
#include "text/byte_text.h"
#include "text/gbk_codec.h"

namespace velmofax::harvest {
namespace {

// Markers as the result pages show them, in GBK. Matching is byte by byte and ignores character
// boundaries, like the Windows edition's Pos(): a marker may start on a trail byte.
constexpr std::string_view kNextPage = "\xCF\xC2\xD2\xBB\xD2\xB3";      // 下一页
// Differs from kNextPage only in its first two bytes; the last four are the same in both, so a
// shortened marker could no longer tell the two directions apart.
constexpr std::string_view kPreviousPage = "\xC9\xCF\xD2\xBB\xD2\xB3";  // 上一页
// A \x escape takes in every hex digit that follows it. ">" ends the one before it here, but a
// digit or a letter from A to F put right after an escape would become part of it; split the
// literal at such a place.
constexpr std::string_view kYahooNext =
    "\xCF\xC2\xD2\xBB\xD2\xB3>"                                            // 下一页>
    "\xCF\xE0\xB9\xD8\xCB\xD1\xCB\xF7";                                    // 相关搜索
constexpr std::string_view kYahooPrevious = "<\xC9\xCF\xD2\xBB\xD2\xB3";   // <上一页
// Both spaces belong to the marker: a line that ends right at ">" does not hold it.
constexpr std::string_view kSosoNext = " \xCF\xC2\xD2\xBB\xD2\xB3> ";      // " 下一页> "
constexpr std::string_view kSogouNext = "\xCF\xC2\xD2\xBB\xD2\xB3>>";      // 下一页>>
// A line that begins with this does not begin with kYahooPrevious, whose single "<" is followed at
// once by the text.
constexpr std::string_view kSogouPrevious = "<<\xC9\xCF\xD2\xBB\xD2\xB3";  // <<上一页
constexpr std::string_view kBracketNext = "] \xCF\xC2\xD2\xBB\xD2\xB3";    // "] 下一页"

using Quirk = NextPageRule::Quirk;

// Every entry of line_contains must be on the line, while one of line_begins_with is enough; an
// empty second list sets no condition on how the line begins. Callers write std::string(...)
// around the markers because a string_view does not convert to a string implicitly.
NextPageRule Rule(std::vector<std::string> line_contains,
                  std::vector<std::string> line_begins_with = {}, Quirk quirk = Quirk::kNone) {
    return NextPageRule{std::move(line_contains), std::move(line_begins_with), quirk};
}

using enum KeywordEncoding;

std::vector<std::string> Texts(std::initializer_list<std::string_view> utf8) {
    std::vector<std::string> texts;
    for (std::string_view text : utf8) {
        texts.push_back(text::Gbk(text));
    }
    return texts;
}

// The engines of today, over https with UTF-8 keywords. Their pagers are links the browser finds
// by selector whether or not the page's style shows them (Bing's next-page arrow has no visible
// text; one of 360 Search's layouts hides its pager); the text rule stays beside them for pages
// whose pager is plain text. Baidu's pager gives its previous-page link the same class as its
// next-page link; only the next one steps forward (rsv_page=1, the previous one has -1).
std::vector<EngineProfile> TodaysProfiles() {
    const std::string next_page(kNextPage);
    return {
        {
            .name = "BaiduHttps",
            .home_scheme = "https",
            .home_host = "www.baidu.com",
            .query_scheme = "https",
            .query_host = "www.baidu.com",
            .query_path = "/s?ie=utf-8&wd=",
            .encoding = kUtf8Percent,
            .page_parameter = "&pn=",
            .page_number_factor = 10,
            .limit = 76,
            .next_page = Rule({next_page}),
            .verification_address_parts = {"wappass.baidu.com"},
            .verification_texts = Texts({"百度安全验证"}),
            .next_page_links = {"#page a.n[href*=\"rsv_page=1\"]"},
            .result_items = {"#content_left > .c-container"},
            .no_results_texts = Texts({"抱歉没有找到与"}),
        },
        {
            .name = "SogouHttps",
            .home_scheme = "https",
            .home_host = "www.sogou.com",
            .query_scheme = "https",
            .query_host = "www.sogou.com",
            .query_path = "/web?ie=utf8&query=",
            .encoding = kUtf8Percent,
            .page_parameter = "&page=",
            .page_number_offset = 1,
            .limit = 100,
            .next_page = Rule({next_page}),
            .verification_address_parts = {"/antispider"},
            .next_page_links = {"#sogou_next"},
            .result_items = {".results .vrwrap", ".results .rb"},
            .no_results_texts = Texts({"没有找到与"}),
        },
        {
            .name = "Bing",
            .home_scheme = "https",
            .home_host = "cn.bing.com",
            .query_scheme = "https",
            .query_host = "cn.bing.com",
            .query_path = "/search?q=",
            .encoding = kUtf8Percent,
            .page_parameter = "&first=",
            .page_number_factor = 10,
            .page_number_offset = 1,
            .limit = 50,
            .next_page = Rule({next_page}),
            .next_page_links = {"a.sb_pagN"},
            .result_items = {"#b_results > li.b_algo"},
            .no_results_texts = Texts({"没有与此相关的结果"}),
        },
        {
            .name = "So360",
            .home_scheme = "https",
            .home_host = "www.so.com",
            .query_scheme = "https",
            .query_host = "www.so.com",
            .query_path = "/s?ie=utf-8&q=",
            .encoding = kUtf8Percent,
            .page_parameter = "&pn=",
            .page_number_offset = 1,
            .limit = 50,
            .next_page = Rule({next_page}),
            .next_page_links = {"#snext"},
            .result_items = {".result > li.res-list"},
            .no_results_texts = Texts({"未找到和"}),
        },
    };
}

// Page number = page_index * factor + offset; the keyword gets no further page once
// page_index * limit_factor >= limit after a processed page. The rules, in the same words:
//   Baidu     a line with 下一页, "[" and "]" that begins with 上一页 or "1"
//   Google    a line with 下一页; or no line at all, or a last line without "Google"
//   Yahoo     a line with 下一页>相关搜索 that begins with <上一页 or "1"
//   Soso      a line with " 下一页> "
//   Sogou     a line with 下一页>>, "[" and "]" that begins with <<上一页 or has its first "1"
//             at its third byte
//   Gougou, Zhongsou               a line with "] 下一页"
//   Youdao, Live, 114search        a line with 下一页
// "[" and "]" count wherever they stand, trail bytes of double-byte characters included.
std::vector<EngineProfile> BuiltInProfiles() {
    std::vector<EngineProfile> profiles = {
        {
            .name = "Baidu",
            .home_host = "www.baidu.com",
            .query_host = "www.baidu.com",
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
            .next_page =
                Rule({std::string(kNextPage), "[", "]"}, {std::string(kPreviousPage), "1"}),
        },
        {
            .name = "Google",
            .home_host = "www.google.com",
            .query_host = "www.google.com",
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
            .next_page = Rule({std::string(kNextPage)}, {}, Quirk::kLastLineWithoutGoogle),
        },
        {
            .name = "Yahoo",
            .home_host = "www.yahoo.cn",
            .query_host = "www.yahoo.cn",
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
            .next_page = Rule({std::string(kYahooNext)}, {std::string(kYahooPrevious), "1"}),
        },
        {
            .name = "Soso",
            .home_host = "www.soso.com",
            .query_host = "www.soso.com",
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
            .next_page = Rule({std::string(kSosoNext)}),
        },
        {
            .name = "Sogou",
            .home_host = "www.sogou.com",
            .query_host = "www.sogou.com",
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
            .next_page = Rule({std::string(kSogouNext), "[", "]"}, {std::string(kSogouPrevious)},
                              Quirk::kFirstOneAtThirdByte),
        },
        {
            .name = "Gougou",
            .home_host = "www.gougou.com",
            .query_host = "search.gougou.com",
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
            .next_page = Rule({std::string(kBracketNext)}),
        },
        {
            .name = "Youdao",
            .home_host = "www.youdao.com",
            .query_host = "www.youdao.com",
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
            .next_page = Rule({std::string(kNextPage)}),
        },
        {
            .name = "Live",
            .home_host = "www.live.com",
            .query_host = "search.live.com",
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
            .next_page = Rule({std::string(kNextPage)}),
        },
        {
            .name = "Zhongsou",
            .home_host = "www.zhongsou.com",
            .query_host = "p.zhongsou.com",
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
            .next_page = Rule({std::string(kBracketNext)}),
        },
        {
            .name = "114search",
            .home_host = "www.114search.com",
            .query_host = "www.114search.com",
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
            .next_page = Rule({std::string(kNextPage)}),
        },
    };
    for (EngineProfile& profile : TodaysProfiles()) {
        profiles.push_back(std::move(profile));
    }
    for (EngineProfile& profile : profiles) {
        profile.built_in = true;
    }
    return profiles;
}

// Stands between scheme and host in both addresses an Engine builds, so a profile's schemes are
// written without it.
constexpr std::string_view kSchemeEnd = "://";

}  // namespace

// The table is built on the first call, once even when several threads call together, and lives
// until the program ends, so the returned span may be kept.
std::span<const EngineProfile> EngineProfiles() {
    static const std::vector<EngineProfile> profiles = BuiltInProfiles();
    return profiles;
}

// The parameter is moved from, so everything below reads profile_. The selector key uses the home
// host and the query address the query host; these differ for Gougou, Live and Zhongsou, so
// neither address can be derived from the other.
Engine::Engine(EngineProfile profile) : profile_(std::move(profile)) {
    selector_key_.reserve(profile_.home_scheme.size() + kSchemeEnd.size() +
                          profile_.home_host.size());
    selector_key_.append(profile_.home_scheme).append(kSchemeEnd).append(profile_.home_host);
    query_address_.reserve(profile_.query_scheme.size() + kSchemeEnd.size() +
                           profile_.query_host.size() + profile_.query_path.size());
    // No slash is put between host and path: query_path has to begin with its own.
    query_address_.append(profile_.query_scheme)
        .append(kSchemeEnd)
        .append(profile_.query_host)
        .append(profile_.query_path);
}

// The result ends with the page parameter, right where PageSuffix's number belongs, and does not
// depend on the page, so one Base serves every page of a keyword. The keyword goes in byte for
// byte: it must already be encoded as the profile asks.
std::string Engine::Base(std::string_view keyword_text) const {
    std::string base;
    base.reserve(query_address_.size() + keyword_text.size() + profile_.page_parameter.size());
    base.append(query_address_).append(keyword_text).append(profile_.page_parameter);
    return base;
}

// Baidu's index 3 gives 3 * 10 + 0, so "30&cl=3"; Live's gives 3 * 10 + 1, so "31&FORM=PERE". The
// kind is passed separately because the index does not tell a first page: some engines start at 0,
// others at 1.
std::string Engine::PageSuffix(std::int32_t page_index, PageKind kind) const {
    // 64 bits: page_index * 10 + 1 does not fit 32 bits near the ends of page_index's range.
    const std::int64_t page_number =
        static_cast<std::int64_t>(page_index) * profile_.page_number_factor +
        profile_.page_number_offset;
    // A 64-bit number takes at most 20 characters with its sign, so to_chars cannot run out of
    // room and its error code needs no check. It writes no terminating zero; `end` marks where the
    // digits stop.
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, page_number).ptr;
    // Among the built-in engines only Gougou has two different suffixes.
    const std::string_view suffix =
        kind == PageKind::kFirst ? profile_.first_page_suffix : profile_.later_page_suffix;
    std::string result;
    result.reserve(static_cast<std::size_t>(end - digits) + suffix.size());
    result.append(digits, end).append(suffix);
    return result;
}

bool Engine::OffersNextPage(std::span<const std::string> lines) const {
    // An engine of the file may find its next page by link selectors alone: a text rule that
    // tests nothing would hold on every line.
    const NextPageRule& rule = profile_.next_page;
    if (rule.Empty() && rule.quirk == NextPageRule::Quirk::kNone) {
        return false;
    }
    return rule.OffersNextPage(lines);
}

NextPageFinding Engine::FindNextPage(std::span<const std::string> lines,
                                     const PageFacts& facts) const {
    return DecideNextPage(OffersNextPage(lines), facts);
}

PageQuery Engine::DocumentQuery() const {
    return PageQuery{profile_.next_page_links, profile_.result_items};
}

bool Engine::ShowsNoResults(std::string_view page_text) const {
    for (const std::string& text : profile_.no_results_texts) {
        if (page_text.find(text) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// Reaching the limit exactly counts: Soso goes on after index 59 and stops after 60. The index is
// widened before the multiplication, which could overflow 32 bits.
bool Engine::LimitReached(std::int32_t page_index) const {
    return static_cast<std::int64_t>(page_index) * profile_.limit_factor >= profile_.limit;
}

std::string UnknownEngineMessage(std::string_view selector_text) {
    std::string message = text::Gbk("不支持的搜索引擎：");
    message += text::QuotedInput(selector_text);
    message += text::Gbk("，请重新选择搜索引擎！");
    return message;
}

// Copies the built-in profiles, because the other constructor moves from the vector it gets and
// the shared table must stay whole. The two EngineProfiles() calls give spans over the same static
// vector, so begin and end belong together.
EngineTable::EngineTable()
    : EngineTable(std::vector<EngineProfile>(EngineProfiles().begin(), EngineProfiles().end())) {}

// Keeps the order of the profiles, which is the order the lookups search in: of two engines with
// the same key or name, the first is found.
EngineTable::EngineTable(std::vector<EngineProfile> profiles) {
    engines_.reserve(profiles.size());
    for (EngineProfile& profile : profiles) {
        engines_.emplace_back(std::move(profile));
    }
}

EngineTable EngineTable::FromProgramDirectory(const std::filesystem::path& program_directory,
                                              const std::filesystem::path& shared_directory) {
    std::filesystem::path file = program_directory / kEngineSettingsFileName;
    // Passing this picks the overload that does not throw. symlink_status looks at the entry
    // itself, so a link whose target is gone still counts as the user's own file and keeps the
    // shared one out.
    std::error_code error;
    // The user's own file wins whenever it is there, readable or not: an unreadable one is
    // reported rather than silently replaced by the shared one.
    if (!shared_directory.empty() &&
        !std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        // Whether the shared file exists is not checked here; ReadEngineSettingsFile deals with
        // that. With an empty shared_directory the program directory's path is kept without a look
        // at the disk.
        file = shared_directory / kEngineSettingsFileName;
    }
    // The whole file is read and checked before a table is made: a bad line applies nothing.
    return EngineTable(ReadEngineSettingsFile(file));
}

// Compares the whole key byte for byte, so other letter case or a trailing slash finds nothing.
// The pointer leads into engines_ and is good only while this table keeps its engines in place.
const Engine* EngineTable::Find(std::string_view selector_text) const {
    for (const Engine& engine : engines_) {
        if (engine.SelectorKey() == selector_text) {
            return &engine;
        }
    }
    return nullptr;
}

// Case counts here: "baidu" does not find "Baidu". FindBySelectorOrName adds the looser match.
const Engine* EngineTable::FindByName(std::string_view name) const {
    for (const Engine& engine : engines_) {
        if (engine.Profile().name == name) {
            return &engine;
        }
    }
    return nullptr;
}

// Goes from strict to loose, and the exact passes must come first: in a table with both "Soso" and
// "soso", either spelling finds its own engine, while "SOSO" reaches the last pass and fits two.
const Engine* EngineTable::FindBySelectorOrName(std::string_view selector_or_name) const {
    if (const Engine* engine = Find(selector_or_name)) {
        return engine;
    }
    if (const Engine* engine = FindByName(selector_or_name)) {
        return engine;
    }
    const Engine* found = nullptr;
    // Runs on after a first match, since only a full pass shows that no second name fits.
    for (const Engine& engine : engines_) {
        if (text::EqualIgnoringAsciiCase(engine.Profile().name, selector_or_name)) {
            if (found != nullptr) {
                return nullptr;  // two names differ only in case: the text chooses neither
            }
            found = &engine;
        }
    }
    // Null when no name fitted, the same answer as for an ambiguous text; a caller cannot tell the
    // two apart.
    return found;
}

}  // namespace velmofax::harvest
