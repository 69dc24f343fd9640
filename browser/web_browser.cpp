#include "browser/web_browser.h"

#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include "browser/browsing_session.h"
#include "browser/qt_gbk.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::browser {
namespace {

// Both run in the program's own script world, which a page's scripts can neither see nor change.
// The mark stays with the document it was set in; a document that a load put in its place has
// none.
constexpr char kMarkLeftScript[] = "window.__velmofaxLeft = true;";
// The body's text; false for a marked document, null when there is no body.
constexpr char kBodyTextScript[] =
    "(function () { if (window.__velmofaxLeft) { return false; }"
    " var b = document.body; return b ? String(b.outerText) : null; })()";

constexpr char kDownloadNotAPage[] = "下载文件，不是网页";

// The answers with which an engine says "not now", and may say for how long.
constexpr int kTooManyRequests = 429;
constexpr int kUnavailable = 503;

std::string HttpStatusText(int status) {
    return "HTTP " + std::to_string(status);
}

// What the run tells when the browsing data could not be cleared (GBK); `reason` as thrown.
std::string ClearingFailure(std::string_view reason) {
    std::string message = text::Gbk("无法清除浏览数据");
    if (!reason.empty()) {
        message += text::Gbk("（") + std::string(reason) + text::Gbk("）");
    }
    return message + text::Gbk("，搜索继续，上次搜索的缓存和记录可能还在。");
}

}  // namespace

WebBrowser::WebBrowser(BrowsingSession& session, ErrorSink errors, QObject* parent)
    : QObject(parent), session_(session), errors_(std::move(errors)) {
    Attach(session_.Page());
    connect(&session_, &BrowsingSession::PageReplaced, this, &WebBrowser::Attach);
}

void WebBrowser::Attach(QWebEnginePage* page) {
    disconnect(load_progress_);
    disconnect(loading_changed_);
    disconnect(renderer_gone_);
    disconnect(download_requested_);
    // A new page holds no document until something has loaded into it.
    has_document_ = false;
    ++load_generation_;
    retry_after_probe_.Cancel();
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
    loading_changed_ =
        connect(page, &QWebEnginePage::loadingChanged, this, &WebBrowser::LoadingChanged);
    renderer_gone_ = connect(page, &QWebEnginePage::renderProcessTerminated, this,
                             [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                                 if (renderer_terminated_) {
                                     RunGuarded(errors_, renderer_terminated_);
                                 }
                             });
    download_requested_ = connect(page->profile(), &QWebEngineProfile::downloadRequested, this,
                                  &WebBrowser::DownloadRequested);
}

void WebBrowser::LoadingChanged(const QWebEngineLoadingInfo& info) {
    load_.final_address = info.url().toString(QUrl::FullyEncoded).toStdString();
    const bool status_told = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            // A load the user started in the browser, or the one Navigate asked for.
            load_.stage = harvest::LoadStage::kUnderway;
            load_.http_status = 0;
            load_.error.clear();
            load_.retry_after.clear();
            ++load_generation_;
            retry_after_probe_.Cancel();
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            load_.stage = harvest::LoadStage::kShown;
            load_.http_status = status_told ? info.errorCode() : 0;
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            if (status_told) {
                // An HTTP error status: the server's own page is on show, unless it sent none
                // and the browser shows its error page instead.
                load_.stage =
                    info.isErrorPage() ? harvest::LoadStage::kFailed : harvest::LoadStage::kShown;
                load_.http_status = info.errorCode();
                if (info.isErrorPage()) {
                    load_.error = HttpStatusText(info.errorCode());
                }
            } else {
                load_.stage = harvest::LoadStage::kFailed;
                load_.error = GbkFromQString(info.errorString());
            }
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            // Aborted: stopped, or turned into a download. The page before stays on show.
            load_.stage = harvest::LoadStage::kFailed;
            if (load_.error.empty()) {
                load_.error = GbkFromQString(info.errorString());
            }
            break;
    }
    has_document_ = true;
    if (status_told && (info.errorCode() == kTooManyRequests || info.errorCode() == kUnavailable)) {
        const harvest::LoadStage stage = load_.stage;
        load_.stage = harvest::LoadStage::kUnderway;
        const std::uint64_t generation = load_generation_;
        QWebEnginePage* page = session_.Page();
        retry_after_probe_.Ask(info.url(),
                               page != nullptr ? page->profile()->httpUserAgent() : QString(),
                               [this, generation, stage](const QByteArray& retry_after) {
                                   if (generation != load_generation_) {
                                       return;
                                   }
                                   load_.retry_after = retry_after.toStdString();
                                   load_.stage = stage;
                                   Completed();
                               });
        return;
    }
    Completed();
}

void WebBrowser::Completed() {
    if (document_complete_) {
        RunGuarded(errors_, document_complete_);
    }
}

void WebBrowser::DownloadRequested(QWebEngineDownloadRequest* download) {
    if (download->page() != session_.Page()) {
        return;
    }
    // Nothing is saved: the answer is simply no page.
    download->cancel();
    load_.stage = harvest::LoadStage::kFailed;
    load_.error = text::Gbk(kDownloadNotAPage);
}

void WebBrowser::Navigate(const std::string& address) {
    // The address is GBK; for the plain keyword it holds Chinese characters and spaces, which
    // the URL takes as Unicode and percent-encodes on the way out.
    const QUrl url(QStringFromGbk(address), QUrl::TolerantMode);
    if (!url.isValid()) {
        throw UserError(address);
    }
    load_ = harvest::PageLoad();
    ++load_generation_;
    retry_after_probe_.Cancel();
    QWebEnginePage* page = session_.Page();
    page->runJavaScript(QString::fromLatin1(kMarkLeftScript), QWebEngineScript::ApplicationWorld);
    page->load(url);
}

void WebBrowser::ReadBodyText(std::function<void(std::optional<std::string>)> done) {
    QWebEnginePage* page = session_.Page();
    QPointer<WebBrowser> self(this);
    page->runJavaScript(QString::fromLatin1(kBodyTextScript), QWebEngineScript::ApplicationWorld,
                        [self, done = std::move(done)](const QVariant& result) {
                            if (!self) {
                                return;
                            }
                            // Not a text: no body, a document the last Navigate left, or a page
                            // that went before it answered.
                            std::optional<std::string> text;
                            if (result.typeId() == QMetaType::QString) {
                                text = GbkFromPageQString(result.toString());
                            }
                            RunGuarded(self->errors_, [&] { done(std::move(text)); });
                        });
}

void WebBrowser::ReplacePage() noexcept {
    try {
        session_.ReplacePage();
    } catch (...) {
        // The run goes on with the page it has.
    }
}

std::string WebBrowser::ClearBrowsingData() noexcept {
    // The run goes on with what the browser has; the caller tells the user.
    try {
        session_.Renew();
        return {};
    } catch (const std::exception& error) {
        return ClearingFailure(error.what());
    } catch (...) {
        return ClearingFailure({});
    }
}

}  // namespace velmofax::browser
