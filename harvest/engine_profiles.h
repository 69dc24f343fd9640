#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmofax::harvest {

enum class KeywordEncoding {
    kUrlEncoded,   // GBK bytes, NMURL table (space as "+")
    kPlain,        // the trimmed line itself
    kUtf8Percent,  // every byte of the UTF-8 form as %XX
};

// Which suffix follows the page number: the first page of a run, or every other page (the
// first page of each following keyword included).
enum class PageKind { kFirst, kLater };

// One engine's fixed rules: everything but its hosts.
struct EngineProfile {
    std::string_view name;  // "Baidu" ...; the name in velmofaxengines.ini, never shown
    std::string_view builtin_home_host;
    std::string_view builtin_query_host;
    std::string_view query_path;  // after the query host, up to the key that takes the keyword
    KeywordEncoding encoding;
    std::string_view page_parameter;
    std::int64_t page_number_factor;  // page number = PageIndex * factor + offset
    std::int64_t page_number_offset;
    std::string_view first_page_suffix;
    std::string_view later_page_suffix;
    std::int32_t start_index;
    std::int64_t limit_factor;  // limit reached when PageIndex * limit_factor >= limit
    std::int64_t limit;
    // The next-page rule over a processed page's lines (GBK, each at most 4096 bytes).
    bool (*offers_next_page)(std::span<const std::string> lines);
};

// The ten profiles, in the order Baidu, Google, Yahoo, Soso, Sogou, Gougou, Youdao, Live,
// Zhongsou, 114search.
std::span<const EngineProfile> EngineProfiles();

// A profile bound to its hosts: what the run asks at each of its steps.
class Engine {
public:
    Engine(const EngineProfile& profile, std::string home_host, std::string query_host);

    const EngineProfile& Profile() const { return *profile_; }
    const std::string& HomeHost() const { return home_host_; }
    const std::string& QueryHost() const { return query_host_; }
    // "http://" + home host: the engine selector's text that chooses this engine.
    const std::string& SelectorKey() const { return selector_key_; }
    // "http://" + query host + query path.
    const std::string& QueryAddress() const { return query_address_; }

    // UrlBase for a keyword text: query address + keyword text + page parameter.
    std::string Base(std::string_view keyword_text) const;
    // PageSuffix: the page number for page_index (decimal) + the suffix of that kind.
    std::string PageSuffix(std::int32_t page_index, PageKind kind) const;
    std::int32_t StartIndex() const { return profile_->start_index; }
    bool OffersNextPage(std::span<const std::string> lines) const;
    bool LimitReached(std::int32_t page_index) const;

private:
    const EngineProfile* profile_;
    std::string home_host_;
    std::string query_host_;
    std::string selector_key_;
    std::string query_address_;
};

// "不支持的搜索引擎：" + the selector text + "，请重新选择搜索引擎！" (GBK): the refusal for a
// selector text that chooses no engine.
std::string UnknownEngineMessage(std::string_view selector_text);

inline constexpr std::string_view kEngineSettingsFileName = "velmofaxengines.ini";

// The ten engines with their hosts.
class EngineTable {
public:
    // Built-in hosts.
    EngineTable();

    // Hosts from velmofaxengines.ini in the program directory, where present; an absent file,
    // or an engine without a line, keeps the built-in hosts. A bad line throws UserError naming
    // the file and the line, and nothing of the file is applied. The file's format is described
    // in engine_settings_file.h. When the program directory has no such file, the one in
    // `shared_directory` (the folder of a system-wide installed program, see
    // host::ProgramFiles) applies, where present.
    static EngineTable FromProgramDirectory(const std::filesystem::path& program_directory,
                                            const std::filesystem::path& shared_directory = {});

    // The engine whose selector key equals the selector text byte for byte, or nullptr.
    const Engine* Find(std::string_view selector_text) const;
    // By profile name ("Baidu" ...), or nullptr.
    const Engine* FindByName(std::string_view name) const;
    const std::vector<Engine>& Engines() const { return engines_; }

private:
    std::vector<Engine> engines_;
};

}  // namespace velmofax::harvest
