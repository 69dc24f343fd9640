#include "tests/server/postgres_test_server.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmofax::server_test {
namespace {

std::string ReadFirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

std::string SharedServerUrl() {
    if (const char* url = std::getenv("VELMOFAX_TEST_POSTGRES_URL"); url != nullptr && *url) {
        return url;
    }
    const char* state = std::getenv("VELMOFAX_TEST_POSTGRES_SERVER");
    if (state == nullptr || *state == '\0') {
        ADD_FAILURE() << "No PostgreSQL server for this test: run it through ctest (which starts "
                         "one with tests/support/postgres_server.sh), or start one yourself and "
                         "set VELMOFAX_TEST_POSTGRES_URL.";
        return {};
    }
    const std::filesystem::path port_file = std::filesystem::path(state) / "port";
    const std::string port = ReadFirstLine(port_file);
    if (port.empty()) {
        ADD_FAILURE() << "The tests' PostgreSQL server was not started (" << port_file
                      << " is missing): see the postgres_server_start test's output; the "
                         "PostgreSQL tests need Debian's postgresql package.";
        return {};
    }
    return "postgresql://velmofax@127.0.0.1:" + port + "/velmofax";
}

std::string SharedServerPasswordFile() {
    const char* state = std::getenv("VELMOFAX_TEST_POSTGRES_SERVER");
    if (state == nullptr || *state == '\0') {
        return {};
    }
    const std::filesystem::path file = std::filesystem::path(state) / "pgpass";
    return std::filesystem::exists(file) ? file.string() : std::string();
}

std::string WithParameter(const std::string& url, const std::string& parameter) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + parameter;
}

std::string QueryValue(const std::string& url, const std::string& sql) {
    PGconn* connection = PQconnectdb(url.c_str());
    std::string value;
    if (PQstatus(connection) != CONNECTION_OK) {
        value = std::string("(error: ") + PQerrorMessage(connection) + ")";
    } else {
        PGresult* result = PQexec(connection, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            value = std::string("(error: ") + PQresultErrorMessage(result) + ")";
        } else if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) {
            value = PQgetisnull(result, 0, 0) ? "(null)" : PQgetvalue(result, 0, 0);
        }
        PQclear(result);
    }
    PQfinish(connection);
    return value;
}

ScratchSchema::ScratchSchema() : server_url_(SharedServerUrl()) {
    if (server_url_.empty()) {
        return;
    }
    static std::atomic<int> counter{0};
    name_ = "velmofax_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
    const std::string made = QueryValue(server_url_, "CREATE SCHEMA " + name_);
    if (!made.empty()) {
        ADD_FAILURE() << "cannot make a schema on the tests' server: " << made;
        return;
    }
    url_ = WithParameter(server_url_, "options=-csearch_path%3D" + name_);
}

ScratchSchema::~ScratchSchema() {
    if (!name_.empty()) {
        QueryValue(server_url_, "DROP SCHEMA IF EXISTS " + name_ + " CASCADE");
    }
}

std::string RunServerScript(const std::string& command, const std::filesystem::path& state,
                            bool& ok) {
    int pipe_ends[2];
    ok = false;
    if (::pipe(pipe_ends) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_ends[1], STDOUT_FILENO);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        const std::string script = VELMOFAX_POSTGRES_SERVER_SCRIPT;
        const std::string folder = state.string();
        ::execlp("bash", "bash", script.c_str(), command.c_str(), folder.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    std::string output;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

PrivateServer::PrivateServer(std::filesystem::path state) : state_(std::move(state)) {}

PrivateServer::~PrivateServer() {
    bool ok = false;
    RunServerScript("remove", state_, ok);
}

std::string PrivateServer::Start() {
    bool ok = false;
    std::string url = RunServerScript("start", state_, ok);
    return ok ? url : std::string();
}

bool PrivateServer::Stop() {
    bool ok = false;
    RunServerScript("stop", state_, ok);
    return ok;
}

}  // namespace velmofax::server_test
