#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace velmofax::browser {

// The browser's profile and page. The engine behind our browser keeps an HTTP cache, visited
// links and a page history, and clearing them is asynchronous without a completion signal;
// instead every run gets a new off-the-record profile, which has none of them (nor cookies), so
// they are certainly gone before the first page is asked for.
class BrowsingSession : public QObject {
    Q_OBJECT
public:
    explicit BrowsingSession(QObject* parent = nullptr);
    ~BrowsingSession() override;

    QWebEnginePage* Page() const { return page_; }

    // A new profile and page; the old ones are released once the new page is in place.
    void Renew();
    // A new page in the same profile (cookies and cache stay): for a page whose renderer died or
    // hangs. The old page is released once the new one is in place, and its renderer with it.
    void ReplacePage();

signals:
    // The new page, right after Renew() made it; a view shows it with setPage().
    void PageReplaced(QWebEnginePage* page);

private:
    void CreatePage();
    void CreatePageInProfile();

    QPointer<QWebEngineProfile> profile_;
    QPointer<QWebEnginePage> page_;
    // Pages and profiles of earlier runs on their way out: each page must go before its profile,
    // also when the session itself goes first.
    QList<QPointer<QWebEnginePage>> retired_pages_;
    QList<QPointer<QWebEngineProfile>> retired_profiles_;
};

}  // namespace velmofax::browser
