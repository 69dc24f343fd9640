#include "harvest/contact_extractor.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "harvest/fax_extractor.h"
#include "harvest/number_list.h"
#include "text/byte_text.h"
#include "text/gbk_codec.h"
#include "text/memo_lines.h"

namespace velmofax::harvest {
namespace {

using text::IsGbkLeadByte;

constexpr std::array<std::string_view, 5> kKindNames{"fax", "phone", "mobile", "hotline", "email"};

constexpr bool IsDigit(unsigned char b) {
    return b >= '0' && b <= '9';
}

constexpr bool IsAsciiLetter(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

unsigned char ByteAt(std::string_view text, std::size_t at) {
    return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
}

// The length of the character at `at`: two bytes for a GBK lead byte with a byte after it.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
    return IsGbkLeadByte(ByteAt(text, at)) && at + 1 < text.size() ? 2 : 1;
}

// The full-width hyphen "－", which pages write between digit groups.
constexpr std::string_view kFullWidthHyphen = "\xA3\xAD";

// The length of a separator between digit groups at `at` (a space, "-" or "－"), or 0.
std::size_t DigitGroupSeparatorAt(std::string_view text, std::size_t at) {
    const unsigned char b = ByteAt(text, at);
    if (b == ' ' || b == '-') {
        return 1;
    }
    return text.substr(at).starts_with(kFullWidthHyphen) ? 2 : 0;
}

// The digits of a number written from `at` on, with single separators between digit groups,
// up to `wanted` digits. Returns where the number ends (after its last digit), or npos when
// fewer digits are written or another digit follows right after them.
std::size_t ReadDigits(std::string_view text, std::size_t at, std::size_t wanted,
                       std::string& digits) {
    digits.clear();
    std::size_t i = at;
    while (digits.size() < wanted) {
        if (IsDigit(ByteAt(text, i))) {
            digits += text[i++];
            continue;
        }
        const std::size_t separator = DigitGroupSeparatorAt(text, i);
        if (digits.empty() || separator == 0 || !IsDigit(ByteAt(text, i + separator))) {
            return std::string_view::npos;
        }
        i += separator;
    }
    if (IsDigit(ByteAt(text, i)) ||
        (ByteAt(text, i) == '.' && IsDigit(ByteAt(text, i + 1)))) {  // a price's decimals
        return std::string_view::npos;
    }
    return i;
}

// The digits written right before text[at], back to the first non-digit, when they are a
// country code's few; more of them give an empty text. (A digit is never a GBK second byte.)
std::string_view CountryCodeBefore(std::string_view text, std::size_t at) {
    constexpr std::size_t kLongestCode = 4;
    std::size_t start = at;
    while (start > 0 && IsDigit(ByteAt(text, start - 1))) {
        if (at - start == kLongestCode) {
            return {};
        }
        --start;
    }
    return text.substr(start, at - start);
}

// Whether a number may begin at `at`, judged by what stands before it: nothing, or anything
// but a digit or a digit and a hyphen, which would make it part of a longer number. A country
// code 86 or 0086 right before it is allowed.
bool NumberMayBeginAt(std::string_view text, std::size_t at) {
    auto country_code = [](std::string_view digits) { return digits == "86" || digits == "0086"; };
    if (at == 0) {
        return true;
    }
    if (IsDigit(ByteAt(text, at - 1))) {
        return country_code(CountryCodeBefore(text, at));
    }
    std::size_t hyphen = 0;
    if (ByteAt(text, at - 1) == '-') {
        hyphen = 1;
    } else if (at >= 2 && text.substr(at - 2, 2) == kFullWidthHyphen) {
        hyphen = 2;
    }
    if (hyphen != 0 && at > hyphen && IsDigit(ByteAt(text, at - hyphen - 1))) {
        return country_code(CountryCodeBefore(text, at - hyphen));
    }
    return true;
}

// The labels of an ordinary telephone number, GBK; "TEL" is looked for apart.
const std::array<std::string, 3>& PhoneLabels() {
    static const std::array<std::string, 3> labels{text::Gbk("电话"), text::Gbk("总机"),
                                                   text::Gbk("座机")};
    return labels;
}

// How far after a phone label the number is looked for, as for a fax label.
constexpr std::size_t kWindowBytes = 255;

// The length of a phone label at `at`, a character start, or 0. "TEL" in any letter case,
// alone or as "Telephone", not inside a longer word ("HOTEL", "TELEFAX").
std::size_t PhoneLabelAt(std::string_view text, std::size_t at) {
    const unsigned char lead = ByteAt(text, at);
    if (lead == 0xB5 || lead == 0xD7) {
        // 电话, 总机, 座机: the second character is 话 (BB B0) or 机 (BB FA).
        if (ByteAt(text, at + 2) != 0xBB ||
            (ByteAt(text, at + 3) != 0xB0 && ByteAt(text, at + 3) != 0xFA)) {
            return 0;
        }
        for (const std::string& label : PhoneLabels()) {
            if (text.substr(at).starts_with(label)) {
                std::size_t end = at + label.size();
                if (text.substr(end).starts_with("\xBA\xC5\xC2\xEB")) {  // 号码
                    end += 4;
                }
                return end - at;
            }
        }
        return 0;
    }
    const unsigned char first = ByteAt(text, at);
    if ((first | 0x20) != 't' || (ByteAt(text, at + 1) | 0x20) != 'e' ||
        (ByteAt(text, at + 2) | 0x20) != 'l') {
        return 0;
    }
    if (at > 0 && IsAsciiLetter(ByteAt(text, at - 1))) {
        return 0;
    }
    std::size_t end = at + 3;
    constexpr std::string_view kPhone = "ephone";
    if (text.size() - end >= kPhone.size() &&
        std::equal(kPhone.begin(), kPhone.end(), text.begin() + static_cast<std::ptrdiff_t>(end),
                   [](char p, char t) { return (t | 0x20) == p; })) {
        end += kPhone.size();
    }
    return IsAsciiLetter(ByteAt(text, end)) ? 0 : end - at;
}

// The phone number after a label that ends at `at`: separators (spaces, ":", "：", ".")
// skipped, then the fax rules' number with every space of the window dropped, as they drop it.
LabelledNumber PhoneAfterLabel(std::string_view text, std::size_t at) {
    for (;;) {
        const unsigned char b = ByteAt(text, at);
        if (b == ' ' || b == ':' || b == '.') {
            ++at;
        } else if (text.substr(at).starts_with("\xA3\xBA")) {
            at += 2;
        } else {
            break;
        }
    }
    std::string window;
    for (const char c : text.substr(at, kWindowBytes)) {
        if (c != ' ') {  // never a second byte: those are 0x40 and above
            window += c;
        }
    }
    return NumberAfterLabel(window);
}

// The e-mail address whose "@" stands at `at`, or empty. `local_start` is where the run of
// address characters before it began (a character start).
std::string EmailAround(std::string_view text, std::size_t local_start, std::size_t at,
                        std::size_t& end) {
    auto is_domain = [](unsigned char b) {
        return IsAsciiLetter(b) || IsDigit(b) || b == '-' || b == '.';
    };
    while (local_start < at && (text[local_start] == '.' || text[local_start] == '-')) {
        ++local_start;
    }
    if (local_start == at || text[at - 1] == '.') {
        return {};
    }
    end = at + 1;
    while (end < text.size() && is_domain(ByteAt(text, end))) {
        ++end;
    }
    while (end > at + 1 && (text[end - 1] == '.' || text[end - 1] == '-')) {
        --end;
    }
    const std::string_view domain = text.substr(at + 1, end - at - 1);
    const std::size_t last_dot = domain.rfind('.');
    if (domain.empty() || domain.front() == '.' || last_dot == std::string_view::npos ||
        domain.find("..") != std::string_view::npos) {
        return {};
    }
    const std::string_view top = domain.substr(last_dot + 1);
    if (top.size() < 2 || !std::all_of(top.begin(), top.end(), [](char c) {
            return IsAsciiLetter(static_cast<unsigned char>(c));
        })) {
        return {};
    }
    std::string address(text.substr(local_start, at + 1 - local_start));
    for (const char c : domain) {
        address += static_cast<char>(IsAsciiLetter(static_cast<unsigned char>(c)) ? c | 0x20 : c);
    }
    return address;
}

// The number's digits, less a leading 0: a fax or phone number and the same number found as a
// mobile or hotline one compare equal.
std::string DigitsOf(std::string_view value) {
    std::string digits;
    for (const char c : value) {
        if (IsDigit(static_cast<unsigned char>(c))) {
            digits += c;
        }
    }
    if (digits.starts_with('0')) {
        digits.erase(0, 1);
    }
    return digits;
}

// Every find of the kinds other than fax in a line, in the order they stand.
constexpr bool IsEmailLocalByte(unsigned char b) {
    return IsAsciiLetter(b) || IsDigit(b) || b == '.' || b == '_' || b == '%' || b == '+' ||
           b == '-';
}

// What a character's first byte may begin, for the scan: most characters begin nothing and are
// passed over at once.
enum ScanRole : std::uint8_t {
    kPhoneLabelFirst = 1,  // 电 (B5), 总 or 座 (D7), or a T
    kNumberFirst = 2,      // 1 (a mobile), 4 or 8 (a hotline)
    kEmailByte = 4,        // part of an address, "@" included
};

constexpr std::array<std::uint8_t, 256> kScanRoles = [] {
    std::array<std::uint8_t, 256> roles{};
    roles[0xB5] = roles[0xD7] = roles['t'] = roles['T'] = kPhoneLabelFirst;
    roles['1'] = roles['4'] = roles['8'] = kNumberFirst;
    for (unsigned b = 0; b < 256; ++b) {
        if (IsEmailLocalByte(static_cast<unsigned char>(b)) || b == '@') {
            roles[b] |= kEmailByte;
        }
    }
    return roles;
}();

void ScanOtherKinds(std::string_view text, ContactKinds kinds, std::vector<ContactFind>& finds) {
    std::string digits;
    // E-mail addresses are looked for only in lines with an "@".
    const bool email =
        kinds.Has(ContactKind::kEmail) && std::memchr(text.data(), '@', text.size()) != nullptr;
    const std::uint8_t roles =
        (kinds.Has(ContactKind::kPhone) ? kPhoneLabelFirst : 0) |
        (kinds.Has(ContactKind::kMobile) || kinds.Has(ContactKind::kHotline) ? kNumberFirst : 0) |
        (email ? kEmailByte : 0);
    // Where the current run of e-mail address characters began (npos: none runs).
    std::size_t local_start = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = ByteAt(text, i);
        if ((kScanRoles[b] & roles) == 0) {
            local_start = std::string_view::npos;
            i += IsGbkLeadByte(b) && i + 1 < text.size() ? 2 : 1;
            continue;
        }
        if ((roles & kPhoneLabelFirst) != 0 && (kScanRoles[b] & kPhoneLabelFirst) != 0) {
            if (const std::size_t label = PhoneLabelAt(text, i); label != 0) {
                LabelledNumber number = PhoneAfterLabel(text, i + label);
                if (!number.number.empty()) {
                    finds.push_back({ContactKind::kPhone,
                                     std::move(number.number),
                                     std::move(number.extension),
                                     {},
                                     i});
                }
                i += label;
                local_start = std::string_view::npos;
                continue;
            }
        }
        if (email) {
            if (b == '@' && local_start != std::string_view::npos) {
                std::size_t end = 0;
                std::string address = EmailAround(text, local_start, i, end);
                if (!address.empty()) {
                    finds.push_back({ContactKind::kEmail, std::move(address), {}, {}, local_start});
                    i = end;
                    local_start = std::string_view::npos;
                    continue;
                }
            }
            if (IsEmailLocalByte(b)) {
                if (local_start == std::string_view::npos) {
                    local_start = i;
                }
            } else {
                local_start = std::string_view::npos;
            }
        }
        if ((roles & kNumberFirst) != 0 && (kScanRoles[b] & kNumberFirst) != 0 &&
            NumberMayBeginAt(text, i)) {
            if (kinds.Has(ContactKind::kMobile) && b == '1' && ByteAt(text, i + 1) >= '3' &&
                ByteAt(text, i + 1) <= '9') {
                if (const std::size_t end = ReadDigits(text, i, 11, digits);
                    end != std::string_view::npos) {
                    finds.push_back({ContactKind::kMobile, digits, {}, {}, i});
                    i = end;
                    local_start = std::string_view::npos;
                    continue;
                }
            }
            if (kinds.Has(ContactKind::kHotline) && (b == '4' || b == '8') &&
                text.substr(i + 1).starts_with("00")) {
                if (const std::size_t end = ReadDigits(text, i, 10, digits);
                    end != std::string_view::npos) {
                    std::string value =
                        digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" + digits.substr(6);
                    finds.push_back({ContactKind::kHotline,
                                     std::move(value),
                                     std::string(ExtensionAfter(text.substr(end))),
                                     {},
                                     i});
                    i = end;
                    local_start = std::string_view::npos;
                    continue;
                }
            }
        }
        i += CharacterLength(text, i);
    }
}

// The characters a company's name is made of: CJK characters, Latin letters and digits (ASCII
// or full-width) and brackets.
bool IsNameCharacter(std::string_view text, std::size_t at) {
    const unsigned char b = ByteAt(text, at);
    if (!IsGbkLeadByte(b)) {
        return IsAsciiLetter(b) || IsDigit(b) || b == '(' || b == ')';
    }
    if (at + 1 >= text.size()) {
        return false;
    }
    const unsigned char trail = ByteAt(text, at + 1);
    if (b == 0xA3) {  // full-width digits, letters, （ and ）
        return (trail >= 0xB0 && trail <= 0xB9) || (trail >= 0xC1 && trail <= 0xDA) ||
               (trail >= 0xE1 && trail <= 0xFA) || trail == 0xA8 || trail == 0xA9;
    }
    if (b == 0xA1) {  // 【 and 】
        return trail == 0xBE || trail == 0xBF;
    }
    if (b >= 0xB0 && b <= 0xF7 && trail >= 0xA1) {  // GB2312 characters
        return true;
    }
    if (b >= 0x81 && b <= 0xA0) {  // GBK's further characters
        return trail >= 0x40 && trail != 0x7F;
    }
    if (b >= 0xAA && b <= 0xFE) {
        return trail >= 0x40 && trail <= 0xA0 && trail != 0x7F;
    }
    return false;
}

const std::vector<std::string>& CompanyEndings() {
    static const std::vector<std::string> endings = [] {
        std::vector<std::string> gbk;
        for (const char* ending : {"有限公司", "股份有限公司", "公司", "集团", "厂", "商行",
                                   "经营部", "研究院", "研究所", "医院", "学校", "协会", "中心"}) {
            gbk.push_back(text::Gbk(ending));
        }
        return gbk;
    }();
    return endings;
}

// Every ending's last character, to pass over the boundaries where none ends.
bool MayEndCompany(std::string_view text, std::size_t last_character) {
    // Each last character as its two bytes in one number.
    static const std::vector<std::uint16_t> lasts = [] {
        std::vector<std::uint16_t> characters;
        for (const std::string& ending : CompanyEndings()) {
            const auto last = static_cast<std::uint16_t>(
                static_cast<unsigned char>(ending[ending.size() - 2]) << 8 |
                static_cast<unsigned char>(ending.back()));
            if (std::find(characters.begin(), characters.end(), last) == characters.end()) {
                characters.push_back(last);
            }
        }
        return characters;
    }();
    const auto character = static_cast<std::uint16_t>(ByteAt(text, last_character) << 8 |
                                                      ByteAt(text, last_character + 1));
    return std::find(lasts.begin(), lasts.end(), character) != lasts.end();
}

// How many bytes of the text are ASCII digits or A3 (the lead byte of full-width digits).
std::size_t DigitLikeBytes(std::string_view text) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8('9');
    const __m128i wide = _mm_set1_epi8(static_cast<char>(0xA3));
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i digit = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, zero), v),
                                            _mm_cmpeq_epi8(_mm_min_epu8(v, nine), v));
        const __m128i hit = _mm_or_si128(digit, _mm_cmpeq_epi8(v, wide));
        count += static_cast<std::size_t>(
            __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(hit))));
    }
#endif
    for (; i < text.size(); ++i) {
        count += (data[i] >= '0' && data[i] <= '9') || data[i] == 0xA3 ? 1 : 0;
    }
    return count;
}

// Whether a mobile number (1 and 3 to 9) or a hotline number (400, 800) may begin in the line:
// ASCII digits as they stand, or any full-width character, which may be a full-width digit.
bool MayBeginMobileOrHotline(std::string_view line) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const unsigned char b = ByteAt(line, i);
        const unsigned char next = ByteAt(line, i + 1);
        if (b == 0xA3 || (b == '1' && next >= '3' && next <= '9') ||
            ((b == '4' || b == '8') && next == '0' && ByteAt(line, i + 2) == '0')) {
            return true;
        }
    }
    return false;
}

constexpr std::size_t kMaxCompanyCharacters = 40;
constexpr std::size_t kMinCompanyNameCharacters = 2;

// A line's characters up to some position: where each begins (and, last, where the last one
// ends), and whether each may be part of a company's name. Built once for all finds of a line.
struct LineCharacters {
    LineCharacters(std::string_view line, std::size_t up_to) {
        std::size_t i = 0;
        while (i < up_to) {
            starts.push_back(i);
            in_name.push_back(IsNameCharacter(line, i));
            i += CharacterLength(line, i);
        }
        starts.push_back(std::min(i, line.size()));
    }
    std::size_t Count() const { return starts.size() - 1; }
    // How many characters begin before `position`.
    std::size_t CountBefore(std::size_t position) const {
        return static_cast<std::size_t>(
            std::lower_bound(starts.begin(), starts.end() - 1, position) - starts.begin());
    }

    std::vector<std::size_t> starts;
    std::vector<bool> in_name;
};

// The company whose name ends nearest before the first `count` characters end.
std::string CompanyEndingBefore(std::string_view line, const LineCharacters& characters,
                                std::size_t count) {
    const std::vector<std::size_t>& starts = characters.starts;
    // The nearest ending first: for each character boundary from the right, any ending that
    // finishes there.
    for (std::size_t boundary = count; boundary > 0; --boundary) {
        if (starts[boundary] - starts[boundary - 1] != 2 ||
            !MayEndCompany(line, starts[boundary - 1])) {
            continue;
        }
        for (const std::string& ending : CompanyEndings()) {
            const std::size_t length = ending.size() / 2;
            if (length > boundary) {
                continue;
            }
            const std::size_t first = boundary - length;
            if (starts[boundary] - starts[first] != ending.size() ||
                line.compare(starts[first], ending.size(), ending) != 0) {
                continue;
            }
            std::size_t name_start = first;
            while (name_start > 0 && characters.in_name[name_start - 1] &&
                   boundary - (name_start - 1) <= kMaxCompanyCharacters) {
                --name_start;
            }
            if (first - name_start >= kMinCompanyNameCharacters) {
                return std::string(
                    line.substr(starts[name_start], starts[boundary] - starts[name_start]));
            }
        }
    }
    return {};
}

}  // namespace

std::string_view ContactKindName(ContactKind kind) {
    return kKindNames[static_cast<std::size_t>(kind)];
}

std::optional<ContactKind> ContactKindNamed(std::string_view name) {
    for (const ContactKind kind : kEveryContactKind) {
        if (ContactKindName(kind) == name) {
            return kind;
        }
    }
    return std::nullopt;
}

std::optional<ContactKinds> ParseContactKinds(std::string_view list, std::string* bad_name) {
    if (bad_name != nullptr) {
        bad_name->clear();
    }
    ContactKinds kinds;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        while (!name.empty() && name.front() == ' ') {
            name.remove_prefix(1);
        }
        while (!name.empty() && name.back() == ' ') {
            name.remove_suffix(1);
        }
        if (name == "all") {
            kinds = ContactKinds::All();
        } else if (const std::optional<ContactKind> kind = ContactKindNamed(name)) {
            kinds.Add(*kind);
        } else {
            if (bad_name != nullptr) {
                bad_name->assign(name);
            }
            return std::nullopt;
        }
    }
    if (kinds.Empty()) {
        return std::nullopt;
    }
    return kinds;
}

std::string BadContactKindsMessage(std::string_view bad_name) {
    std::string message = bad_name.empty()
                              ? std::string("--kinds: an empty kind")
                              : "--kinds: \"" + std::string(bad_name) + "\" is no kind";
    return message + " (fax, phone, mobile, hotline, email or all)";
}

std::string ContactKindsList(ContactKinds kinds) {
    std::string list;
    for (const ContactKind kind : kEveryContactKind) {
        if (kinds.Has(kind)) {
            if (!list.empty()) {
                list += ',';
            }
            list += ContactKindName(kind);
        }
    }
    return list;
}

std::string CompanyBefore(std::string_view line, std::size_t position) {
    const LineCharacters characters(line, std::min(position, line.size()));
    return CompanyEndingBefore(line, characters, characters.Count());
}

bool LineMayHoldContact(std::string_view line, ContactKinds kinds) {
    if (kinds.IsFaxOnly()) {
        return LineMayHoldFaxLabel(line);
    }
    // An e-mail address holds "@"; a mobile or hotline number 10 digits at least, ASCII or
    // full-width (A3 B0..B9: every A3 byte is counted); a phone number 5 digits at least (its
    // normal form has 11 characters, hyphens at most every other one) after a label, whose last
    // character is 话 (BB B0) or 机 (BB FA), or "tel" in any case.
    if (kinds.Has(ContactKind::kEmail) && std::memchr(line.data(), '@', line.size()) != nullptr) {
        return true;
    }
    const std::size_t digits = DigitLikeBytes(line);
    if ((kinds.Has(ContactKind::kMobile) || kinds.Has(ContactKind::kHotline)) && digits >= 10 &&
        MayBeginMobileOrHotline(line)) {
        return true;
    }
    if (kinds.Has(ContactKind::kPhone) && digits >= 5) {
        for (std::size_t i = 1; i < line.size(); ++i) {
            const auto b = static_cast<unsigned char>(line[i]);
            const auto before = static_cast<unsigned char>(line[i - 1]);
            if (((b == 0xB0 || b == 0xFA) && before == 0xBB) ||
                ((b | 0x20) == 'l' && (before | 0x20) == 'e' && i >= 2 &&
                 (static_cast<unsigned char>(line[i - 2]) | 0x20) == 't')) {
                return true;
            }
        }
    }
    return kinds.Has(ContactKind::kFax) && LineMayHoldFaxLabel(line);
}

std::vector<ContactFind> ContactsFromLine(std::string_view line, ContactKinds kinds) {
    std::vector<ContactFind> finds;
    std::string mended;
    const std::string_view read = MendLineInto(line, mended) ? std::string_view(mended) : line;
    if (kinds.Has(ContactKind::kFax)) {
        if (const std::size_t shape = FaxLabelShapeEnd(line); shape < line.size()) {
            LabelledNumber fax = FaxFromLine(line);
            if (!fax.number.empty()) {
                // Where the label stands in the line as read (mended, it may have moved).
                const std::size_t position =
                    read.data() == line.data() ? shape : FaxLabelShapeEnd(read);
                finds.push_back({ContactKind::kFax,
                                 std::move(fax.number),
                                 std::move(fax.extension),
                                 {},
                                 position});
            }
        }
    }
    if (!kinds.IsFaxOnly()) {
        ScanOtherKinds(read, kinds, finds);
        // One number, one find: a fax number is not a mobile or hotline find as well, and a
        // mobile or hotline number is not a phone find as well.
        std::vector<std::string> fax_digits;
        std::vector<std::string> plain_digits;
        for (std::size_t k = 0; k < finds.size(); ++k) {
            const ContactKind kind = finds[k].kind;
            if (kind == ContactKind::kFax) {
                fax_digits.push_back(DigitsOf(finds[k].value));
            } else if (kind == ContactKind::kMobile || kind == ContactKind::kHotline) {
                plain_digits.push_back(DigitsOf(finds[k].value));
            }
        }
        auto among = [](const std::vector<std::string>& list, const std::string& digits) {
            return std::find(list.begin(), list.end(), digits) != list.end();
        };
        std::erase_if(finds, [&](const ContactFind& find) {
            switch (find.kind) {
                case ContactKind::kMobile:
                case ContactKind::kHotline:
                    return among(fax_digits, DigitsOf(find.value));
                case ContactKind::kPhone:
                    return among(plain_digits, DigitsOf(find.value));
                default:
                    return false;
            }
        });
        std::stable_sort(
            finds.begin(), finds.end(),
            [](const ContactFind& a, const ContactFind& b) { return a.position < b.position; });
    }
    if (!finds.empty()) {
        std::size_t last = 0;
        for (const ContactFind& find : finds) {
            last = std::max(last, find.position);
        }
        const LineCharacters characters(read, std::min(last, read.size()));
        for (ContactFind& find : finds) {
            find.company =
                CompanyEndingBefore(read, characters, characters.CountBefore(find.position));
        }
    }
    return finds;
}

void ExtractContacts(std::span<const std::string> page_lines, ContactKinds kinds,
                     NumberList& numbers, const std::function<bool()>& dedupe,
                     const std::function<void(const std::string&)>& appended,
                     const ContactListed& found) {
    for (const std::string& line : page_lines) {
        if (!LineMayHoldContact(line, kinds)) {
            continue;
        }
        for (ContactFind& find : ContactsFromLine(line, kinds)) {
            const auto kind = static_cast<std::uint8_t>(find.kind);
            // The switch is read for every find: the user may change it mid-run.
            if (dedupe && dedupe() && numbers.Contains(find.value, kind)) {
                if (found) {
                    found(find, line, false);
                }
                continue;
            }
            numbers.Append(find.value, kind);
            if (appended) {
                appended(numbers.At(numbers.Size() - 1));
            }
            if (found) {
                found(find, line, true);
            }
        }
    }
}

void ExtractContactsFromText(std::string_view page_text, ContactKinds kinds,
                             const ContactFound& found) {
    // Fax label shapes are looked for over the whole text at once, as the fax numbers' own
    // extraction does, rather than line by line.
    ContactKinds others = kinds;
    others.Remove(ContactKind::kFax);
    const bool fax = kinds.Has(ContactKind::kFax);
    std::size_t next_shape = fax ? NextFaxLabelShapeEnd(page_text, 0) : page_text.size();
    std::size_t start = 0;
    while (start < page_text.size()) {
        const std::size_t lf = page_text.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? page_text.size() : lf;
        const std::size_t next = lf == std::string_view::npos ? page_text.size() : lf + 1;
        // The same line as the page text memo gives it: CR LF ends it, a lone CR stays.
        if (lf != std::string_view::npos && end > start && page_text[end - 1] == '\r') {
            --end;
        }
        const std::string_view line =
            page_text.substr(start, std::min(end - start, text::kMaxMemoLineBytes));
        bool shape_in_line = false;
        if (next_shape < next) {
            shape_in_line = next_shape < start + line.size();
            next_shape =
                next < page_text.size() ? NextFaxLabelShapeEnd(page_text, next) : page_text.size();
        }
        if (shape_in_line || (!others.Empty() && LineMayHoldContact(line, others))) {
            for (ContactFind& find : ContactsFromLine(line, kinds)) {
                found(find, line);
            }
        }
        start = next;
    }
}

}  // namespace velmofax::harvest
