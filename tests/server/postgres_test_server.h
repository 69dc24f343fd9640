#pragma once

#include <filesystem>
#include <string>

namespace velmofax::server_test {

// The URL of the tests' PostgreSQL server: VELMOFAX_TEST_POSTGRES_URL when set, else the one that
// tests/support/postgres_server.sh keeps for the state folder named by
// VELMOFAX_TEST_POSTGRES_SERVER (CTest starts that server as a fixture and sets the variable).
// Without either, the calling test fails saying how to get a server; it never passes silently.
std::string SharedServerUrl();

// The server's password file for the role velmofax_pw, "" when the server is not the script's.
std::string SharedServerPasswordFile();

// The URL with a parameter added ("key=value", already encoded).
std::string WithParameter(const std::string& url, const std::string& parameter);

// One value (first row, first column) of a statement run on its own connection; "(error: ...)"
// when it fails, "(null)" for NULL.
std::string QueryValue(const std::string& url, const std::string& sql);

// A schema of its own on the shared server for one test case, dropped with everything in it
// afterwards: Url() has the search path set to it, so a store made with it sees an empty
// database.
class ScratchSchema {
public:
    ScratchSchema();
    ~ScratchSchema();
    ScratchSchema(const ScratchSchema&) = delete;
    ScratchSchema& operator=(const ScratchSchema&) = delete;

    bool Ready() const { return !url_.empty(); }
    const std::string& Url() const { return url_; }
    const std::string& Name() const { return name_; }
    std::string Query(const std::string& sql) const { return QueryValue(url_, sql); }

private:
    std::string server_url_;
    std::string name_;
    std::string url_;
};

// A server of one test's own (tests/support/postgres_server.sh on a state folder of its own),
// which the test may stop and start again; removed when this object goes.
class PrivateServer {
public:
    explicit PrivateServer(std::filesystem::path state);
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Starts it (making it the first time); its URL, "" when it did not start.
    std::string Start();
    bool Stop();

private:
    std::filesystem::path state_;
};

// Runs tests/support/postgres_server.sh with a command and a state folder; its standard output,
// or std::nullopt-like "" with `ok` false when it failed.
std::string RunServerScript(const std::string& command, const std::filesystem::path& state,
                            bool& ok);

}  // namespace velmofax::server_test
