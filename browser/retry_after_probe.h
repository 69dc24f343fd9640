#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkReply;

namespace velmofax::browser {

// Learns an engine's Retry-After after it answered a page with 429 or 503. The browser engine
// does not show a page's response headers, so the probe asks the same address once more with a
// HEAD request (no body, so the least the engine can count against us) and reads the header from
// that answer. Bounded: after kTimeoutMs without an answer, it gives up.
class RetryAfterProbe final : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 5000;

    explicit RetryAfterProbe(QObject* parent = nullptr);

    // Asks; `done` gets the header's value (empty when none or no answer), once, unless Cancel
    // or another Ask comes first.
    void Ask(const QUrl& address, const QString& user_agent, std::function<void(QByteArray)> done);
    void Cancel();

private:
    QNetworkAccessManager network_;
    QPointer<QNetworkReply> reply_;
};

}  // namespace velmofax::browser
