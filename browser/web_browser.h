#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>

#include "browser/error_boundary.h"
#include "harvest/run_interfaces.h"

class QWebEnginePage;

namespace velmofax::browser {
class BrowsingSession;
}

namespace velmofax::browser {

// The run's browser over Qt WebEngine (WebBrowser1). Loads go to the session's current page;
// each finished load, successful or not, is a completed document; the text is the body's
// outerText, read when the run asks for it, since result pages keep filling in after load.
class WebBrowser final : public QObject, public harvest::Browser {
    Q_OBJECT
public:
    WebBrowser(BrowsingSession& session, ErrorSink errors, QObject* parent = nullptr);

    // Called at every completed load (the run's WebBrowser1DocumentComplete), through the
    // error boundary.
    void SetDocumentCompleteHandler(std::function<void()> handler) {
        document_complete_ = std::move(handler);
    }

    void Navigate(const std::string& address) override;
    bool HasDocument() const override { return has_document_; }
    void ReadBodyText(std::function<void(std::optional<std::string>)> done) override;
    void ClearBrowsingData() noexcept override;

private:
    void Attach(QWebEnginePage* page);

    BrowsingSession& session_;
    ErrorSink errors_;
    std::function<void()> document_complete_;
    bool has_document_ = false;
    QMetaObject::Connection load_started_;
    QMetaObject::Connection load_progress_;
    QMetaObject::Connection load_finished_;
};

}  // namespace velmofax::browser
