#include "text/byte_text.h"

#include <limits>

#include "text/user_error.h"

namespace velmofax::text {

std::string_view TrimSpaceAndControl(std::string_view line) {
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && static_cast<unsigned char>(line[begin]) <= 0x20) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(line[end - 1]) <= 0x20) {
        --end;
    }
    return line.substr(begin, end - begin);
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
    message += text;
    message += "' is not a valid integer value";
    return message;
}

}  // namespace velmofax::text
