#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <filesystem>

namespace velmofax::browser {

// The browser's profile and page. The engine behind our browser keeps an HTTP cache, visited
// links and a page history, and clearing them is asynchronous without a completion signal.
//
// With a kept profile (MakeKeptProfile: cookies and site storage on disk, the HTTP cache in
// memory for this process) every run clears the page's history and the visited links; cookies
// and site storage stay, so a passed check lasts. Without one, every run gets a new
// off-the-record profile, which has none of them (nor cookies).
class BrowsingSession : public QObject {
    Q_OBJECT
public:
    // `kept_profile`: not owned; it must outlive the session. nullptr: off the record.
    explicit BrowsingSession(QWebEngineProfile* kept_profile = nullptr, QObject* parent = nullptr);
    ~BrowsingSession() override;

    QWebEngineProfile* Profile() const { return profile_; }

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
    // The kept profile, when there is one; the session never deletes it.
    QPointer<QWebEngineProfile> kept_profile_;
    // Pages and profiles of earlier runs on their way out: each page must go before its profile,
    // also when the session itself goes first.
    QList<QPointer<QWebEnginePage>> retired_pages_;
    QList<QPointer<QWebEngineProfile>> retired_profiles_;
};

// The profile whose cookies and site storage are kept in the program directory's browser folder
// (host::BrowserStorageDirectory), for the window and the command line alike. One per process
// and folder; `parent` owns it.
QWebEngineProfile* MakeKeptProfile(const std::filesystem::path& program_directory, QObject* parent);

}  // namespace velmofax::browser
