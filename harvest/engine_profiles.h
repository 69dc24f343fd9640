#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/next_page_rule.h"
#include "harvest/page_facts.h"

namespace velmofax::harvest {

enum class KeywordEncoding {
    kUrlEncoded,   // GBK bytes, NMURL table (space as "+")
    kPlain,        // the trimmed line itself
    kUtf8Percent,  // every byte of the UTF-8 form as %XX
};

// Which suffix follows the page number: the first page of a run, or every other page (the
// first page of each following keyword included).
enum class PageKind { kFirst, kLater };

// One engine: its addresses and rules. The built-in engines have theirs in the program;
// velmofaxengines.ini may change their hosts or rules and define further engines (see
// engine_settings_file.h). Texts are GBK.
struct EngineProfile {
    std::string name;  // "Baidu" ...; the name in velmofaxengines.ini, never shown in the window
    bool built_in = false;
    // The selector text is home_scheme + "://" + home_host; the address asked for is
    // query_scheme + "://" + query_host + query_path + keyword text + page parameter + page
    // number + suffix.
    std::string home_scheme = "http";
    std::string home_host;
    std::string query_scheme = "http";
    std::string query_host;
    std::string query_path;  // after the query host, up to the key that takes the keyword
    KeywordEncoding encoding = KeywordEncoding::kUrlEncoded;
    std::string page_parameter;
    std::int64_t page_number_factor = 1;  // page number = page_index * factor + offset
    std::int64_t page_number_offset = 0;
    std::string first_page_suffix;
    std::string later_page_suffix;
    std::int32_t start_index = 0;
    std::int64_t limit_factor = 1;  // limit reached when page_index * limit_factor >= limit
    std::int64_t limit = 1;
    // Over a processed page's lines (GBK, each at most 4096 bytes).
    NextPageRule next_page;
    // Signatures of the engine's verification page beyond the ones every engine has: parts of
    // the address it ends at, and texts it shows.
    std::vector<std::string> verification_address_parts;
    std::vector<std::string> verification_texts;
    // CSS selectors, matched by the browser in the loaded document: a usable link matching one
    // of `next_page_links` offers a further page as the text rule does; `result_items` count the
    // page's result entries. A page without entries, numbers or next page that shows none of
    // `no_results_texts` (GBK, as the engine says it found nothing) is no result page as the
    // profile knows them. Selectors are GBK like every text of the core.
    std::vector<std::string> next_page_links;
    std::vector<std::string> result_items;
    std::vector<std::string> no_results_texts;
};

// The built-in engines: the ten of the Windows edition first, then the engines of today.
inline constexpr std::size_t kOriginalEngineCount = 10;

// The built-in profiles: the ten original ones in the order Baidu, Google, Yahoo, Soso, Sogou,
// Gougou, Youdao, Live, Zhongsou, 114search, then BaiduHttps, SogouHttps, Bing and So360.
std::span<const EngineProfile> EngineProfiles();

// A profile as the run uses it, with its composed addresses.
class Engine {
public:
    explicit Engine(EngineProfile profile);

    const EngineProfile& Profile() const { return profile_; }
    const std::string& HomeHost() const { return profile_.home_host; }
    const std::string& QueryHost() const { return profile_.query_host; }
    // Home scheme + "://" + home host: the engine selector's text that chooses this engine.
    const std::string& SelectorKey() const { return selector_key_; }
    // Query scheme + "://" + query host + query path.
    const std::string& QueryAddress() const { return query_address_; }

    // url_base for a keyword text: query address + keyword text + page parameter.
    std::string Base(std::string_view keyword_text) const;
    // PageSuffix: the page number for page_index (decimal) + the suffix of that kind.
    std::string PageSuffix(std::int32_t page_index, PageKind kind) const;
    std::int32_t StartIndex() const { return profile_.start_index; }
    bool OffersNextPage(std::span<const std::string> lines) const;
    // Both rules over a page: its lines and what the browser found in its document.
    NextPageFinding FindNextPage(std::span<const std::string> lines, const PageFacts& facts) const;
    // The selectors the browser is asked to match on every page of this engine.
    PageQuery DocumentQuery() const;
    // True when one of the profile's no-results texts is on the page (GBK, byte by byte).
    bool ShowsNoResults(std::string_view page_text) const;
    bool LimitReached(std::int32_t page_index) const;

    // The engine's own verification signatures, beyond those every engine has (GBK).
    std::span<const std::string> ExtraVerificationAddressParts() const {
        return profile_.verification_address_parts;
    }
    std::span<const std::string> ExtraVerificationTexts() const {
        return profile_.verification_texts;
    }

private:
    EngineProfile profile_;
    std::string selector_key_;
    std::string query_address_;
};

// "不支持的搜索引擎：" + the selector text + "，请重新选择搜索引擎！" (GBK): the refusal for a
// selector text that chooses no engine.
std::string UnknownEngineMessage(std::string_view selector_text);

inline constexpr std::string_view kEngineSettingsFileName = "velmofaxengines.ini";

// The engines a run may use: the built-in ones in their order, then those that
// velmofaxengines.ini defines, in the file's order.
class EngineTable {
public:
    // The built-in engines as they are.
    EngineTable();
    explicit EngineTable(std::vector<EngineProfile> profiles);

    // The engines after velmofaxengines.ini in the program directory, where present; an absent
    // file, or an engine the file does not mention, keeps the built-in hosts and rules. A bad
    // line throws UserError naming the file, the line and what is wrong, and nothing of the file
    // is applied. The file's format is described in engine_settings_file.h. When the program
    // directory has no such file, the one in `shared_directory` (the folder of a system-wide
    // installed program, see host::ProgramFiles) applies, where present.
    static EngineTable FromProgramDirectory(const std::filesystem::path& program_directory,
                                            const std::filesystem::path& shared_directory = {});

    // The engine whose selector key equals the selector text byte for byte, or nullptr.
    const Engine* Find(std::string_view selector_text) const;
    // By profile name ("Baidu" ...), or nullptr.
    const Engine* FindByName(std::string_view name) const;
    // What a command line names an engine by: its selector key, else its name as given, else
    // the one name that equals it ignoring ASCII letter case ("baidu"); nullptr when none does.
    const Engine* FindBySelectorOrName(std::string_view selector_or_name) const;
    const std::vector<Engine>& Engines() const { return engines_; }

private:
    std::vector<Engine> engines_;
};

}  // namespace velmofax::harvest
