#pragma once

#include <string>
#include <string_view>

namespace velmofax::text {

// Inside the program every text is GBK bytes (Windows code page 936) in a std::string: lines are
// cut at byte counts and markers are found byte by byte, so files and pages written for the
// Windows edition give the same results here. These functions are the only way in and out.
//
// Towards GBK, a character that GBK cannot hold becomes "?", as Windows does. Towards Unicode,
// a byte sequence that is not GBK becomes U+FFFD.

std::string GbkFromUtf16(std::u16string_view utf16);

// A page's visible text as the browser gives it, towards GBK: as GbkFromUtf16, except that the
// Unicode spaces GBK lacks (the no-break space U+00A0 of "&nbsp;", U+2000 to U+200A, U+202F,
// U+205F) become an ASCII space rather than "?", so that labels and numbers around them read
// as they look.
std::string GbkFromPageText(std::u16string_view utf16);
std::u16string Utf16FromGbk(std::string_view gbk);

std::string GbkFromUtf8(std::string_view utf8);
std::string Utf8FromGbk(std::string_view gbk);

// Whether GBK holds every character of the UTF-8 text, so that GbkFromUtf8 loses nothing: no
// "?" in place of a character, nothing replaced by a look-alike. Ill-formed UTF-8 is not held.
bool GbkHoldsUtf8(std::string_view utf8);

// Shorthand for the program's own texts, which the sources hold as UTF-8.
inline std::string Gbk(std::string_view utf8) {
    return GbkFromUtf8(utf8);
}

}  // namespace velmofax::text
