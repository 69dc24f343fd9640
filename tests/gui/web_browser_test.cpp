// The run's browser over Qt WebEngine (offscreen): a fresh off-the-record page per run, what
// counts as a document and as its completion, and the body's text as the run reads it.

#include <QSignalSpy>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtTest>
#include <optional>
#include <string>

#include "browser/browsing_session.h"
#include "browser/web_browser.h"
#include "text/gbk_codec.h"

using velmofax::browser::BrowsingSession;
using velmofax::browser::WebBrowser;

namespace {

constexpr int kLoadTimeoutMs = 30'000;

// Loads content into the session's page and waits for the load to finish.
bool Load(BrowsingSession& session, const QByteArray& content, const QString& type) {
    QSignalSpy finished(session.Page(), &QWebEnginePage::loadFinished);
    session.Page()->setContent(content, type, QUrl(QStringLiteral("http://velmofax.example/")));
    return finished.wait(kLoadTimeoutMs);
}

std::optional<std::string> ReadText(WebBrowser& browser) {
    bool answered = false;
    std::optional<std::string> text;
    browser.ReadBodyText([&](std::optional<std::string> t) {
        answered = true;
        text = std::move(t);
    });
    QElapsedTimer waited;
    waited.start();
    while (!answered && waited.elapsed() < kLoadTimeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!answered) {
        return std::string("<no answer>");
    }
    return text;
}

class WebBrowserTest : public QObject {
    Q_OBJECT

private slots:
    void BodyTextKeepsLineBreaksAndBecomesGbk() {
        BrowsingSession session;
        int completed = 0;
        WebBrowser browser(session, {});
        browser.SetDocumentCompleteHandler([&] { ++completed; });
        QVERIFY(!browser.HasDocument());
        QVERIFY(Load(session,
                     QStringLiteral("<p>传真：0755－12345678</p><div>FAX:010-1</div>ก").toUtf8(),
                     QStringLiteral("text/html;charset=UTF-8")));
        QVERIFY(browser.HasDocument());
        QCOMPARE(completed, 1);
        const std::optional<std::string> text = ReadText(browser);
        QVERIFY(text.has_value());
        // Blocks end in line breaks; a character GBK lacks becomes "?".
        QCOMPARE(QString::fromStdString(velmofax::text::Utf8FromGbk(*text)),
                 QStringLiteral("传真：0755－12345678\n\nFAX:010-1\n?"));
    }

    void DocumentWithoutBodyIsUnreadable() {
        BrowsingSession session;
        WebBrowser browser(session, {});
        QVERIFY(Load(session, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
                     QStringLiteral("image/svg+xml")));
        QVERIFY(browser.HasDocument());
        QCOMPARE(ReadText(browser), std::optional<std::string>());
    }

    void ClearingGivesAFreshPageAndProfile() {
        BrowsingSession session;
        WebBrowser browser(session, {});
        QVERIFY(Load(session, "<p>one</p>", QStringLiteral("text/html")));
        QVERIFY(Load(session, "<p>two</p>", QStringLiteral("text/html")));
        QPointer<QWebEnginePage> old_page = session.Page();
        QPointer<QWebEngineProfile> old_profile = session.Page()->profile();
        QSignalSpy replaced(&session, &BrowsingSession::PageReplaced);
        browser.ClearBrowsingData();

        QCOMPARE(replaced.count(), 1);
        QWebEnginePage* page = session.Page();
        QVERIFY(page != old_page);
        QVERIFY(page->profile() != old_profile);
        QVERIFY(page->profile()->isOffTheRecord());
        QCOMPARE(page->history()->count(), 0);
        QVERIFY(!browser.HasDocument());
        // The old page and profile go once the event loop has run.
        QTRY_VERIFY(old_page.isNull());
        QTRY_VERIFY(old_profile.isNull());
    }

    void SessionGoingFirstReleasesPagesBeforeProfiles() {
        // Renewed and destroyed without the event loop running in between: each page must go
        // before its profile, which Qt WebEngine otherwise warns about.
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& m) { warnings << m; });
        {
            BrowsingSession session;
            session.Renew();
            session.Renew();
        }
        qInstallMessageHandler(previous);
        for (const QString& warning : std::as_const(warnings)) {
            QVERIFY2(!warning.contains(QStringLiteral("still not deleted")), qPrintable(warning));
        }
    }
};

}  // namespace

QTEST_MAIN(WebBrowserTest)
#include "web_browser_test.moc"
