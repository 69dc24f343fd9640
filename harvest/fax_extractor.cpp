#include "harvest/fax_extractor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "harvest/number_list.h"
#include "text/byte_text.h"
#include "text/memo_lines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmofax::harvest {
namespace {

using text::IsGbkLeadByte;

constexpr bool IsAsciiLetter(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// Does the pattern match the text at `at`, a character start? Pattern letters match either case.
// Because the match begins on a character start and lead bytes are never letters, the text's
// characters line up with the pattern's, so a trail byte is only ever compared exactly.
bool MatchesAt(std::string_view text, std::size_t at, std::string_view pattern) {
    bool in_trail = false;
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        const auto p = static_cast<unsigned char>(pattern[k]);
        const auto t = static_cast<unsigned char>(text[at + k]);
        if (!in_trail && IsAsciiLetter(p)) {
            if ((t | 0x20) != (p | 0x20)) {
                return false;
            }
        } else if (t != p) {
            return false;
        }
        in_trail = !in_trail && IsGbkLeadByte(p);
    }
    return true;
}

// The first position from `from` on where the pattern's bytes match (as MatchesAt compares
// them), whether or not a character begins there.
std::size_t FindMatch(std::string_view text, std::string_view pattern, std::size_t from) {
    if (pattern.size() > text.size()) {
        return std::string_view::npos;
    }
    const std::size_t last = text.size() - pattern.size();
    const auto first = static_cast<unsigned char>(pattern[0]);
    if (!IsAsciiLetter(first)) {
        while (from <= last) {
            const void* found = std::memchr(text.data() + from, first, last - from + 1);
            if (found == nullptr) {
                return std::string_view::npos;
            }
            from = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
            if (MatchesAt(text, from, pattern)) {
                return from;
            }
            ++from;
        }
        return std::string_view::npos;
    }
    // A letter: look for either case of it.
    const auto upper = static_cast<unsigned char>(first & ~0x20);
    const auto lower = static_cast<unsigned char>(first | 0x20);
    while (from <= last) {
        const char* begin = text.data() + from;
        const std::size_t length = last - from + 1;
        const void* found_upper = std::memchr(begin, upper, length);
        const void* found_lower = std::memchr(begin, lower, length);
        if (found_upper == nullptr && found_lower == nullptr) {
            return std::string_view::npos;
        }
        const char* found =
            static_cast<const char*>(found_upper == nullptr   ? found_lower
                                     : found_lower == nullptr ? found_upper
                                                              : std::min(found_upper, found_lower));
        from = static_cast<std::size_t>(found - text.data());
        if (MatchesAt(text, from, pattern)) {
            return from;
        }
        ++from;
    }
    return std::string_view::npos;
}

// Replaces every match into `out`; returns false (leaving `out` alone) when that would change
// nothing.
bool ReplaceAllInto(std::string_view text, std::string_view pattern, std::string_view replacement,
                    std::string& out) {
    if (pattern.empty()) {
        return false;
    }
    std::size_t match = FindMatch(text, pattern, 0);
    bool replaced = false;
    std::size_t copied = 0;
    // A character start at or before the match being looked at: the text is walked character
    // by character up to each byte match to see whether a character begins there.
    std::size_t walked = 0;
    while (match != std::string_view::npos) {
        while (walked < match) {
            walked += IsGbkLeadByte(static_cast<unsigned char>(text[walked])) ? 2 : 1;
        }
        if (walked != match) {
            match = FindMatch(text, pattern, match + 1);
            continue;
        }
        // A match that reads like its replacement already (FAX: for FAX:) changes nothing.
        if (text.substr(match, pattern.size()) != replacement) {
            if (!replaced) {
                out.clear();
                replaced = true;
            }
            out.append(text.substr(copied, match - copied));
            out.append(replacement);
            copied = match + pattern.size();
        }
        walked = match + pattern.size();
        match = FindMatch(text, pattern, walked);
    }
    if (replaced) {
        out.append(text.substr(copied));
    }
    return replaced;
}

struct Replacement {
    std::string_view pattern;
    std::string_view replacement;
};

// Every way of writing a fax label becomes "FAX:", in this order. GBK bytes: 传 B4 AB, 真 D5 E6,
// ： A3 BA, （ A3 A8, ） A3 A9, 号码 BA C5 C2 EB, 至 D6 C1.
constexpr std::array<Replacement, 20> kLabelRows{{
    {"(Fax) ", "Fax"},
    {"(Fax)", "Fax"},
    {"\xA3\xA8"
     "FAX\xA3\xA9",
     "Fax"},  // （FAX）
    {";", ":"},
    {"  ", " "},                                           // two spaces become one, in one pass
    {"\xB4\xAB\xD5\xE6\xA3\xBA ", "FAX:"},                 // 传真：+ space
    {"\xB4\xAB\xD5\xE6\xA3\xBA", "FAX:"},                  // 传真：
    {"\xB4\xAB\xD5\xE6: ", "FAX:"},                        // 传真: + space
    {"\xB4\xAB\xD5\xE6:", "FAX:"},                         // 传真:
    {"\xB4\xAB\xD5\xE6 ", "FAX:"},                         // 传真 + space
    {"\xB4\xAB\xD5\xE6\xBA\xC5\xC2\xEB\xA3\xBA", "FAX:"},  // 传真号码：
    {"\xB4\xAB\xD5\xE6\xD6\xC1\xA3\xBA", "FAX:"},          // 传真至：
    {"FAX\xA3\xBA ", "FAX:"},                              // FAX：+ space
    {"FAX\xA3\xBA", "FAX:"},                               // FAX：
    {"FAX: ", "FAX:"},
    {"FAX:", "FAX:"},  // upper-cases fax: and Fax:
    {"FAX ", "FAX:"},
    {"FAX\xBA\xC5\xC2\xEB\xA3\xBA", "FAX:"},  // FAX号码：
    {"FAX\xD6\xC1\xA3\xBA", "FAX:"},          // FAX至：
    {" ", ""},                                // every remaining ASCII space goes
}};

// How far after the label the number is looked for.
constexpr std::size_t kWindowBytes = 255;
// Full-width hyphen "－"; users write it between digit groups, so it continues the number.
constexpr unsigned char kFullWidthHyphenLead = 0xA3;
constexpr unsigned char kFullWidthHyphenTrail = 0xAD;
// Full-width digits "０" to "９": A3 B0 to A3 B9.
constexpr unsigned char kFullWidthDigitLead = 0xA3;
constexpr unsigned char kFullWidthZeroTrail = 0xB0;

constexpr bool IsRunByte(unsigned char b) {
    return (b >= '0' && b <= '9') || b == '(' || b == '-' || b == '+' || b == ')';
}

// One pass of "--" to "-" over number[0, length): three hyphens in a row become two, four
// become two.
void HalveHyphenPairs(char* number, std::size_t& length) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < length;) {
        if (number[i] == '-' && i + 1 < length && number[i + 1] == '-') {
            number[out++] = '-';
            i += 2;
        } else {
            number[out++] = number[i++];
        }
    }
    length = out;
}

// Country prefixes, each tested once in this order against what the earlier ones left.
constexpr std::array<std::string_view, 6> kCountryPrefixes{"0086-", "0086", "086-",
                                                           "086",   "86-",  "86"};

constexpr std::size_t kMinNumberLength = 11;
constexpr std::size_t kMaxNumberLength = 29;
constexpr std::size_t kKeptNumberLength = 13;

constexpr bool IsDigit(unsigned char b) {
    return b >= '0' && b <= '9';
}

// The longest extension kept apart from its number.
constexpr std::size_t kMaxExtensionDigits = 6;

// The digits at text[at...], at most kMaxExtensionDigits of them and not followed by another
// digit; empty otherwise.
std::string_view ExtensionDigitsAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && IsDigit(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    if (end == at || end - at > kMaxExtensionDigits) {
        return {};
    }
    return text.substr(at, end - at);
}

// An extension written after a number: "转 8001", "分机 8001", "ext. 8001", "x8001", with
// spaces, ":" or "：" before the digits. `rest` begins right after the number.
std::string_view ExtensionWordAt(std::string_view rest) {
    std::size_t at = 0;
    while (at < rest.size() && rest[at] == ' ') {
        ++at;
    }
    const std::string_view word = rest.substr(at);
    std::size_t after = 0;
    if (word.starts_with("\xD7\xAA")) {  // 转
        after = 2;
    } else if (word.starts_with("\xB7\xD6\xBB\xFA")) {  // 分机
        after = 4;
    } else if (word.size() >= 3 && (word[0] | 0x20) == 'e' && (word[1] | 0x20) == 'x' &&
               (word[2] | 0x20) == 't') {
        after = word.size() > 3 && word[3] == '.' ? 4 : 3;
    } else if (!word.empty() && (word[0] | 0x20) == 'x') {
        after = 1;
    } else {
        return {};
    }
    at += after;
    for (;;) {
        if (at < rest.size() && (rest[at] == ' ' || rest[at] == ':')) {
            ++at;
        } else if (rest.substr(at).starts_with("\xA3\xBA")) {  // ：
            at += 2;
        } else {
            break;
        }
    }
    return ExtensionDigitsAt(rest, at);
}

}  // namespace

std::string_view ExtensionAfter(std::string_view rest) {
    return ExtensionWordAt(rest);
}

LabelledNumber NumberAfterLabel(std::string_view window) {
    // The run, with the number stage's single-character rules applied as it is read: the
    // full-width hyphen, "(" and ")" become "-", "+" goes. It is never longer than the window.
    char number[kWindowBytes];
    std::size_t length = 0;
    std::size_t i = 0;
    while (i < window.size()) {
        const auto b = static_cast<unsigned char>(window[i]);
        if (IsRunByte(b)) {
            if (b == '(' || b == ')') {
                number[length++] = '-';
            } else if (b != '+') {
                number[length++] = static_cast<char>(b);
            }
            ++i;
        } else if (b == kFullWidthHyphenLead && i + 1 < window.size() &&
                   static_cast<unsigned char>(window[i + 1]) == kFullWidthHyphenTrail) {
            number[length++] = '-';
            i += 2;
        } else {
            break;
        }
    }
    HalveHyphenPairs(number, length);
    HalveHyphenPairs(number, length);

    LabelledNumber found;
    // "-8001" after a whole 7- or 8-digit local number is an extension; so is a word such as
    // "转" and digits right after the run.
    const std::string_view run(number, length);
    const std::size_t last_hyphen = run.rfind('-');
    if (last_hyphen != std::string_view::npos && last_hyphen > 0) {
        const std::string_view tail = run.substr(last_hyphen + 1);
        const std::size_t group_start = run.find_last_of("-", last_hyphen - 1);
        const std::size_t group_length =
            last_hyphen - (group_start == std::string_view::npos ? 0 : group_start + 1);
        if (!tail.empty() && tail.size() <= kMaxExtensionDigits &&
            (group_length == 7 || group_length == 8) &&
            tail.find_first_not_of("0123456789") == std::string_view::npos) {
            found.extension.assign(tail);
        }
    }
    if (found.extension.empty()) {
        found.extension.assign(ExtensionWordAt(window.substr(i)));
    }

    std::string_view rest(number, length);
    if (rest.starts_with('-')) {
        rest.remove_prefix(1);
    }
    for (std::string_view prefix : kCountryPrefixes) {
        if (rest.starts_with(prefix)) {
            rest.remove_prefix(prefix.size());
        }
    }
    // The normal form is "0" (when the rest does not begin with one) followed by the rest,
    // less one trailing hyphen; it is measured before anything is copied.
    const std::size_t zero = rest.empty() || rest.front() != '0' ? 1 : 0;
    if (!rest.empty() && rest.back() == '-') {
        rest.remove_suffix(1);
    }
    const std::size_t full_length = zero + rest.size();
    if (full_length < kMinNumberLength || full_length > kMaxNumberLength) {
        return {};
    }
    std::string& normal = found.number;
    normal.assign(zero, '0');
    normal += rest.substr(0, kKeptNumberLength - zero);
    if (normal.back() == '-') {
        normal.pop_back();
    }
    found.run_bytes = i;
    return found;
}

namespace {

// --- The cheap test -------------------------------------------------------------------------
//
// The label search needs "FAX:" with an upper-case X. Every rule that writes "FAX:" or "Fax"
// matched 传真 or a case-blind "fax" that stood in the line as it came; any other F, A and X are
// the line's own, upper-case, and only spaces (which the last row removes) can have stood
// between them. Every one of those shapes ends in "ax", " x" (either case) or D5 E6 (真), so
// those byte pairs are searched for, and each one found is checked by looking back.

// Is a label shape ending at data[at] (one of 'x', 'X', 0xE6)? Looks back only, never past
// data[0]; it never steps over a line break, as none of the bytes it looks for is one.
bool LabelShapeEndsAt(const unsigned char* data, std::size_t at) {
    const unsigned char last = data[at];
    if (last == 0xE6) {
        // 传真, or 传 and 真 with ASCII or full-width spaces (A1 A1) between them.
        if (at < 3 || data[at - 1] != 0xD5) {
            return false;
        }
        std::size_t k = at - 1;
        while (k > 0) {
            if (data[k - 1] == ' ') {
                --k;
            } else if (k >= 2 && data[k - 1] == 0xA1 && data[k - 2] == 0xA1) {
                k -= 2;
            } else {
                break;
            }
        }
        return k >= 2 && data[k - 1] == 0xAB && data[k - 2] == 0xB4;
    }
    if (at >= 2 && (data[at - 1] | 0x20) == 'a' && (data[at - 2] | 0x20) == 'f') {
        return true;
    }
    if (last != 'X') {
        return false;
    }
    std::size_t k = at;
    while (k > 0 && data[k - 1] == ' ') {
        --k;
    }
    if (k == 0 || data[k - 1] != 'A') {
        return false;
    }
    --k;
    while (k > 0 && data[k - 1] == ' ') {
        --k;
    }
    return k > 0 && data[k - 1] == 'F';
}

// The byte pairs that every shape ends in: "ax" or " x" in any letter case, or D5 E6.
constexpr bool EndsShape(unsigned char before, unsigned char last) {
    return ((last | 0x20) == 'x' && ((before | 0x20) == 'a' || before == ' ')) ||
           (last == 0xE6 && before == 0xD5);
}

// The first position from `from` on where a label shape ends, or `size`. The byte pairs are
// searched 64 bytes at a time; each pair found is checked by looking back.
std::size_t FindLabelShape(const unsigned char* data, std::size_t from, std::size_t size) {
    std::size_t i = from;
    if (i == 0 && size > 0) {
        i = 1;  // a shape is at least two bytes long
    }
#if defined(__SSE2__)
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const __m128i lower_x = _mm_set1_epi8('x');
    const __m128i lower_a = _mm_set1_epi8('a');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i zhen_lead = _mm_set1_epi8(static_cast<char>(0xD5));
    const __m128i zhen_trail = _mm_set1_epi8(static_cast<char>(0xE6));
    // Bit k: the pair (p[k - 1], p[k]) may end a shape.
    auto pairs_at = [&](const unsigned char* p) {
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
        const __m128i x = _mm_cmpeq_epi8(_mm_or_si128(last, case_bit), lower_x);
        const __m128i a_or_space = _mm_or_si128(
            _mm_cmpeq_epi8(_mm_or_si128(before, case_bit), lower_a), _mm_cmpeq_epi8(before, space));
        const __m128i zhen =
            _mm_and_si128(_mm_cmpeq_epi8(last, zhen_trail), _mm_cmpeq_epi8(before, zhen_lead));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_and_si128(x, a_or_space), zhen))));
    };
    while (i + 64 <= size) {
        std::uint64_t mask = pairs_at(data + i) | pairs_at(data + i + 16) << 16 |
                             pairs_at(data + i + 32) << 32 | pairs_at(data + i + 48) << 48;
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (LabelShapeEndsAt(data, at)) {
                return at;
            }
            mask &= mask - 1;
        }
        i += 64;
    }
    while (i + 16 <= size) {
        std::uint64_t mask = pairs_at(data + i);
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (LabelShapeEndsAt(data, at)) {
                return at;
            }
            mask &= mask - 1;
        }
        i += 16;
    }
#endif
    for (; i < size; ++i) {
        if (EndsShape(data[i - 1], data[i]) && LabelShapeEndsAt(data, i)) {
            return i;
        }
    }
    return size;
}

// The position of the last LF in data[from, to), or `to` when there is none.
std::size_t LastLineFeed(const unsigned char* data, std::size_t from, std::size_t to) {
#if defined(__GLIBC__)
    const void* lf = ::memrchr(data + from, '\n', to - from);
    return lf == nullptr ? to
                         : static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - data);
#else
    for (std::size_t i = to; i > from; --i) {
        if (data[i - 1] == '\n') {
            return i - 1;
        }
    }
    return to;
#endif
}

// The most room the label rules keep for their next line.
constexpr std::size_t kKeptBufferBytes = 4 * text::kMaxMemoLineBytes;

const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Adds a number that passed acceptance, unless de-duplication is on and the list has it.
void Offer(std::string number, std::string_view line, NumberList& numbers, bool dedupe,
           const NumberAppended& appended, const NumberFound& found) {
    if (dedupe && numbers.Contains(number)) {
        if (found) {
            found(number, line, false);
        }
        return;
    }
    numbers.Append(std::move(number));
    const std::string& listed = numbers.At(numbers.Size() - 1);
    if (appended) {
        appended(listed);
    }
    if (found) {
        found(listed, line, true);
    }
}

std::string_view RewriteLabels(std::string_view line) {
    // Kept from line to line: a page has thousands of label lines, none needs new memory.
    thread_local std::string current;
    thread_local std::string next;
    // Page lines are at most 4096 bytes; whatever else came by last is not worth keeping room
    // for.
    if (current.capacity() > kKeptBufferBytes || next.capacity() > kKeptBufferBytes) {
        std::string().swap(current);
        std::string().swap(next);
    }
    current.assign(line);
    for (const Replacement& row : kLabelRows) {
        if (ReplaceAllInto(current, row.pattern, row.replacement, next)) {
            current.swap(next);
        }
    }
    return current;
}

// The number after the first fax label of a line as written, by the label rules.
LabelledNumber FaxByLabelRules(std::string_view line) {
    const std::string_view rewritten = RewriteLabels(line);
    const std::size_t label = rewritten.find(kFaxLabel);
    if (label == std::string_view::npos) {
        return {};
    }
    return NumberAfterLabel(rewritten.substr(label + kFaxLabel.size(), kWindowBytes));
}

}  // namespace

std::string ReplaceAllIgnoringCase(std::string_view text, std::string_view pattern,
                                   std::string_view replacement) {
    std::string out;
    if (!ReplaceAllInto(text, pattern, replacement, out)) {
        out.assign(text);
    }
    return out;
}

bool MendLineInto(std::string_view line, std::string& out) {
    // Both mends begin at a byte A3 (a full-width digit) or B4 (传); most lines hold neither.
    if (std::memchr(line.data(), kFullWidthDigitLead, line.size()) == nullptr &&
        std::memchr(line.data(), 0xB4, line.size()) == nullptr) {
        return false;
    }
    bool mended = false;
    std::size_t copied = 0;
    auto skip = [&](std::size_t from, std::size_t to, std::string_view with) {
        if (!mended) {
            out.clear();
            mended = true;
        }
        out.append(line.substr(copied, from - copied));
        out.append(with);
        copied = to;
    };
    for (std::size_t i = 0; i < line.size();) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (!IsGbkLeadByte(b) || i + 1 == line.size()) {
            ++i;
            continue;
        }
        const auto trail = static_cast<unsigned char>(line[i + 1]);
        if (b == kFullWidthDigitLead && trail >= kFullWidthZeroTrail &&
            trail <= kFullWidthZeroTrail + 9) {
            const char digit = static_cast<char>('0' + (trail - kFullWidthZeroTrail));
            skip(i, i + 2, std::string_view(&digit, 1));
            i += 2;
            continue;
        }
        if (b == 0xB4 && trail == 0xAB) {  // 传: is 真 next, after nothing but spaces?
            std::size_t k = i + 2;
            for (;;) {
                if (k < line.size() && line[k] == ' ') {
                    ++k;
                } else if (line.substr(k).starts_with("\xA1\xA1")) {  // 　
                    k += 2;
                } else {
                    break;
                }
            }
            if (k > i + 2 && line.substr(k).starts_with("\xD5\xE6")) {
                skip(i + 2, k, {});
                i = k;
                continue;
            }
        }
        i += 2;
    }
    if (mended) {
        out.append(line.substr(copied));
    }
    return mended;
}

std::string MendedLine(std::string_view line) {
    std::string out;
    if (!MendLineInto(line, out)) {
        out.assign(line);
    }
    return out;
}

LabelledNumber FaxFromLine(std::string_view line) {
    LabelledNumber found = FaxByLabelRules(line);
    if (found.number.empty()) {
        // Only a line that yields nothing as written is read again mended, so that every line
        // that yields a number as written keeps it.
        thread_local std::string mended;
        if (MendLineInto(line, mended)) {
            found = FaxByLabelRules(mended);
        }
        if (mended.capacity() > kKeptBufferBytes) {
            std::string().swap(mended);
        }
    }
    return found;
}

std::string FaxNumberFromLine(std::string_view line) {
    return FaxFromLine(line).number;
}

bool LineMayHoldFaxLabel(std::string_view line) {
    return FindLabelShape(Bytes(line), 0, line.size()) < line.size();
}

std::size_t FaxLabelShapeEnd(std::string_view line) {
    return FindLabelShape(Bytes(line), 0, line.size());
}

std::size_t NextFaxLabelShapeEnd(std::string_view text, std::size_t from) {
    return FindLabelShape(Bytes(text), from, text.size());
}

void ExtractFaxNumbers(std::span<const std::string> page_lines, std::string& fax_label,
                       NumberList& numbers, const std::function<bool()>& dedupe,
                       const NumberAppended& appended, const NumberFound& found) {
    fax_label = kFaxLabel;
    const std::size_t count = page_lines.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& line = page_lines[i];
        if (!LineMayHoldFaxLabel(line)) {
            continue;
        }
        std::string number = FaxNumberFromLine(line);
        if (!number.empty()) {
            // The switch is read for every number found: the user may change it mid-run.
            const bool skip_listed = dedupe && dedupe();
            Offer(std::move(number), line, numbers, skip_listed, appended, found);
        }
    }
}

void ExtractFaxNumbersFromText(std::string_view page_text, NumberList& numbers, bool dedupe,
                               const NumberAppended& appended) {
    const unsigned char* data = Bytes(page_text);
    const std::size_t size = page_text.size();
    // A position known to start a line at or before the next hit, so that looking back for the
    // hit's line start never walks the same bytes twice.
    std::size_t line_floor = 0;
    std::size_t from = 0;
    while (from < size) {
        const std::size_t hit = FindLabelShape(data, from, size);
        if (hit == size) {
            break;
        }
        std::size_t start = line_floor;
        if (const std::size_t lf = LastLineFeed(data, line_floor, hit); lf < hit) {
            start = lf + 1;
        }
        const void* lf = std::memchr(data + hit, '\n', size - hit);
        std::size_t end = size;
        std::size_t next = size;
        if (lf != nullptr) {
            end = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - data);
            next = end + 1;
            // The same line as the page text memo gives it: CR LF ends it, a lone CR stays.
            if (end > start && data[end - 1] == '\r') {
                --end;
            }
        }
        const std::string_view line =
            page_text.substr(start, std::min(end - start, text::kMaxMemoLineBytes));
        if (LineMayHoldFaxLabel(line)) {
            std::string number = FaxNumberFromLine(line);
            if (!number.empty()) {
                Offer(std::move(number), line, numbers, dedupe, appended, {});
            }
        }
        line_floor = next;
        from = next;
    }
}

}  // namespace velmofax::harvest
