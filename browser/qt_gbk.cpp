/*
 * Converts between Qt's UTF-16 strings and GBK bytes by handing both directions to the text codec.
 */
#include "browser/qt_gbk.h"

#include "text/gbk_codec.h"

namespace velmofax::browser {

QString QStringFromGbk(std::string_view gbk) {
    const std::u16string utf16 = text::Utf16FromGbk(gbk);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

std::string GbkFromQString(const QString& text) {
    // The casts only change the pointer type, as both are 16-bit units; the length is passed
    // along, so embedded nulls do not end the text.
    return text::GbkFromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                  static_cast<std::size_t>(text.size())));
}

std::string GbkFromPageQString(const QString& text) {
    return text::GbkFromPageText(std::u16string_view(
        reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

}  // namespace velmofax::browser
