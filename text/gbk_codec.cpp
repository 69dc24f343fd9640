#include "text/gbk_codec.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "text/byte_text.h"

namespace velmofax::text {
namespace {

// "windows-936" is ICU's alias for its windows-936-2000 table: Microsoft's own code page 936,
// including 0x80 as the euro sign and "?" (0x3F) as the substitution byte. ICU's plain "GBK"
// alias happens to resolve to the same table today, but the Windows name says what we mean.
constexpr const char* kConverterName = "windows-936";

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

UConverter* Converter() {
    thread_local std::unique_ptr<UConverter, ConverterCloser> converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, ConverterCloser> c(ucnv_open(kConverterName, &status));
        if (U_FAILURE(status)) {
            throw std::runtime_error("ICU has no converter for code page 936");
        }
        ucnv_setSubstChars(c.get(), "?", 1, &status);
        return c;
    }();
    return converter.get();
}

void Check(UErrorCode status) {
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("text conversion failed: ") + u_errorName(status));
    }
}

}  // namespace

std::string GbkFromUtf16(std::u16string_view utf16) {
    if (utf16.empty()) {
        return {};
    }
    UConverter* c = Converter();
    // A UTF-16 unit never takes more than two GBK bytes.
    std::string out(utf16.size() * 2, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar*>(utf16.data()),
                                      static_cast<int32_t>(utf16.size()), &status);
    if (status == U_STRING_NOT_TERMINATED_WARNING) {
        status = U_ZERO_ERROR;
    }
    Check(status);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

namespace {

constexpr bool IsSpaceGbkLacks(char16_t unit) {
    return unit == u'\u00A0' || (unit >= u'\u2000' && unit <= u'\u200A') || unit == u'\u202F' ||
           unit == u'\u205F';
}

}  // namespace

std::string GbkFromPageText(std::u16string_view utf16) {
    const auto first = std::find_if(utf16.begin(), utf16.end(), IsSpaceGbkLacks);
    if (first == utf16.end()) {
        return GbkFromUtf16(utf16);
    }
    std::u16string spaced(utf16);
    std::replace_if(spaced.begin() + (first - utf16.begin()), spaced.end(), IsSpaceGbkLacks, u' ');
    return GbkFromUtf16(spaced);
}

std::u16string Utf16FromGbk(std::string_view gbk) {
    if (gbk.empty()) {
        return {};
    }
    UConverter* c = Converter();
    // A GBK byte never yields more than one UTF-16 unit (every GBK character is in the BMP).
    std::u16string out(gbk.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n =
        ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                      gbk.data(), static_cast<int32_t>(gbk.size()), &status);
    if (status == U_STRING_NOT_TERMINATED_WARNING) {
        status = U_ZERO_ERROR;
    }
    Check(status);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string GbkFromUtf8(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    std::u16string utf16(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()),
                         &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr,
                         &status);
    if (status == U_STRING_NOT_TERMINATED_WARNING) {
        status = U_ZERO_ERROR;
    }
    Check(status);
    utf16.resize(static_cast<std::size_t>(length));
    return GbkFromUtf16(utf16);
}

bool GbkHoldsUtf8(std::string_view utf8) {
    if (!IsUtf8(utf8)) {
        return false;
    }
    // A character GBK cannot hold comes back as "?" (or as another character, where the table
    // has a fallback): the round trip differs from the text.
    return Utf8FromGbk(GbkFromUtf8(utf8)) == utf8;
}

std::string Utf8FromGbk(std::string_view gbk) {
    const std::u16string utf16 = Utf16FromGbk(gbk);
    if (utf16.empty()) {
        return {};
    }
    // Every BMP character takes at most three UTF-8 bytes.
    std::string out(utf16.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(utf16.data()),
                       static_cast<int32_t>(utf16.size()), 0xFFFD, nullptr, &status);
    if (status == U_STRING_NOT_TERMINATED_WARNING) {
        status = U_ZERO_ERROR;
    }
    Check(status);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace velmofax::text
