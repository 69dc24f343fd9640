// The whole-number parser against a reference written the plain way: leading spaces, a sign,
// decimal digits and nothing else, the value in a wide integer, then the range.

#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "text/byte_text.h"
#include "text/user_error.h"

namespace {

using velmofax::fuzz::Check;

std::optional<std::int32_t> Reference(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    __int128 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
        if (value > (__int128{1} << 40)) {
            return std::nullopt;  // far out of range already; stop before the wide one overflows
        }
    }
    if (negative) {
        value = -value;
    }
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = velmofax::fuzz::Bytes(data, size);
    std::int32_t value = 12345;
    const bool parsed = velmofax::text::TryParseInteger(text, value);
    const std::optional<std::int32_t> expected = Reference(text);
    Check(parsed == expected.has_value(), "accepts what the reference accepts", text);
    if (parsed) {
        Check(value == *expected, "the value the reference reads", text);
        Check(velmofax::text::ParseInteger(text) == *expected, "ParseInteger agrees", text);
        // What the program writes, it reads back.
        Check(velmofax::text::ParseInteger(std::to_string(value)) == value, "round trip");
    } else {
        Check(value == 12345, "a failed parse leaves the value alone", text);
        try {
            velmofax::text::ParseInteger(text);
            velmofax::fuzz::Fail("ParseInteger throws where TryParseInteger fails", text);
        } catch (const velmofax::UserError& error) {
            Check(std::string_view(error.what()).size() <= 200 + 2 + 32,
                  "the message quotes the text short");
        }
    }
    return 0;
}
