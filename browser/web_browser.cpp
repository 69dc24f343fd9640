#include "browser/web_browser.h"

#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "browser/browsing_session.h"
#include "browser/qt_gbk.h"
#include "text/user_error.h"

namespace velmofax::browser {
namespace {

// Read in the program's own script world, so a page's scripts cannot change what it returns.
constexpr char kBodyTextScript[] =
    "(function () { var b = document.body; return b ? String(b.outerText) : null; })()";

}  // namespace

WebBrowser::WebBrowser(BrowsingSession& session, ErrorSink errors, QObject* parent)
    : QObject(parent), session_(session), errors_(std::move(errors)) {
    Attach(session_.Page());
    connect(&session_, &BrowsingSession::PageReplaced, this, &WebBrowser::Attach);
}

void WebBrowser::Attach(QWebEnginePage* page) {
    disconnect(load_started_);
    disconnect(load_progress_);
    disconnect(load_finished_);
    // A new page holds no document until something has loaded into it.
    has_document_ = false;
    if (page == nullptr) {
        return;
    }
    // A document exists once the first bytes of a load have arrived; a page that never
    // finishes loading still has one, and the run then reads it after its wait limit.
    load_progress_ = connect(page, &QWebEnginePage::loadProgress, this, [this](int progress) {
        if (progress > 0) {
            has_document_ = true;
        }
    });
    load_finished_ = connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
        has_document_ = true;
        if (document_complete_) {
            RunGuarded(errors_, document_complete_);
        }
    });
}

void WebBrowser::Navigate(const std::string& address) {
    // The address is GBK; for the plain keyword it holds Chinese characters and spaces, which
    // the URL takes as Unicode and percent-encodes on the way out.
    const QUrl url(QStringFromGbk(address), QUrl::TolerantMode);
    if (!url.isValid()) {
        throw UserError(address);
    }
    session_.Page()->load(url);
}

void WebBrowser::ReadBodyText(std::function<void(std::optional<std::string>)> done) {
    QWebEnginePage* page = session_.Page();
    QPointer<WebBrowser> self(this);
    page->runJavaScript(QString::fromLatin1(kBodyTextScript), QWebEngineScript::ApplicationWorld,
                        [self, done = std::move(done)](const QVariant& result) {
                            if (!self) {
                                return;
                            }
                            std::optional<std::string> text;
                            if (result.typeId() == QMetaType::QString) {
                                text = GbkFromQString(result.toString());
                            }
                            RunGuarded(self->errors_, [&] { done(std::move(text)); });
                        });
}

void WebBrowser::ClearBrowsingData() noexcept {
    try {
        session_.Renew();
    } catch (...) {
        // Clearing never fails visibly; the run goes on with what the browser has.
    }
}

}  // namespace velmofax::browser
