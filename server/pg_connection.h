#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct pg_conn;
struct pg_result;

namespace velmofax::server {

// The parameters of one statement, in text form; a parameter may be NULL. Arrays are written as
// PostgreSQL array literals, so that a page's finds travel as a few parameters of one statement.
class PgParams {
public:
    PgParams& Add(std::string_view text);
    PgParams& Add(std::int64_t value);
    PgParams& Add(int value) { return Add(std::int64_t{value}); }
    PgParams& Add(bool value);
    PgParams& AddNull();
    PgParams& AddTextArray(const std::vector<std::string_view>& texts);
    PgParams& AddIntegerArray(const std::vector<std::int64_t>& values);
    PgParams& AddBooleanArray(const std::vector<bool>& values);

    int Count() const { return static_cast<int>(values_.size()); }
    // Pointers into this object, valid while it lives unchanged.
    std::vector<const char*> Pointers() const;

private:
    std::vector<std::string> values_;
    std::vector<bool> null_;
};

// A statement's result, freed with it. Rows and columns count from 0.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result* result) : result_(result) {}
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int Rows() const;
    bool IsNull(int row, int column) const;
    std::string_view Text(int row, int column) const;
    std::int64_t Integer(int row, int column) const;
    bool Boolean(int row, int column) const;
    // An array of integers such as "{3,0,7}".
    std::vector<std::int64_t> IntegerArray(int row, int column) const;

    // Rows that an INSERT, UPDATE or DELETE changed.
    std::int64_t ChangedRows() const;

    pg_result* Raw() const { return result_; }

private:
    pg_result* result_ = nullptr;
};

// One connection to the record's server, through libpq. It refuses a URL that carries a password
// (CheckServerUrl) and names the server in every message without credentials. Failures throw
// ServerAwayError when the server could not be reached or the connection broke (refused, timed
// out, a name that does not resolve, the server starting or shutting down), RecordError for
// anything else: a login or database the server refuses (saying what to mend), a statement it
// refuses. A broken connection is made again at the next call. One thread at a time.
class PgConnection {
public:
    enum class Action { kConnect, kRead, kWrite };

    struct Options {
        // How long a connection attempt may take before the server counts as away.
        std::chrono::seconds connect_timeout{10};
    };

    PgConnection(std::string_view url, const Options& options);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // The URL without credentials.
    const std::string& ServerName() const { return server_name_; }

    // Runs one statement (or, without parameters, several separated by ";").
    PgResult Run(std::string_view sql, const PgParams& params, Action action);
    PgResult Run(std::string_view sql, Action action) { return Run(sql, PgParams{}, action); }
    // The same with the statement prepared under its name once per session.
    PgResult RunPrepared(const std::string& name, std::string_view sql, const PgParams& params,
                         Action action);
    // Streams the rows of one statement, one at a time, without holding them all. A visitor may
    // throw: the statement is cancelled and the exception goes on.
    void ForEachRow(std::string_view sql, const PgParams& params, Action action,
                    const std::function<void(const PgResult& row)>& visit);

    // Whether a transaction block is open on the connection.
    bool InTransaction() const;
    // Ends an open transaction block without a word (after a failure).
    void RollbackQuietly() noexcept;

    // "无法写入记录服务器 NAME：" ... for messages of callers, in GBK.
    [[noreturn]] void Fail(Action action, std::string_view reason_utf8, bool away) const;

private:
    void Connect();
    void EnsureConnected(Action action);
    // Throws for a result that is not a success; `result` may be null.
    void Check(pg_result* result, Action action) const;
    bool LooksAway(pg_result* result) const;
    std::string LibpqMessage(pg_result* result) const;

    std::string url_;
    std::string server_name_;
    Options options_;
    pg_conn* connection_ = nullptr;
    std::unordered_set<std::string> prepared_;
};

// A transaction block on a connection: rolled back unless committed.
class PgTransaction {
public:
    PgTransaction(PgConnection& connection, PgConnection::Action action,
                  std::string_view begin = "BEGIN");
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    void Commit();

private:
    PgConnection& connection_;
    PgConnection::Action action_;
    bool open_ = true;
};

}  // namespace velmofax::server
