#include "browser/retry_after_probe.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace velmofax::browser {
namespace {

// The cookies of a browser profile's store, as they come and go: the store can only be listened
// to, so the jar keeps its own copy for the requests made beside the browser. It hears of the
// cookies set while the program runs; those the profile kept from earlier runs it hears of only
// where the browser engine answers loadAllCookies (Qt 6.4's tells none of them).
class CookieMirror final : public QNetworkCookieJar {
public:
    explicit CookieMirror(QWebEngineCookieStore* store) {
        connect(store, &QWebEngineCookieStore::cookieAdded, this,
                [this](const QNetworkCookie& cookie) { insertCookie(cookie); });
        connect(store, &QWebEngineCookieStore::cookieRemoved, this,
                [this](const QNetworkCookie& cookie) { deleteCookie(cookie); });
        store->loadAllCookies();
    }
};

}  // namespace

RetryAfterProbe::RetryAfterProbe(QObject* parent) : QObject(parent) {}

void RetryAfterProbe::Ask(const QUrl& address, const QString& user_agent,
                          std::function<void(QByteArray)> done) {
    Cancel();
    QNetworkRequest request(address);
    request.setTransferTimeout(kTimeoutMs);
    // Only the header is wanted: a redirect would be another request to the engine.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (!user_agent.isEmpty()) {
        request.setHeader(QNetworkRequest::UserAgentHeader, user_agent);
    }
    QNetworkReply* reply = network_.head(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        reply->deleteLater();
        if (reply_ != reply) {
            return;  // cancelled, or another probe took its place
        }
        reply_ = nullptr;
        done(reply->rawHeader("Retry-After"));
    });
}

void RetryAfterProbe::FollowCookiesOf(QWebEngineProfile* profile) {
    if (profile == nullptr || profile == followed_) {
        return;
    }
    followed_ = profile;
    // The manager takes the jar and deletes the one before.
    network_.setCookieJar(new CookieMirror(profile->cookieStore()));
}

void RetryAfterProbe::Cancel() {
    if (QNetworkReply* reply = reply_.data()) {
        reply_ = nullptr;
        reply->abort();
    }
}

}  // namespace velmofax::browser
