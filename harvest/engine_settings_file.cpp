#include "harvest/engine_settings_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <optional>
#include <utility>

#include "host/file_contents.h"
#include "text/byte_text.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::harvest {
namespace {

// What is wrong with a line, as the message says it (UTF-8 here, GBK in the message).
constexpr char kNotUtf8[] = "不是 UTF-8 文字";
constexpr char kNotGbk[] = "含有 GBK 无法表示的字符";
constexpr char kBadHeader[] = "段落标题应为 [引擎名称]";
constexpr char kBadName[] = "引擎名称只能由字母、数字、“.”、“_”和“-”组成，至多 40 个字符";
constexpr char kNameCaseOfBuiltIn[] = "引擎名称与内置引擎 %1 只差大小写";
constexpr char kSectionTwice[] = "引擎 %1 的段落已在第 %2 行开始";
constexpr char kNoEquals[] = "应为“设置项 = 值”";
constexpr char kUnknownKey[] = "没有设置项 %1";
constexpr char kHostLineInSection[] = "主机行应写在第一个段落之前";
constexpr char kKeyTwice[] = "设置项 %1 已在第 %2 行给出";
constexpr char kBadSelector[] = "选择框文字应为 http:// 或 https:// 加主机名（可带端口）";
constexpr char kBadQuery[] =
    "查询地址应为 http:// 或 https://、主机名（可带端口）和以“/”开始的路径，路径只能含有 ASCII "
    "可见字符";
constexpr char kHostsTwice[] = "引擎 %1 的主机已在第 %2 行给出";
constexpr char kBadEncoding[] = "关键字编码应为 gbk、plain 或 utf8";
constexpr char kNotUrlText[] = "只能含有 ASCII 可见字符，不含空格";
constexpr char kBadNumber[] = "应为 %1 到 %2 之间的整数";
constexpr char kEmptyText[] = "文字不能为空";
constexpr char kMissingKeys[] = "新引擎缺少设置项 ";
constexpr char kSameSelector[] = "选择框文字与引擎 %1 的相同";
constexpr char kBadQuirk[] =
    "下一页规则的特例应为 none、first-one-at-third-byte 或 last-line-without-google";
constexpr char kBadSelectorText[] = "CSS 选择器不能含有换行符或控制字符";

constexpr std::size_t kMaxNameBytes = 40;
constexpr std::int64_t kMaxNumber = 1'000'000;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Names and numbers that a reason quotes are short; the line itself is quoted after it.
constexpr std::size_t kMaxQuotedNameBytes = 40;

// The reason as GBK, with "%1" and "%2" standing for the two values (UTF-8, quoted short).
std::string Reason(std::string_view utf8, std::string_view first = {},
                   std::string_view second = {}) {
    std::string reason;
    std::size_t start = 0;
    for (std::size_t at = utf8.find('%'); at != std::string_view::npos;
         at = utf8.find('%', at + 1)) {
        if (at + 1 < utf8.size() && (utf8[at + 1] == '1' || utf8[at + 1] == '2')) {
            reason += text::Gbk(utf8.substr(start, at - start));
            reason += text::QuotedInput(text::GbkFromUtf8(utf8[at + 1] == '1' ? first : second),
                                        kMaxQuotedNameBytes);
            start = at + 2;
        }
    }
    reason += text::Gbk(utf8.substr(start));
    return reason;
}

[[noreturn]] void ThrowBadLine(const std::filesystem::path& file, std::size_t line_number,
                               std::string_view line, const std::string& gbk_reason = {}) {
    std::string message = text::Gbk("引擎设置文件 ") +
                          text::QuotedInput(text::GbkFromUtf8(file.string())) + text::Gbk(" 第 ") +
                          std::to_string(line_number) + text::Gbk(" 行有误");
    if (!gbk_reason.empty()) {
        message += text::Gbk("，");
        message += gbk_reason;
    }
    message += text::Gbk("：");
    // The file is UTF-8; a line that is not is quoted as it is, which shows GBK as written.
    message += text::QuotedInput(text::IsUtf8(line) ? text::GbkFromUtf8(line) : std::string(line));
    throw UserError(message);
}

bool IsHostNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

bool IsNameByte(char c) {
    return IsHostNameByte(c) || c == '_';
}

bool IsValidPort(std::string_view port) {
    if (port.empty() || port.size() > 5 || port[0] == '0') {
        return false;
    }
    long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return value <= 65535;
}

// Visible ASCII, no space: what may stand in an address as the program writes it.
bool IsUrlText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

std::string_view TrimBlanks(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

const EngineProfile* BuiltInProfileNamed(std::string_view name) {
    for (const EngineProfile& profile : EngineProfiles()) {
        if (profile.name == name) {
            return &profile;
        }
    }
    return nullptr;
}

// "http://rest" or "https://rest": the scheme, and the rest in `rest`.
std::optional<std::string> SplitScheme(std::string_view address, std::string_view& rest) {
    for (std::string_view scheme : {std::string_view("http"), std::string_view("https")}) {
        if (address.size() > scheme.size() + 3 && address.starts_with(scheme) &&
            address.substr(scheme.size(), 3) == "://") {
            rest = address.substr(scheme.size() + 3);
            return std::string(scheme);
        }
    }
    return std::nullopt;
}

constexpr std::array<std::pair<std::string_view, NextPageRule::Quirk>, 3> kQuirkNames = {{
    {"none", NextPageRule::Quirk::kNone},
    {"first-one-at-third-byte", NextPageRule::Quirk::kFirstOneAtThirdByte},
    {"last-line-without-google", NextPageRule::Quirk::kLastLineWithoutGoogle},
}};

enum class Key {
    kSelector,
    kQuery,
    kEncoding,
    kPageParameter,
    kPageNumberFactor,
    kPageNumberOffset,
    kFirstPageSuffix,
    kLaterPageSuffix,
    kStartIndex,
    kPageLimit,
    kNextPageContains,
    kNextPageBeginsWith,
    kVerificationAddress,
    kVerificationText,
    kNextPageQuirk,
    kNextPageLink,
    kResultItem,
    kNoResultsText,
};

struct KeySpec {
    std::string_view name;
    Key key;
    bool repeatable;
    bool needed_by_new_engine;
};

constexpr std::array<KeySpec, 18> kKeys = {{
    {"Selector", Key::kSelector, false, true},
    {"Query", Key::kQuery, false, true},
    {"Encoding", Key::kEncoding, false, false},
    {"PageParameter", Key::kPageParameter, false, true},
    {"PageNumberFactor", Key::kPageNumberFactor, false, false},
    {"PageNumberOffset", Key::kPageNumberOffset, false, false},
    {"FirstPageSuffix", Key::kFirstPageSuffix, false, false},
    {"LaterPageSuffix", Key::kLaterPageSuffix, false, false},
    {"StartIndex", Key::kStartIndex, false, false},
    {"PageLimit", Key::kPageLimit, false, true},
    {"NextPageContains", Key::kNextPageContains, true, false},
    {"NextPageBeginsWith", Key::kNextPageBeginsWith, true, false},
    {"VerificationAddress", Key::kVerificationAddress, true, false},
    {"VerificationText", Key::kVerificationText, true, false},
    {"NextPageQuirk", Key::kNextPageQuirk, false, false},
    {"NextPageLink", Key::kNextPageLink, true, false},
    {"ResultItem", Key::kResultItem, true, false},
    {"NoResultsText", Key::kNoResultsText, true, false},
}};

const KeySpec* FindKey(std::string_view name) {
    for (const KeySpec& spec : kKeys) {
        if (spec.name == name) {
            return &spec;
        }
    }
    return nullptr;
}

// One host line: "Name=home" or "Name=home query".
struct HostLine {
    std::size_t number;
    std::string_view text;
    std::string name;
    std::string home_host;
    std::string query_host;
};

std::optional<HostLine> ParseHostLine(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const EngineProfile* profile = BuiltInProfileNamed(line.substr(0, equals));
    if (profile == nullptr) {
        return std::nullopt;
    }
    const std::string_view hosts = line.substr(equals + 1);
    const std::size_t space = hosts.find(' ');
    const std::string_view home = hosts.substr(0, space);
    const std::string_view query = space == std::string_view::npos ? home : hosts.substr(space + 1);
    if (!IsValidEngineHost(home) || !IsValidEngineHost(query)) {
        return std::nullopt;
    }
    return HostLine{0, line, profile->name, std::string(home), std::string(query)};
}

// One section while it is read: the profile it makes, starting from the built-in engine's (with
// its host line applied) or from the defaults of a new one.
struct Section {
    std::size_t header_line = 0;
    std::string_view header_text;
    EngineProfile profile;
    std::array<std::size_t, kKeys.size()> given_at{};  // line of each key; 0: not given
    bool later_suffix_given = false;
};

// Where an engine's selector text was last set, for the check that no two engines share one.
struct SelectorSource {
    std::size_t line_number = 0;  // 0: built in
    std::string_view line;
    bool host_line = false;
};

class SettingsParser {
public:
    explicit SettingsParser(const std::filesystem::path& file) : file_(file) {
        for (const EngineProfile& profile : EngineProfiles()) {
            profiles_.push_back(profile);
            sources_.emplace_back();
        }
    }

    std::vector<EngineProfile> Parse(std::string_view content) {
        if (content.starts_with(kByteOrderMark)) {
            content.remove_prefix(kByteOrderMark.size());
        }
        std::size_t line_number = 0;
        std::size_t start = 0;
        while (start < content.size()) {
            ++line_number;
            const std::size_t lf = content.find('\n', start);
            std::size_t end = lf == std::string_view::npos ? content.size() : lf;
            const std::size_t next = lf == std::string_view::npos ? content.size() : lf + 1;
            if (lf != std::string_view::npos && end > start && content[end - 1] == '\r') {
                --end;
            }
            const std::string_view line = content.substr(start, end - start);
            start = next;
            ReadLine(line_number, line);
        }
        EndSection();
        YieldTodaysSelectors();
        CheckSelectors();
        return std::move(profiles_);
    }

private:
    [[noreturn]] void Bad(std::size_t line_number, std::string_view line,
                          const std::string& gbk_reason = {}) const {
        ThrowBadLine(file_, line_number, line, gbk_reason);
    }

    void ReadLine(std::size_t number, std::string_view line) {
        const std::string_view trimmed = TrimBlanks(line);
        if (!section_ && !trimmed.starts_with('[')) {
            if (line.empty() || line.front() == '#') {
                return;
            }
            ReadHostLine(number, line);
            return;
        }
        if (trimmed.empty() || trimmed.front() == '#') {
            return;
        }
        if (!text::IsUtf8(line)) {
            Bad(number, line, Reason(kNotUtf8));
        }
        if (trimmed.front() == '[') {
            StartSection(number, line, trimmed);
        } else {
            ReadKeyLine(number, line, trimmed);
        }
    }

    void ReadHostLine(std::size_t number, std::string_view line) {
        std::optional<HostLine> host = ParseHostLine(line);
        if (!host) {
            Bad(number, line);
        }
        host->number = number;
        for (const HostLine& earlier : host_lines_) {
            if (earlier.name == host->name) {
                Bad(number, line);
            }
        }
        const std::size_t index = IndexOf(host->name);
        profiles_[index].home_host = host->home_host;
        profiles_[index].query_host = host->query_host;
        sources_[index] = {number, line, true};
        host_lines_.push_back(std::move(*host));
    }

    void StartSection(std::size_t number, std::string_view line, std::string_view trimmed) {
        EndSection();
        if (trimmed.size() < 2 || trimmed.back() != ']') {
            Bad(number, line, Reason(kBadHeader));
        }
        const std::string_view name = trimmed.substr(1, trimmed.size() - 2);
        if (name.empty() || name.size() > kMaxNameBytes ||
            !std::all_of(name.begin(), name.end(), IsNameByte)) {
            Bad(number, line, Reason(kBadName));
        }
        for (const EngineProfile& built_in : EngineProfiles()) {
            if (built_in.name != name && text::EqualIgnoringAsciiCase(built_in.name, name)) {
                Bad(number, line, Reason(kNameCaseOfBuiltIn, built_in.name));
            }
        }
        for (const auto& [earlier_name, earlier_line] : section_lines_) {
            if (earlier_name == name) {
                Bad(number, line, Reason(kSectionTwice, name, std::to_string(earlier_line)));
            }
        }
        section_lines_.emplace_back(std::string(name), number);

        Section section;
        section.header_line = number;
        section.header_text = line;
        if (const std::size_t index = IndexOf(name); index < profiles_.size()) {
            section.profile = profiles_[index];
        } else {
            section.profile.name = std::string(name);
        }
        section_ = std::move(section);
    }

    // A value as written, without the double quotes that may surround it.
    static std::string_view Unquoted(std::string_view value) {
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            return value.substr(1, value.size() - 2);
        }
        return value;
    }

    void ReadKeyLine(std::size_t number, std::string_view line, std::string_view trimmed) {
        const std::size_t equals = trimmed.find('=');
        if (equals == std::string_view::npos) {
            Bad(number, line, Reason(kNoEquals));
        }
        const std::string_view name = TrimBlanks(trimmed.substr(0, equals));
        const KeySpec* spec = FindKey(name);
        if (spec == nullptr) {
            Bad(number, line,
                Reason(BuiltInProfileNamed(name) != nullptr ? kHostLineInSection : kUnknownKey,
                       name));
        }
        const std::size_t slot = static_cast<std::size_t>(spec - kKeys.data());
        if (section_->given_at[slot] != 0 && !spec->repeatable) {
            Bad(number, line,
                Reason(kKeyTwice, spec->name, std::to_string(section_->given_at[slot])));
        }
        section_->given_at[slot] = number;
        const std::string_view value = Unquoted(TrimBlanks(trimmed.substr(equals + 1)));
        EngineProfile& profile = section_->profile;
        switch (spec->key) {
            case Key::kSelector:
            case Key::kQuery:
                ReadAddress(number, line, spec->key, value);
                break;
            case Key::kEncoding:
                if (value == "gbk") {
                    profile.encoding = KeywordEncoding::kUrlEncoded;
                } else if (value == "plain") {
                    profile.encoding = KeywordEncoding::kPlain;
                } else if (value == "utf8") {
                    profile.encoding = KeywordEncoding::kUtf8Percent;
                } else {
                    Bad(number, line, Reason(kBadEncoding));
                }
                break;
            case Key::kPageParameter:
                profile.page_parameter = UrlText(number, line, value);
                break;
            case Key::kFirstPageSuffix:
                profile.first_page_suffix = UrlText(number, line, value);
                break;
            case Key::kLaterPageSuffix:
                profile.later_page_suffix = UrlText(number, line, value);
                section_->later_suffix_given = true;
                break;
            case Key::kPageNumberFactor:
                profile.page_number_factor = Number(number, line, value, 1, kMaxNumber);
                break;
            case Key::kPageNumberOffset:
                profile.page_number_offset = Number(number, line, value, -kMaxNumber, kMaxNumber);
                break;
            case Key::kStartIndex:
                profile.start_index =
                    static_cast<std::int32_t>(Number(number, line, value, 0, kMaxNumber));
                break;
            case Key::kPageLimit:
                profile.limit_factor = 1;
                profile.limit = Number(number, line, value, 1, kMaxNumber);
                break;
            case Key::kNextPageContains:
            case Key::kNextPageBeginsWith:
                FirstOfKind(Key::kNextPageContains);
                (spec->key == Key::kNextPageContains ? profile.next_page.line_contains
                                                     : profile.next_page.line_begins_with)
                    .push_back(GbkText(number, line, value));
                break;
            case Key::kNextPageQuirk:
                FirstOfKind(Key::kNextPageContains);
                profile.next_page.quirk = Quirk(number, line, value);
                break;
            case Key::kVerificationAddress:
                FirstOfKind(spec->key);
                profile.verification_address_parts.push_back(GbkText(number, line, value));
                break;
            case Key::kVerificationText:
                FirstOfKind(spec->key);
                profile.verification_texts.push_back(GbkText(number, line, value));
                break;
            case Key::kNextPageLink:
                FirstOfKind(spec->key);
                profile.next_page_links.push_back(CssSelector(number, line, value));
                break;
            case Key::kResultItem:
                FirstOfKind(spec->key);
                profile.result_items.push_back(CssSelector(number, line, value));
                break;
            case Key::kNoResultsText:
                FirstOfKind(spec->key);
                profile.no_results_texts.push_back(GbkText(number, line, value));
                break;
        }
    }

    // The section's lines of one kind replace what the engine had of it as a whole: a built-in
    // engine's rule is mended by writing it anew. The text rule's lines and its quirk are one
    // kind.
    void FirstOfKind(Key key) {
        const std::size_t kind = static_cast<std::size_t>(key);
        if (kinds_given_[kind]) {
            return;
        }
        kinds_given_[kind] = true;
        EngineProfile& profile = section_->profile;
        switch (key) {
            case Key::kNextPageContains:
                profile.next_page = NextPageRule{};
                break;
            case Key::kVerificationAddress:
                profile.verification_address_parts.clear();
                break;
            case Key::kVerificationText:
                profile.verification_texts.clear();
                break;
            case Key::kNextPageLink:
                profile.next_page_links.clear();
                break;
            case Key::kResultItem:
                profile.result_items.clear();
                break;
            case Key::kNoResultsText:
                profile.no_results_texts.clear();
                break;
            default:
                break;
        }
    }

    NextPageRule::Quirk Quirk(std::size_t number, std::string_view line,
                              std::string_view value) const {
        for (const auto& [name, quirk] : kQuirkNames) {
            if (value == name) {
                return quirk;
            }
        }
        Bad(number, line, Reason(kBadQuirk));
    }

    // The browser judges whether it is CSS; a selector that is not matches nothing, and the
    // profile check says so. Here only what could never stand in one line of a selector.
    std::string CssSelector(std::size_t number, std::string_view line,
                            std::string_view value) const {
        if (std::any_of(value.begin(), value.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
            Bad(number, line, Reason(kBadSelectorText));
        }
        return GbkText(number, line, value);
    }

    void ReadAddress(std::size_t number, std::string_view line, Key key, std::string_view value) {
        EngineProfile& profile = section_->profile;
        for (const HostLine& host : host_lines_) {
            if (host.name == profile.name) {
                Bad(number, line, Reason(kHostsTwice, profile.name, std::to_string(host.number)));
            }
        }
        std::string_view rest;
        std::optional<std::string> scheme = SplitScheme(value, rest);
        if (key == Key::kSelector) {
            if (!scheme || !IsValidEngineHost(rest)) {
                Bad(number, line, Reason(kBadSelector));
            }
            profile.home_scheme = std::move(*scheme);
            profile.home_host = std::string(rest);
            selector_line_ = {number, line, false};
            return;
        }
        const std::size_t slash = scheme ? rest.find('/') : std::string_view::npos;
        if (slash == std::string_view::npos || !IsValidEngineHost(rest.substr(0, slash)) ||
            !IsUrlText(rest.substr(slash))) {
            Bad(number, line, Reason(kBadQuery));
        }
        profile.query_scheme = std::move(*scheme);
        profile.query_host = std::string(rest.substr(0, slash));
        profile.query_path = std::string(rest.substr(slash));
    }

    std::string UrlText(std::size_t number, std::string_view line, std::string_view value) const {
        if (!IsUrlText(value)) {
            Bad(number, line, Reason(kNotUrlText));
        }
        return std::string(value);
    }

    std::int64_t Number(std::size_t number, std::string_view line, std::string_view value,
                        std::int64_t smallest, std::int64_t largest) const {
        std::int64_t result = 0;
        const char* end = value.data() + value.size();
        // Eight digits at most, so that no number can overflow on the way to the range check.
        const std::size_t digits = value.starts_with('-') ? value.size() - 1 : value.size();
        const auto [ptr, error] = std::from_chars(value.data(), end, result);
        if (value.empty() || digits > 8 || error != std::errc() || ptr != end ||
            result < smallest || result > largest) {
            Bad(number, line,
                Reason(kBadNumber, std::to_string(smallest), std::to_string(largest)));
        }
        return result;
    }

    std::string GbkText(std::size_t number, std::string_view line, std::string_view value) const {
        if (value.empty()) {
            Bad(number, line, Reason(kEmptyText));
        }
        std::string gbk = text::GbkFromUtf8(value);
        if (text::Utf8FromGbk(gbk) != value) {
            Bad(number, line, Reason(kNotGbk));
        }
        return gbk;
    }

    void EndSection() {
        if (!section_) {
            return;
        }
        Section& section = *section_;
        EngineProfile& profile = section.profile;
        if (!profile.built_in) {
            std::string missing;
            for (std::size_t slot = 0; slot < kKeys.size(); ++slot) {
                if (kKeys[slot].needed_by_new_engine && section.given_at[slot] == 0) {
                    missing += missing.empty() ? "" : "、";
                    missing += kKeys[slot].name;
                }
            }
            if (profile.next_page.Empty() && profile.next_page_links.empty()) {
                missing += missing.empty() ? "" : "、";
                missing += "NextPageContains";
            }
            if (!missing.empty()) {
                Bad(section.header_line, section.header_text, text::Gbk(kMissingKeys + missing));
            }
            if (!section.later_suffix_given) {
                profile.later_page_suffix = profile.first_page_suffix;
            }
        }
        std::size_t index = IndexOf(profile.name);
        if (index == profiles_.size()) {
            profiles_.push_back(std::move(profile));
            sources_.emplace_back();
        } else {
            profiles_[index] = std::move(profile);
        }
        if (selector_line_.line_number != 0) {
            sources_[index] = selector_line_;
        }
        section_.reset();
        selector_line_ = {};
        kinds_given_ = {};
    }

    // A file written before the engines of today were built in may give one of their selector
    // texts to an engine of its own (say Baidu moved to https://www.baidu.com): the file's
    // engine keeps the text, and the built-in engine of today that the file leaves unchanged
    // steps aside, so the file keeps working as it did.
    void YieldTodaysSelectors() {
        for (std::size_t i = profiles_.size(); i-- > kOriginalEngineCount;) {
            if (!profiles_[i].built_in || sources_[i].line_number != 0) {
                continue;
            }
            const std::string key = Engine(profiles_[i]).SelectorKey();
            for (std::size_t other = 0; other < profiles_.size(); ++other) {
                if (other != i && sources_[other].line_number != 0 &&
                    Engine(profiles_[other]).SelectorKey() == key) {
                    profiles_.erase(profiles_.begin() + static_cast<std::ptrdiff_t>(i));
                    sources_.erase(sources_.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            }
        }
    }

    // Selection is by the selector text: two engines with the same one would leave the second
    // unreachable. The later of two clashing lines is the bad one (a line clashing with a
    // built-in text is bad itself); swapping two engines' hosts is fine.
    void CheckSelectors() const {
        std::vector<std::string> keys;
        for (const EngineProfile& profile : profiles_) {
            keys.push_back(Engine(profile).SelectorKey());
        }
        std::vector<std::size_t> order(profiles_.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            return sources_[a].line_number < sources_[b].line_number;
        });
        for (std::size_t i : order) {
            const SelectorSource& source = sources_[i];
            if (source.line_number == 0) {
                continue;
            }
            for (std::size_t other = 0; other < profiles_.size(); ++other) {
                if (other != i && keys[other] == keys[i] &&
                    sources_[other].line_number < source.line_number) {
                    if (source.host_line) {
                        Bad(source.line_number, source.line);
                    }
                    Bad(source.line_number, source.line,
                        Reason(kSameSelector, profiles_[other].name));
                }
            }
        }
    }

    std::size_t IndexOf(std::string_view name) const {
        for (std::size_t i = 0; i < profiles_.size(); ++i) {
            if (profiles_[i].name == name) {
                return i;
            }
        }
        return profiles_.size();
    }

    const std::filesystem::path& file_;
    std::vector<EngineProfile> profiles_;
    std::vector<SelectorSource> sources_;  // beside profiles_
    std::vector<HostLine> host_lines_;
    std::vector<std::pair<std::string, std::size_t>> section_lines_;
    std::optional<Section> section_;
    SelectorSource selector_line_;
    std::array<bool, kKeys.size()> kinds_given_{};
};

std::string_view EncodingName(KeywordEncoding encoding) {
    switch (encoding) {
        case KeywordEncoding::kPlain:
            return "plain";
        case KeywordEncoding::kUtf8Percent:
            return "utf8";
        case KeywordEncoding::kUrlEncoded:
            break;
    }
    return "gbk";
}

std::string_view QuirkName(NextPageRule::Quirk quirk) {
    for (const auto& [name, value] : kQuirkNames) {
        if (value == quirk) {
            return name;
        }
    }
    return "none";
}

// "Key = value", the value in double quotes where reading it back would lose something.
void AppendKey(std::string& section, std::string_view key, std::string_view utf8_value) {
    const bool blank_at_an_end =
        !utf8_value.empty() && (utf8_value.front() == ' ' || utf8_value.front() == '\t' ||
                                utf8_value.back() == ' ' || utf8_value.back() == '\t');
    const bool looks_quoted =
        utf8_value.size() >= 2 && utf8_value.front() == '"' && utf8_value.back() == '"';
    section.append(key).append(" =");
    if (utf8_value.empty()) {
        section += '\n';
        return;
    }
    section += ' ';
    if (blank_at_an_end || looks_quoted) {
        section.append("\"").append(utf8_value).append("\"\n");
    } else {
        section.append(utf8_value).append("\n");
    }
}

void AppendTexts(std::string& section, std::string_view key, const std::vector<std::string>& gbk) {
    for (const std::string& text : gbk) {
        AppendKey(section, key, text::Utf8FromGbk(text));
    }
}

}  // namespace

std::string ProfileSection(const EngineProfile& profile) {
    std::string section = "[" + profile.name + "]\n";
    AppendKey(section, "Selector", profile.home_scheme + "://" + profile.home_host);
    AppendKey(section, "Query",
              profile.query_scheme + "://" + profile.query_host + profile.query_path);
    AppendKey(section, "Encoding", EncodingName(profile.encoding));
    AppendKey(section, "PageParameter", profile.page_parameter);
    AppendKey(section, "PageNumberFactor", std::to_string(profile.page_number_factor));
    AppendKey(section, "PageNumberOffset", std::to_string(profile.page_number_offset));
    AppendKey(section, "FirstPageSuffix", profile.first_page_suffix);
    AppendKey(section, "LaterPageSuffix", profile.later_page_suffix);
    AppendKey(section, "StartIndex", std::to_string(profile.start_index));
    // No page index from the first whose index × factor reaches the limit: the file's limit
    // with a factor of 1.
    const std::int64_t factor = std::max<std::int64_t>(profile.limit_factor, 1);
    AppendKey(section, "PageLimit", std::to_string((profile.limit + factor - 1) / factor));
    AppendKey(section, "NextPageQuirk", QuirkName(profile.next_page.quirk));
    AppendTexts(section, "NextPageContains", profile.next_page.line_contains);
    AppendTexts(section, "NextPageBeginsWith", profile.next_page.line_begins_with);
    AppendTexts(section, "NextPageLink", profile.next_page_links);
    AppendTexts(section, "ResultItem", profile.result_items);
    AppendTexts(section, "NoResultsText", profile.no_results_texts);
    AppendTexts(section, "VerificationAddress", profile.verification_address_parts);
    AppendTexts(section, "VerificationText", profile.verification_texts);
    return section;
}

bool IsValidEngineHost(std::string_view host) {
    const std::size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        if (!IsHostNameByte(c)) {
            return false;
        }
    }
    return colon == std::string_view::npos || IsValidPort(host.substr(colon + 1));
}

std::vector<EngineProfile> ParseEngineSettings(std::string_view content,
                                               const std::filesystem::path& file) {
    return SettingsParser(file).Parse(content);
}

std::vector<EngineProfile> ReadEngineSettingsFile(const std::filesystem::path& file) {
    const std::optional<std::string> content = host::ReadFileIfPresent(file);
    if (!content) {
        // The file is optional.
        return std::vector<EngineProfile>(EngineProfiles().begin(), EngineProfiles().end());
    }
    return ParseEngineSettings(*content, file);
}

}  // namespace velmofax::harvest
