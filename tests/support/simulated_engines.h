#pragma once

#include <QByteArray>
#include <QString>
#include <span>

namespace velmofax::testing {

// How an engine's keyword parameter arrives. The eight engines that take the URL-encoded
// keyword get GBK bytes as %XX with "+" for a space; Live gets UTF-8 as %XX; Youdao gets the
// plain keyword, which the browser percent-encodes as UTF-8 on the way out.
enum class KeywordDecoding { kGbkForm, kUtf8Percent };

// How a result page of the engine shows that a further page exists; one style per next-page
// rule, so every engine gets a pager line that its rule accepts, and a near miss on its last page.
enum class PagerStyle {
    kBaidu,         // "下一页", "[" and "]", begins with "上一页" or "1"
    kGoogle,        // "下一页", or a last line without "Google"
    kYahoo,         // "下一页>相关搜索", begins with "<上一页" or "1"
    kSoso,          // " 下一页> "
    kSogou,         // "下一页>>", "[" and "]", begins with "<<上一页" or first "1" at byte 3
    kBracketNext,   // "] 下一页" (Gougou, Zhongsou)
    kContainsNext,  // "下一页" (Youdao, Live, 114search)
    // The engines of today: result entries in the engine's own markup, the pager as links.
    kBaiduToday,  // "< 上一页" and "下一页 >" links of one class; only the next one steps forward
    kSogouToday,  // "下一页" with its own id
    kBingArrow,   // an arrow link with a title and no visible text; on the last page the same
                  // control without an href
    kSo360,       // numbers, "下一页" and the result count on one line; "hiddenpager" hides it
};

// What the simulator knows of one engine: the part of its addresses that it checks, and how its
// page numbers count. Written out here on purpose rather than taken from the program's own
// profiles, so that a fault in those shows up as a request the simulator refuses.
struct SimulatedEngine {
    const char* name;         // the name in velmofaxengines.ini
    const char* path;         // the query path, without the query
    const char* keyword_key;  // the query key that takes the keyword
    const char* page_key;     // the query key that takes the page number
    int page_factor;          // page number = page_index * factor + offset
    int page_offset;
    int start_index;  // page_index of the run's first page; following keywords start at 0
    KeywordDecoding decoding;
    PagerStyle pager;
    bool two_hosts;  // home host and query host differ
    // Where the engine sends a browser it wants to check ("captcha" keywords): the path of its
    // verification page, as the real engines name theirs.
    const char* check_path;
    // Engines of today: what their query has before the keyword ("ie=utf-8&"); they are pointed
    // here by a section of the engines file rather than a host line, since their own addresses
    // are https.
    const char* query_start = nullptr;
};

// The ten engines in the order Baidu, Google, Yahoo, Soso, Sogou, Gougou, Youdao, Live,
// Zhongsou, 114search, then the engines of today: BaiduHttps, SogouHttps, Bing, So360.
std::span<const SimulatedEngine> SimulatedEngines();

// One request target ("/baidu?...&word=...&pn=10&cl=3") read for an engine.
struct ResultQuery {
    bool path_matches = false;  // the path is the engine's query path
    bool valid = false;         // both keys present and the page number is one the engine uses
    QString keyword;            // decoded
    QString page;               // the page parameter's value as received
    int page_index = -1;        // page_index the page number stands for
    int page_ordinal = 0;       // 1 for the engine's first result page, and so on
    QString problem;            // why the request is not valid, for the log and the 400 page
};

ResultQuery ReadResultQuery(const SimulatedEngine& engine, const QByteArray& target);

// An engine of today (its pages are in the engine's own markup).
bool IsEngineOfToday(const SimulatedEngine& engine);

// The result page a page_index shows: 1 for the start index's page. The engines that start at 1
// show their first page for 0 as well, which is what the following keywords of a run ask for.
int PageOrdinal(const SimulatedEngine& engine, int page_index);

}  // namespace velmofax::testing
