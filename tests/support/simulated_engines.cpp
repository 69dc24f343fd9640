#include "tests/support/simulated_engines.h"

#include <QList>
#include <algorithm>
#include <array>
#include <string>

#include "text/gbk_codec.h"

namespace velmofax::testing {
namespace {

constexpr std::array<SimulatedEngine, 14> kEngines = {{
    {"Baidu", "/baidu", "word", "pn", 10, 0, 0, KeywordDecoding::kGbkForm, PagerStyle::kBaidu,
     false, "/wappass/static/captcha/tuxing.html"},
    {"Google", "/search", "q", "start", 10, 0, 0, KeywordDecoding::kGbkForm, PagerStyle::kGoogle,
     false, "/sorry/index"},
    {"Yahoo", "/s", "p", "b", 10, 0, 0, KeywordDecoding::kGbkForm, PagerStyle::kYahoo, false,
     "/captcha/check"},
    {"Soso", "/q", "w", "pg", 1, 0, 1, KeywordDecoding::kGbkForm, PagerStyle::kSoso, false,
     "/captcha/check"},
    {"Sogou", "/web", "query", "page", 1, 0, 0, KeywordDecoding::kGbkForm, PagerStyle::kSogou,
     false, "/antispider/"},
    {"Gougou", "/bfs", "search", "page", 1, 0, 1, KeywordDecoding::kGbkForm,
     PagerStyle::kBracketNext, true, "/captcha/check"},
    {"Youdao", "/search", "q", "start", 10, 0, 0, KeywordDecoding::kUtf8Percent,
     PagerStyle::kContainsNext, false, "/captcha/check"},
    {"Live", "/results.aspx", "q", "first", 10, 1, 0, KeywordDecoding::kUtf8Percent,
     PagerStyle::kContainsNext, true, "/captcha/check"},
    {"Zhongsou", "/p", "w", "b", 1, 0, 1, KeywordDecoding::kGbkForm, PagerStyle::kBracketNext, true,
     "/captcha/check"},
    {"114search", "/search_web.html", "kw", "start", 10, 0, 0, KeywordDecoding::kGbkForm,
     PagerStyle::kContainsNext, false, "/captcha/check"},
    {"BaiduHttps", "/s", "wd", "pn", 10, 0, 0, KeywordDecoding::kUtf8Percent,
     PagerStyle::kBaiduToday, false, "/wappass/static/captcha/tuxing.html", "ie=utf-8&"},
    {"SogouHttps", "/web", "query", "page", 1, 1, 0, KeywordDecoding::kUtf8Percent,
     PagerStyle::kSogouToday, false, "/antispider/", "ie=utf8&"},
    {"Bing", "/search", "q", "first", 10, 1, 0, KeywordDecoding::kUtf8Percent,
     PagerStyle::kBingArrow, false, "/captcha/check", ""},
    {"So360", "/s", "q", "pn", 1, 1, 0, KeywordDecoding::kUtf8Percent, PagerStyle::kSo360, false,
     "/captcha/check", "ie=utf-8&"},
}};

// Returns -1 for a character that is no hex digit, which PercentDecode tests before it combines
// two digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// %XX becomes its byte; a "%" without two hex digits stays as it is, as servers commonly take it.
QByteArray PercentDecode(const QByteArray& text, bool plus_is_space) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The length test comes first, so a "%" or "%4" at the end of the text is copied unchanged
        // and never read past.
        if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            // "%B0" gives 11 * 16 + 0 = 176. The loop's own increment then steps over the last of
            // the three characters.
            bytes.append(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else if (c == '+' && plus_is_space) {
            bytes.append(' ');
        } else {
            bytes.append(c);
        }
    }
    return bytes;
}

QString DecodeKeyword(const SimulatedEngine& engine, const QByteArray& value) {
    if (engine.decoding == KeywordDecoding::kUtf8Percent) {
        // "+" is never how these two engines get a space; a literal one stays.
        return QString::fromUtf8(PercentDecode(value, false));
    }
    // Escapes must become bytes before the GBK conversion, because one Chinese character spans two
    // of them.
    const QByteArray gbk = PercentDecode(value, true);
    return QString::fromStdString(
        text::Utf8FromGbk(std::string_view(gbk.constData(), static_cast<size_t>(gbk.size()))));
}

// Decimal digits without a leading zero (the program writes page numbers so), within int range.
bool ReadPageNumber(const QByteArray& text, int& value) {
    // Nine digits at most keep the value at 999999999 or less, so the sum below can't overflow an
    // int. "0" passes, "00" and "07" don't.
    if (text.isEmpty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

std::span<const SimulatedEngine> SimulatedEngines() {
    return kEngines;
}

bool IsEngineOfToday(const SimulatedEngine& engine) {
    return engine.query_start != nullptr;
}

// With start index 1, indexes 0, 1 and 2 give 1, 1 and 2; with start index 0 they give 1, 2 and 3.
int PageOrdinal(const SimulatedEngine& engine, int page_index) {
    return std::max(1, page_index - engine.start_index + 1);
}

ResultQuery ReadResultQuery(const SimulatedEngine& engine, const QByteArray& target) {
    ResultQuery result;
    const qsizetype question = target.indexOf('?');
    const QByteArray path = question < 0 ? target : target.left(question);
    // The comparison is exact, and a mismatch leaves the problem text empty.
    if (path != engine.path) {
        return result;
    }
    result.path_matches = true;

    // The first occurrence of a key counts.
    bool have_keyword = false;
    bool have_page = false;
    QByteArray raw_page;
    const QList<QByteArray> pairs =
        question < 0 ? QList<QByteArray>() : target.mid(question + 1).split('&');
    for (const QByteArray& pair : pairs) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray key = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // The flag, not the value, records that the key was seen, so "word=" counts as a present
        // but empty keyword.
        if (!have_keyword && key == engine.keyword_key) {
            have_keyword = true;
            result.keyword = DecodeKeyword(engine, value);
        } else if (!have_page && key == engine.page_key) {
            have_page = true;
            raw_page = value;
        }
    }
    // Set before the checks, so a refused request still reports the page value it carried.
    result.page = QString::fromLatin1(raw_page);
    if (!have_keyword) {
        result.problem = QStringLiteral("no keyword parameter \"%1\"").arg(engine.keyword_key);
        return result;
    }
    if (!have_page) {
        result.problem = QStringLiteral("no page parameter \"%1\"").arg(engine.page_key);
        return result;
    }
    int number = 0;
    // For Live, 0 is below the offset and 10 leaves a remainder of 9, so both are refused; 11
    // passes and becomes index 1.
    if (!ReadPageNumber(raw_page, number) || number < engine.page_offset ||
        (number - engine.page_offset) % engine.page_factor != 0) {
        result.problem =
            QStringLiteral("page number \"%1\" is not one this engine uses").arg(result.page);
        return result;
    }
    result.page_index = (number - engine.page_offset) / engine.page_factor;
    result.page_ordinal = PageOrdinal(engine, result.page_index);
    result.valid = true;
    return result;
}

}  // namespace velmofax::testing
