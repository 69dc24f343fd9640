#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmofax::text {

// In GBK a byte from 0x81 to 0xFE starts a two-byte character; everything else is one byte.
constexpr bool IsGbkLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

// The line without its leading and trailing bytes 0x00 to 0x20 (space and control characters).
// Bytes inside the line stay.
std::string_view TrimSpaceAndControl(std::string_view line);

// Whether the two texts are equal but for the letter case of ASCII letters; for ASCII names
// (in GBK a trail byte may look like a letter).
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// Whole number as the Windows edition's conversion reads it: optional leading spaces, an
// optional sign, decimal digits and nothing else, within the signed 32-bit range.
// ParseInteger throws UserError with IntegerConversionMessage(text) on anything else.
bool TryParseInteger(std::string_view text, std::int32_t& value);
std::int32_t ParseInteger(std::string_view text);

// "'%s' is not a valid integer value" with the text in place of %s, quoted as QuotedInput does.
std::string IntegerConversionMessage(std::string_view text);

// A message quotes at most this many bytes of what it was given (a line of a file, an argument):
// a file of one 100 MB line must not make a 100 MB message.
inline constexpr std::size_t kMaxQuotedInputBytes = 200;

// GBK text as a message quotes it: unchanged up to max_bytes (kMaxQuotedInputBytes unless a
// message has less room); a longer text is cut to at most that many, between two characters, and
// "…" follows.
std::string QuotedInput(std::string_view gbk, std::size_t max_bytes = kMaxQuotedInputBytes);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool IsUtf8(std::string_view bytes);

}  // namespace velmofax::text
