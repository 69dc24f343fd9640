#pragma once

#include <QMetaObject>
#include <QObject>
#include <cstdint>
#include <functional>

#include "browser/error_boundary.h"
#include "browser/retry_after_probe.h"
#include "harvest/run_interfaces.h"

class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEnginePage;

namespace velmofax::browser {
class BrowsingSession;
}

namespace velmofax::browser {

// The run's browser over Qt WebEngine. Loads go to the session's current page; each finished load,
// successful or not, is a completed document; the text is the body's outerText, read when the run
// asks for it, since result pages keep filling in after load.
//
// What the browser tells of a load (final address, HTTP status, failure) comes from the page's
// loadingChanged. An answer the engine does not show as a page (a download, an aborted or failed
// load) leaves the page before it on show: each Navigate marks the document it leaves, and a
// text read from a marked document is no text.
//
// The engine tells no response headers; for a 429 or 503 answer the Retry-After comes from
// RetryAfterProbe, and the load is told complete once it is known.
class WebBrowser final : public QObject, public harvest::Browser {
    Q_OBJECT
public:
    WebBrowser(BrowsingSession& session, ErrorSink errors, QObject* parent = nullptr);

    // Called at every completed load (the run's DocumentCompleted), through the error boundary.
    void SetDocumentCompleteHandler(std::function<void()> handler) {
        document_complete_ = std::move(handler);
    }
    // Called when the page's renderer process has died (the run's RendererTerminated), through
    // the error boundary.
    void SetRendererTerminatedHandler(std::function<void()> handler) {
        renderer_terminated_ = std::move(handler);
    }

    void Navigate(const std::string& address) override;
    bool HasDocument() const override { return has_document_; }
    void ReadBodyText(std::function<void(std::optional<std::string>)> done) override;
    void ReadPage(
        const harvest::PageQuery& query,
        std::function<void(std::optional<std::string>, harvest::PageFacts)> done) override;
    harvest::PageLoad CurrentLoad() const override { return load_; }
    void ReplacePage() noexcept override;
    std::string ClearBrowsingData() noexcept override;

private:
    void Attach(QWebEnginePage* page);
    void LoadingChanged(const QWebEngineLoadingInfo& info);
    void DownloadRequested(QWebEngineDownloadRequest* download);
    // The load has finished, as load_ tells: the run hears of it.
    void Completed();

    BrowsingSession& session_;
    ErrorSink errors_;
    std::function<void()> document_complete_;
    std::function<void()> renderer_terminated_;
    bool has_document_ = false;
    harvest::PageLoad load_;
    QMetaObject::Connection load_progress_;
    QMetaObject::Connection loading_changed_;
    QMetaObject::Connection renderer_gone_;
    QMetaObject::Connection download_requested_;
    // A 429 or 503 answer is told once its Retry-After is known (or the probe gave up): until
    // then the load stays underway. Counts the loads, so a late answer finds it is not wanted.
    RetryAfterProbe retry_after_probe_;
    std::uint64_t load_generation_ = 0;
};

}  // namespace velmofax::browser
