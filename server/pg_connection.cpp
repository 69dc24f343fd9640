/*
 * Talks to a PostgreSQL server through libpq and turns its outcomes into values or exceptions.
 * Parameters are collected as text, a statement runs on a connection that is remade first when it
 * is down, and the result passes one check that throws ServerAwayError for a lost or busy server
 * and RecordError for a refusal. That split drives the single retry of reads, which is held back
 * inside a transaction block. Statements prepared by name belong to the session, so the set of
 * known names is emptied at every reconnect. A transaction object issues its opening statement on
 * construction and rolls back on destruction unless Commit was called.
 */
#include "server/pg_connection.h"

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "record/record_error.h"
#include "server/postgres_url.h"
#include "server/server_away_error.h"
#include "text/gbk_codec.h"

namespace velmofax::server {
namespace {

// Messages (UTF-8 here, GBK when raised). The server's name follows the first part.
constexpr std::string_view kCannotConnect = "无法连接记录服务器 ";
constexpr std::string_view kCannotRead = "无法读取记录服务器 ";
constexpr std::string_view kCannotWrite = "无法写入记录服务器 ";
constexpr std::string_view kAway = "服务器无法连接或连接已断开";
constexpr std::string_view kRefused = "服务器拒绝了请求";
constexpr std::string_view kConnectionRefused = "服务器拒绝了连接";
// The kMend texts open with a full stop because Connect appends them after the closing bracket of
// the reason; the last full stop is added there too.
constexpr std::string_view kMendLogin =
    "。请检查地址（velmofaxrecord.ini 或 --record）中的用户名，以及 PGPASSWORD、~/.pgpass "
    "或服务文件中的密码";
constexpr std::string_view kMendDatabase =
    "。请检查地址（velmofaxrecord.ini 或 --record）中的数据库名，或在服务器上建好这个数据库";
constexpr std::string_view kMendAddress = "。请检查地址（velmofaxrecord.ini 或 --record）";
// Stands in as the reason when our own deadline ended the attempt, since libpq then has no failure
// of its own to report.
constexpr std::string_view kTimedOut = "连接超时";

// PostgreSQL's text holds no NUL character; one in a page line becomes U+FFFD.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Writes one element of an array literal. Quotes keep commas, braces, blanks, an empty text and
// the bare word NULL from being read as array syntax; inside them a quote or backslash needs a
// backslash before it, so a"b becomes "a\"b".
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\0') {
            out += kReplacement;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Parameters reach libpq as C strings, so a NUL left in place would cut the value off there.
std::string WithoutNul(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\0') {
            out += kReplacement;
        } else {
            out += c;
        }
    }
    return out;
}

// libpq's messages run over several lines with tabs; one line reads better in a status bar.
std::string OneLine(std::string_view text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            // A blank is only noted here and written before the next visible character. Runs of
            // blanks shrink to one, and leading and trailing ones vanish.
            space = !out.empty();
            continue;
        }
        if (space) {
            out += ' ';
            space = false;
        }
        out += c;
    }
    return out;
}

// Whether an error code (SQLSTATE) means the server cannot serve now but may soon: connection
// exceptions, the server shutting down or starting, too many connections.
bool AwayState(std::string_view code) {
    return code.starts_with("08") || code == "57P01" || code == "57P02" || code == "57P03" ||
           code == "53300";
}

// Lower case is left out, so an ordinary five-letter word in a message does not pass for a code.
bool IsStateCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// A failed connection's message, taken apart. Connections are made with verbose errors, so an
// error the server sent reads "...: FATAL:  28P01: password authentication failed ...", with a
// "LOCATION:" line after it; libpq's own failures (refused, time-out, name lookup) carry no code.
struct ConnectFailure {
    std::optional<std::string> state;
    std::string reason;  // the message without the code and the LOCATION line, on one line
};

ConnectFailure ReadConnectFailure(std::string_view message) {
    ConnectFailure failure;
    std::string text;
    std::size_t begin = 0;
    while (begin < message.size()) {
        std::size_t end = message.find('\n', begin);
        if (end == std::string_view::npos) {
            end = message.size();
        }
        std::string_view line = message.substr(begin, end - begin);
        begin = end + 1;
        if (line.starts_with("LOCATION:")) {
            continue;
        }
        // The code follows the severity and two spaces: ":  XXXXX: ".
        const std::size_t mark = line.find(":  ");
        // Only the first code counts. In "FATAL:  28P01: password ..." the mark is at 5, the code
        // at 8 to 12, its ": " at 13 and the text from 15, which leaves "FATAL:  password ...";
        // OneLine then closes the double space. A line that does not fit this shape is kept whole.
        if (!failure.state && mark != std::string_view::npos && line.size() >= mark + 10 &&
            line.substr(mark + 8, 2) == ": ") {
            const std::string_view code = line.substr(mark + 3, 5);
            if (std::all_of(code.begin(), code.end(), IsStateCharacter)) {
                failure.state = std::string(code);
                text.append(line.substr(0, mark + 3));
                text.append(line.substr(mark + 10));
                text += '\n';
                continue;
            }
        }
        text.append(line);
        text += '\n';
    }
    failure.reason = OneLine(text);
    return failure;
}

// The connect_timeout in force (the URL may give its own), in seconds; 0 waits as long as it takes.
int ConnectTimeoutOf(pg_conn* connection) {
    // Asks the connection for its options, since those already combine our default with what the
    // URL says. A value that is not a number leaves 0, which means no limit.
    int seconds = 0;
    if (PQconninfoOption* options = PQconninfo(connection)) {
        for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
            if (std::strcmp(option->keyword, "connect_timeout") == 0 && option->val != nullptr) {
                const std::string_view value(option->val);
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            }
        }
        PQconninfoFree(options);
    }
    // A limit of 1 second is raised to 2, as libpq does in its blocking connect; 0 and negative
    // values give 0.
    return seconds > 0 ? std::max(seconds, 2) : 0;
}

// Drives a connection that PQconnectStartParams began to its end, waiting on its socket at most
// the connect_timeout in force. False when the time ran out.
bool CompleteConnection(pg_conn* connection) {
    // PQconnectPoll does not apply connect_timeout by itself, so the limit has to be kept here.
    const int timeout_seconds = ConnectTimeoutOf(connection);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    // libpq asks that the first wait be for writing, as if PQconnectPoll had just returned this
    // value.
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        // A negative wait lets poll() block without limit, for a timeout of 0.
        int wait_ms = -1;
        if (timeout_seconds > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The time left is worked out anew each round, so many short waits cannot add up to
            // more than the limit.
            if (left.count() <= 0) {
                return false;
            }
            wait_ms = static_cast<int>(left.count());
        }
        // The socket is asked for in every round because libpq may open another one while
        // connecting, for example for the next address of a host.
        pollfd socket{PQsocket(connection),
                      static_cast<short>(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&socket, 1, wait_ms);
        if (ready < 0 && errno == EINTR) {
            // A signal cut the wait short. The polling state is unchanged, so the loop waits again
            // for what remains of the time.
            continue;
        }
        if (ready == 0) {
            return false;
        }
        polling = PQconnectPoll(connection);
    }
    return true;
}

}  // namespace

// Every Add method appends to values_ and null_ together; the two must stay the same length, since
// Pointers pairs them by index.
PgParams& PgParams::Add(std::string_view text) {
    values_.push_back(text.find('\0') == std::string_view::npos ? std::string(text)
                                                                : WithoutNul(text));
    null_.push_back(false);
    return *this;
}

PgParams& PgParams::Add(std::int64_t value) {
    values_.push_back(std::to_string(value));
    null_.push_back(false);
    return *this;
}

// The same "t" and "f" that PgResult::Boolean reads back.
PgParams& PgParams::Add(bool value) {
    values_.emplace_back(value ? "t" : "f");
    null_.push_back(false);
    return *this;
}

PgParams& PgParams::AddNull() {
    // The empty string only holds the place; the flag is what makes Pointers pass a null pointer,
    // so NULL stays distinct from an empty text.
    values_.emplace_back();
    null_.push_back(true);
    return *this;
}

// The whole array becomes one parameter: the texts a and b,c give {"a","b,c"}, and no texts give
// {}.
PgParams& PgParams::AddTextArray(const std::vector<std::string_view>& texts) {
    std::string literal = "{";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            literal += ',';
        }
        AppendQuoted(literal, texts[i]);
    }
    literal += '}';
    values_.push_back(std::move(literal));
    null_.push_back(false);
    return *this;
}

// Numbers need no quoting: 3, 0 and 7 give {3,0,7}.
PgParams& PgParams::AddIntegerArray(const std::vector<std::int64_t>& values) {
    std::string literal = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            literal += ',';
        }
        literal += std::to_string(values[i]);
    }
    literal += '}';
    values_.push_back(std::move(literal));
    null_.push_back(false);
    return *this;
}

PgParams& PgParams::AddBooleanArray(const std::vector<bool>& values) {
    std::string literal = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            literal += ',';
        }
        literal += values[i] ? 't' : 'f';
    }
    literal += '}';
    values_.push_back(std::move(literal));
    null_.push_back(false);
    return *this;
}

// Adding another parameter may move the strings, so call this after the last Add.
std::vector<const char*> PgParams::Pointers() const {
    std::vector<const char*> pointers;
    pointers.reserve(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i) {
        pointers.push_back(null_[i] ? nullptr : values_[i].c_str());
    }
    return pointers;
}

// PQclear accepts null, so an empty or moved-from result needs no test.
PgResult::~PgResult() {
    PQclear(result_);
}

PgResult::PgResult(PgResult&& other) noexcept : result_(other.result_) {
    // Without this both objects would free the same result.
    other.result_ = nullptr;
}

PgResult& PgResult::operator=(PgResult&& other) noexcept {
    if (this != &other) {
        PQclear(result_);
        result_ = other.result_;
        other.result_ = nullptr;
    }
    return *this;
}

int PgResult::Rows() const {
    return result_ != nullptr ? PQntuples(result_) : 0;
}

bool PgResult::IsNull(int row, int column) const {
    return PQgetisnull(result_, row, column) != 0;
}

// The view points into the result's memory and must not outlive it. SQL NULL reads as an empty
// text here; IsNull tells the two apart.
std::string_view PgResult::Text(int row, int column) const {
    return {PQgetvalue(result_, row, column),
            static_cast<std::size_t>(PQgetlength(result_, row, column))};
}

// NULL, text that does not start with a number, and a number beyond 64 bits all give 0.
std::int64_t PgResult::Integer(int row, int column) const {
    const std::string_view text = Text(row, column);
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// libpq gives an empty text for commands that have no row count, which reads as 0.
std::int64_t PgResult::ChangedRows() const {
    const char* text = result_ != nullptr ? PQcmdTuples(result_) : "";
    std::int64_t value = 0;
    std::from_chars(text, text + std::char_traits<char>::length(text), value);
    return value;
}

bool PgResult::Boolean(int row, int column) const {
    return Text(row, column) == "t";
}

std::vector<std::int64_t> PgResult::IntegerArray(int row, int column) const {
    std::vector<std::int64_t> values;
    std::string_view text = Text(row, column);
    // NULL comes as an empty text and gives an empty list, like "{}".
    if (text.size() < 2) {
        return values;
    }
    text = text.substr(1, text.size() - 2);
    while (!text.empty()) {
        // With no comma left, find returns npos and min turns it into the rest of the text.
        // "3,0,7" yields 3 and leaves "0,7", then 0 and "7", then 7 and nothing; the min on
        // removal keeps the last step within bounds.
        const std::size_t comma = std::min(text.find(','), text.size());
        std::int64_t value = 0;
        std::from_chars(text.data(), text.data() + comma, value);
        values.push_back(value);
        text.remove_prefix(std::min(comma + 1, text.size()));
    }
    return values;
}

PgConnection::PgConnection(std::string_view url, const Options& options)
    : url_(url), server_name_(ServerNameOf(url)), options_(options) {
    // The URL is checked before any connection is tried. Since Connect follows, the constructor
    // throws when the server is away or refuses.
    CheckServerUrl(url_);
    Connect();
}

PgConnection::~PgConnection() {
    PQfinish(connection_);
}

void PgConnection::Connect() {
    PQfinish(connection_);
    connection_ = nullptr;
    // Prepared statements end with their session. A name kept here would make RunPrepared execute
    // a statement the new session does not know.
    prepared_.clear();
    // Entries before the URL are defaults the URL may override; those after it are ours alone.
    const std::string timeout = std::to_string(options_.connect_timeout.count());
    const char* keywords[] = {"connect_timeout",
                              "application_name",
                              "keepalives_idle",
                              "tcp_user_timeout",
                              "dbname",
                              "client_encoding",
                              nullptr};
    const char* values[] = {timeout.c_str(), "velmofax", "30",   "30000",
                            url_.c_str(),    "UTF8",     nullptr};
    // The final 1 lets libpq expand dbname as a whole connection URL, which is what gives the
    // order of the entries its meaning.
    connection_ = PQconnectStartParams(keywords, values, 1);
    if (connection_ == nullptr) {
        Fail(Action::kConnect, "out of memory", true);
    }
    // With the server's error codes in its messages, a refusal is told from a server away.
    PQsetErrorVerbosity(connection_, PQERRORS_VERBOSE);
    // An attempt that is bad from the start, such as one with an unusable option, must not be
    // polled. CompleteConnection returning true only means the attempt ended, so the status is
    // looked at again.
    const bool in_time = PQstatus(connection_) != CONNECTION_BAD && CompleteConnection(connection_);
    if (!in_time || PQstatus(connection_) != CONNECTION_OK) {
        // The message and the password flag are read before PQfinish frees the connection they
        // come from.
        const ConnectFailure failure = in_time || PQstatus(connection_) == CONNECTION_BAD
                                           ? ReadConnectFailure(PQerrorMessage(connection_))
                                           : ConnectFailure{std::nullopt, std::string(kTimedOut)};
        const bool needs_password = PQconnectionNeedsPassword(connection_) != 0;
        PQfinish(connection_);
        // Cleared before anything is thrown, so that neither the destructor nor the next Connect
        // frees it again, and EnsureConnected sees that there is none.
        connection_ = nullptr;
        // A failure without a code never got an answer from the server and counts as away. A
        // missing password may carry no code either, yet waiting does not supply one, so it goes
        // to the refusal below.
        if (!needs_password && (!failure.state || AwayState(*failure.state))) {
            Fail(Action::kConnect, failure.reason, true);
        }
        // The server answered and refused: no retry mends that, the user must.
        const std::string_view mend = needs_password || failure.state->starts_with("28")
                                          ? kMendLogin
                                      : *failure.state == "3D000" ? kMendDatabase
                                                                  : kMendAddress;
        std::string message(kCannotConnect);
        message += server_name_;
        message += "：";
        message += kConnectionRefused;
        message += "（";
        message += failure.reason;
        message += "）";
        message += mend;
        message += "。";
        throw record::RecordError(text::Gbk(message));
    }
    // Back to the terse messages for statements.
    PQsetErrorVerbosity(connection_, PQERRORS_DEFAULT);
    // Notices (a table that exists already, ...) are not the user's business.
    PQsetNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
}

// The action goes unused because a failure to connect is reported as kConnect, whatever the caller
// was about to do.
void PgConnection::EnsureConnected(Action) {
    if (connection_ != nullptr && PQstatus(connection_) == CONNECTION_OK) {
        return;
    }
    Connect();
}

// The action picks the opening words, while `away` picks both the reason and the exception type,
// on which callers base a retry.
void PgConnection::Fail(Action action, std::string_view reason_utf8, bool away) const {
    std::string message(action == Action::kConnect ? kCannotConnect
                        : action == Action::kRead  ? kCannotRead
                                                   : kCannotWrite);
    message += server_name_;
    message += "：";
    message += away ? kAway : kRefused;
    if (!reason_utf8.empty()) {
        message += "（";
        message += reason_utf8;
        message += "）";
    }
    if (away) {
        throw ServerAwayError(text::Gbk(message));
    }
    throw record::RecordError(text::Gbk(message));
}

// The connection is looked at before the result, since a broken one makes any error a matter of
// reach. On a sound connection the code decides: 57P01 is away, 23505 (a duplicate key) is a
// refusal.
bool PgConnection::LooksAway(pg_result* result) const {
    if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK || result == nullptr) {
        return true;
    }
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    if (state == nullptr) {
        return true;  // libpq's own failure: the connection, not the statement
    }
    return AwayState(state);
}

std::string PgConnection::LibpqMessage(pg_result* result) const {
    const char* text = result != nullptr ? PQresultErrorMessage(result) : "";
    if (text == nullptr || *text == '\0') {
        // With no result, or one without a text, the connection holds the latest error.
        text = connection_ != nullptr ? PQerrorMessage(connection_) : "";
    }
    return OneLine(text);
}

// A null result counts as a failure and LooksAway calls it away, so Check(nullptr, ...) always
// throws ServerAwayError.
void PgConnection::Check(pg_result* result, Action action) const {
    const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE) {
        return;
    }
    Fail(action, LibpqMessage(result), LooksAway(result));
}

PgResult PgConnection::Run(std::string_view sql, const PgParams& params, Action action) {
    return RunPrepared({}, sql, params, action);
}

PgResult PgConnection::RunPrepared(const std::string& name, std::string_view sql,
                                   const PgParams& params, Action action) {
    EnsureConnected(action);
    // A read that finds the connection broken (the server restarted since the last call) is
    // tried once more on a new one; a write is not, since it may have reached the server.
    const bool may_retry = action == Action::kRead && !InTransaction();
    // libpq needs a terminated string, which a string_view does not promise.
    const std::string statement(sql);
    for (int attempt = 0;; ++attempt) {
        try {
            const std::vector<const char*> values = params.Pointers();
            // The name is recorded only after the check, so a refused PREPARE is tried again at
            // the next call. Later calls reuse the statement by name alone, so one name must
            // always go with the same SQL.
            if (!name.empty() && !prepared_.contains(name)) {
                PgResult prepared(PQprepare(connection_, name.c_str(), statement.c_str(),
                                            params.Count(), nullptr));
                Check(prepared.Raw(), action);
                prepared_.insert(name);
            }
            PgResult result(
                !name.empty()         ? PQexecPrepared(connection_, name.c_str(), params.Count(),
                                                       values.data(), nullptr, nullptr, 0)
                : params.Count() == 0 ? PQexec(connection_, statement.c_str())
                                      : PQexecParams(connection_, statement.c_str(), params.Count(),
                                                     nullptr, values.data(), nullptr, nullptr, 0));
            Check(result.Raw(), action);
            return result;
        } catch (const ServerAwayError&) {
            if (!may_retry || attempt > 0) {
                throw;
            }
            // Connect empties prepared_, so the second attempt prepares the statement again. If
            // connecting fails, its exception goes to the caller.
            Connect();
        }
    }
}

void PgConnection::ForEachRow(std::string_view sql, const PgParams& params, Action action,
                              const std::function<void(const PgResult& row)>& visit) {
    EnsureConnected(action);
    // As in Run: a read that finds the connection broken before any row came is tried once more.
    const bool may_retry = action == Action::kRead && !InTransaction();
    const std::string statement(sql);
    const std::vector<const char*> values = params.Pointers();
    for (int attempt = 0;; ++attempt) {
        bool visited = false;
        try {
            if (PQsendQueryParams(connection_, statement.c_str(), params.Count(), nullptr,
                                  values.data(), nullptr, nullptr, 0) == 0) {
                Check(nullptr, action);
            }
            // Takes effect only between sending the query and fetching its first result.
            PQsetSingleRowMode(connection_);
            std::exception_ptr stopped;
            PgResult failure;
            while (true) {
                // The loop must run until libpq returns null, even after a failure; before that
                // the connection takes no new command. Each row is freed at the end of its round,
                // so a visitor has to copy what it wants to keep.
                PgResult row(PQgetResult(connection_));
                if (row.Raw() == nullptr) {
                    break;
                }
                const ExecStatusType status = PQresultStatus(row.Raw());
                if (status == PGRES_SINGLE_TUPLE) {
                    if (stopped || failure.Raw() != nullptr) {
                        continue;  // draining what was sent before the cancel took effect
                    }
                    // Set before the call, so a ServerAwayError thrown by the visitor itself does
                    // not start the statement again.
                    visited = true;
                    try {
                        visit(row);
                    } catch (...) {
                        // Kept rather than passed on at once, because the remaining results still
                        // have to be drained.
                        stopped = std::current_exception();
                        // The rest is not wanted: ask the server to stop sending it.
                        if (PGcancel* cancel = PQgetCancel(connection_)) {
                            char error[256];
                            PQcancel(cancel, error, sizeof error);
                            PQfreeCancel(cancel);
                        }
                    }
                } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK &&
                           failure.Raw() == nullptr) {
                    // The first failure is kept for after the loop, as throwing here would leave
                    // results unread.
                    failure = std::move(row);
                }
            }
            // The visitor's exception goes first: the failure that follows a cancel is merely its
            // consequence.
            if (stopped) {
                std::rethrow_exception(stopped);
            }
            if (failure.Raw() != nullptr) {
                Check(failure.Raw(), action);
            }
            // Catches a connection that broke without leaving a failed result, so that a partial
            // read does not pass for a complete one.
            if (PQstatus(connection_) != CONNECTION_OK) {
                Check(nullptr, action);
            }
            return;
        } catch (const ServerAwayError&) {
            // Once a row has been handed over, a new attempt would hand it over twice.
            if (!may_retry || visited || attempt > 0) {
                throw;
            }
            Connect();
        }
    }
}

bool PgConnection::InTransaction() const {
    if (connection_ == nullptr) {
        return false;
    }
    const PGTransactionStatusType status = PQtransactionStatus(connection_);
    // A block whose statement failed (INERROR) still counts: the server refuses further work in it
    // until it is rolled back.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void PgConnection::RollbackQuietly() noexcept {
    if (connection_ != nullptr && PQstatus(connection_) == CONNECTION_OK && InTransaction()) {
        // Sent straight through libpq, since Run could throw or reconnect. A broken connection is
        // left alone, as the server drops the block with the session.
        PQclear(PQexec(connection_, "ROLLBACK"));
    }
}

PgTransaction::PgTransaction(PgConnection& connection, PgConnection::Action action,
                             std::string_view begin)
    : connection_(connection), action_(action) {
    // If the opening statement fails, the constructor throws and the destructor does not run.
    connection_.Run(begin, action_);
}

PgTransaction::~PgTransaction() {
    if (open_) {
        connection_.RollbackQuietly();
    }
}

void PgTransaction::Commit() {
    // Cleared first, so the destructor leaves the block alone whatever happens; a failed COMMIT is
    // rolled back in the handler below.
    open_ = false;
    try {
        connection_.Run("COMMIT", action_);
    } catch (...) {
        connection_.RollbackQuietly();
        throw;
    }
}

}  // namespace velmofax::server
