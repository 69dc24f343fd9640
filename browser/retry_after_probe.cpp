#include "browser/retry_after_probe.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace velmofax::browser {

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

void RetryAfterProbe::Cancel() {
    if (QNetworkReply* reply = reply_.data()) {
        reply_ = nullptr;
        reply->abort();
    }
}

}  // namespace velmofax::browser
