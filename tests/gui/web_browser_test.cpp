// The run's browser over Qt WebEngine (offscreen): a fresh off-the-record page per run, what
// counts as a document and as its completion, and the body's text as the run reads it.

#include <signal.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtTest>
#include <optional>
#include <string>

#include "browser/browser_engine_check.h"
#include "browser/browsing_session.h"
#include "browser/web_browser.h"
#include "tests/support/engine_simulator.h"
#include "text/gbk_codec.h"

using velmofax::browser::BrowsingSession;
using velmofax::browser::WebBrowser;
using velmofax::harvest::LoadStage;
using velmofax::testing::EngineSimulator;

// Drives a WebBrowser over a real BrowsingSession page and checks what it reports: load stage,
// HTTP status, final address, error, body text, and what happens when pages or profiles are
// swapped. Pages come from a local EngineSimulator or are set straight into the session's page.
// For navigations, a handler set on the browser counts completed documents and NavigateAndWait
// runs the event loop until that count moves, so the handler must be in place before the first
// navigation. ReadText turns the callback-based body read into a return value. Declaring LoadStage
// to the meta-type system lets the data table carry it as a column.
Q_DECLARE_METATYPE(velmofax::harvest::LoadStage)

namespace {

// Upper limit for a wait, in milliseconds. The waits end as soon as their condition holds, so the
// full time is spent only when something fails to happen.
constexpr int kLoadTimeoutMs = 30'000;

// Loads content into the session's page and waits for the load to finish.
bool Load(BrowsingSession& session, const QByteArray& content, const QString& type) {
    // The spy must exist before the load starts, or an early loadFinished would go unseen.
    QSignalSpy finished(session.Page(), &QWebEnginePage::loadFinished);
    session.Page()->setContent(content, type, QUrl(QStringLiteral("http://velmofax.example/")));
    // True means that the signal came, not that the load succeeded: its bool argument is not
    // looked at.
    return finished.wait(kLoadTimeoutMs);
}

// Three outcomes: the text, an empty optional when the browser answers that there is none, and
// "<no answer>" when the callback has not run in time. The marker keeps a silent browser from
// matching a test that expects the empty optional.
std::optional<std::string> ReadText(WebBrowser& browser) {
    bool answered = false;
    std::optional<std::string> text;
    browser.ReadBodyText([&](std::optional<std::string> t) {
        answered = true;
        text = std::move(t);
    });
    QElapsedTimer waited;
    waited.start();
    // The answer can arrive through the event loop, so events are run in slices of up to 10 ms and
    // the flag is checked between them. An answer given at once skips the loop.
    while (!answered && waited.elapsed() < kLoadTimeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!answered) {
        return std::string("<no answer>");
    }
    return text;
}

// Navigates and waits until the browser says the load completed (at most kLoadTimeoutMs).
bool NavigateAndWait(WebBrowser& browser, int& completed, const QString& address) {
    // Compared with a snapshot, so one counter serves several navigations in a test: with
    // completed at 1 on entry, the wait ends at 2.
    const int before = completed;
    browser.Navigate(address.toStdString());
    QElapsedTimer waited;
    waited.start();
    while (completed == before && waited.elapsed() < kLoadTimeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // False only when the time ran out. A failed load also counts as completed, so callers check
    // the stage separately.
    return completed > before;
}

class WebBrowserTest : public QObject {
    Q_OBJECT

private slots:
    // What the browser tells of each kind of answer, and whether the text read is the page's.
    void TellsWhatEachLoadCameTo_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<LoadStage>("stage");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("final_path");  // empty: the query path
        QTest::addColumn<bool>("text");           // a text of this page is read
        QTest::newRow("results") << "results" << LoadStage::kShown << 200 << QString() << true;
        QTest::newRow("404 page") << "status404" << LoadStage::kShown << 404 << QString() << true;
        QTest::newRow("429 page") << "status429" << LoadStage::kShown << 429 << QString() << true;
        // A download ends as a failed load with status 0, and the address stays that of the query.
        // No text is expected, even though a readable page was shown just before.
        QTest::newRow("download") << "binary" << LoadStage::kFailed << 0 << QString() << false;
        // The status and the path are those of the page the redirect leads to, not of the query
        // that was sent.
        QTest::newRow("redirect") << "captcha" << LoadStage::kShown << 200
                                  << QStringLiteral("/wappass/static/captcha/tuxing.html") << true;
    }
    void TellsWhatEachLoadCameTo() {
        QFETCH(QString, keyword);
        QFETCH(LoadStage, stage);
        QFETCH(int, status);
        QFETCH(QString, final_path);
        QFETCH(bool, text);
        EngineSimulator simulator;
        QVERIFY(simulator.Start());
        // The keyword appended here also picks the simulator's reply: "status404" gives
        // /baidu?word=status404&pn=0, which is answered with a 404 page.
        const QString base = QStringLiteral("http://127.0.0.1:%1/baidu?word=")
                                 .arg(simulator.Port(QStringLiteral("Baidu")));
        BrowsingSession session;
        int completed = 0;
        WebBrowser browser(session, {});
        browser.SetDocumentCompleteHandler([&] { ++completed; });
        // A page before it, whose text must never be taken for the next one's.
        QVERIFY(NavigateAndWait(browser, completed, base + QStringLiteral("before&pn=0")));
        QCOMPARE(browser.CurrentLoad().stage, LoadStage::kShown);

        QVERIFY(NavigateAndWait(browser, completed, base + keyword + QStringLiteral("&pn=0")));
        const velmofax::harvest::PageLoad load = browser.CurrentLoad();
        QCOMPARE(load.stage, stage);
        QCOMPARE(load.http_status, status);
        const QUrl final_url(QString::fromStdString(load.final_address));
        QCOMPARE(final_url.path(), final_path.isEmpty() ? QStringLiteral("/baidu") : final_path);
        // An error is set exactly when the stage is kFailed. The 404 and 429 pages are shown
        // documents, so their error stays empty.
        QCOMPARE(load.error.empty(), stage != LoadStage::kFailed);
        const std::optional<std::string> read = ReadText(browser);
        QCOMPARE(read.has_value(), text);
        if (read) {
            // The first page was asked for with the word "before", so finding it here would mean
            // that the old page was read.
            QVERIFY(read->find("before") == std::string::npos);
        }
    }

    void RefusedConnectionIsAFailedLoad() {
        // Port 0 lets the system choose a free port. Once the probe is closed nothing listens
        // there, so a connection to it is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        BrowsingSession session;
        int completed = 0;
        WebBrowser browser(session, {});
        browser.SetDocumentCompleteHandler([&] { ++completed; });
        QVERIFY(NavigateAndWait(browser, completed,
                                QStringLiteral("http://127.0.0.1:%1/baidu?word=a").arg(port)));
        QCOMPARE(browser.CurrentLoad().stage, LoadStage::kFailed);
        QCOMPARE(browser.CurrentLoad().error, std::string("net::ERR_CONNECTION_REFUSED"));
    }

    // Until the answer to the last Navigate arrives, the page before is no text.
    void TextOfThePageLeftIsNoText() {
        EngineSimulator simulator;
        QVERIFY(simulator.Start());
        BrowsingSession session;
        int completed = 0;
        WebBrowser browser(session, {});
        browser.SetDocumentCompleteHandler([&] { ++completed; });
        QVERIFY(NavigateAndWait(browser, completed,
                                QStringLiteral("http://127.0.0.1:%1/baidu?word=before&pn=0")
                                    .arg(simulator.Port(QStringLiteral("Baidu")))));
        // The first page must have a text, or the empty answer further down would prove nothing.
        QVERIFY(ReadText(browser).has_value());
        // A server that takes the request and never answers, for as long as the test looks.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // Watching for the connection shows that the navigation has reached the server before the
        // text is read. Without a reply, the old document has nothing to replace it yet.
        QSignalSpy connected(&silent, &QTcpServer::newConnection);
        browser.Navigate(QStringLiteral("http://127.0.0.1:%1/baidu?word=a")
                             .arg(silent.serverPort())
                             .toStdString());
        QVERIFY(connected.wait(kLoadTimeoutMs));
        QTest::qWait(500);
        // The browser has to answer, and answer with no text; "<no answer>" would fail this
        // comparison.
        QCOMPARE(ReadText(browser), std::optional<std::string>());
        QCOMPARE(browser.CurrentLoad().stage, LoadStage::kUnderway);
    }

    void DeadRendererIsToldAndAFreshPageTakesItsPlace() {
        EngineSimulator simulator;
        QVERIFY(simulator.Start());
        BrowsingSession session;
        int completed = 0;
        int renderer_deaths = 0;
        WebBrowser browser(session, {});
        browser.SetDocumentCompleteHandler([&] { ++completed; });
        browser.SetRendererTerminatedHandler([&] { ++renderer_deaths; });
        QVERIFY(NavigateAndWait(browser, completed,
                                QStringLiteral("http://127.0.0.1:%1/baidu?word=a&pn=0")
                                    .arg(simulator.Port(QStringLiteral("Baidu")))));
        QWebEnginePage* page = session.Page();
        QWebEngineProfile* profile = page->profile();
        // The process id is 0 while the page has no renderer process, and kill with 0 would signal
        // the test's own process group.
        QTRY_VERIFY(page->renderProcessPid() > 0);
        QCOMPARE(::kill(static_cast<pid_t>(page->renderProcessPid()), SIGKILL), 0);
        // The death is noticed through the event loop, hence the retries; the handler must have
        // run once, not more.
        QTRY_COMPARE_WITH_TIMEOUT(renderer_deaths, 1, kLoadTimeoutMs);

        QSignalSpy replaced(&session, &BrowsingSession::PageReplaced);
        browser.ReplacePage();
        QCOMPARE(replaced.count(), 1);
        QVERIFY(session.Page() != page);
        QCOMPARE(session.Page()->profile(), profile);  // cookies stay: a check passed stays passed
        QVERIFY(!browser.HasDocument());
        // The same browser object and handler must work with the new page. If the browser still
        // followed the old one, the count would not move and this would time out.
        QVERIFY(NavigateAndWait(browser, completed,
                                QStringLiteral("http://127.0.0.1:%1/baidu?word=b&pn=0")
                                    .arg(simulator.Port(QStringLiteral("Baidu")))));
        QVERIFY(ReadText(browser).has_value());
    }

    // Refusal needs a superuser and none of the three ways to turn the sandbox off: the variable,
    // the flags string or a program argument. "--no-sandboxes" is still refused, so the flag has
    // to match as a whole word, not as a prefix.
    void RootWithTheSandboxOnIsRefusedInOneLine_data() {
        QTest::addColumn<bool>("superuser");
        QTest::addColumn<bool>("variable");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("refused");
        QTest::newRow("user") << false << false << QString() << QStringList() << false;
        QTest::newRow("root") << true << false << QString() << QStringList() << true;
        QTest::newRow("root, variable set") << true << true << QString() << QStringList() << false;
        QTest::newRow("root, flag")
            << true << false << QStringLiteral("--x --no-sandbox") << QStringList() << false;
        QTest::newRow("root, similar flag")
            << true << false << QStringLiteral("--no-sandboxes") << QStringList() << true;
        QTest::newRow("root, argument")
            << true << false << QString() << QStringList({QStringLiteral("--no-sandbox")}) << false;
    }
    void RootWithTheSandboxOnIsRefusedInOneLine() {
        QFETCH(bool, superuser);
        QFETCH(bool, variable);
        QFETCH(QString, flags);
        QFETCH(QStringList, arguments);
        QFETCH(bool, refused);
        // The user and settings are passed in, not taken from the process, so the root rows give
        // the same result under an ordinary account.
        const std::optional<std::string> problem =
            velmofax::browser::BrowserEngineStartProblem({superuser, variable, flags, arguments});
        QCOMPARE(problem.has_value(), refused);
        if (problem) {
            // The message is GBK, while fromStdString expects UTF-8, so it is converted first.
            const QString line = QString::fromStdString(velmofax::text::Utf8FromGbk(*problem));
            QVERIFY(!line.contains(QLatin1Char('\n')));
            QVERIFY(line.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1")));
        }
    }

    void BodyTextKeepsLineBreaksAndBecomesGbk() {
        BrowsingSession session;
        int completed = 0;
        WebBrowser browser(session, {});
        browser.SetDocumentCompleteHandler([&] { ++completed; });
        QVERIFY(!browser.HasDocument());
        // The content goes into the page without a call to Navigate, yet the browser must count it
        // as a document. The last character is Thai and has no GBK code.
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

    // An SVG document has no body element, so there is a document but no text: HasDocument and a
    // readable text are separate matters.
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
        // QPointer turns null when its object is destroyed, which lets the end of the test wait
        // for both deletions.
        QPointer<QWebEnginePage> old_page = session.Page();
        QPointer<QWebEngineProfile> old_profile = session.Page()->profile();
        QSignalSpy replaced(&session, &BrowsingSession::PageReplaced);
        // Unlike ReplacePage, which keeps the profile and its cookies, clearing replaces the page
        // and the profile together, with a single PageReplaced signal.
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
        // The message handler is a plain function pointer, so its lambda cannot capture and the
        // list has to be static. Being static, it is emptied before use.
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& m) { warnings << m; });
        {
            // The inner scope destroys the session while the handler is still installed, so
            // warnings from its destructor are collected too.
            BrowsingSession session;
            session.Renew();
            session.Renew();
        }
        // Restored before the checks, because a failing QVERIFY2 returns from the function and
        // would leave the handler installed.
        qInstallMessageHandler(previous);
        for (const QString& warning : std::as_const(warnings)) {
            QVERIFY2(!warning.contains(QStringLiteral("still not deleted")), qPrintable(warning));
        }
    }
};

}  // namespace

// Supplies main with an application object and runs the private slots as tests. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(WebBrowserTest)
#include "web_browser_test.moc"
