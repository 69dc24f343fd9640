#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace velmofax::browser {

// The desktop layer's edge of the text model: widgets hold QStrings, the core GBK bytes.
QString QStringFromGbk(std::string_view gbk);
std::string GbkFromQString(const QString& text);
// A page's text (text::GbkFromPageText).
std::string GbkFromPageQString(const QString& text);

}  // namespace velmofax::browser
