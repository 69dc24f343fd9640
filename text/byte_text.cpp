/*
 * Helpers that trim, compare, parse, quote and check text directly on its bytes, without a
 * converter and without state. ParseInteger turns a refusal by TryParseInteger into a UserError;
 * its message comes from IntegerConversionMessage, which shortens long input through QuotedInput.
 */
#include "text/byte_text.h"

#include <algorithm>
#include <limits>

#include "text/user_error.h"

namespace velmofax::text {
namespace {

constexpr std::string_view kEllipsis = "\xA1\xAD";  // "…" in GBK

}  // namespace

std::string_view TrimSpaceAndControl(std::string_view line) {
    std::size_t begin = 0;
    std::size_t end = line.size();
    // The cast matters: where char is signed, GBK bytes from 0x80 up would be negative and be
    // trimmed as if they were control characters.
    while (begin < end && static_cast<unsigned char>(line[begin]) <= 0x20) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(line[end - 1]) <= 0x20) {
        --end;
    }
    // A view into the caller's bytes, valid only as long as they are; empty when everything was
    // trimmed.
    return line.substr(begin, end - begin);
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The four-iterator form also compares lengths, so a mere prefix is not equal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool TryParseInteger(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Empty text, spaces alone or a bare sign end here. On every refusal `value` keeps what it
    // held.
    if (i == text.size()) {
        return false;
    }
    // Accumulate as a negative number so that INT32_MIN itself fits.
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    std::int64_t result = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 - (c - '0');
        // Checked after each digit, so the 64-bit sum cannot overflow however long the text is.
        // "2147483648" still passes here as -2147483648 and is refused below, once negated;
        // "-2147483648" is accepted.
        if (result < kMin) {
            return false;
        }
    }
    if (!negative) {
        result = -result;
        if (result > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
    }
    value = static_cast<std::int32_t>(result);
    return true;
}

std::int32_t ParseInteger(std::string_view text) {
    std::int32_t value = 0;
    if (!TryParseInteger(text, value)) {
        throw UserError(IntegerConversionMessage(text));
    }
    return value;
}

std::string IntegerConversionMessage(std::string_view text) {
    std::string message = "'";
    message += QuotedInput(text);
    message += "' is not a valid integer value";
    return message;
}

std::string QuotedInput(std::string_view gbk, std::size_t max_bytes) {
    if (gbk.size() <= max_bytes) {
        return std::string(gbk);
    }
    std::size_t end = 0;
    // Walks from the start because a trail byte can have the value of a lead byte, so the bytes
    // near the cut alone do not show where a character begins. With max_bytes 3 and two-byte
    // characters, `end` reaches 2 and stops, since 4 would be too many.
    while (end < max_bytes) {
        const std::size_t width = IsGbkLeadByte(static_cast<unsigned char>(gbk[end])) ? 2 : 1;
        if (end + width > max_bytes) {
            break;
        }
        end += width;
    }
    std::string quoted(gbk.substr(0, end));
    // The mark comes on top of max_bytes: a cut text can be two bytes longer than the limit.
    quoted += kEllipsis;
    return quoted;
}

bool IsUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t smallest = 0;
        // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only values past
        // U+10FFFF; like stray continuation bytes, they reach the final else.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
            smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
            smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
            smallest = 0x10000;
        } else {
            return false;
        }
        // Must come before the loop, which reads length - 1 bytes past the lead.
        if (bytes.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        // The lead's range alone does not rule out overlong three- and four-byte forms: E0 80 AF
        // decodes to 0x2F, below 0x800, and is refused. ED A0 80 gives 0xD800, a surrogate.
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace velmofax::text
