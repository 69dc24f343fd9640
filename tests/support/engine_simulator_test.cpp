#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

#include "harvest/engine_profiles.h"
#include "harvest/fax_extractor.h"
#include "harvest/keyword_encoding.h"
#include "harvest/verification_detector.h"
#include "tests/support/engine_simulator.h"
#include "text/gbk_codec.h"
#include "text/memo_lines.h"

using velmofax::testing::EngineSimulator;
using velmofax::testing::ResponseKind;
using velmofax::testing::ResponseKindName;

// Lets a ResponseKind travel through QTest::addColumn and QFETCH, which store values in a
// QVariant. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ResponseKind)

namespace {

std::string GbkOf(const QString& text) {
    return velmofax::text::GbkFromUtf8(text.toStdString());
}

QString FromGbk(const std::string& gbk) {
    return QString::fromStdString(velmofax::text::Utf8FromGbk(gbk));
}

// The defaults describe an answer that never came: not finished, status 0 and no declared length.
// A content_length of -1 means the header was missing, which differs from a declared length of 0.
struct Fetched {
    bool finished = false;
    int status = 0;
    QByteArray content_type;
    qint64 content_length = -1;
    QByteArray body;
};

// GET through Qt's own HTTP client, waiting at most timeout_ms for the whole answer.
Fetched Fetch(const QUrl& url, int timeout_ms = 10'000) {
    QNetworkAccessManager manager;
    // A proxy configured on the machine must not get between the test and loopback.
    manager.setProxy(QNetworkProxy::NoProxy);
    // No redirect policy is set here. ChecksUntilPassed relies on the client following redirects
    // by itself, so that one Fetch can leave two requests in the simulator's log.
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    Fetched fetched;
    QEventLoop loop;
    // Collecting the body as it arrives keeps the part already received when the timeout ends the
    // wait.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop,
                     [&] { fetched.body += reply->readAll(); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so a timer still pending when Fetch returns dies
    // with the loop and cannot fire into a dead object.
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    loop.exec();
    // Has to be read before abort() below, since aborting also finishes the reply and would make a
    // timeout look like a complete answer.
    fetched.finished = reply->isFinished();
    fetched.body += reply->readAll();
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fetched.content_type = reply->rawHeader("Content-Type");
    bool ok = false;
    fetched.content_length = reply->rawHeader("Content-Length").toLongLong(&ok);
    // toLongLong gives 0 for a missing header, which would look like a declared empty body.
    // Turning that into -1 lets the emptybody check tell the two apart.
    if (!ok) {
        fetched.content_length = -1;
    }
    reply->abort();
    delete reply;
    return fetched;
}

// What came over the wire, split at the first blank line. The head keeps its closing blank line.
// The body may be shorter than content_length when the server cut the answer off.
struct RawAnswer {
    QByteArray head;
    QByteArray body;
    qint64 content_length = -1;
    bool closed = false;  // the server closed the connection within the wait
};

// Sends bytes on a fresh connection and collects what comes back until the server closes it or
// wait_ms pass.
RawAnswer Exchange(quint16 port, const QByteArray& request, int wait_ms,
                   const std::function<bool(const QByteArray&)>& enough = {}) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    RawAnswer answer;
    // This wait does not run the simulator's event loop. It succeeds all the same, because the
    // system completes the handshake for a listening port before the server accepts the
    // connection. If it fails, the caller gets an empty answer with closed still false.
    if (!socket.waitForConnected(5000)) {
        return answer;
    }
    socket.write(request);
    QByteArray received;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        received += socket.readAll();
        // The callback sees everything received so far, not just the newest bytes, so it can look
        // for a head that arrived in several pieces. Without a callback the wait ends only on a
        // close or at wait_ms.
        if (enough && enough(received)) {
            loop.quit();
        }
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        answer.closed = true;
        loop.quit();
    });
    QTimer::singleShot(wait_ms, &loop, &QEventLoop::quit);
    loop.exec();
    // Takes over bytes that arrived but were not yet read when the loop ended, such as the last
    // ones before a close.
    received += socket.readAll();
    const qsizetype head_end = received.indexOf("\r\n\r\n");
    // Without a blank line everything counts as head and the body stays empty. With one, the 4
    // covers the two line ends that make it.
    answer.head = received.left(head_end < 0 ? received.size() : head_end + 4);
    answer.body = head_end < 0 ? QByteArray() : received.mid(head_end + 4);
    const qsizetype length_at = answer.head.indexOf("Content-Length: ");
    if (length_at >= 0) {
        // The header name with its colon and space is 16 bytes long. For "Content-Length: 512"
        // followed by a line end, the value starts 16 bytes on and the cut yields "512". The
        // search is case-sensitive, so the simulator has to spell the header exactly this way.
        const qsizetype value_at = length_at + 16;
        answer.content_length =
            answer.head.mid(value_at, answer.head.indexOf("\r\n", value_at) - value_at)
                .toLongLong();
    }
    return answer;
}

QUrl LocalUrl(quint16 port, const QByteArray& target) {
    // Strict parsing makes a malformed target an invalid address instead of quietly repairing it,
    // so that a row tests the target it spells out.
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port) + QString::fromLatin1(target),
                QUrl::StrictMode);
}

// The text lines of one of the simulator's pages as the browser shows them: one per <div> (the
// "loading" line of a slow page has an id and is left out, as its script removes it), entities
// undone, GBK bytes as they came, each cut as the page text memo cuts it.
std::vector<std::string> VisibleLines(const QByteArray& html) {
    std::vector<std::string> lines;
    // Each search resumes at the closing tag of the line before. Divs are taken as flat: one
    // nested in another would end up as text of the outer line. Nothing here knows about
    // templates, so lines inside a template element are found too.
    for (qsizetype start = html.indexOf("<div"); start >= 0; start = html.indexOf("<div", start)) {
        const qsizetype open_end = html.indexOf('>', start);
        const qsizetype end = html.indexOf("</div>", open_end);
        // A page cut off in the middle of a line ends here, and the unfinished line is dropped.
        // The hang test reads such half pages.
        if (open_end < 0 || end < 0) {
            break;
        }
        start = end;
        // Looks for an id in the last 12 bytes before the closing bracket. A quoted id of up to
        // seven characters fits, as in id="1234567", which is exactly 12 bytes. With a longer id
        // the slow page's loading line would be counted as text.
        if (html.mid(open_end - 12, 12).contains("id=")) {
            continue;
        }
        QByteArray line = html.mid(open_end + 1, end - open_end - 1);
        // The ampersand has to be undone last. Otherwise "&amp;lt;" would first become "&lt;" and
        // then "<", although the page shows the text "&lt;".
        line.replace("&lt;", "<")
            .replace("&gt;", ">")
            .replace("&quot;", "\"")
            .replace("&amp;", "&");
        // The cut counts bytes, after the entities are undone, so a line of many megabytes shrinks
        // to the memo limit before a number is looked for in it.
        lines.emplace_back(line.constData(), std::min<size_t>(static_cast<size_t>(line.size()),
                                                              velmofax::text::kMaxMemoLineBytes));
    }
    return lines;
}

// Takes at most one number from a line, keeps page order and keeps duplicates, so the result can
// be compared directly with ExpectedNumbers.
QStringList NumbersOn(const std::vector<std::string>& lines) {
    QStringList numbers;
    for (const std::string& line : lines) {
        const std::string number = velmofax::harvest::FaxNumberFromLine(line);
        if (!number.empty()) {
            numbers << QString::fromStdString(number);
        }
    }
    return numbers;
}

// What a page line becomes after the browser has decoded it and the program has taken it back
// to GBK: bytes that are not GBK turn into "?".
std::vector<std::string> ThroughUnicode(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    for (const std::string& line : lines) {
        result.push_back(velmofax::text::GbkFromUtf16(velmofax::text::Utf16FromGbk(line)));
    }
    return result;
}

}  // namespace

class EngineSimulatorTest : public QObject {
    Q_OBJECT

private:
    EngineSimulator simulator_;
    QTemporaryDir dir_;
    // Held by pointer because the table can be read only after the simulator has its ports and has
    // written the file. ProgramEngine hands out references into it, so it must not be replaced
    // while a test runs.
    std::unique_ptr<velmofax::harvest::EngineTable> engines_;

    const velmofax::harvest::Engine& ProgramEngine(const QString& name) {
        const velmofax::harvest::Engine* engine = engines_->FindByName(name.toStdString());
        if (engine == nullptr) {
            // QVERIFY leaves a function with a plain return and cannot be used in one that returns
            // a value, so an unknown name aborts the whole run.
            qFatal("no engine %s", qPrintable(name));
        }
        return *engine;
    }

    // The address the program composes, fetched the way the browser is handed it.
    Fetched FetchProgramPage(const velmofax::harvest::Engine& engine, const QString& keyword,
                             int page_index, velmofax::harvest::PageKind kind) {
        // The keyword goes in as GBK, and the engine's selector key decides the form it takes in
        // the query. The finished address is turned back into Unicode for QUrl, whose tolerant
        // mode accepts characters left unescaped and sends them percent-encoded.
        const std::string text =
            velmofax::harvest::KeywordText(GbkOf(keyword), engine.SelectorKey(), *engines_);
        const std::string address = engine.Base(text) + engine.PageSuffix(page_index, kind);
        return Fetch(QUrl(FromGbk(address), QUrl::TolerantMode));
    }

private slots:
    // The order matters: the ports exist after Start, the file carries them, and the table is read
    // from the file. If a check fails here, Qt Test skips the test functions, so none of them
    // meets an empty engines_.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(simulator_.Start());
        QVERIFY(!simulator_.Start());  // once only
        QVERIFY(simulator_.WriteEnginesFile(dir_.path()));
        // The program reads the file the simulator writes: this is how end-to-end runs find it.
        engines_ = std::make_unique<velmofax::harvest::EngineTable>(
            velmofax::harvest::EngineTable::FromProgramDirectory(dir_.path().toStdString()));
    }

    void init() {
        simulator_.ClearRequests();
        simulator_.ResetChecks();
        simulator_.SetAllowance(QString(), {});
    }

    // The path and query of the program's first page for the keyword on the engine.
    QByteArray ProgramTarget(const QString& name, const QString& keyword) {
        const velmofax::harvest::Engine& engine = ProgramEngine(name);
        const std::string text =
            velmofax::harvest::KeywordText(GbkOf(keyword), engine.SelectorKey(), *engines_);
        const QUrl url(
            FromGbk(engine.Base(text) + engine.PageSuffix(0, velmofax::harvest::PageKind::kFirst)),
            QUrl::TolerantMode);
        return url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    }
    RawAnswer Ask(const QByteArray& method, const QByteArray& target,
                  const QByteArray& cookie = {}) {
        QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!cookie.isEmpty()) {
            request += "Cookie: " + cookie + "\r\n";
        }
        return Exchange(simulator_.Port(QStringLiteral("Baidu")), request + "\r\n", 5000);
    }

    void AllowanceBlocksTheClientBeyondItsPagesPerMinute_data() {
        QTest::addColumn<int>("block");
        QTest::addColumn<QByteArray>("blocked_head");  // a line the block's answer starts with
        QTest::newRow("verification page") << int(EngineSimulator::Allowance::Block::kVerification)
                                           << QByteArray("HTTP/1.1 302 Found\r\n");
        QTest::newRow("429 with the time left")
            << int(EngineSimulator::Allowance::Block::kTooManyRequests)
            << QByteArray("HTTP/1.1 429 Too Many Requests\r\n");
    }

    void AllowanceBlocksTheClientBeyondItsPagesPerMinute() {
        QFETCH(int, block);
        QFETCH(QByteArray, blocked_head);
        EngineSimulator::Allowance allowance;
        allowance.pages_per_minute = 2;
        allowance.block_seconds = 2;
        allowance.block = static_cast<EngineSimulator::Allowance::Block>(block);
        simulator_.SetAllowance(QStringLiteral("Baidu"), allowance);
        const QByteArray target = ProgramTarget(QStringLiteral("Baidu"), QStringLiteral("甲"));
        // A HEAD counts in no allowance and gets no body.
        const RawAnswer head = Ask("HEAD", target);
        QVERIFY2(head.head.startsWith("HTTP/1.1 200 OK\r\n"), head.head.constData());
        QVERIFY(head.body.isEmpty());
        QVERIFY(Ask("GET", target).head.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(Ask("GET", target).head.startsWith("HTTP/1.1 200 OK\r\n"));
        // Another engine has its own allowance.
        QCOMPARE(Exchange(simulator_.Port(QStringLiteral("Google")),
                          "GET " + ProgramTarget(QStringLiteral("Google"), QStringLiteral("甲")) +
                              " HTTP/1.1\r\n\r\n",
                          5000)
                     .head.left(15),
                 QByteArray("HTTP/1.1 200 OK"));

        const RawAnswer blocked = Ask("GET", target);
        QVERIFY2(blocked.head.startsWith(blocked_head), blocked.head.constData());
        if (allowance.block == EngineSimulator::Allowance::Block::kTooManyRequests) {
            QVERIFY2(blocked.head.contains("\r\nRetry-After: 2\r\n"), blocked.head.constData());
            QVERIFY2(Ask("HEAD", target).head.contains("\r\nRetry-After: "),
                     "a HEAD in the block learns it too");
        } else {
            QVERIFY2(blocked.head.contains("Location: /wappass/static/captcha/tuxing.html?back="),
                     blocked.head.constData());
        }
        QVERIFY(simulator_.Requests().last().over_allowance);
        QCOMPARE(simulator_.HeadRequests().size(),
                 allowance.block == EngineSimulator::Allowance::Block::kTooManyRequests ? 2 : 1);
        // Still blocked.
        QVERIFY(Ask("GET", target).head.startsWith(blocked_head.left(12)));

        // After the block the count starts afresh.
        QTest::qWait(2100);
        QVERIFY(Ask("GET", target).head.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(Ask("GET", target).head.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(Ask("GET", target).head.startsWith(blocked_head.left(12)));
    }

    void SolvingTheCheckSetsACookieAndLiftsTheBlock() {
        EngineSimulator::Allowance allowance;
        allowance.pages_per_minute = 1;
        allowance.block_seconds = 600;
        simulator_.SetAllowance(QStringLiteral("Baidu"), allowance);
        const QByteArray target = ProgramTarget(QStringLiteral("Baidu"), QStringLiteral("甲"));
        QVERIFY(Ask("GET", target).head.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(Ask("GET", target).head.startsWith("HTTP/1.1 302 Found\r\n"));
        const RawAnswer solved = Ask("GET", "/solve?back=" + target.toPercentEncoding());
        QVERIFY2(solved.head.contains(QByteArray("\r\nSet-Cookie: ") +
                                      EngineSimulator::kCheckCookie + "; Path=/"),
                 solved.head.constData());
        QVERIFY(Ask("GET", target, EngineSimulator::kCheckCookie)
                    .head.startsWith("HTTP/1.1 200 OK\r\n"));
        QCOMPARE(simulator_.Requests().last().cookie, QByteArray(EngineSimulator::kCheckCookie));
        QVERIFY(simulator_.Requests().first().cookie.isEmpty());
    }

    void EnginesFilePointsEveryEngineHere() {
        QFile file(dir_.filePath(QStringLiteral("velmofaxengines.ini")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(!text.contains('\r'));
        // Host lines for the ten, then a section for each engine of today.
        const QList<QByteArray> lines = text.left(text.indexOf('[')).trimmed().split('\n');
        QCOMPARE(lines.size(), 10);
        const QStringList names = EngineSimulator::EngineNames();
        for (qsizetype i = lines.size(); i < names.size(); ++i) {
            const QByteArray port = QByteArray::number(simulator_.Port(names[i]));
            const velmofax::harvest::Engine& engine = ProgramEngine(names[i]);
            QCOMPARE(QByteArray::fromStdString(engine.SelectorKey()), "http://127.0.0.1:" + port);
            QCOMPARE(QByteArray::fromStdString(engine.QueryHost()), "127.0.0.1:" + port);
        }
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray port = QByteArray::number(simulator_.Port(names[i]));
            const QByteArray query_host = "127.0.0.1:" + port;
            const bool two_hosts = names[i] == QLatin1String("Gougou") ||
                                   names[i] == QLatin1String("Live") ||
                                   names[i] == QLatin1String("Zhongsou");
            QCOMPARE(lines[i], names[i].toLatin1() + '=' +
                                   (two_hosts ? "localhost:" + port + ' ' : QByteArray()) +
                                   query_host);
            const velmofax::harvest::Engine& engine = ProgramEngine(names[i]);
            QCOMPARE(QByteArray::fromStdString(engine.QueryHost()), query_host);
            QCOMPARE(engine.HomeHost() != engine.QueryHost(), two_hosts);
        }
    }

    void RefusedEngineGetsAPortWhereNothingListens() {
        QTemporaryDir dir;
        QVERIFY(simulator_.WriteEnginesFile(dir.path(), QStringLiteral("Live")));
        QVERIFY(!simulator_.WriteEnginesFile(dir.path(), QStringLiteral("Yandex")));
        const velmofax::harvest::EngineTable table =
            velmofax::harvest::EngineTable::FromProgramDirectory(dir.path().toStdString());
        const std::string host = table.FindByName("Live")->QueryHost();
        const quint16 port = static_cast<quint16>(std::stoi(host.substr(host.find(':') + 1)));
        QVERIFY(port != simulator_.Port(QStringLiteral("Live")));
        QCOMPARE(table.FindByName("Baidu")->QueryHost(),
                 "127.0.0.1:" + std::to_string(simulator_.Port(QStringLiteral("Baidu"))));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!socket.waitForConnected(5000));
        QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    }

    // The pagers of the engines of today are links, some hidden by the page's style: only the
    // browser sees them as a run does, so their walks are the end-to-end tests'.
    void WalksEveryEnginesPagesByItsOwnRules_data() {
        QTest::addColumn<QString>("engine");
        for (const velmofax::testing::SimulatedEngine& engine :
             velmofax::testing::SimulatedEngines()) {
            if (!velmofax::testing::IsEngineOfToday(engine)) {
                QTest::newRow(engine.name) << QString::fromLatin1(engine.name);
            }
        }
    }

    // Walks a keyword the way a run does, with the program's own addresses and next-page rule:
    // the run's first keyword from the start index with the first-page suffix, a following one
    // from page_index 0 with the later-page suffix. Every page must give the expected numbers, and
    // the pager must hold the walk until the last page and end it there.
    void WalksEveryEnginesPagesByItsOwnRules() {
        using velmofax::harvest::PageKind;
        QFETCH(QString, engine);
        const velmofax::harvest::Engine& program_engine = ProgramEngine(engine);
        const QString keyword = QStringLiteral("深圳 机械 传真: pages=3");
        const bool starts_at_one = program_engine.StartIndex() == 1;
        for (const bool first_keyword : {true, false}) {
            // Both walks happen within one row, where init does not run in between.
            simulator_.ClearRequests();
            int page_index = first_keyword ? program_engine.StartIndex() : 0;
            PageKind kind = first_keyword ? PageKind::kFirst : PageKind::kLater;
            QList<int> ordinals;
            // The limit of 10 ends the test if the pager never stops offering pages. The index is
            // stepped after the last page too, so it then points one past it: a walk over indexes
            // 0, 1 and 2 leaves 3, which the past-the-end fetch below uses.
            for (bool more = true; more && ordinals.size() < 10; ++page_index) {
                const Fetched fetched = FetchProgramPage(program_engine, keyword, page_index, kind);
                kind = PageKind::kLater;
                QCOMPARE(fetched.status, 200);
                QCOMPARE(fetched.content_type, QByteArray("text/html; charset=GBK"));
                QVERIFY(fetched.body.contains("<meta charset=\"gbk\">"));
                QVERIFY(!simulator_.Requests().isEmpty());
                // The newest entry belongs to the fetch just made. The reference is used only
                // until the next fetch adds to the log.
                const EngineSimulator::Request& request = simulator_.Requests().back();
                QCOMPARE(request.engine, engine);
                QCOMPARE(request.keyword, keyword);
                QCOMPARE(request.page_index, page_index);
                QCOMPARE(request.kind, ResponseKind::kResults);
                const std::vector<std::string> lines = VisibleLines(fetched.body);
                QCOMPARE(NumbersOn(lines),
                         EngineSimulator::ExpectedNumbers(keyword, request.page_ordinal));
                more = program_engine.OffersNextPage(lines);
                // The program's rule, applied to the page text, has to agree with what the
                // simulator meant to offer. If they differed, runs against it would stop early or
                // walk too far.
                QCOMPARE(more, request.offers_next_page);
                ordinals << request.page_ordinal;
            }
            // The engines that start at 1 show their first page for 0 as well.
            const QList<int> expected =
                !first_keyword && starts_at_one ? QList<int>{1, 1, 2, 3} : QList<int>{1, 2, 3};
            // Compares the whole sequence, so a skipped or repeated page shows. For an engine
            // starting at 1, indexes 0, 1, 2 and 3 give ordinals 1, 1, 2 and 3, which is four
            // fetches instead of three.
            QCOMPARE(ordinals, expected);

            // A page past the last one (a run that walks too far) has nothing and ends the walk.
            const Fetched past =
                FetchProgramPage(program_engine, keyword, page_index, PageKind::kLater);
            // Walking too far is no error at the HTTP level: the page is an ordinary 200 without
            // numbers or a pager.
            QCOMPARE(past.status, 200);
            QCOMPARE(simulator_.Requests().back().kind, ResponseKind::kPastLastPage);
            QVERIFY(NumbersOn(VisibleLines(past.body)).isEmpty());
            QVERIFY(!program_engine.OffersNextPage(VisibleLines(past.body)));
        }
    }

    void AnswersOnlyAddressesAnEngineComposes_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<ResponseKind>("kind");
        // A path the engine does not have gives 404, while the right path with a missing or
        // impossible parameter gives 400. The split tells a wrong address from a wrongly composed
        // one.
        QTest::newRow("other engine's path")
            << "Baidu" << QByteArray("/search?q=a&start=0") << 404 << ResponseKind::kUnknownPath;
        // Only the bare icon address is treated as the browser's own request. With a query it is
        // logged as an unknown path.
        QTest::newRow("favicon with a query")
            << "Google" << QByteArray("/favicon.ico?x") << 404 << ResponseKind::kUnknownPath;
        QTest::newRow("no keyword")
            << "Baidu" << QByteArray("/baidu?pn=0&cl=3") << 400 << ResponseKind::kBadRequest;
        QTest::newRow("no page") << "Google" << QByteArray("/search?q=a&sa=N") << 400
                                 << ResponseKind::kBadRequest;
        // Baidu's pn counts results in tens, so 0, 10 and 20 are pages and 5 lies inside one.
        QTest::newRow("page not a multiple of 10")
            << "Baidu" << QByteArray("/baidu?word=a&pn=5") << 400 << ResponseKind::kBadRequest;
        // The number is checked as written: 01 has the value 1 but is still refused.
        QTest::newRow("leading zero")
            << "Soso" << QByteArray("/q?w=a&pg=01") << 400 << ResponseKind::kBadRequest;
        // Live's first parameter is the number of the first result, so it runs 1, 11, 21 and can
        // never be 0.
        QTest::newRow("Live counts from 1") << "Live" << QByteArray("/results.aspx?q=a&first=0")
                                            << 400 << ResponseKind::kBadRequest;
        QTest::newRow("negative") << "Sogou" << QByteArray("/web?query=a&page=-1") << 400
                                  << ResponseKind::kBadRequest;
        // The keyword parameter has to be present but may be empty, unlike in the row where it is
        // missing altogether.
        QTest::newRow("empty keyword is fine")
            << "Zhongsou" << QByteArray("/p?w=&b=0&n=0") << 200 << ResponseKind::kResults;
    }

    void AnswersOnlyAddressesAnEngineComposes() {
        QFETCH(QString, engine);
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        QFETCH(ResponseKind, kind);
        // Goes past the program's own address composer, since most of these targets are ones it
        // would not produce.
        const Fetched fetched = Fetch(LocalUrl(simulator_.Port(engine), target));
        QVERIFY(fetched.finished);
        QCOMPARE(fetched.status, status);
        QCOMPARE(simulator_.Requests().size(), 1);
        const EngineSimulator::Request& request = simulator_.Requests().front();
        QCOMPARE(request.engine, engine);
        QCOMPARE(request.target, QString::fromLatin1(target));
        // Comparing the names instead of the enum values makes a mismatch print readable words.
        QCOMPARE(ResponseKindName(request.kind), ResponseKindName(kind));
    }

    void LeavesTheBrowsersOwnIconRequestOutOfTheLog() {
        const Fetched fetched =
            Fetch(LocalUrl(simulator_.Port(QStringLiteral("Baidu")), "/favicon.ico"));
        QCOMPARE(fetched.status, 404);
        // A browser asks for the icon on its own, which would make the number of logged requests
        // unpredictable.
        QVERIFY(simulator_.Requests().isEmpty());
    }

    void DecodesEachEnginesKeywordEncoding_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("ordinal");
        // GBK of 深圳 机械 传真:, with "+" for the spaces.
        const QByteArray gbk_form = "%C9%EE%DB%DA+%BB%FA%D0%B5+%B4%AB%D5%E6%3A";
        const QString line = QStringLiteral("深圳 机械 传真:");
        // pn=20 is the third page, as 20 / 10 + 1 = 3.
        QTest::newRow("Baidu") << "Baidu"
                               << "/baidu?lm=0&word=" + gbk_form + "&pn=20&cl=3" << line << 3;
        QTest::newRow("Soso page 0 and 1 are the first page")
            << "Soso"
            << "/q?w=" + gbk_form + "&pg=0" << line << 1;
        QTest::newRow("Gougou") << "Gougou"
                                << "/bfs?search=" + gbk_form + "&page=2&id=1" << line << 2;
        // Here the keyword is UTF-8, three escapes for each Chinese character, with %20 for the
        // spaces. first=11 is the second page: (11 - 1) / 10 + 1 = 2.
        QTest::newRow("Live") << "Live"
                              << QByteArray(
                                     "/results.aspx?q=%E6%B7%B1%E5%9C%B3%20%E6%9C%BA%E6%A2"
                                     "%B0%20%E4%BC%A0%E7%9C%9F%3A&first=11&FORM=PERE")
                              << line << 2;
        QTest::newRow("Youdao, as the browser sends it")
            << "Youdao"
            << QByteArray(
                   "/search?q=%E6%B7%B1%E5%9C%B3%20%E6%9C%BA%E6%A2%B0%20%E4%BC%A0%E7%9C%9F:"
                   "&start=0&keyfrom=web.page")
            << line << 1;
        // For this engine a plus is an ordinary character and not a space. start=10 is the second
        // page.
        QTest::newRow("Youdao keeps a plus")
            << "Youdao" << QByteArray("/search?q=a+b&start=10") << "a+b" << 2;
        // Pluses have to become spaces before the escapes are undone. In the other order %2B would
        // turn into a plus and then into a space, giving "%  x" instead of "%+ x".
        QTest::newRow("percent and plus encoded")
            << "114search" << QByteArray("/search_web.html?kw=%25%2B+x&start=0") << "%+ x" << 1;
    }

    void DecodesEachEnginesKeywordEncoding() {
        QFETCH(QString, engine);
        QFETCH(QByteArray, target);
        QFETCH(QString, keyword);
        QFETCH(int, ordinal);
        // The signal has to come exactly once for a request and carry its index in the log, which
        // is 0 here because init emptied it. The command-line simulator looks up each request by
        // that index.
        QSignalSpy received(&simulator_, &EngineSimulator::RequestReceived);
        const Fetched fetched = Fetch(LocalUrl(simulator_.Port(engine), target));
        QCOMPARE(fetched.status, 200);
        QCOMPARE(simulator_.Requests().size(), 1);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.front().front().toInt(), 0);
        QCOMPARE(simulator_.Requests().front().keyword, keyword);
        QCOMPARE(simulator_.Requests().front().page_ordinal, ordinal);
        QCOMPARE(NumbersOn(VisibleLines(fetched.body)),
                 EngineSimulator::ExpectedNumbers(keyword, ordinal));
    }

    void KeywordWordsChooseTheAnswer_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<ResponseKind>("kind");
        QTest::addColumn<int>("pages");
        // Without a pages word a keyword has two pages.
        QTest::newRow("ordinary") << "深圳 机械 传真:" << ResponseKind::kResults << 2;
        QTest::newRow("page count") << "深圳 pages=3" << ResponseKind::kResults << 3;
        QTest::newRow("at least one page") << "pages=0" << ResponseKind::kResults << 1;
        // The number does not fit in 32 bits, so it has to end at the upper limit and not fail or
        // wrap around while being read.
        QTest::newRow("at most 100 pages") << "pages=99999999999" << ResponseKind::kResults << 100;
        // A Chinese character next to the word counts as a word boundary, while Latin letters do
        // not. That is why "Shanghai" and "Changzhou" in the next row, which both contain "hang",
        // still give ordinary results.
        QTest::newRow("next to Chinese") << "深圳hang" << ResponseKind::kHang << 2;
        QTest::newRow("inside a word") << "Shanghai Changzhou" << ResponseKind::kResults << 2;
        QTest::newRow("case-sensitive") << "Binary" << ResponseKind::kResults << 2;
        // The simulator's own order decides, not the order in the keyword: slowtext stands first
        // here, yet badgbk wins. The pages word applies alongside it.
        QTest::newRow("first in the list wins")
            << "slowtext badgbk pages=5" << ResponseKind::kBadGbk << 5;
    }

    void KeywordWordsChooseTheAnswer() {
        QFETCH(QString, keyword);
        QFETCH(ResponseKind, kind);
        QFETCH(int, pages);
        // Needs no connection, as the answer depends on the keyword alone.
        QCOMPARE(ResponseKindName(velmofax::testing::ResponseKindForKeyword(keyword)),
                 ResponseKindName(kind));
        QCOMPARE(EngineSimulator::PageCount(keyword), pages);
    }

    void NumbersDifferAcrossPagesAndKeywords() {
        QSet<QString> seen;
        int count = 0;
        for (const QString& keyword :
             {QStringLiteral("深圳 机械 传真:"), QStringLiteral("广州 五金 fax")}) {
            for (int page = 1; page <= 3; ++page) {
                for (const QString& number : EngineSimulator::ExpectedNumbers(keyword, page)) {
                    seen.insert(number);
                    ++count;
                }
            }
        }
        // Without this the comparison below would also pass if no numbers came at all.
        QVERIFY(count > 0);
        // The set drops duplicates, so equal sizes mean that no number occurs twice, within a page
        // or across pages and keywords. A test that got the wrong page could otherwise still find
        // the numbers it expects.
        QCOMPARE(seen.size(), count);
        // Asking for a page past the last gives an empty list and does not repeat an earlier page.
        QCOMPARE(EngineSimulator::ExpectedNumbers(QStringLiteral("a pages=2"), 3), QStringList());
    }

    void HostileAnswersAreShapedAsNamed_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("content_type");
        QTest::addColumn<ResponseKind>("kind");
        // Error pages and the empty body carry this type too; the binary answer is the exception.
        const QByteArray html = "text/html; charset=GBK";
        QTest::newRow("404") << "Baidu"
                             << "x status404" << 404 << html << ResponseKind::kStatus404;
        QTest::newRow("500") << "Sogou"
                             << "x status500" << 500 << html << ResponseKind::kStatus500;
        QTest::newRow("empty") << "Yahoo"
                               << "emptybody" << 200 << html << ResponseKind::kEmptyBody;
        QTest::newRow("big line, Baidu") << "Baidu"
                                         << "x bigline" << 200 << html << ResponseKind::kBigLine;
        QTest::newRow("big line, Google") << "Google"
                                          << "x bigline" << 200 << html << ResponseKind::kBigLine;
        QTest::newRow("bad GBK") << "Zhongsou"
                                 << "传真 badgbk pages=1" << 200 << html << ResponseKind::kBadGbk;
        QTest::newRow("binary") << "Soso"
                                << "binary" << 200 << QByteArray("application/octet-stream")
                                << ResponseKind::kBinary;
        QTest::newRow("slow text") << "Google"
                                   << "slowtext" << 200 << html << ResponseKind::kSlowText;
        QTest::newRow("403") << "Baidu"
                             << "x status403" << 403 << html << ResponseKind::kStatus403;
        QTest::newRow("429") << "Google"
                             << "x status429" << 429 << html << ResponseKind::kStatus429;
        QTest::newRow("503") << "Sogou"
                             << "x status503" << 503 << html << ResponseKind::kStatus503;
        QTest::newRow("loop inline")
            << "Baidu"
            << "loopinline" << 200 << html << ResponseKind::kScriptLoopInline;
        QTest::newRow("loop after load")
            << "Youdao"
            << "loopafter" << 200 << html << ResponseKind::kScriptLoopAfterLoad;
        QTest::newRow("memory hog") << "Live"
                                    << "memhog" << 200 << html << ResponseKind::kMemoryHog;
    }

    void HostileAnswersAreShapedAsNamed() {
        QFETCH(QString, engine);
        QFETCH(QString, keyword);
        QFETCH(int, status);
        QFETCH(QByteArray, content_type);
        QFETCH(ResponseKind, kind);
        const velmofax::harvest::Engine& program_engine = ProgramEngine(engine);
        // Uses the start index with the first-page suffix, as a run does for its first keyword.
        const Fetched fetched =
            FetchProgramPage(program_engine, keyword, program_engine.StartIndex(),
                             velmofax::harvest::PageKind::kFirst);
        QVERIFY(fetched.finished);
        QCOMPARE(fetched.status, status);
        QCOMPARE(fetched.content_type, content_type);
        // Shows that the whole body arrived. It also catches a missing header, because -1 never
        // equals a size, so even the empty body has to declare its length of 0.
        QCOMPARE(fetched.content_length, fetched.body.size());
        QCOMPARE(simulator_.Requests().size(), 1);
        QCOMPARE(ResponseKindName(simulator_.Requests().front().kind), ResponseKindName(kind));

        const std::vector<std::string> lines = VisibleLines(fetched.body);
        const QStringList expected = EngineSimulator::ExpectedNumbers(keyword, 1);
        switch (kind) {
            case ResponseKind::kStatus404:
            case ResponseKind::kStatus500:
            case ResponseKind::kStatus403:
            case ResponseKind::kStatus429:
            case ResponseKind::kStatus503:
                // Error pages stay below 2 KiB.
                QVERIFY(fetched.body.size() < 2048);
                QVERIFY(expected.isEmpty());
                // A run on Google must not walk on through error pages.
                QVERIFY(!program_engine.OffersNextPage(lines));
                break;
            case ResponseKind::kEmptyBody:
                QVERIFY(fetched.body.isEmpty());
                break;
            case ResponseKind::kBigLine: {
                // Three checks belong together: the body is over 20 MiB, nearly all of it lies
                // between one opening tag and its closing tag, and no line end breaks it up. A
                // large page made of many short lines would pass only the first.
                QVERIFY(fetched.body.size() > 20 * 1024 * 1024);
                const qsizetype line_start = fetched.body.indexOf("<div") + 1;
                const qsizetype line_end = fetched.body.indexOf("</div>", line_start);
                QVERIFY(line_end - line_start > 20 * 1024 * 1024);
                QVERIFY(!fetched.body.mid(line_start, line_end - line_start).contains('\n'));
                QCOMPARE(expected.size(), 1);
                // VisibleLines has cut the line to the memo limit by now, so the single number has
                // to stand within that limit.
                QCOMPARE(NumbersOn(lines), expected);
                QVERIFY(!program_engine.OffersNextPage(lines));
                break;
            }
            case ResponseKind::kBadGbk: {
                // 0xFF is never a valid byte in GBK, so the page surely holds something that
                // cannot be decoded.
                QVERIFY(fetched.body.contains('\xFF'));
                // The program sees the page only after the browser has decoded it, so the numbers
                // are looked for in the converted text. Broken bytes around them must not cost any
                // of the four.
                const std::vector<std::string> decoded = ThroughUnicode(lines);
                QCOMPARE(expected.size(), 4);
                QCOMPARE(NumbersOn(decoded), expected);
                QVERIFY(!program_engine.OffersNextPage(decoded));
                break;
            }
            case ResponseKind::kBinary:
                QCOMPARE(fetched.body.size(), 64 * 1024);
                QVERIFY(expected.isEmpty());
                break;
            case ResponseKind::kSlowText:
                // The results wait in a template for the script; the page shows a loading line
                // until then, which on Google would ask for the next page.
                QVERIFY(fetched.body.contains("<template id=\"late\">"));
                QVERIFY(fetched.body.contains("setTimeout"));
                // Finds the numbers without running the script, because VisibleLines also reads
                // the divs inside the template.
                QCOMPARE(NumbersOn(lines), expected);
                QVERIFY(program_engine.OffersNextPage(lines));
                break;
            case ResponseKind::kScriptLoopInline:
            case ResponseKind::kScriptLoopAfterLoad:
            case ResponseKind::kMemoryHog: {
                // Fetch runs no scripts, so these pages can be checked only by looking for the
                // telling piece of source in the body.
                const QByteArray script = kind == ResponseKind::kScriptLoopInline
                                              ? QByteArray("<script>for (;;) {}</script>")
                                          : kind == ResponseKind::kScriptLoopAfterLoad
                                              ? QByteArray("addEventListener('load'")
                                              : QByteArray("hog.push(");
                QVERIFY(fetched.body.contains(script));
                QVERIFY(expected.isEmpty());
                QVERIFY(!program_engine.OffersNextPage(lines));
                break;
            }
            default:
                // Keeps a new row from passing without any check of its own. Hanging and
                // verification answers are covered by separate tests.
                QFAIL("no check for this kind");
        }
    }

    // A "captcha" keyword: the engine sends the browser to its own check address, which the
    // program's verification check knows, until the check's link is followed; then results.
    void ChecksUntilPassed_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("check_path");  // empty: the check at the query address
        QTest::addColumn<int>("status");
        // With captcha the query address redirects to the engine's check path. With verify the
        // check is served at the query address itself, so the path stays empty and only one
        // request is logged.
        QTest::newRow("Baidu redirect") << "Baidu"
                                        << "captcha"
                                        << "/wappass/static/captcha/tuxing.html" << 200;
        // Google serves its check with status 429, the other engines here with 200.
        QTest::newRow("Google redirect") << "Google"
                                         << "captcha"
                                         << "/sorry/index" << 429;
        QTest::newRow("Sogou redirect") << "Sogou"
                                        << "captcha"
                                        << "/antispider/" << 200;
        QTest::newRow("Zhongsou redirect") << "Zhongsou"
                                           << "captcha"
                                           << "/captcha/check" << 200;
        QTest::newRow("Baidu plain") << "Baidu"
                                     << "verify" << QString() << 200;
        QTest::newRow("Google plain") << "Google"
                                      << "verify" << QString() << 429;
        QTest::newRow("Yahoo plain") << "Yahoo"
                                     << "verify" << QString() << 200;
    }
    void ChecksUntilPassed() {
        QFETCH(QString, engine);
        QFETCH(QString, word);
        QFETCH(QString, check_path);
        QFETCH(int, status);
        const velmofax::harvest::Engine& program_engine = ProgramEngine(engine);
        const QString keyword = QStringLiteral("深圳 %1 pages=1").arg(word);
        const Fetched check =
            FetchProgramPage(program_engine, keyword, 0, velmofax::harvest::PageKind::kLater);
        QVERIFY(check.finished);
        // This is the status of the last answer, after any redirect was followed.
        QCOMPARE(check.status, status);
        QStringList kinds;
        for (const EngineSimulator::Request& request : simulator_.Requests()) {
            kinds << ResponseKindName(request.kind);
        }
        QCOMPARE(kinds, check_path.isEmpty() ? QStringList({QStringLiteral("verification")})
                                             : QStringList({QStringLiteral("captcha-redirect"),
                                                            QStringLiteral("verification")}));
        const QString final_target = simulator_.Requests().back().target;
        if (!check_path.isEmpty()) {
            // The question mark pins the end of the path, so a longer path with the same beginning
            // does not pass.
            QVERIFY2(final_target.startsWith(check_path + QLatin1Char('?')),
                     qPrintable(final_target));
        }
        // Built like the real checks: short, no pager, no number; the program tells it.
        const std::vector<std::string> lines = VisibleLines(check.body);
        QVERIFY(NumbersOn(lines).isEmpty());
        QVERIFY(!program_engine.OffersNextPage(lines));
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\r\n";
        }
        QVERIFY(text.size() < 1024);
        // The target is filled in last because it may contain escapes such as %20, which a later
        // arg() call would take for place markers.
        const std::string final_address = QStringLiteral("http://127.0.0.1:%1%2")
                                              .arg(simulator_.Port(engine))
                                              .arg(final_target)
                                              .toStdString();
        QVERIFY(velmofax::harvest::VerificationDetector().IsVerificationPage(final_address, text,
                                                                             false));

        // The check's link passes it and comes back to the results.
        const qsizetype href = check.body.indexOf("href=\"/solve?");
        QVERIFY(href > 0);
        // The 6 skips href=" with its opening quote, and the cut ends before the next quote,
        // leaving a target that begins with /solve?.
        const QByteArray link =
            check.body.mid(href + 6, check.body.indexOf('"', href + 6) - (href + 6));
        // Drops the requests that led to the check, so that only those caused by the link are
        // counted below.
        simulator_.ClearRequests();
        const Fetched passed = Fetch(LocalUrl(simulator_.Port(engine), link));
        QCOMPARE(passed.status, 200);
        QCOMPARE(NumbersOn(VisibleLines(passed.body)),
                 EngineSimulator::ExpectedNumbers(keyword, 1));
        // One fetch makes two requests: the solve address redirects back to the original query,
        // which now gives results for the same keyword.
        QCOMPARE(simulator_.Requests().size(), 2);
        QCOMPARE(simulator_.Requests()[0].kind, ResponseKind::kSolve);
        QCOMPARE(simulator_.Requests()[1].kind, ResponseKind::kResults);
        QCOMPARE(simulator_.Requests()[1].keyword, keyword);
    }

    void BlockedOnceLetsEachPageThroughTheSecondTime() {
        const velmofax::harvest::Engine& baidu = ProgramEngine(QStringLiteral("Baidu"));
        const QString keyword = QStringLiteral("blockedonce pages=2");
        using velmofax::harvest::PageKind;
        // The first request for a page gets a check and the second gets its results, without any
        // link being followed. This is kept for each page separately, so page index 1 is blocked
        // again after index 0 got through. A check has ordinal 0 in the log, hence "verification
        // 0", then "results 1".
        QCOMPARE(FetchProgramPage(baidu, keyword, 0, PageKind::kLater).status, 200);
        FetchProgramPage(baidu, keyword, 0, PageKind::kLater);
        FetchProgramPage(baidu, keyword, 1, PageKind::kLater);
        FetchProgramPage(baidu, keyword, 1, PageKind::kLater);
        QStringList kinds;
        for (const EngineSimulator::Request& request : simulator_.Requests()) {
            kinds << ResponseKindName(request.kind) + QLatin1Char(' ') +
                         QString::number(request.page_ordinal);
        }
        QCOMPARE(kinds,
                 QStringList({"verification 0", "results 1", "verification 0", "results 2"}));
    }

    void HangSendsHalfAPageAndHoldsTheConnection() {
        // A simulator of its own, because this test changes the deadlines and stops it, which
        // would break the tests that share simulator_.
        EngineSimulator simulator;
        EngineSimulator::Deadlines deadlines;
        // Short enough to keep the test quick, and far below the 10 seconds that Exchange waits
        // for the close.
        deadlines.hang_ms = 300;
        simulator.SetDeadlines(deadlines);
        QVERIFY(simulator.Start());

        // Held until the deadline passes, then cut off short of its declared length.
        const RawAnswer cut = Exchange(simulator.Port(QStringLiteral("Baidu")),
                                       "GET /baidu?word=hang&pn=0 HTTP/1.1\r\n\r\n", 10'000);
        QVERIFY(cut.closed);
        QVERIFY(cut.head.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(cut.body.size() > 0);
        // The declared length is that of a longer body, so a client can tell that the answer is
        // incomplete.
        QVERIFY(cut.content_length > cut.body.size());
        // The part that is sent already contains all the numbers of the first page.
        QCOMPARE(NumbersOn(VisibleLines(cut.body)),
                 EngineSimulator::ExpectedNumbers(QStringLiteral("hang"), 1));
        QCOMPARE(EngineSimulator::ExpectedNumbers(QStringLiteral("深圳 hang"), 1).size(), 2);

        // Held past what the client waits, and let go by Stop: the first part of the page comes,
        // waited for as long as a busy machine may need, and the rest does not.
        deadlines.hang_ms = 600'000;
        // New deadlines also apply to a simulator that is already running, and the next request
        // gets them.
        simulator.SetDeadlines(deadlines);
        // The minute is only an upper limit: the callback ends the wait at the first byte after
        // the head. The 10-minute hang is far longer, so a close seen here would be a failure.
        const RawAnswer held = Exchange(simulator.Port(QStringLiteral("Sogou")),
                                        "GET /web?query=hang&page=0 HTTP/1.1\r\n\r\n", 60'000,
                                        [](const QByteArray& received) {
                                            const qsizetype head_end = received.indexOf("\r\n\r\n");
                                            return head_end >= 0 && received.size() > head_end + 4;
                                        });
        QVERIFY(!held.closed);
        QVERIFY(held.body.size() > 0);
        // Exchange has already dropped its own connection, so a fresh one is opened to be held
        // when Stop is called.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, simulator.Port(QStringLiteral("Sogou")));
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /web?query=hang&page=0 HTTP/1.1\r\n\r\n");
        // The QTRY macros run the event loop between attempts, and the simulator in this thread
        // needs that to accept and answer the request.
        QTRY_VERIFY(socket.bytesAvailable() > 0);
        simulator.Stop();
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        // A stopped simulator reports port 0.
        QCOMPARE(simulator.Port(QStringLiteral("Baidu")), quint16(0));
    }

    void BoundsEveryConnection() {
        EngineSimulator simulator;
        EngineSimulator::Deadlines deadlines;
        // Limits how long a client may take to send its request head.
        deadlines.request_ms = 300;
        simulator.SetDeadlines(deadlines);
        QVERIFY(simulator.Start());
        const quint16 port = simulator.Port(QStringLiteral("Baidu"));

        // Silent: closed at the request deadline, nothing logged.
        QTcpSocket silent;
        silent.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(silent.waitForConnected(5000));
        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, 5000);

        // Endless head: answered 400 once over the cap, then closed.
        QTcpSocket endless;
        endless.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(endless.waitForConnected(5000));
        // Sends 20 KiB of request line without an end, so the simulator has to answer before the
        // head is complete.
        endless.write("GET /baidu?word=" + QByteArray(20 * 1024, 'a'));
        QByteArray answer;
        // The answer may come in pieces, so each attempt appends what has arrived and tests the
        // whole.
        QTRY_VERIFY((answer += endless.readAll()).startsWith("HTTP/1.1 400"));
        QTRY_COMPARE(endless.state(), QAbstractSocket::UnconnectedState);

        // Not GET.
        QTcpSocket post;
        post.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(post.waitForConnected(5000));
        // The path and parameters are valid, so only the method can cause the 400.
        post.write("POST /baidu?word=a&pn=0 HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
        answer.clear();
        QTRY_VERIFY((answer += post.readAll()).startsWith("HTTP/1.1 400"));

        // The two refused requests are logged. The silent connection is not, as it never sent a
        // request.
        QCOMPARE(simulator.Requests().size(), 2);
        for (const EngineSimulator::Request& request : simulator.Requests()) {
            QCOMPARE(request.kind, ResponseKind::kBadRequest);
        }
    }

    void StartFailsWholeWhenAPortIsTaken() {
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        EngineSimulator simulator;
        // The taken port is the third engine's.
        QVERIFY(!simulator.Start(static_cast<quint16>(occupant.serverPort() - 2)));
        QVERIFY(!simulator.IsRunning());
        // Port 0 for the first engine shows that a failed start keeps none of the ports before the
        // taken one.
        QCOMPARE(simulator.Port(QStringLiteral("Baidu")), quint16(0));
    }
};

// Runs without a display, as sockets and timers need only a core application. The moc file is
// included because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(EngineSimulatorTest)
#include "engine_simulator_test.moc"
