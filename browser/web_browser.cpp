#include "browser/web_browser.h"

#include <QJsonArray>
#include <QJsonDocument>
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
// The body's text and the facts of the document, in one call: false for a marked document, null
// when there is no body. The selectors come as two arrays of strings (JSON); a selector the
// browser refuses is named by its index. A next-page link counts whether or not the page's
// style shows it: an element with an href other than empty, "#" or "javascript:", or a form
// control that is not disabled; any other element counts through the link around it.
constexpr char kPageScript[] = R"JS((function (links, items) {
  if (window.__velmofaxLeft) { return false; }
  var body = document.body;
  if (!body) { return null; }
  function usable(element) {
    if (element.matches('button, input, select')) { return !element.disabled; }
    var link = element.closest('a, area');
    if (!link) { return false; }
    var href = link.getAttribute('href');
    if (href === null) { return false; }
    href = href.trim();
    return href !== '' && href !== '#' && !/^javascript:/i.test(href);
  }
  var facts = { text: String(body.outerText), links: [], badLinks: [], items: -1, badItems: [] };
  links.forEach(function (selector, i) {
    var found = false;
    try {
      var all = document.querySelectorAll(selector);
      for (var k = 0; k < all.length && !found; ++k) { found = usable(all[k]); }
    } catch (e) { facts.badLinks.push(i); }
    facts.links.push(found);
  });
  if (items.length > 0) {
    var entries = new Set();
    items.forEach(function (selector, i) {
      try {
        document.querySelectorAll(selector).forEach(function (e) { entries.add(e); });
      } catch (e) { facts.badItems.push(i); }
    });
    facts.items = entries.size;
  }
  return facts;
}))JS";

QString SelectorArray(const std::vector<std::string>& gbk_selectors) {
    QJsonArray array;
    for (const std::string& selector : gbk_selectors) {
        array.append(QStringFromGbk(selector));
    }
    // JSON is a JavaScript expression: the page's selectors stay data.
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::vector<std::size_t> Indexes(const QVariant& list) {
    std::vector<std::size_t> indexes;
    for (const QVariant& item : list.toList()) {
        indexes.push_back(static_cast<std::size_t>(item.toLongLong()));
    }
    return indexes;
}

harvest::PageFacts FactsOf(const QVariantMap& answer, const harvest::PageQuery& query) {
    harvest::PageFacts facts;
    for (const QVariant& found : answer.value(QStringLiteral("links")).toList()) {
        facts.next_page_links.push_back(found.toBool());
    }
    facts.next_page_links.resize(query.next_page_links.size(), false);
    facts.invalid_next_page_links = Indexes(answer.value(QStringLiteral("badLinks")));
    facts.invalid_result_items = Indexes(answer.value(QStringLiteral("badItems")));
    const qlonglong items = answer.value(QStringLiteral("items")).toLongLong();
    if (!query.result_items.empty() && items >= 0) {
        facts.result_items = items;
    }
    return facts;
}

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
    retry_after_probe_.FollowCookiesOf(page->profile());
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
    ReadPage({}, [done = std::move(done)](std::optional<std::string> text, harvest::PageFacts) {
        done(std::move(text));
    });
}

void WebBrowser::ReadPage(
    const harvest::PageQuery& query,
    std::function<void(std::optional<std::string>, harvest::PageFacts)> done) {
    QWebEnginePage* page = session_.Page();
    QPointer<WebBrowser> self(this);
    const QString script = QString::fromUtf8(kPageScript) + QLatin1Char('(') +
                           SelectorArray(query.next_page_links) + QLatin1Char(',') +
                           SelectorArray(query.result_items) + QStringLiteral(");");
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                        [self, query, done = std::move(done)](const QVariant& result) {
                            if (!self) {
                                return;
                            }
                            // Not a text: no body, a document the last Navigate left, or a page
                            // that went before it answered.
                            std::optional<std::string> text;
                            harvest::PageFacts facts;
                            if (result.typeId() == QMetaType::QVariantMap) {
                                const QVariantMap answer = result.toMap();
                                const QVariant body = answer.value(QStringLiteral("text"));
                                if (body.typeId() == QMetaType::QString) {
                                    text = GbkFromPageQString(body.toString());
                                    facts = FactsOf(answer, query);
                                }
                            }
                            RunGuarded(self->errors_,
                                       [&] { done(std::move(text), std::move(facts)); });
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
