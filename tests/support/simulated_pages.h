#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "tests/support/simulated_engines.h"

namespace velmofax::testing {

// What the simulator answered to one request. A test picks the answer through words in the
// keyword (the vocabulary is in engine_simulator.h); everything else gets ordinary result pages.
enum class ResponseKind {
    kResults,       // a result page with fax labels and a pager line
    kPastLastPage,  // a page asked for after the keyword's last one: no results, no next page
    kSlowText,      // a result page whose text a script fills in 1 s after load
    kBadGbk,        // a result page with bytes that are not GBK around its fax labels
    kStatus404,     // 404 with a small page
    kStatus500,     // 500 with a small page
    kEmptyBody,     // 200 with nothing in it
    kBigLine,       // 200, one line of 20 MB with a fax label near its start
    kBinary,        // application/octet-stream, random bytes
    kHang,          // headers and half a page, then nothing until the deadline
    kUnknownPath,   // 404: not this engine's query path
    kBadRequest,    // 400: not GET, too large, a key missing, a page number the engine never uses
    kStatus403,     // 403 with a small page
    kStatus429,     // 429 with a small page
    kStatus503,     // 503 with a small page
    kVerification,  // the engine's check that a person is asking: short, no pager, no labels
    kCaptchaRedirect,  // 302 to the engine's check address
    kSolve,            // the check passed: 302 back to the page it blocked
    kBlockedOnce,      // (a keyword word) the check at the first request of a page, then results
    kPassCheck,  // (a keyword word) through /solve (its cookie) when the request has none, then
                 // results
    kScriptLoopInline,     // a page whose inline script never yields
    kScriptLoopAfterLoad,  // a page whose script starts an endless loop once it has loaded
    kMemoryHog,            // a page whose script takes memory until its renderer is killed
    kContacts,   // one page whose lines hold every contact kind, written as real pages write
                 // them (no-break spaces, a spaced 传 真, full-width digits); no pager
    kNoResults,  // one page: the engine's text for a keyword it found nothing for
    kNewLayout,  // one page in a layout the profiles do not know: no entries, pager or labels
};

// A short lower-case name for the log ("results", "status404", ...).
QString ResponseKindName(ResponseKind kind);

// The keywords' vocabulary.
ResponseKind ResponseKindForKeyword(const QString& keyword);
// Off by default, as the tests expect: every engine serves the same numbers for a keyword. On,
// each engine serves numbers of its own (for comparing runs on several engines by hand).
void SetEngineSpecificNumbers(bool on);
// The engine that a keyword's "verifyon=NAME" names, or an empty text.
QString VerifyingEngineOfKeyword(const QString& keyword);
// "pages=N" anywhere in the keyword: the keyword has N result pages (1 to 100; default 2).
int PageCountForKeyword(const QString& keyword);

// The numbers that the program should take from the page (keyword, page ordinal), in the order
// they stand on it, in the program's normal form. Empty for pages without labels. For a `hang`
// keyword: the numbers in the half page that arrives.
QStringList ExpectedNumbersOnPage(const QString& keyword, int page_ordinal);

// The finds of a `contacts` page with every kind asked for, in the order they stand, each as
// "kind<TAB>value<TAB>extension<TAB>company" (UTF-8). Its fax numbers alone are
// ExpectedNumbersOnPage's.
QStringList ExpectedContactsOnPage();

struct SimulatedResponse {
    int status = 200;
    QByteArray content_type;  // empty: no Content-Type header
    QByteArray location;      // empty: no Location header
    // Further header lines ("Retry-After: 3", "Set-Cookie: ..."), without their line ends.
    QList<QByteArray> headers;
    QByteArray body;              // what is sent
    qint64 declared_length = -1;  // Content-Length when it is not body.size() (the half page)
    ResponseKind kind = ResponseKind::kResults;
    int page_ordinal = 0;
    bool offers_next_page = false;  // the pager line satisfies the engine's next-page rule
};

// The answer to a valid result request.
SimulatedResponse ResultResponse(const SimulatedEngine& engine, const QString& keyword,
                                 int page_ordinal);
// A small HTML page with an error status (kUnknownPath, kBadRequest, kStatus404, kStatus500,
// kStatus403, kStatus429, kStatus503).
SimulatedResponse ErrorResponse(const SimulatedEngine& engine, ResponseKind kind,
                                const QString& detail);

// The engine's verification page, in the engine's own words (Baidu's "百度安全验证", Google's
// "unusual traffic" answered with 429, Sogou's "异常访问", and "人机验证" elsewhere), with a
// link (id "solve") that passes it and comes back to `back` (a path and query on this host).
SimulatedResponse CheckResponse(const SimulatedEngine& engine, const QByteArray& back);
// 302 to the engine's check address, which comes back to `back` once passed.
SimulatedResponse CheckRedirect(const SimulatedEngine& engine, const QByteArray& back);
// 302 to `back`, after the check was passed.
SimulatedResponse SolveRedirect(const QByteArray& back);

}  // namespace velmofax::testing
