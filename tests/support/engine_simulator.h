#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <deque>
#include <vector>

#include "tests/support/simulated_pages.h"

class QTcpServer;
class QTcpSocket;

namespace velmofax::testing {

// Fourteen search engines on loopback (the ten and the engines of today), one port each, for
// end-to-end runs through the real browser and for trying the program by hand. Every engine answers
// its own query path with GBK result pages, and every request is logged in order.
//
// A keyword chooses its pages. An ordinary keyword has PageCount() result pages, each with four
// fax labels in varied spellings (ExpectedNumbers() gives what the program should make of them)
// and a pager line that satisfies the engine's next-page rule before the last page and just
// misses it on the last. The engines that start at page_index 1 show their first page for 0 too.
// These words, anywhere in the keyword as whole words (case-sensitive; letters or digits next
// to them make another word; the first in this list wins), change the answer for all its pages:
//   pages=N    N result pages (1 to 100; default 2)
//   status404  404 with a small page         status500  500 with a small page
//   emptybody  200 with an empty body
//   bigline    one page: a 20 MB line with a fax label near its start
//   badgbk     result pages with bytes that are not GBK around each fax label
//   binary     application/octet-stream, 64 KB of random bytes
//   status403, status429, status503   that status with a small page
//   captcha    a redirect to the engine's verification address (Baidu's /wappass/static/captcha,
//              Google's /sorry/ answered with 429, Sogou's /antispider/, /captcha/ elsewhere)
//              until the check is passed (its "完成验证" link, id "solve", asks for /solve and
//              comes back); then result pages
//   verify     the check itself at the query address until it is passed; then result pages
//   verifyon=NAME  as verify on the engine NAME ("Google") alone; the others answer with result
//              pages (beside the words here, which apply to every engine)
//   blockedonce  the check at the first request of each page, result pages when asked again
//   passcheck  a request without the check's cookie goes through /solve as if the check was
//              passed there (which sets the cookie) and back; then result pages
//   loopinline a page whose inline script never yields
//   loopafter  a page whose script loops for ever once it has loaded
//   memhog     a page whose script takes memory until its renderer is killed
//   hang       one page: the headers and half of it, then nothing until the hang deadline
//   slowtext   result pages whose text a script puts in 1 s after load
//   noresults  one page: the engine's text for a keyword it found nothing for
//   newlayout  one page whose layout changed: entries in markup the profiles do not know, no
//              pager, no fax labels
//   hiddenpager  (360 Search) the pager hidden by the page's style, its next link still there
// Keep digits away from a fax label inside a keyword: the page header shows the keyword.
// The check's "完成验证" link (/solve) also sets the cookie kCheckCookie, as a real engine keeps a
// passed check; every request's Cookie header is logged.
//
// An allowance per engine (SetAllowance) limits each client (by its address) to so many result
// pages per rolling minute; the page beyond it starts a block of a set time, in which every
// result page asked for gets the engine's verification page (a redirect to its check, whose
// /solve lifts the block) or 429 with a Retry-After. After the block the count starts afresh.
// HEAD is answered with the head GET would get, counted in no allowance and logged apart.
//
// Every page with text ends in a line that names the engine, so a Google run does not walk on
// past an error page. An empty body does walk on (Google's rule holds for a page without text),
// and so does a slowtext page whose text is read before its script has run.
//
// Everything runs on the event loop of the thread that owns the simulator; nothing blocks. Each
// connection is bounded: the request must arrive within a deadline and fit in 16 KB, the answer
// must be taken within a deadline, and at most 64 connections are open at once.
class EngineSimulator : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString engine;   // "Baidu" ...: known by the port
        QString target;   // path and query as received (bytes as Latin-1)
        QString keyword;  // the keyword parameter, decoded
        QString page;     // the page parameter's value as received
        ResponseKind kind = ResponseKind::kBadRequest;
        int page_index = -1;            // the page_index the page number stands for; -1 when none
        int page_ordinal = 0;           // 1 for the engine's first result page; 0 when none
        bool offers_next_page = false;  // the page's pager satisfies the engine's rule
        QByteArray cookie;              // the Cookie header as received; empty when none
        qint64 received_ms = 0;         // when it arrived, from the simulator's start
        bool over_allowance = false;    // answered with the allowance's block
    };

    // At most pages_per_minute result pages per client in any 60 s (0: no limit); the page
    // beyond starts a block of block_seconds.
    struct Allowance {
        enum class Block { kVerification, kTooManyRequests };
        int pages_per_minute = 0;
        int block_seconds = 60;
        Block block = Block::kVerification;
        // For kTooManyRequests: the Retry-After in seconds; -1: the block's time left, rounded
        // up; 0 or more: that number.
        int retry_after_seconds = -1;
    };

    static constexpr char kCheckCookie[] = "velmofax_check=passed";

    struct Deadlines {
        int request_ms = 10'000;    // from connecting to the end of the request head
        int response_ms = 300'000;  // for the client to take the whole answer
        int hang_ms = 300'000;      // how long a `hang` answer holds its connection open
    };

    explicit EngineSimulator(QObject* parent = nullptr);
    ~EngineSimulator() override;

    // Listens on 127.0.0.1: on base_port + 0 ... + 13 in the engine order, or on ports that the
    // system chooses when base_port is 0. False (and nothing listening) when a port is taken or
    // the simulator is running already.
    bool Start(quint16 base_port = 0);
    // Closes every port and every open connection, `hang` ones included.
    void Stop();
    bool IsRunning() const { return !servers_.empty(); }

    // The engine's port, or 0 for a name that is not one of the ten or when stopped.
    quint16 Port(const QString& engine) const;
    // Baidu, Google, Yahoo, Soso, Sogou, Gougou, Youdao, Live, Zhongsou, 114search.
    static QStringList EngineNames();

    // The engine's allowance; an empty name: every engine's. Counts start afresh.
    void SetAllowance(const QString& engine, const Allowance& allowance);

    // Takes effect for connections that open afterwards.
    void SetDeadlines(const Deadlines& deadlines) { deadlines_ = deadlines; }

    // Writes velmofaxengines.ini into dir (LF line ends), pointing every engine here:
    // "Name=127.0.0.1:port", and for Gougou, Live and Zhongsou "Name=localhost:port
    // 127.0.0.1:port" so that the home host differs from the query host; the engines of today
    // get a section with Selector = http://127.0.0.1:port and their Query on it. refused_engine,
    // when given, is pointed at a port on which nothing listens (its connections are refused).
    // False when the file cannot be written or the simulator is not running.
    bool WriteEnginesFile(const QString& dir, const QString& refused_engine = QString()) const;

    // Every request in the order it arrived, except the browser's own "/favicon.ico".
    const QList<Request>& Requests() const { return requests_; }
    // Every HEAD request, in the order it arrived; apart from Requests().
    const QList<Request>& HeadRequests() const { return head_requests_; }
    void ClearRequests() {
        requests_.clear();
        head_requests_.clear();
    }
    // Forgets passed checks and pages blocked once: every engine checks again.
    void ResetChecks() {
        checks_passed_.fill(false);
        for (QSet<QByteArray>& targets : blocked_once_) {
            targets.clear();
        }
    }

    // The keyword's result page count ("pages=N", default 2).
    static int PageCount(const QString& keyword);
    // The numbers the program should find on the page, in page order and normal form; the same
    // on every engine.
    static QStringList ExpectedNumbers(const QString& keyword, int page_ordinal);

signals:
    // A request has been logged at Requests()[index]; its answer is on its way.
    void RequestReceived(int index);

private:
    class Connection;

    void Accept(QTcpServer* server, int engine_index);
    void Read(Connection* connection);
    void Answer(Connection* connection, const QByteArray& request_line, bool too_large);
    void WriteMore(Connection* connection);
    void Forget(Connection* connection);
    // Whether the client may have one more result page of the engine now (and counts it when
    // `count`); false while it is blocked.
    bool WithinAllowance(std::size_t engine_index, const QString& client, bool count);
    SimulatedResponse BlockedResponse(const SimulatedEngine& engine, std::size_t engine_index,
                                      const QString& client, const QByteArray& target);

    struct ClientPages {
        std::deque<qint64> times;  // of the result pages in the last minute
        qint64 blocked_until = -1;
    };
    // Servers and connections are children of the simulator and go by deleteLater, since
    // either may be dropped from inside one of its own signals.
    std::vector<QTcpServer*> servers_;  // in the engine order
    std::vector<Connection*> connections_;
    QList<Request> requests_;
    QList<Request> head_requests_;
    QElapsedTimer clock_;
    std::array<Allowance, 10> allowances_{};
    std::array<QHash<QString, ClientPages>, 10> clients_;
    Deadlines deadlines_;
    // Per engine: whether its check was passed, and the targets it blocked once already.
    std::array<bool, 14> checks_passed_{};
    std::array<QSet<QByteArray>, 14> blocked_once_;
};

}  // namespace velmofax::testing
