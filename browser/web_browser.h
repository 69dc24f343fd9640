#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>

#include "browser/error_boundary.h"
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
};

}  // namespace velmofax::browser
