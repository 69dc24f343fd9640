#include "browser/browsing_session.h"

#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "host/browser_storage.h"

namespace velmofax::browser {
namespace {

// A page that never opens a dialog of its own: a run goes on unattended (and offscreen, where
// nobody could answer one), so alerts, confirmations, prompts, file choosers and permission
// requests from result pages are all refused quietly.
class QuietPage final : public QWebEnginePage {
public:
    QuietPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, Feature feature) {
                    setFeaturePermission(origin, feature, PermissionDeniedByUser);
                });
    }

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override {
        return {};
    }
};

}  // namespace

QWebEngineProfile* MakeKeptProfile(const std::filesystem::path& program_directory,
                                   QObject* parent) {
    const QString folder =
        QString::fromStdString(host::BrowserStorageDirectory(program_directory).string());
    auto* profile = new QWebEngineProfile(QStringLiteral("velmofax"), parent);
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + QStringLiteral("/cache"));
    // In memory only, for this process. (Without any cache the engine loses the first load of
    // a new profile.)
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    // A check's cookie often lasts only for the session: kept all the same.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    return profile;
}

BrowsingSession::BrowsingSession(QWebEngineProfile* kept_profile, QObject* parent)
    : QObject(parent), kept_profile_(kept_profile) {
    CreatePage();
}

BrowsingSession::~BrowsingSession() {
    // Every page before any profile.
    for (const QPointer<QWebEnginePage>& page : std::as_const(retired_pages_)) {
        delete page.data();
    }
    delete page_.data();
    for (const QPointer<QWebEngineProfile>& profile : std::as_const(retired_profiles_)) {
        delete profile.data();
    }
    if (profile_ != kept_profile_) {
        delete profile_.data();
    }
}

void BrowsingSession::CreatePage() {
    if (kept_profile_) {
        profile_ = kept_profile_;
        CreatePageInProfile();
        return;
    }
    profile_ = new QWebEngineProfile(this);  // no storage name: off the record
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    CreatePageInProfile();
}

void BrowsingSession::CreatePageInProfile() {
    page_ = new QuietPage(profile_, this);
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
}

void BrowsingSession::Renew() {
    if (kept_profile_) {
        // The page's history and the visited links go; cookies and site storage stay. The cache
        // is in memory, for this process only: clearing it is asynchronous, and a load started
        // while it goes on is lost by the browser engine.
        profile_->clearAllVisitedLinks();
        if (page_) {
            page_->history()->clear();
        }
        return;
    }
    QPointer<QWebEnginePage> old_page = page_;
    QPointer<QWebEngineProfile> old_profile = profile_;
    CreatePage();
    emit PageReplaced(page_);
    retired_pages_.removeAll(nullptr);
    retired_profiles_.removeAll(nullptr);
    if (old_page) {
        old_page->disconnect();
        retired_pages_.append(old_page);
        // Released from the event loop: the page may be in the middle of delivering a signal.
        connect(old_page, &QObject::destroyed, old_profile, &QObject::deleteLater);
        old_page->deleteLater();
    } else if (old_profile) {
        old_profile->deleteLater();
    }
    if (old_profile) {
        retired_profiles_.append(old_profile);
    }
}

void BrowsingSession::ReplacePage() {
    QPointer<QWebEnginePage> old_page = page_;
    CreatePageInProfile();
    emit PageReplaced(page_);
    retired_pages_.removeAll(nullptr);
    if (old_page) {
        old_page->disconnect();
        retired_pages_.append(old_page);
        // Released from the event loop: the page may be in the middle of delivering a signal.
        old_page->deleteLater();
    }
}

}  // namespace velmofax::browser
