#include "files/merge_order.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <string>

#include "text/gbk_codec.h"

namespace velmofax::files {
namespace {

// Characters of a short key are coded so that the codes, read as bits, sort like the characters
// and none is the start of another: a digit is one nibble 0010..1011; a symbol before the digits
// is 0001 and five bits of its rank, a letter after them 1100 and five bits. Nibble 0000 ends the
// characters when hyphen weights follow; without them the key simply ends (zero bits).
enum class CharKind : std::uint8_t { kOther, kCoded, kHyphen, kApostrophe };

struct CharCode {
    std::uint16_t code = 0;
    std::uint8_t length = 0;
    CharKind kind = CharKind::kOther;
};

constexpr std::array<CharCode, 256> MakeCharCodes() {
    std::array<CharCode, 256> codes{};
    const std::size_t first_digit = kAsciiCollationSequence.find('0');
    for (std::size_t rank = 0; rank < kAsciiCollationSequence.size(); ++rank) {
        const char c = kAsciiCollationSequence[rank];
        CharCode entry{0, 0, CharKind::kCoded};
        if (c >= '0' && c <= '9') {
            entry.code = static_cast<std::uint16_t>(2 + (rank - first_digit));
            entry.length = 4;
        } else if (rank < first_digit) {
            entry.code = static_cast<std::uint16_t>((1u << 5) | rank);
            entry.length = 9;
        } else {
            entry.code = static_cast<std::uint16_t>((12u << 5) | (rank - first_digit - 10));
            entry.length = 9;
        }
        codes[static_cast<unsigned char>(c)] = entry;
        if (c >= 'a' && c <= 'z') {
            codes[static_cast<unsigned char>(c - 'a' + 'A')] = entry;
        }
    }
    codes['-'].kind = CharKind::kHyphen;
    codes['\''].kind = CharKind::kApostrophe;
    return codes;
}

constexpr std::array<CharCode, 256> kCharCodes = MakeCharCodes();

constexpr bool CodesFitTheirNibbles() {
    const std::size_t first_digit = kAsciiCollationSequence.find('0');
    if (first_digit > 32 || kAsciiCollationSequence.size() - first_digit - 10 > 32) {
        return false;
    }
    for (std::size_t i = 0; i < 10; ++i) {
        if (kAsciiCollationSequence[first_digit + i] != static_cast<char>('0' + i)) {
            return false;
        }
    }
    for (int c = 0x20; c < 0x7F; ++c) {
        if (kCharCodes[static_cast<unsigned char>(c)].kind == CharKind::kOther) {
            return false;
        }
    }
    return true;
}
static_assert(CodesFitTheirNibbles(), "the short-key code needs the digits together, in order");

// Collects the first 95 bits of a code; the 96th bit of the key says whether more was cut off.
// Bits gather in one word, first for the key's high 64 bits, then for the 31 of its low part.
class ShortKeyWriter {
public:
    void Put(std::uint64_t code, int length) {
        if (bits_ + length <= capacity_) {
            word_ = (word_ << length) | code;
            bits_ += length;
            return;
        }
        PutAcrossTheEnd(code, length);
    }
    bool Full() const { return truncated_; }
    ShortKey Key() const {
        ShortKey key;
        if (capacity_ == 64) {
            key.high = bits_ == 0 ? 0 : word_ << (64 - bits_);
        } else {
            key.high = high_;
            key.low = static_cast<std::uint32_t>(word_ << (32 - bits_));
        }
        key.low |= truncated_ ? 1u : 0u;
        return key;
    }

private:
    void PutAcrossTheEnd(std::uint64_t code, int length) {
        if (truncated_) {
            return;
        }
        const int room = capacity_ - bits_;  // less than length, which is at most 32
        const int rest = length - room;
        if (room > 0) {
            word_ = (word_ << room) | (code >> rest);
        }
        if (capacity_ == 64) {
            high_ = word_;
            word_ = 0;
            bits_ = 0;
            capacity_ = 31;
            Put(code & ((1ull << rest) - 1), rest);
        } else {
            bits_ = capacity_;
            truncated_ = true;
        }
    }

    std::uint64_t high_ = 0;
    std::uint64_t word_ = 0;
    int bits_ = 0;
    int capacity_ = 64;
    bool truncated_ = false;
};

// Collects a code of any length as bytes, the last one filled up with zero bits.
class ByteKeyWriter {
public:
    explicit ByteKeyWriter(std::string& out) : out_(out) {}

    void Put(std::uint64_t code, int length) {
        for (int bit = length - 1; bit >= 0; --bit) {
            if (free_bits_ == 0) {
                out_.push_back('\0');
                free_bits_ = 8;
            }
            --free_bits_;
            if ((code >> bit) & 1u) {
                out_.back() =
                    static_cast<char>(static_cast<unsigned char>(out_.back()) | (1u << free_bits_));
            }
        }
    }
    bool Full() const { return false; }

private:
    std::string& out_;
    int free_bits_ = 0;
};

// A count n >= 0 in a code that sorts like the counts and is no other count's start: n + 1 in
// binary, preceded by as many 1 bits as follow its leading 1, and a 0.
template <typename Writer>
void PutCount(Writer& writer, std::uint64_t n) {
    const std::uint64_t m = n + 1;
    const int width = std::bit_width(m);
    for (int ones = width - 1; ones > 0 && !writer.Full(); ones -= 32) {
        writer.Put((1ull << std::min(ones, 32)) - 1, std::min(ones, 32));
    }
    writer.Put(0, 1);
    const int rest = width - 1;
    if (rest > 32) {
        writer.Put(m >> 32 & ((1ull << (rest - 32)) - 1), rest - 32);
        writer.Put(m & 0xFFFFFFFFull, 32);
    } else if (rest > 0) {
        writer.Put(m & ((1ull << rest) - 1), rest);
    }
}

// The hyphen weights: for each "-" and "'" in the line, in order, a 1 bit, its distance from the
// one before (from the line's start for the first) and which of the two it is. A line without
// them has no weights and so sorts first among lines that are otherwise equal; a hyphen further
// to the right sorts later. In GBK the two bytes never occur inside a two-byte character.
template <typename Writer>
void PutHyphenWeights(Writer& writer, std::string_view line) {
    std::size_t next_position = 0;
    for (std::size_t i = 0; i < line.size() && !writer.Full(); ++i) {
        if (line[i] != '-' && line[i] != '\'') {
            continue;
        }
        writer.Put(1, 1);
        PutCount(writer, i - next_position);
        writer.Put(line[i] == '\'' ? 1 : 0, 1);
        next_position = i + 1;
    }
}

template <typename Writer>
bool PutAsciiCode(Writer& writer, std::string_view line) {
    bool has_hyphens = false;
    for (const char c : line) {
        const CharCode& entry = kCharCodes[static_cast<unsigned char>(c)];
        if (entry.kind == CharKind::kCoded) {
            writer.Put(entry.code, entry.length);
        } else if (entry.kind == CharKind::kOther) {
            return false;
        } else {
            has_hyphens = true;
        }
    }
    if (has_hyphens) {
        writer.Put(0, 4);
        PutHyphenWeights(writer, line);
    }
    return true;
}

std::u16string FoldCase(const std::u16string& text) {
    std::u16string folded(text.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = u_strFoldCase(
            reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
            reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
            U_FOLD_CASE_DEFAULT, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            folded.assign(static_cast<std::size_t>(n), u'\0');
            continue;
        }
        if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
            throw std::runtime_error(std::string("case folding failed: ") + u_errorName(status));
        }
        folded.resize(static_cast<std::size_t>(n));
        return folded;
    }
    throw std::runtime_error("case folding failed");
}

}  // namespace

MergeOrder::MergeOrder() {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open("zh", &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU has no Chinese collator: ") +
                                 u_errorName(status));
    }
    // Spelled out rather than trusting the locale's defaults: word sort counts symbols and spaces.
    ucol_setStrength(collator_, UCOL_TERTIARY);
    ucol_setAttribute(collator_, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    // The Chinese collation orders Chinese characters by pinyin but also moves them before the
    // Latin letters; Windows keeps them after digits and letters, so drop that move.
    const int32_t no_reordering = UCOL_REORDER_CODE_NONE;
    ucol_setReorderCodes(collator_, &no_reordering, 1, &status);
    if (U_FAILURE(status)) {
        ucol_close(collator_);
        throw std::runtime_error(std::string("ICU collator setup failed: ") + u_errorName(status));
    }

    // The short keys rank single characters by a fixed sequence; make sure this ICU agrees.
    short_keys_agree_ = true;
    for (std::size_t i = 1; i < kAsciiCollationSequence.size(); ++i) {
        if (Key(kAsciiCollationSequence.substr(i - 1, 1)) >=
            Key(kAsciiCollationSequence.substr(i, 1))) {
            short_keys_agree_ = false;
        }
    }
}

MergeOrder::~MergeOrder() {
    ucol_close(collator_);
}

std::string MergeOrder::Key(std::string_view gbk_line) const {
    std::u16string text = text::Utf16FromGbk(gbk_line);
    std::erase_if(text, [](char16_t c) { return c == u'-' || c == u'\''; });
    const std::u16string folded = FoldCase(text);

    std::string key(folded.size() * 4 + 16, '\0');
    for (;;) {
        const int32_t n = ucol_getSortKey(collator_, reinterpret_cast<const UChar*>(folded.data()),
                                          static_cast<int32_t>(folded.size()),
                                          reinterpret_cast<uint8_t*>(key.data()),
                                          static_cast<int32_t>(key.size()));
        if (n <= 0) {
            throw std::runtime_error("ICU could not make a sort key");
        }
        if (static_cast<std::size_t>(n) <= key.size()) {
            // The sort key ends with its only zero byte, so the weights after it decide only
            // between lines whose sort keys are equal.
            key.resize(static_cast<std::size_t>(n));
            break;
        }
        key.assign(static_cast<std::size_t>(n), '\0');
    }
    ByteKeyWriter writer(key);
    PutHyphenWeights(writer, gbk_line);
    return key;
}

int MergeOrder::Compare(std::string_view a, std::string_view b) const {
    const int result = Key(a).compare(Key(b));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

bool MakeShortKey(std::string_view line, ShortKey& key) {
    ShortKeyWriter writer;
    if (!PutAsciiCode(writer, line)) {
        return false;
    }
    key = writer.Key();
    return true;
}

std::string FullShortKey(std::string_view line) {
    std::string key;
    ByteKeyWriter writer(key);
    PutAsciiCode(writer, line);
    return key;
}

}  // namespace velmofax::files
