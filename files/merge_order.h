#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct UCollator;

namespace velmofax::files {

// The order and the equality of lines in a merged number file: the Windows word sort with letter
// case ignored. Case does not count; "-" and "'" weigh only when two lines are otherwise equal
// (so numbers that differ only in their hyphens stay apart but sort next to each other); space and
// every other symbol count like ordinary characters, so a trailing space makes a line distinct.
//
// A line's key is the ICU sort key (Chinese collator: Chinese characters by pinyin, after digits
// and letters as on Windows; tertiary strength; symbols not ignorable) of the case-folded line
// without its "-" and "'", followed by the "hyphen weights": where in the line each of them stood
// and which it was. Lines compare as their keys do, byte by byte, and are
// duplicates exactly when their keys are equal. Keys change between ICU versions: they live in
// memory for one merge and are never stored.
class MergeOrder {
public:
    MergeOrder();  // throws std::runtime_error when ICU has no Chinese collator
    ~MergeOrder();
    MergeOrder(const MergeOrder&) = delete;
    MergeOrder& operator=(const MergeOrder&) = delete;

    // The key of one GBK line (no line break in it).
    std::string Key(std::string_view gbk_line) const;
    // <0, 0 or >0 as a sorts before, equals or sorts after b.
    int Compare(std::string_view a, std::string_view b) const;

    // Whether the short keys below order printable-ASCII lines exactly as Key() does with the ICU
    // data at hand. Checked once when the order is made; when false, every line takes Key().
    bool ShortKeysAgree() const { return short_keys_agree_; }

private:
    UCollator* collator_ = nullptr;
    bool short_keys_agree_ = false;
};

// Printable ASCII without "-" and "'", case folded, in the collator's order. The short keys
// rank characters by their place in this sequence instead of asking ICU.
inline constexpr std::string_view kAsciiCollationSequence =
    " _,;:!?.\"()[]{}@*/\\&#%`^+<=>|~$0123456789abcdefghijklmnopqrstuvwxyz";

// Number files are nearly all printable ASCII, and most of their lines fit a 96-bit key that
// orders like Key() (when MergeOrder::ShortKeysAgree()) without calling ICU: a prefix-free code
// per character (a digit takes 4 bits) followed by the hyphen weights, cut to 95 bits. The
// lowest bit is set when the line did not fit; two such keys that are equal need FullShortKey()
// to be told apart. Keys compare as (high, low).
struct ShortKey {
    std::uint64_t high = 0;
    std::uint32_t low = 0;

    bool Truncated() const { return (low & 1u) != 0; }
    friend bool operator==(const ShortKey&, const ShortKey&) = default;
    friend auto operator<=>(const ShortKey&, const ShortKey&) = default;
};

// False, and `key` unspecified, when the line holds a byte that is not printable ASCII.
bool MakeShortKey(std::string_view line, ShortKey& key);

// The whole code of a printable-ASCII line, uncut, compared byte by byte (a shorter key that is
// the start of a longer one sorts first); orders like MakeShortKey() and never ties two lines
// that differ in anything but letter case.
std::string FullShortKey(std::string_view line);

}  // namespace velmofax::files
