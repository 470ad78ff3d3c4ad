// The intro web views' rules without a web engine: which page messages count,
// the video id and how it reaches the page, where the video's frames may go,
// the watch-page fallback, and the coordinator that applies them.
#include "platform/fake/ManualClock.h"
#include "ui/onboarding/IntroWebRules.h"
#include "ui/onboarding/KelvoOnboardingYouTubePlayerCoordinator.h"
#include "ui/onboarding/OnboardingQml.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace KelvoIntroWebRules;
// QTest keeps the cells of its data tables as QVariant, so both enums must be known to the
// meta-type system before they can be columns.
Q_DECLARE_METATYPE(KelvoIntroWebRules::NavigationKind)
Q_DECLARE_METATYPE(KelvoIntroWebRules::NavigationDecision)

namespace {
// The .example domain is reserved, so these addresses belong to no real site.
const KelvoIntroVideoService kService{QUrl(QStringLiteral("https://video.example"))};
// Eleven characters, with both the underscore and the dash, so the tests that use it also cover
// the two allowed signs that are not letters or digits.
const QString kID = QStringLiteral("abcDEF12_-3");

// The name is a QVariant so that a row can pass something other than a string, as "event a number"
// does. The value is the same throughout and decides nothing.
QVariantMap eventMap(const QVariant& name) { return {{QStringLiteral("event"), name}, {QStringLiteral("value"), 153}}; }

// What the relay writes for one message, with the coordinator's key.
QString relayLine(const KelvoOnboardingYouTubePlayerCoordinator& c, const QString& origin, bool mainFrame,
                  const QJsonValue& data) {
  // Origin and frame flag sit beside the page's data, not inside it, so the data cannot speak for
  // where it came from.
  const QJsonObject o{{QStringLiteral("origin"), origin}, {QStringLiteral("mainFrame"), mainFrame},
                      {QStringLiteral("data"), data}};
  // The prefix belongs to the coordinator passed in, so a line built for one coordinator does not
  // carry the key of another. Compact JSON keeps the message on a single line.
  return c.relayPrefix() + QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
}  // namespace

// QTest runs a slot once per row of the table that its _data twin fills, so a new case is a new
// row there. The slots without a twin at the end drive a coordinator through a sequence instead.
class TestIntroWebRules : public QObject {
  Q_OBJECT

 private slots:
  void bridgeAcceptsOnlyTheMainFrameOfTheServiceAndThreeEvents_data() {
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<int>("expected");  // -1: ignored
    const QString o = QStringLiteral("https://video.example");
    QTest::newRow("ready") << o << true << QVariant(eventMap(QStringLiteral("ready"))) << int(BridgeEvent::ready);
    QTest::newRow("ended") << o << true << QVariant(eventMap(QStringLiteral("ended"))) << int(BridgeEvent::ended);
    QTest::newRow("error") << o << true << QVariant(eventMap(QStringLiteral("error"))) << int(BridgeEvent::error);
    // Differs from the "ended" row in the frame flag alone, so a refusal here can come from
    // nothing else. The origin rows below work the same way, changing just the origin.
    QTest::newRow("subframe of the same origin")
        << o << false << QVariant(eventMap(QStringLiteral("ended"))) << -1;
    QTest::newRow("foreign origin") << QStringLiteral("https://ads.example") << true
                                    << QVariant(eventMap(QStringLiteral("ended"))) << -1;
    // Begins with the whole service origin, so a comparison by prefix would let it through.
    QTest::newRow("look-alike origin") << QStringLiteral("https://video.example.evil") << true
                                       << QVariant(eventMap(QStringLiteral("ended"))) << -1;
    // Scheme and port are parts of an origin as much as the host is, so this row and the next must
    // fail although the host matches.
    QTest::newRow("other scheme") << QStringLiteral("http://video.example") << true
                                  << QVariant(eventMap(QStringLiteral("ended"))) << -1;
    QTest::newRow("other port") << QStringLiteral("https://video.example:8443") << true
                                << QVariant(eventMap(QStringLiteral("ended"))) << -1;
    // Browsers write the origin of a page that has none of its own, such as a sandboxed frame, as
    // the word "null".
    QTest::newRow("opaque origin") << QStringLiteral("null") << true << QVariant(eventMap(QStringLiteral("ended"))) << -1;
    QTest::newRow("unknown event") << o << true << QVariant(eventMap(QStringLiteral("navigate"))) << -1;
    QTest::newRow("event in other case") << o << true << QVariant(eventMap(QStringLiteral("Ended"))) << -1;
    QTest::newRow("event a number") << o << true << QVariant(eventMap(3)) << -1;
    QTest::newRow("no event") << o << true << QVariant(QVariantMap{{QStringLiteral("value"), 1}}) << -1;
    // The event name must sit in a map under "event". The bare word, or a list holding it, is not
    // enough.
    QTest::newRow("body text") << o << true << QVariant(QStringLiteral("ended")) << -1;
    QTest::newRow("body list") << o << true << QVariant(QVariantList{QStringLiteral("ended")}) << -1;
  }
  void bridgeAcceptsOnlyTheMainFrameOfTheServiceAndThreeEvents() {
    QFETCH(QString, origin);
    QFETCH(bool, mainFrame);
    QFETCH(QVariant, data);
    QFETCH(int, expected);
    // An ignored message comes back as an empty optional, which the table writes as -1 because a
    // column of int cannot be empty.
    const auto got = acceptMessage(kService, {origin, mainFrame, data});
    QCOMPARE(got ? int(*got) : -1, expected);
  }

  void videoIDs_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("valid");
    QTest::newRow("letters and digits") << QStringLiteral("dQw4w9WgXcQ") << true;
    QTest::newRow("dash and underscore") << QStringLiteral("a-b_c-d_e-f") << true;
    // One character short and, in the next row, one too many: the length must be exactly eleven.
    QTest::newRow("ten") << QStringLiteral("dQw4w9WgXc") << false;
    QTest::newRow("twelve") << QStringLiteral("dQw4w9WgXcQQ") << false;
    QTest::newRow("empty") << QString() << false;
    // This row and those below are eleven characters long, so the length check passes them and
    // only the check of the characters can refuse them.
    QTest::newRow("quote") << QStringLiteral("abc'+alert(") << false;
    QTest::newRow("script end") << QStringLiteral("</script>ab") << false;
    QTest::newRow("space") << QStringLiteral("abc def ghi") << false;
    QTest::newRow("non-ASCII letter") << QStringLiteral("abcdéfghijk") << false;
    QTest::newRow("path") << QStringLiteral("../../watch") << false;
  }
  void videoIDs() {
    QFETCH(QString, id);
    QFETCH(bool, valid);
    QCOMPARE(isValidVideoID(id), valid);
    // The page and the address must refuse a bad id themselves, with an empty string and an
    // invalid QUrl, so a caller that skips isValidVideoID still loads nothing.
    QCOMPARE(playerHTML(kService, id, std::nullopt).isEmpty(), !valid);
    QCOMPARE(watchURL(kService, id, std::nullopt).isValid(), valid);
  }

  void scriptLiteralsCannotLeaveTheirStringOrElement_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QStringLiteral("a'b\"c\\d");
    // An HTML parser ends a script element at the first closing tag, even inside a quoted string,
    // so escaping the quotes alone would not hold this text in.
    QTest::newRow("script end") << QStringLiteral("</script><script>alert(1)</script>");
    // U+2028 and U+2029 may stand raw in JSON but ended a line, and so broke a string, in older
    // JavaScript. They need escaping beyond what a JSON writer does.
    QTest::newRow("line separators") << QStringLiteral("a\u2028b\u2029c\nd");
    QTest::newRow("comment opener") << QStringLiteral("<!-- x");
  }
  void scriptLiteralsCannotLeaveTheirStringOrElement() {
    QFETCH(QString, text);
    const QString literal = scriptLiteral(text);
    // The literal brings its own double quotes, so page code must insert it without adding any.
    QVERIFY(literal.startsWith(QLatin1Char('"')) && literal.endsWith(QLatin1Char('"')));
    for (const QChar c : {QChar('<'), QChar('>'), QChar('\n'), QChar(0x2028), QChar(0x2029)})
      QVERIFY2(!literal.contains(c), qPrintable(literal));
    // Still the same text to a JSON (and so a script) reader.
    const QJsonDocument back = QJsonDocument::fromJson("[" + literal.toUtf8() + "]");
    // The brackets added above make the literal an array of one element, because QJsonDocument
    // takes only an array or an object at the top level. Reading element 0 back proves that the
    // escapes changed the spelling and not the text.
    QCOMPARE(back.array().at(0).toString(), text);
  }

  void playerPageCarriesTheEncodedIdAndStart_data() {
    QTest::addColumn<int>("start");  // -1: none
    QTest::addColumn<QString>("startText");
    // With no start the page still writes a number, 0. The space at the end closes the number:
    // without it "start: 90" would also match 900.
    QTest::newRow("none") << -1 << QStringLiteral("start: 0 ");
    QTest::newRow("90") << 90 << QStringLiteral("start: 90 ");
  }
  void playerPageCarriesTheEncodedIdAndStart() {
    QFETCH(int, start);
    QFETCH(QString, startText);
    const QString html = playerHTML(kService, kID, start >= 0 ? std::optional<int>(start) : std::nullopt);
    // The id holds nothing that needs escaping, so its literal is simply the id in double quotes.
    QVERIFY(html.contains(QStringLiteral("videoId: \"abcDEF12_-3\"")));
    QVERIFY(html.contains(startText));
    QVERIFY(html.contains(QStringLiteral("<script src=\"https://video.example/iframe_api\"></script>")));
    QVERIFY(html.contains(QStringLiteral("origin: \"https://video.example\"")));
    // The referrer ends in a slash and the origin above does not: one is an address, the other a
    // bare origin.
    QVERIFY(html.contains(QStringLiteral("widget_referrer: \"https://video.example/\"")));
  }

  void watchAddress_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no start") << -1 << QStringLiteral("https://video.example/watch?v=abcDEF12_-3");
    QTest::newRow("90 s") << 90 << QStringLiteral("https://video.example/watch?v=abcDEF12_-3&t=90s");
    // A start of zero is still a start and gets its t=0s, while no start leaves the parameter out.
    // The player page differs, since it writes 0 when there is none.
    QTest::newRow("zero") << 0 << QStringLiteral("https://video.example/watch?v=abcDEF12_-3&t=0s");
  }
  void watchAddress() {
    QFETCH(int, start);
    QFETCH(QString, expected);
    const QUrl url = watchURL(kService, kID, start >= 0 ? std::optional<int>(start) : std::nullopt);
    QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
    // Parsing the address again shows that the id arrives whole as the v parameter, with the start
    // kept out of it.
    QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("v")), kID);
  }

  void navigation_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<NavigationKind>("kind");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<bool>("ownPagePending");
    QTest::addColumn<NavigationDecision>("expected");
    using K = NavigationKind;
    using D = NavigationDecision;
    const QUrl watch(QStringLiteral("https://video.example/watch?v=abcDEF12_-3"));
    const QUrl elsewhere(QStringLiteral("https://news.example/story"));
    const QUrl data(QStringLiteral("data:text/html;charset=UTF-8,%3Chtml%3E"));
    QTest::newRow("service page") << watch << K::other << true << false << D::allow;
    // Host names ignore case, so this is the service itself. The row also shows that a subframe
    // may load it.
    QTest::newRow("service host in other case") << QUrl(QStringLiteral("https://VIDEO.example/embed/x")) << K::other
                                                << false << false << D::allow;
    QTest::newRow("service link") << watch << K::linkClicked << true << false << D::allow;
    // Only a clicked link may leave for the outside, whether from the page or from a frame in it.
    // The three rows after these two send the same address by script, redirect and form, and are
    // rejected.
    QTest::newRow("link elsewhere") << elsewhere << K::linkClicked << true << false << D::openExternally;
    QTest::newRow("link elsewhere in a frame") << elsewhere << K::linkClicked << false << false << D::openExternally;
    QTest::newRow("script navigation elsewhere") << elsewhere << K::other << true << false << D::reject;
    QTest::newRow("redirect elsewhere") << elsewhere << K::redirect << true << false << D::reject;
    QTest::newRow("form elsewhere") << elsewhere << K::formSubmitted << true << false << D::reject;
    QTest::newRow("plain http of the service") << QUrl(QStringLiteral("http://video.example/watch")) << K::other
                                               << true << false << D::reject;
    // A click alone is not enough: the link must be https too, so neither plain http nor a file
    // address is handed to the system.
    QTest::newRow("http link") << QUrl(QStringLiteral("http://news.example/")) << K::linkClicked << true << false
                               << D::reject;
    QTest::newRow("file link") << QUrl(QStringLiteral("file:///etc/passwd")) << K::linkClicked << true << false
                               << D::reject;
    // The host must match whole. A name under the service's own is treated as a foreign one.
    QTest::newRow("sub-host of the service") << QUrl(QStringLiteral("https://ads.video.example/")) << K::other
                                             << false << false << D::reject;
    // A data address passes only as the main frame's load while our own page is pending. The next
    // two rows each take away one of these conditions, first the pending load and then the main
    // frame, and are rejected.
    QTest::newRow("our own page") << data << K::typed << true << true << D::allow;
    QTest::newRow("data page later") << data << K::other << true << false << D::reject;
    QTest::newRow("data frame") << data << K::other << false << true << D::reject;
    // Embedded pages commonly start their frames blank, so a subframe may be empty. In the main
    // frame the same address would replace the page.
    QTest::newRow("empty frame") << QUrl(QStringLiteral("about:blank")) << K::other << false << false << D::allow;
    QTest::newRow("empty main frame") << QUrl(QStringLiteral("about:blank")) << K::other << true << false
                                      << D::reject;
  }
  void navigation() {
    QFETCH(QUrl, url);
    QFETCH(NavigationKind, kind);
    QFETCH(bool, mainFrame);
    QFETCH(bool, ownPagePending);
    QFETCH(NavigationDecision, expected);
    QCOMPARE(decideVideoNavigation(kService, url, kind, mainFrame, ownPagePending), expected);
  }

  void newWindows_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("userInitiated");
    QTest::addColumn<NavigationDecision>("expected");
    // Even the service's own watch page goes outside when it asks for a new window; the decision
    // does not take the service at all.
    QTest::newRow("user's link") << QUrl(QStringLiteral("https://video.example/watch?v=x")) << true
                                 << NavigationDecision::openExternally;
    QTest::newRow("pop-up") << QUrl(QStringLiteral("https://ads.example/")) << false << NavigationDecision::reject;
    // A user's click does not excuse the scheme: a script address must never reach the system's
    // handler.
    QTest::newRow("user's odd scheme") << QUrl(QStringLiteral("javascript:alert(1)")) << true
                                       << NavigationDecision::reject;
  }
  void newWindows() {
    QFETCH(QUrl, url);
    QFETCH(bool, userInitiated);
    QFETCH(NavigationDecision, expected);
    QCOMPARE(decideVideoNewWindow(url, userInitiated), expected);
  }

  void refusedEmbeddingTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    QTest::newRow("error 153") << QStringLiteral("An error occurred. Error 153") << true;
    // Letter case must not matter, and one telling phrase is enough.
    QTest::newRow("capitals") << QStringLiteral("THIS VIDEO IS UNAVAILABLE") << true;
    QTest::newRow("configuration") << QStringLiteral("Video player configuration error") << true;
    QTest::newRow("watch elsewhere") << QStringLiteral("Watch video on YouTube") << true;
    QTest::newRow("other words") << QStringLiteral("The video cannot be shown") << false;
    QTest::newRow("playing") << QStringLiteral("0:03 / 1:10") << false;
  }
  void refusedEmbeddingTexts() {
    QFETCH(QString, text);
    QFETCH(bool, refused);
    QCOMPARE(showsRefusedEmbedding(text), refused);
  }

  void titlePageStaysOnItself() {
    const QUrl page(QStringLiteral("qrc:/kelvo/onboarding/intro/title.html"));
    QVERIFY(titlePageMayNavigate(page, page));
    // A fragment moves within the same document, so it does not count as leaving. The last check
    // shows that a neighbour in the same folder does.
    QVERIFY(titlePageMayNavigate(page, QUrl(QStringLiteral("qrc:/kelvo/onboarding/intro/title.html#stage"))));
    QVERIFY(!titlePageMayNavigate(page, QUrl(QStringLiteral("https://kelvo.app/"))));
    QVERIFY(!titlePageMayNavigate(page, QUrl(QStringLiteral("qrc:/kelvo/onboarding/intro/other.html"))));
  }

  void webEngineRunsOnlyWhereItsSandboxCan_data() {
    QTest::addColumn<bool>("root");
    QTest::addColumn<bool>("turnedOff");
    QTest::addColumn<int>("maxNamespaces");  // -1: not readable
    QTest::addColumn<int>("unprivileged");   // -1: the kernel has no such switch
    QTest::addColumn<bool>("runs");
    QTest::newRow("user, namespaces") << false << false << 63000 << -1 << true;
    // A limit that cannot be read does not count against the engine; only a known zero does, as in
    // "no namespaces".
    QTest::newRow("user, unknown kernel") << false << false << -1 << -1 << true;
    QTest::newRow("root") << true << false << 63000 << 1 << false;
    // The same host as the row above except for the switch, so root is refused because of the
    // sandbox and not for being root.
    QTest::newRow("root, sandbox turned off") << true << true << 63000 << 1 << true;
    QTest::newRow("no namespaces") << false << false << 0 << -1 << false;
    // The two settings are checked separately: 63000 namespaces do not help when unprivileged
    // users may not create them.
    QTest::newRow("unprivileged namespaces off") << false << false << 63000 << 0 << false;
    QTest::newRow("unprivileged namespaces on") << false << false << 63000 << 1 << true;
  }
  void webEngineRunsOnlyWhereItsSandboxCan() {
    QFETCH(bool, root);
    QFETCH(bool, turnedOff);
    QFETCH(int, maxNamespaces);
    QFETCH(int, unprivileged);
    QFETCH(bool, runs);
    WebEngineHost host;
    host.isRoot = root;
    host.sandboxTurnedOff = turnedOff;
    // A negative cell leaves the field as the struct starts it, which is how "not readable" and
    // "no such switch" reach webEngineCanRun.
    if (maxNamespaces >= 0) host.maxUserNamespaces = maxNamespaces;
    if (unprivileged >= 0) host.unprivilegedUserNamespaces = unprivileged;
    QCOMPARE(webEngineCanRun(host), runs);
  }

  void videoFrameSize_data() {
    QTest::addColumn<QSizeF>("stage");
    QTest::addColumn<QSizeF>("video");
    // The frames keep 16:9: 924 * 9 / 16 = 519.75 here and 1040 * 9 / 16 = 585 in the last row. In
    // the middle row the height of 370 leads and gives a width of about 657.78.
    QTest::newRow("1100 x 760") << QSizeF(1100, 760) << QSizeF(924, 519.75);
    QTest::newRow("800 x 500") << QSizeF(800, 500) << QSizeF(370 * 16.0 / 9.0, 370);
    QTest::newRow("2000 x 1200") << QSizeF(2000, 1200) << QSizeF(1040, 585);
  }
  void videoFrameSize() {
    QFETCH(QSizeF, stage);
    QFETCH(QSizeF, video);
    const QSizeF got = introVideoSize(stage);
    // 370 * 16 / 9 has no exact binary value, so the sizes are compared within a hundredth.
    QVERIFY2(qAbs(got.width() - video.width()) < 0.01 && qAbs(got.height() - video.height()) < 0.01,
             qPrintable(QStringLiteral("%1 x %2").arg(got.width()).arg(got.height())));
  }

  // The coordinator, fed relay lines and page text as the view would.
  void coordinatorActsOnRelayedMessagesOnly() {
    auto clock = std::make_shared<ManualClock>();
    // Time moves only when the test moves the clock, so delayed work can be observed both before
    // and after it is due.
    Clock::setShared(clock);
    KelvoOnboardingYouTubePlayerCoordinator c;
    c.setServiceOrigin(kService.origin);
    c.setVideoID(kID);
    QSignalSpy ended(&c, &KelvoOnboardingYouTubePlayerCoordinator::ended);
    QSignalSpy ignored(&c, &KelvoOnboardingYouTubePlayerCoordinator::messageIgnored);
    QSignalSpy watch(&c, &KelvoOnboardingYouTubePlayerCoordinator::watchPageRequested);
    const QString o = kService.serializedOrigin();
    const QJsonObject endedEvent{{QStringLiteral("event"), QStringLiteral("ended")}};

    // Without the key a line is the page's own console output, even if it mimics the relay.
    c.handleConsoleMessage(QStringLiteral("kelvo-bridge:0000:") +
                           QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("origin"), o},
                                                                       {QStringLiteral("mainFrame"), true},
                                                                       {QStringLiteral("data"), endedEvent}})
                                                 .toJson(QJsonDocument::Compact)));
    c.handleConsoleMessage(relayLine(c, o, false, endedEvent));
    c.handleConsoleMessage(relayLine(c, QStringLiteral("https://ads.example"), true, endedEvent));
    c.handleConsoleMessage(c.relayPrefix() + QStringLiteral("{not json"));
    // Runs whatever was queued first; otherwise the zero below could merely mean that the signal
    // was still waiting.
    clock->runPending();
    QCOMPARE(ended.count(), 0);
    // Four lines went in and three count: the subframe, the foreign origin and the broken JSON.
    // The line without the key is not a relay message at all, so it is passed over without a
    // signal.
    QCOMPARE(ignored.count(), 3);

    // The end arrives on a later turn, once per message.
    c.handleConsoleMessage(relayLine(c, o, true, endedEvent));
    // Nothing is emitted inside the call itself; the signal waits for the clock to run.
    QCOMPARE(ended.count(), 0);
    clock->runPending();
    QCOMPARE(ended.count(), 1);
    QCOMPARE(watch.count(), 0);

    // An error switches to the watch page once, whatever its value.
    c.setVideoID(QStringLiteral("zyxwvut9876"));  // only the later fallback sees it
    c.handleConsoleMessage(relayLine(c, o, true, QJsonObject{{QStringLiteral("event"), QStringLiteral("error")}}));
    c.handleConsoleMessage(relayLine(c, o, true, QJsonObject{{QStringLiteral("event"), QStringLiteral("error")},
                                                             {QStringLiteral("value"), 150}}));
    // Two errors, one request. The clock was not run in between, so unlike the end this signal is
    // sent at once.
    QCOMPARE(watch.count(), 1);
    QCOMPARE(watch.at(0).at(0).toUrl(), QUrl(QStringLiteral("https://video.example/watch?v=zyxwvut9876")));
    QVERIFY(c.didFallbackToWatchPage());
    // The watch page's own finished load asks for nothing more.
    QSignalSpy wanted(&c, &KelvoOnboardingYouTubePlayerCoordinator::pageTextWanted);
    c.pageFinishedLoading();
    // Two seconds is well past the delay after which a load normally asks for the page text, as
    // the next test measures it, so a request would have shown by now.
    clock->advance(2);
    // This text would start the fallback on the player page. Once the fallback has happened it is
    // ignored, or the watch page could keep reloading itself.
    c.pageTextRead(QStringLiteral("Error 153"));
    QCOMPARE(wanted.count(), 0);
    QCOMPARE(watch.count(), 1);
    Clock::setShared(nullptr);
  }

  void coordinatorChecksThePageTextAfterALoad() {
    auto clock = std::make_shared<ManualClock>();
    Clock::setShared(clock);
    KelvoOnboardingYouTubePlayerCoordinator c;
    c.setServiceOrigin(kService.origin);
    c.setVideoID(kID);
    // Set so that the fallback address at the end can show that the start survives the switch, as
    // t=90s.
    c.setStartSeconds(90);
    QSignalSpy wanted(&c, &KelvoOnboardingYouTubePlayerCoordinator::pageTextWanted);
    QSignalSpy watch(&c, &KelvoOnboardingYouTubePlayerCoordinator::watchPageRequested);
    c.pageFinishedLoading();
    clock->advance(1.0);
    // Together with the check after the next step this brackets the delay: not yet at 1.0 s, done
    // by 1.1 s, which leaves the page time to draw its error.
    QCOMPARE(wanted.count(), 0);
    clock->advance(0.1);
    QCOMPARE(wanted.count(), 1);
    // The script's result arrives as a QVariant and may be something other than text; such a
    // result must not trigger the fallback.
    c.pageTextRead(42);                                    // not text
    c.pageTextRead(QStringLiteral("The video is paused"));  // other words
    QCOMPARE(watch.count(), 0);
    // Capitals and a line break in the middle, as text read from a page may have, must not hide
    // the error.
    c.pageTextRead(QStringLiteral("An error occurred.\nERROR 152"));
    QCOMPARE(watch.count(), 1);
    QCOMPARE(watch.at(0).at(0).toUrl().toString(), QStringLiteral("https://video.example/watch?v=abcDEF12_-3&t=90s"));
    Clock::setShared(nullptr);
  }

  void coordinatorLoadsNothingForABadId() {
    KelvoOnboardingYouTubePlayerCoordinator c;
    // Eleven characters long, so it is the characters and not the length that make it invalid.
    c.setVideoID(QStringLiteral("x');alert(1"));
    QVERIFY(c.playerHTML().isEmpty());
    QSignalSpy watch(&c, &KelvoOnboardingYouTubePlayerCoordinator::watchPageRequested);
    // Asked for directly, the fallback still sends nothing, because a bad id gives no valid
    // address to open.
    c.fallbackToWatchPage();
    QCOMPARE(watch.count(), 0);
  }

  // Where the view injects it: tst_introwebview.
  void relayWritesItsKeyAKeyPerView() {
    KelvoOnboardingYouTubePlayerCoordinator a;
    KelvoOnboardingYouTubePlayerCoordinator b;
    // The script holds the prefix as an escaped literal, so the lines it writes start with exactly
    // what this coordinator looks for.
    QVERIFY(a.relayScriptSource().contains(scriptLiteral(a.relayPrefix())));
    // With a key shared between views, a line from one view would be accepted by the other.
    QVERIFY(a.relayPrefix() != b.relayPrefix());
  }
};

// A core application without a GUI is enough, since nothing here opens a window, so the test needs
// no display.
QTEST_GUILESS_MAIN(TestIntroWebRules)
#include "tst_introwebrules.moc"
