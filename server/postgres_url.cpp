/*
 * Decides whether a text is a PostgreSQL URL, makes a form of it for messages without user part or
 * password parameters, and refuses URLs that carry a password. The refusal builds the shortened
 * name first and uses only that in its errors. libpq does the real parsing, and the checks around
 * it cover what its result does not show.
 */
#include "server/postgres_url.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "record/record_error.h"
#include "text/gbk_codec.h"

namespace velmofax::server {
namespace {

// Messages (UTF-8 here, GBK when raised). The server's name follows the first part.
constexpr std::string_view kUrlPrefix = "记录服务器地址 ";
constexpr std::string_view kHasPassword =
    " 含有密码，程序不接受：写在地址里的密码会出现在命令行、进程列表和日志里。请从地址中去掉密码，"
    "改用环境变量 PGPASSWORD、~/.pgpass 文件或 PostgreSQL 的服务文件（pg_service.conf）提供，"
    "连接时会自动读取。";
constexpr std::string_view kNotAUrl =
    " 无法识别。请写成 postgresql://主机:端口/数据库 的形式（参数见 PostgreSQL 的连接说明）。";

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};

// Parameters whose value is a secret.
bool IsSecretParameter(std::string_view key) {
    // Compared in lower case, so that PassWord=x counts as a password as well.
    std::string lower;
    for (char c : key) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower == "password" || lower == "sslpassword";
}

// libpq allocates the options as one array, which has to go back through its own free function.
struct ConninfoDeleter {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

}  // namespace

bool IsPostgresUrl(std::string_view text) {
    return std::any_of(std::begin(kSchemes), std::end(kSchemes),
                       [text](std::string_view scheme) { return text.starts_with(scheme); });
}

// Also works on text with neither scheme: the scheme then stays empty and the text is split in the
// same way, which CheckServerUrl needs for its message. A query of password=x&sslmode=require
// comes out as sslmode=require.
std::string ServerNameOf(std::string_view url) {
    std::string_view scheme;
    for (std::string_view candidate : kSchemes) {
        if (url.starts_with(candidate)) {
            scheme = candidate;
        }
    }
    std::string_view rest = url.substr(scheme.size());
    // A search without a hit gives npos, and min turns that into the length, so a URL that ends
    // after the host is taken whole.
    const std::size_t authority_end = std::min(rest.find_first_of("/?"), rest.size());
    std::string_view authority = rest.substr(0, authority_end);
    std::string_view tail = rest.substr(authority_end);
    // The user part ends at the last "@" of the authority (a password may hold "@" itself).
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string name(scheme);
    name += authority;
    const std::size_t query = tail.find('?');
    name += tail.substr(0, query);
    if (query != std::string_view::npos) {
        std::string_view parameters = tail.substr(query + 1);
        std::string kept;
        while (!parameters.empty()) {
            const std::size_t amp = std::min(parameters.find('&'), parameters.size());
            const std::string_view parameter = parameters.substr(0, amp);
            // Drops the parameter together with its "&". The last one has no "&" behind it, so the
            // step is limited to what is left and the loop ends.
            parameters.remove_prefix(std::min(amp + 1, parameters.size()));
            const std::string_view key = parameter.substr(0, parameter.find('='));
            if (parameter.empty() || IsSecretParameter(key)) {
                continue;
            }
            kept += kept.empty() ? "" : "&";
            kept += parameter;
        }
        // The "?" is written only if a parameter survived, so a query holding nothing but a
        // password leaves no trace.
        if (!kept.empty()) {
            name += "?" + kept;
        }
    }
    return name;
}

void CheckServerUrl(std::string_view url) {
    const std::string name = ServerNameOf(url);
    // Has to come before the parse, because libpq also accepts plain "key=value" strings. It also
    // guarantees the "://" that is searched for further down.
    if (!IsPostgresUrl(url)) {
        throw record::RecordError(
            text::Gbk(std::string(kUrlPrefix) + name + std::string(kNotAUrl)));
    }
    // libpq's own words about a malformed URL may quote a piece of it, password included: they
    // are left out.
    char* error = nullptr;
    const std::string conninfo(url);
    std::unique_ptr<PQconninfoOption, ConninfoDeleter> options(
        PQconninfoParse(conninfo.c_str(), &error));
    // The message is libpq's memory and must be freed by libpq; after a successful parse the
    // pointer is null, which PQfreemem accepts.
    PQfreemem(error);
    if (!options) {
        throw record::RecordError(
            text::Gbk(std::string(kUrlPrefix) + name + std::string(kNotAUrl)));
    }
    // The array ends with an entry whose keyword is null. PQconninfoParse fills in only what the
    // URL itself says, so a password waiting in PGPASSWORD does not cause a refusal here.
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (option->val != nullptr && IsSecretParameter(option->keyword)) {
            throw record::RecordError(
                text::Gbk(std::string(kUrlPrefix) + name + std::string(kHasPassword)));
        }
    }
    // A user part with an empty password ("user:@host") parses as no password; refuse it too,
    // since the user meant to give one.
    const std::string_view rest = url.substr(url.find("://") + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    const std::size_t at = authority.rfind('@');
    // The colon is looked for only before the last "@", so the one in front of a port does not
    // count: user@host:5432 passes, user:@host is refused.
    if (at != std::string_view::npos &&
        authority.substr(0, at).find(':') != std::string_view::npos) {
        throw record::RecordError(
            text::Gbk(std::string(kUrlPrefix) + name + std::string(kHasPassword)));
    }
}

}  // namespace velmofax::server
