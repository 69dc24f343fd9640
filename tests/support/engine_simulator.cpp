#include "tests/support/engine_simulator.h"

#include <QDir>
#include <QHostAddress>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include "tests/support/simulated_engines.h"

namespace velmofax::testing {
namespace {

constexpr qsizetype kMaxRequestHeadBytes = 16 * 1024;
constexpr std::size_t kMaxOpenConnections = 64;
// Bytes handed to a socket at a time: a 20 MB answer is not copied into its buffer at once.
constexpr qsizetype kWriteChunkBytes = 64 * 1024;
// WriteMore stops filling at this mark and goes on when bytesWritten arrives. The last chunk may
// carry the buffer past it by less than kWriteChunkBytes.
constexpr qint64 kMaxBufferedBytes = 256 * 1024;

const char kEnginesFileName[] = "velmofaxengines.ini";

QByteArray ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 503:
            return "Service Unavailable";
        // Also covers 500 itself. A new status needs its own case, or it goes out with this
        // phrase.
        default:
            return "Internal Server Error";
    }
}

QByteArray ResponseHead(const SimulatedResponse& response) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      ReasonPhrase(response.status) + "\r\n";
    if (!response.content_type.isEmpty()) {
        head += "Content-Type: " + response.content_type + "\r\n";
    }
    if (!response.location.isEmpty()) {
        head += "Location: " + response.location + "\r\n";
    }
    for (const QByteArray& header : response.headers) {
        head += header + "\r\n";
    }
    const qint64 length =
        response.declared_length >= 0 ? response.declared_length : response.body.size();
    // Every page is fetched afresh, so the log sees every page the program asks for again.
    head += "Content-Length: " + QByteArray::number(length) +
            "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    return head;
}

// The value of a query key in a request target, percent-decoded; empty when it is not there.
QByteArray QueryValue(const QByteArray& target, const QByteArray& key) {
    const qsizetype question = target.indexOf('?');
    if (question < 0) {
        return {};
    }
    // Split before decoding, so an encoded "&" (%26) stays inside its value. For the key "back",
    // "/x?back=%2Fs%3Fq%3D1" gives "/s?q=1"; the "=" in the comparison keeps "backup=1" from
    // matching.
    for (const QByteArray& pair : target.mid(question + 1).split('&')) {
        if (pair.startsWith(key + '=')) {
            return QByteArray::fromPercentEncoding(pair.mid(key.size() + 1));
        }
    }
    return {};
}

QByteArray PathOf(const QByteArray& target) {
    const qsizetype question = target.indexOf('?');
    return question < 0 ? target : target.left(question);
}

// A port on which nothing listens right now: one the system hands out, then let go.
quint16 ClosedPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    // Read before close(), after which serverPort() returns 0. A 0 from this function means that
    // no port could be had.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace

// One accepted socket with the progress of its single request and answer. It lives until Forget
// drops it.
class EngineSimulator::Connection : public QObject {
public:
    Connection(QTcpSocket* socket, int engine_index, QObject* parent)
        : QObject(parent), socket_(socket), engine_index_(engine_index) {
        // The socket comes as a child of its server; from here on it is deleted with this
        // connection instead.
        socket_->setParent(this);
        deadline_.setSingleShot(true);
    }

    QTcpSocket* socket_;
    // One timer for three limits in turn: the request head, the taking of the answer and the
    // holding open of a hang. Each start() replaces the limit before it.
    QTimer deadline_{this};
    int engine_index_;
    QByteArray head_;
    QByteArray out_;
    // Bytes of out_ handed to the socket, which may still be in its buffer.
    qsizetype sent_ = 0;
    bool answered_ = false;
    // hold_open_ says what to do once all of out_ is handed over; holding_ says that this point
    // has been reached.
    bool hold_open_ = false;
    bool holding_ = false;
};

// The value of a header in a request head; empty when it is not there.
QByteArray HeaderValue(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

EngineSimulator::EngineSimulator(QObject* parent) : QObject(parent) {
    clock_.start();
}

void EngineSimulator::SetAllowance(const QString& engine, const Allowance& allowance) {
    const QStringList names = EngineNames();
    for (std::size_t i = 0; i < allowances_.size(); ++i) {
        if (engine.isEmpty() || names[static_cast<qsizetype>(i)] == engine) {
            allowances_[i] = allowance;
            clients_[i].clear();
        }
    }
}

bool EngineSimulator::WithinAllowance(std::size_t engine_index, const QString& client, bool count) {
    const Allowance& allowance = allowances_[engine_index];
    if (allowance.pages_per_minute <= 0) {
        return true;
    }
    ClientPages& pages = clients_[engine_index][client];
    const qint64 now = clock_.elapsed();
    if (pages.blocked_until >= 0) {
        if (now < pages.blocked_until) {
            return false;
        }
        pages.blocked_until = -1;
    }
    while (!pages.times.empty() && pages.times.front() <= now - 60'000) {
        pages.times.pop_front();
    }
    if (static_cast<int>(pages.times.size()) < allowance.pages_per_minute) {
        if (count) {
            pages.times.push_back(now);
        }
        return true;
    }
    if (count) {
        pages.times.clear();
        pages.blocked_until = now + qint64{allowance.block_seconds} * 1000;
    }
    return false;
}

SimulatedResponse EngineSimulator::BlockedResponse(const SimulatedEngine& engine,
                                                   std::size_t engine_index, const QString& client,
                                                   const QByteArray& target) {
    const Allowance& allowance = allowances_[engine_index];
    if (allowance.block == Allowance::Block::kVerification) {
        return CheckRedirect(engine, target);
    }
    SimulatedResponse response =
        ErrorResponse(engine, ResponseKind::kStatus429, QStringLiteral("over the allowance"));
    qint64 seconds = allowance.retry_after_seconds;
    if (seconds < 0) {
        const qint64 left = clients_[engine_index][client].blocked_until - clock_.elapsed();
        seconds = std::max<qint64>(0, (left + 999) / 1000);
    }
    response.headers << "Retry-After: " + QByteArray::number(seconds);
    return response;
}

EngineSimulator::~EngineSimulator() {
    // Done here while the member lists still exist; ~QObject deletes remaining children only after
    // they are gone.
    Stop();
}

QStringList EngineSimulator::EngineNames() {
    QStringList names;
    for (const SimulatedEngine& engine : SimulatedEngines()) {
        names << QLatin1String(engine.name);
    }
    return names;
}

bool EngineSimulator::Start(quint16 base_port) {
    if (IsRunning()) {
        return false;
    }
    const auto engines = SimulatedEngines();
    for (std::size_t i = 0; i < engines.size(); ++i) {
        auto* server = new QTcpServer(this);
        // Stored before listen(), so that Stop() also clears away the server that failed, along
        // with those already listening.
        servers_.push_back(server);
        const quint16 port = base_port == 0 ? 0 : static_cast<quint16>(base_port + i);
        // The cast wraps past 65535: base port 65530 with i = 6 gives 0, which listen() would take
        // as "any port". A port below the base shows the wrap and fails the start.
        if ((base_port != 0 && port < base_port) ||
            !server->listen(QHostAddress::LocalHost, port)) {
            Stop();
            return false;
        }
        const int engine_index = static_cast<int>(i);
        connect(server, &QTcpServer::newConnection, this,
                [this, server, engine_index] { Accept(server, engine_index); });
    }
    return true;
}

void EngineSimulator::Stop() {
    for (QTcpServer* server : servers_) {
        // Cut off first, so a server waiting for its deferred deletion cannot call Accept any
        // more.
        server->disconnect(this);
        server->close();
        server->deleteLater();
    }
    servers_.clear();
    while (!connections_.empty()) {
        // Forget erases the connection from the list, which is what ends this loop and why it does
        // not iterate.
        Forget(connections_.back());
    }
}

quint16 EngineSimulator::Port(const QString& engine) const {
    const QStringList names = EngineNames();
    const qsizetype index = names.indexOf(engine);
    // servers_ is empty when stopped, so the bounds check covers that case as well as an unknown
    // name.
    if (index < 0 || static_cast<std::size_t>(index) >= servers_.size()) {
        return 0;
    }
    return servers_[static_cast<std::size_t>(index)]->serverPort();
}

bool EngineSimulator::WriteEnginesFile(const QString& dir, const QString& refused_engine) const {
    if (!IsRunning()) {
        return false;
    }
    const quint16 closed_port = refused_engine.isEmpty() ? 0 : ClosedPort();
    if (!refused_engine.isEmpty() && (closed_port == 0 || Port(refused_engine) == 0)) {
        return false;
    }
    QByteArray text;
    QByteArray sections;
    for (const SimulatedEngine& engine : SimulatedEngines()) {
        const QString name = QLatin1String(engine.name);
        const QByteArray port =
            QByteArray::number(name == refused_engine ? closed_port : Port(name));
        if (IsEngineOfToday(engine)) {
            const QByteArray host = "http://127.0.0.1:" + port;
            sections += QByteArray("[") + engine.name + "]\nSelector = " + host +
                        "\nQuery = " + host + engine.path + '?' + engine.query_start +
                        engine.keyword_key + "=\n";
            continue;
        }
        text += engine.name;
        text += '=';
        if (engine.two_hosts) {
            // Only the query host is ever asked for; the home host just has to differ from it.
            text += "localhost:" + port + ' ';
        }
        text += "127.0.0.1:" + port + '\n';
    }
    QSaveFile file(QDir(dir).filePath(QLatin1String(kEnginesFileName)));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(text + sections);
    return file.commit();
}

int EngineSimulator::PageCount(const QString& keyword) {
    return PageCountForKeyword(keyword);
}

QStringList EngineSimulator::ExpectedNumbers(const QString& keyword, int page_ordinal) {
    return ExpectedNumbersOnPage(keyword, page_ordinal);
}

void EngineSimulator::Accept(QTcpServer* server, int engine_index) {
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        if (connections_.size() >= kMaxOpenConnections) {
            // Over the limit the client gets no HTTP answer, just a dropped connection.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection = new Connection(socket, engine_index, this);
        connections_.push_back(connection);
        // With the connection as context object, these handlers go away with it, and Forget can
        // cut them by naming it.
        connect(socket, &QTcpSocket::readyRead, connection,
                [this, connection] { Read(connection); });
        connect(socket, &QTcpSocket::bytesWritten, connection,
                [this, connection] { WriteMore(connection); });
        connect(socket, &QTcpSocket::disconnected, connection,
                [this, connection] { Forget(connection); });
        connect(&connection->deadline_, &QTimer::timeout, connection,
                [this, connection] { Forget(connection); });
        connection->deadline_.start(deadlines_.request_ms);
        // Bytes may have come with the connection already.
        if (socket->bytesAvailable() > 0) {
            // A RequestReceived handler may stop the simulator in here. The server goes by
            // deleteLater, so the loop can still ask it for the next socket.
            Read(connection);
        }
    }
}

void EngineSimulator::Read(Connection* connection) {
    QTcpSocket* socket = connection->socket_;
    if (connection->answered_) {
        // A request body or a pipelined request: not served, only drained.
        socket->readAll();
        return;
    }
    // The head may come in pieces. At most one byte over the limit is taken, enough to tell a full
    // head from one too large: with 16,000 bytes held, up to 385 more are read.
    connection->head_ += socket->read(kMaxRequestHeadBytes + 1 - connection->head_.size());
    const qsizetype end = connection->head_.indexOf("\r\n\r\n");
    if (end < 0 && connection->head_.size() <= kMaxRequestHeadBytes) {
        return;
    }
    const bool too_large = end < 0;
    const qsizetype line_end = connection->head_.indexOf("\r\n");
    const QByteArray request_line =
        line_end < 0 ? connection->head_.left(200) : connection->head_.left(line_end);
    Answer(connection, request_line, too_large);
}

void EngineSimulator::Answer(Connection* connection, const QByteArray& request_line,
                             bool too_large) {
    connection->answered_ = true;
    const SimulatedEngine& engine =
        SimulatedEngines()[static_cast<std::size_t>(connection->engine_index_)];

    Request request;
    request.engine = QLatin1String(engine.name);
    request.received_ms = clock_.elapsed();
    request.cookie =
        HeaderValue(connection->head_.left(connection->head_.indexOf("\r\n\r\n")), "Cookie");
    SimulatedResponse response;
    const QList<QByteArray> parts = request_line.split(' ');
    const bool head_only = !too_large && parts.size() == 3 && parts[0] == "HEAD";
    const QString client = connection->socket_->peerAddress().toString();
    if (too_large) {
        response = ErrorResponse(engine, ResponseKind::kBadRequest,
                                 QStringLiteral("request head over 16 KB"));
    } else if (parts.size() != 3 || (parts[0] != "GET" && parts[0] != "HEAD") ||
               !parts[1].startsWith('/') || !parts[2].startsWith("HTTP/1.")) {
        response = ErrorResponse(engine, ResponseKind::kBadRequest,
                                 QStringLiteral("only GET or HEAD /path HTTP/1.x is served"));
    } else {
        const QByteArray& target = parts[1];
        request.target = QString::fromLatin1(target);
        const ResultQuery query = ReadResultQuery(engine, target);
        request.keyword = query.keyword;
        request.page = query.page;
        request.page_index = query.page_index;
        const auto engine_index = static_cast<std::size_t>(connection->engine_index_);
        const ResponseKind word =
            query.valid ? ResponseKindForKeyword(query.keyword) : ResponseKind::kResults;
        if (PathOf(target) == engine.check_path) {
            response = CheckResponse(engine, QueryValue(target, "back"));
        } else if (PathOf(target) == "/solve") {
            checks_passed_[engine_index] = true;
            clients_[engine_index].remove(client);
            response = SolveRedirect(QueryValue(target, "back"));
            response.headers << "Set-Cookie: " + QByteArray(kCheckCookie) +
                                    "; Path=/; Max-Age=86400";
        } else if (query.valid && word == ResponseKind::kCaptchaRedirect &&
                   !checks_passed_[engine_index]) {
            response = CheckRedirect(engine, target);
        } else if (query.valid && word == ResponseKind::kVerification &&
                   !checks_passed_[engine_index]) {
            response = CheckResponse(engine, target);
        } else if (query.valid && !checks_passed_[engine_index] &&
                   VerifyingEngineOfKeyword(query.keyword) == QLatin1String(engine.name)) {
            response = CheckResponse(engine, target);
        } else if (query.valid && word == ResponseKind::kPassCheck &&
                   !request.cookie.contains(kCheckCookie)) {
            response = SolveRedirect("/solve?back=" + target.toPercentEncoding());
        } else if (query.valid && word == ResponseKind::kBlockedOnce &&
                   !blocked_once_[engine_index].contains(target)) {
            blocked_once_[engine_index].insert(target);
            response = CheckResponse(engine, target);
        } else if (!query.path_matches) {
            response = ErrorResponse(engine, ResponseKind::kUnknownPath,
                                     QStringLiteral("no page at ") + request.target);
        } else if (!query.valid) {
            response = ErrorResponse(engine, ResponseKind::kBadRequest, query.problem);
        } else if (!WithinAllowance(engine_index, client, !head_only)) {
            response = BlockedResponse(engine, engine_index, client, target);
            request.over_allowance = true;
        } else {
            response = ResultResponse(engine, query.keyword, query.page_ordinal);
        }
    }
    request.kind = response.kind;
    request.page_ordinal = response.page_ordinal;
    request.offers_next_page = response.offers_next_page;

    connection->out_ = ResponseHead(response) + (head_only ? QByteArray() : response.body);
    connection->hold_open_ = response.kind == ResponseKind::kHang && !head_only;
    connection->deadline_.start(deadlines_.response_ms);
    // The browser asks for the icon of a page that names none (an empty body, a download) when
    // it likes: not a request of the program, and it would make the log depend on timing.
    const bool logged = request.target != QLatin1String("/favicon.ico") && !head_only;
    if (logged) {
        requests_.append(request);
    } else if (head_only) {
        head_requests_.append(request);
    }
    WriteMore(connection);
    // Last: a handler may stop the simulator, which drops this connection.
    if (logged) {
        emit RequestReceived(static_cast<int>(requests_.size() - 1));
    }
}

void EngineSimulator::WriteMore(Connection* connection) {
    QTcpSocket* socket = connection->socket_;
    // bytesWritten keeps calling this after the last chunk. Without the holding_ test each such
    // call would restart the hang deadline, and the state test leaves a socket alone that is
    // closing while it flushes.
    if (!connection->answered_ || connection->holding_ ||
        socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    while (connection->sent_ < connection->out_.size() &&
           socket->bytesToWrite() < kMaxBufferedBytes) {
        // An answer of 150,000 bytes goes out in chunks of 65,536, 65,536 and 18,928.
        const qsizetype chunk =
            std::min(kWriteChunkBytes, connection->out_.size() - connection->sent_);
        const qint64 written =
            socket->write(connection->out_.constData() + connection->sent_, chunk);
        // The chunk is at least one byte here, so nothing written means the socket failed; going
        // on would loop without progress.
        if (written <= 0) {
            Forget(connection);
            return;
        }
        connection->sent_ += static_cast<qsizetype>(written);
    }
    // The buffer is full; the next bytesWritten carries on from sent_.
    if (connection->sent_ < connection->out_.size()) {
        return;
    }
    if (connection->hold_open_) {
        // The rest of the page never comes; the connection stays until the client gives up,
        // the simulator stops or this deadline passes.
        connection->holding_ = true;
        connection->deadline_.start(deadlines_.hang_ms);
    } else {
        // Sends what is buffered, then closes; `disconnected` then forgets the connection.
        socket->disconnectFromHost();
    }
}

void EngineSimulator::Forget(Connection* connection) {
    const auto it = std::find(connections_.begin(), connections_.end(), connection);
    // Several paths lead here: a disconnect, a deadline, a failed write and Stop(). A connection
    // already dropped is no longer in the list, so a second call does nothing.
    if (it == connections_.end()) {
        return;
    }
    connections_.erase(it);
    connection->deadline_.stop();
    connection->socket_->disconnect(this);
    // Must come before abort(), which emits disconnected and would call Forget again from inside
    // itself.
    connection->socket_->disconnect(connection);
    connection->socket_->abort();
    // Deferred because this often runs inside a signal of the socket or timer that the connection
    // owns.
    connection->deleteLater();
}

}  // namespace velmofax::testing
