#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "record/record_error.h"
#include "server/postgres_store.h"
#include "server/postgres_url.h"
#include "server/server_away_error.h"
#include "tests/support/case_name.h"
#include "text/gbk_codec.h"

namespace velmofax::server {
namespace {

struct UrlCase {
    const char* name;
    const char* url;
    const char* shown;    // as messages name the server
    const char* refusal;  // what the refusal says after the name; "" when accepted
};

// A case shows as its name in test lists.
void PrintTo(const UrlCase& c, std::ostream* out) {
    *out << c.name;
}

class ServerUrlTest : public ::testing::TestWithParam<UrlCase> {};

// The message CheckServerUrl throws, in UTF-8; "" when it accepts the URL.
std::string Refusal(const std::string& url) {
    try {
        CheckServerUrl(url);
    } catch (const record::RecordError& error) {
        return text::Utf8FromGbk(error.what());
    }
    return {};
}

TEST_P(ServerUrlTest, NamesTheServerWithoutCredentialsAndRefusesPasswords) {
    const UrlCase& c = GetParam();
    EXPECT_TRUE(IsPostgresUrl(c.url));
    EXPECT_EQ(ServerNameOf(c.url), c.shown);
    const std::string message = Refusal(c.url);
    if (*c.refusal == '\0') {
        EXPECT_EQ(message, "");
        return;
    }
    EXPECT_TRUE(message.starts_with(std::string("记录服务器地址 ") + c.shown + " " + c.refusal))
        << message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    if (std::string_view(c.refusal) == "含有密码") {
        EXPECT_NE(message.find("PGPASSWORD"), std::string::npos);
        EXPECT_NE(message.find("~/.pgpass"), std::string::npos);
        EXPECT_NE(message.find("pg_service.conf"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ServerUrlTest,
    ::testing::Values(UrlCase{"HostPortDatabase", "postgresql://db.example:5433/velmofax",
                              "postgresql://db.example:5433/velmofax", ""},
                      UrlCase{"UserOnly", "postgresql://harvester@db.example/velmofax",
                              "postgresql://db.example/velmofax", ""},
                      UrlCase{"ShortScheme", "postgres://db.example/velmofax",
                              "postgres://db.example/velmofax", ""},
                      UrlCase{"ServiceFile", "postgresql:///?service=velmofax",
                              "postgresql:///?service=velmofax", ""},
                      UrlCase{"PasswordInUserPart",
                              "postgresql://harvester:s3cret@db.example/velmofax",
                              "postgresql://db.example/velmofax", "含有密码"},
                      UrlCase{"PasswordWithAnAt",
                              "postgresql://harvester:s3c@ret@db.example:5432/velmofax",
                              "postgresql://db.example:5432/velmofax", "含有密码"},
                      UrlCase{"EmptyPassword", "postgresql://harvester:@db.example/velmofax",
                              "postgresql://db.example/velmofax", "含有密码"},
                      UrlCase{"PasswordParameter",
                              "postgresql://db.example/velmofax?sslmode=require&password=s3cret",
                              "postgresql://db.example/velmofax?sslmode=require", "含有密码"},
                      UrlCase{"PasswordParameterInCapitals",
                              "postgresql://db.example/velmofax?PASSWORD=s3cret&connect_timeout=5",
                              "postgresql://db.example/velmofax?connect_timeout=5", "无法识别"},
                      UrlCase{"KeyPassword", "postgresql://db.example/velmofax?sslpassword=s3cret",
                              "postgresql://db.example/velmofax", "含有密码"}),
    testing_support::CaseName());

TEST(ServerUrlTest, FileNamesAreNotServers) {
    EXPECT_FALSE(IsPostgresUrl("velmofax.db"));
    EXPECT_FALSE(IsPostgresUrl("/home/user/postgresql://x"));
    EXPECT_FALSE(IsPostgresUrl("mysql://db.example/velmofax"));
    EXPECT_NE(Refusal("mysql://db.example/velmofax").find("无法识别"), std::string::npos);
}

TEST(ServerUrlTest, MalformedUrlIsRefusedWithoutQuotingIt) {
    // libpq would quote the bad piece, which here sits in the password.
    const std::string message = Refusal("postgresql://harvester:s3%zzcret@db.example/velmofax");
    EXPECT_EQ(message,
              "记录服务器地址 postgresql://db.example/velmofax 无法识别。请写成 "
              "postgresql://主机:端口/数据库 的形式（参数见 PostgreSQL 的连接说明）。");
}

TEST(ServerUrlTest, UnreachableServerIsNamedAndCountsAsAway) {
    // Nothing listens on port 1 of the loopback address.
    const std::string url = "postgresql://harvester@127.0.0.1:1/velmofax?connect_timeout=5";
    try {
        PostgresStore store(url);
        FAIL() << "a store without a server";
    } catch (const ServerAwayError& error) {
        const std::string message = text::Utf8FromGbk(error.what());
        EXPECT_TRUE(message.starts_with(
            "无法连接记录服务器 "
            "postgresql://127.0.0.1:1/velmofax?connect_timeout=5：服务器无法连接"))
            << message;
        EXPECT_EQ(message.find("harvester@"), std::string::npos) << message;
    }
}

TEST(ServerUrlTest, StoreRefusesAPasswordBeforeConnecting) {
    // Port 1: had it tried to connect, it would say it could not.
    try {
        PostgresStore store("postgresql://harvester:s3cret@127.0.0.1:1/velmofax");
        FAIL() << "a URL with a password was taken";
    } catch (const ServerAwayError&) {
        FAIL() << "it tried to connect";
    } catch (const record::RecordError& error) {
        const std::string message = text::Utf8FromGbk(error.what());
        EXPECT_NE(message.find("含有密码"), std::string::npos) << message;
        EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace velmofax::server
