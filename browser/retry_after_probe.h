#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkReply;
class QWebEngineProfile;

namespace velmofax::browser {

// Learns an engine's Retry-After after it answered a page with 429 or 503. The browser engine
// does not show a page's response headers, so the probe asks the same address once more with a
// HEAD request (no body, so the least the engine can count against us) and reads the header from
// that answer, with the cookies the browser was given for the address while the program runs (an
// engine may tell a client by its cookie as well as by its address). Bounded: after kTimeoutMs
// without an answer, it gives up.
class RetryAfterProbe final : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 5000;

    explicit RetryAfterProbe(QObject* parent = nullptr);

    // Asks; `done` gets the header's value (empty when none or no answer), once, unless Cancel
    // or another Ask comes first.
    void Ask(const QUrl& address, const QString& user_agent, std::function<void(QByteArray)> done);
    void Cancel();

    // From now on the probe sends the cookies that `profile`'s store tells of as they come and
    // go (see CookieMirror). Not owned.
    void FollowCookiesOf(QWebEngineProfile* profile);

private:
    QNetworkAccessManager network_;
    QPointer<QWebEngineProfile> followed_;
    QPointer<QNetworkReply> reply_;
};

}  // namespace velmofax::browser
