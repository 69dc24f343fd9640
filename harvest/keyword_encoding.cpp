/*
 * Turns a GBK keyword line into the text that goes into an engine's address. KeywordText trims the
 * line, looks up the engine and picks the form; the two encoders walk single bytes and keep no
 * state, so a two-byte GBK character simply becomes two escapes.
 */
#include "harvest/keyword_encoding.h"

#include "harvest/engine_profiles.h"
#include "text/byte_text.h"
#include "text/gbk_codec.h"

namespace velmofax::harvest {
namespace {

constexpr char kHexDigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                 '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

void AppendPercent(std::string& out, unsigned char byte) {
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

// Compares fixed ASCII ranges, so the answer does not depend on the locale and bytes from 0x80 up
// get escaped.
bool IsAsciiAlphanumeric(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

}  // namespace

std::string UrlEncodeKeyword(std::string_view gbk) {
    std::string out;
    // Keywords are mostly Chinese: every byte of them takes three.
    out.reserve(gbk.size() * 3);
    for (const char c : gbk) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsAsciiAlphanumeric(byte)) {
            out += c;
        } else if (byte == ' ') {
            out += '+';
        } else {
            // Punctuation lands here too: a "+" in the keyword becomes "%2B" and so stays distinct
            // from a space.
            AppendPercent(out, byte);
        }
    }
    return out;
}

std::string PercentEncodeBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        AppendPercent(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::string KeywordText(std::string_view keyword_line, std::string_view selector_text,
                        const EngineTable& engines) {
    const std::string_view trimmed = text::TrimSpaceAndControl(keyword_line);
    const Engine* engine = engines.Find(selector_text);
    const KeywordEncoding encoding =
        engine != nullptr ? engine->Profile().encoding : KeywordEncoding::kUrlEncoded;
    switch (encoding) {
        case KeywordEncoding::kPlain:
            return std::string(trimmed);
        case KeywordEncoding::kUtf8Percent:
            // Converted before escaping, so the escapes spell UTF-8: "传" gives "%E4%BC%A0", where
            // its GBK bytes would give "%B4%AB".
            return PercentEncodeBytes(text::Utf8FromGbk(trimmed));
        case KeywordEncoding::kUrlEncoded:
            break;
    }
    return UrlEncodeKeyword(trimmed);
}

}  // namespace velmofax::harvest
