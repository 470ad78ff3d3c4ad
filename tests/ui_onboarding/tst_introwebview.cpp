// The intro's web views in a real web engine, with no network: the title page
// from its bundled address, and the video player against a fake video service
// served by a scheme handler of the test (kelvo-fake://video.test). The fake
// player script acts by video id, so each case is one page. The web engine's
// sandbox is off here only; the program never turns it off.
// KELVO_GRAB_DIR=<folder> keeps the grabs.
#include "support/BuiltPaths.h"
#include "ui/kit/KelvoQml.h"
#include "ui/onboarding/IntroWeb.h"
#include "ui/onboarding/KelvoOnboardingYouTubePlayerCoordinator.h"
#include "ui/onboarding/OnboardingQml.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QtWebEngineQuick/qquickwebengineprofile.h>

namespace {
constexpr int kLoadTimeoutMs = 30000;  // a web engine's first page on a loaded machine
// Both the registration in main and the handler installed on the profile use this name. The test
// URLs spell it out again, so a change here has to be made in those strings too.
const char* const kScheme = "kelvo-fake";

// The fake service's player script: the page's YT.Player, driven by the id.
const char* const kFakePlayerAPI = R"JS(
window.YT = { PlayerState: { ENDED: 0 }, Player: function (element, options) {
  var id = options.videoId, on = options.events;
  function frame(src) {
    var f = document.createElement('iframe');
    f.src = src;
    document.getElementById(element).appendChild(f);
  }
  function relay(event) { window.postMessage({ kelvoYouTube: { event: event, value: null } }, '*'); }
  setTimeout(function () {
    on.onReady({});
    if (id === 'plainEnded1') on.onStateChange({ data: 0 });
    if (id === 'errorVideo1') on.onError({ data: 153 });
    if (id === 'framePosts1') {
      window.dispatchEvent(new MessageEvent('message', {
        data: { kelvoYouTube: { event: 'error', value: 153 } }, origin: location.origin, source: window }));
      window.addEventListener('message', function (e) {
        if (e.source === window) return;
        relay('navigate');
        on.onStateChange({ data: 0 });
      });
      frame('kelvo-fake://video.test/frame');
      frame('kelvo-fake://other.test/frame');
    }
    if (id === 'wanders0001') {
      window.open('kelvo-fake://popup.test/page');
      location.href = 'kelvo-fake://elsewhere.test/page';
      setTimeout(function () { on.onStateChange({ data: 0 }); }, 300);
    }
  }, 0);
} };
setTimeout(function () { onYouTubeIframeAPIReady(); }, 0);
)JS";

// A frame that claims the video ended, to its parent.
const char* const kFramePage =
    "<!DOCTYPE html><html><body><script>"
    "parent.postMessage({ kelvoYouTube: { event: 'ended', value: null } }, '*');"
    "</script></body></html>";

// One instance serves the whole run and the list is not cleared between tests. A check that a host
// was not requested therefore covers the earlier tests as well, and works because only one case
// tries that host.
class FakeVideoService : public QWebEngineUrlSchemeHandler {
 public:
  struct Request {
    QUrl url;
    QMap<QByteArray, QByteArray> headers;
  };
  QList<Request> requests;

  // Records the request before answering, then chooses the body by path alone, whatever the host.
  // A host that should be blocked would get a good page here, so blocking shows as an absent entry
  // in the list, not as a failed load.
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    requests.append({url, job->requestHeaders()});
    QByteArray body;
    QByteArray type = "text/html";
    if (url.path() == u"/iframe_api") {
      body = kFakePlayerAPI;
      type = "text/javascript";
    } else if (url.path() == u"/frame") {
      body = kFramePage;
    } else if (url.path() == u"/watch") {
      body = "<!DOCTYPE html><html><body>watch page</body></html>";
    } else {
      body = "<!DOCTYPE html><html><body>elsewhere</body></html>";
    }
    // The job is the buffer's parent, so the data lasts as long as the engine can read it and goes
    // away with the job. A buffer on the stack would be gone when this method returns, before the
    // reply is read.
    auto* buffer = new QBuffer(job);
    buffer->setData(body);
    job->reply(type, buffer);
  }

  // An empty path matches any path on the host, which suits the checks that a host was not
  // contacted at all.
  bool requested(const QString& host, const QString& path = {}) const {
    return std::any_of(requests.begin(), requests.end(), [&](const Request& r) {
      return r.url.host() == host && (path.isEmpty() || r.url.path() == path);
    });
  }
};

// What the intro stage reads of the flow.
class FakeFlow : public QObject {
  Q_OBJECT
  Q_PROPERTY(int step MEMBER step NOTIFY changed)
  Q_PROPERTY(bool introPlaybackStarted MEMBER introPlaybackStarted NOTIFY changed)
  Q_PROPERTY(double introAudioPulseStartedAt MEMBER introAudioPulseStartedAt NOTIFY changed)
 public:
  int step = 10;  // intro
  bool introPlaybackStarted = false;
  double introAudioPulseStartedAt = -1;
  int readyCalls = 0;
  int finishCalls = 0;
  // Only counts the call and leaves introPlaybackStarted alone, so a test decides with set() when
  // the flow starts, apart from what the stage reports.
  Q_INVOKABLE void startIntroPlaybackFromReadyWebView() { ++readyCalls; }
  Q_INVOKABLE void finishOnboardingSequence() { ++finishCalls; }
  // Writing the member from C++ tells QML nothing, so the signal is sent by hand; without it the
  // stage's bindings would keep the old value.
  void set(bool started) {
    introPlaybackStarted = started;
    emit changed();
  }
 signals:
  void changed();
};

// Searches depth first through the visual children, which also reaches items created by loaders.
// The starting item itself is not compared. A null start gives null, so the result of a failed
// cast can be passed straight in.
QQuickItem* findItem(QQuickItem* from, QLatin1String name) {
  if (!from) return nullptr;
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

// Share of pixels of the logo's blue (a strong blue channel over red).
double blueShare(const QImage& image) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  qint64 blue = 0, all = 0;
  // Looks at one pixel in sixteen: a 960 by 600 image gives 240 · 150 = 36000 samples, so a share
  // of 0.01 means more than 360 blue ones.
  for (int y = 0; y < img.height(); y += 4)
    for (int x = 0; x < img.width(); x += 4) {
      const QRgb p = img.pixel(x, y);
      ++all;
      // The margin over red keeps white and grey out: white has blue 255, which is not above 255 +
      // 60. A colour with red 40 and blue 220 counts, since 220 is above both 150 and 100.
      if (qBlue(p) > 150 && qBlue(p) > qRed(p) + 60) ++blue;
    }
  // An empty image has no samples and gives 0 instead of dividing by zero, so a polling check just
  // tries again.
  return all ? double(blue) / double(all) : 0;
}

// Writes nothing when the variable is unset or empty, so an ordinary run leaves no files behind.
void keep(const QImage& image, const char* name) {
  const QByteArray dir = qgetenv("KELVO_GRAB_DIR");
  if (!dir.isEmpty()) image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QLatin1String(name)));
}
}  // namespace

class TestIntroWebView : public QObject {
  Q_OBJECT
  FakeVideoService service_;

  // The initial properties have to be set before the source, because setSource creates the root
  // object with them. If the QML fails to load, the view still comes back with a null root, which
  // the callers check. The root takes the view's size, and the video layer's test counts on that
  // for its exact numbers.
  std::unique_ptr<QQuickView> makeView(const char* file, const QVariantMap& properties, QSize size = {960, 600}) {
    auto view = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view->engine());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(size);
    view->setColor(Qt::black);
    view->setInitialProperties(properties);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Onboarding/") + QLatin1String(file)));
    view->show();
    return view;
  }

  // A player view on the fake service, with its coordinator.
  struct Player {
    // The view owns the QML objects. The coordinator is a bare pointer read from the root's
    // property, so the view has to be kept for as long as the pointer is used.
    std::unique_ptr<QQuickView> view;
    KelvoOnboardingYouTubePlayerCoordinator* coordinator = nullptr;
  };
  Player makePlayer(const QString& id) {
    Player p;
    p.view = makeView("KelvoOnboardingYouTubePlayerView.qml",
                      {{QStringLiteral("videoID"), id},
                       {QStringLiteral("serviceOrigin"), QUrl(QStringLiteral("kelvo-fake://video.test"))}});
    // The coordinator stays null when the root did not load or the property holds another type,
    // which is why the player tests check it before anything else.
    if (p.view->rootObject())
      p.coordinator = p.view->rootObject()->property("coordinator").value<KelvoOnboardingYouTubePlayerCoordinator*>();
    return p;
  }

 private slots:
  void initTestCase() {
    // Depends on main having initialised the engine. A failure here makes Qt Test skip the
    // remaining tests, instead of letting each one run into its load timeout.
    QVERIFY(KelvoIntroWeb::available());
    // Has to be in place before the first player view is made, since that view's page comes from
    // this handler. The cast is unchecked: the hook must be given a QQuickWebEngineProfile.
    KelvoOnboardingYouTubePlayerCoordinator::profileHook() = [this](QObject* profile) {
      static_cast<QQuickWebEngineProfile*>(profile)->installUrlSchemeHandler(kScheme, &service_);
    };
    // Fails whichever test is running when a link is handed to the system browser.
    KelvoOnboardingLinks::opener() = [](const QUrl&) { QFAIL("nothing here is opened in the browser"); };
  }

  void titlePageReportsReadyOnceAndDraws() {
    auto view = makeView("KelvoOnboardingTitleIntroWebView.qml", {});
    QVERIFY(view->rootObject());
    // These signals are declared in QML and have no C++ member to point at, hence the string form.
    // The spies come after the view is made, which is early enough because the page loads through
    // the event loop.
    QSignalSpy ready(view->rootObject(), SIGNAL(ready()));
    QSignalSpy failed(view->rootObject(), SIGNAL(failed()));
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, kLoadTimeoutMs);
    // The logo drops in within the first half second of the animation.
    QImage grab;
    // The comma expression takes a new grab on each poll, so the picture kept afterwards is the
    // one that passed.
    QTRY_VERIFY_WITH_TIMEOUT((grab = view->grabWindow(), blueShare(grab) > 0.01), 10000);
    keep(grab, "intro-title-page.png");

    // A second finished load of the same view reports nothing more.
    QQuickItem* web = findItem(view->rootObject(), QLatin1String("titleWebEngine"));
    QVERIFY(web);
    QSignalSpy loading(web, SIGNAL(loadingChanged(QWebEngineLoadingInfo)));
    QVERIFY(QMetaObject::invokeMethod(web, "reload"));
    // Right after the reload call the loading property may still be false from the first load.
    // Asking for two signals as well, the start and the end, makes sure the second load has really
    // run.
    QTRY_VERIFY_WITH_TIMEOUT(loading.count() >= 2 && !web->property("loading").toBool(), kLoadTimeoutMs);
    // Delivers what the finished load may have queued, so that a second report would be counted
    // before the check below.
    QCoreApplication::processEvents();
    QCOMPARE(ready.count(), 1);
    QCOMPARE(failed.count(), 0);
  }

  void stageShowsTheWebTitleAndStartsTheIntroOnItsReport() {
    // Declared before the view so that it is destroyed after it: the stage's bindings refer to
    // this object until the view is gone.
    FakeFlow flow;
    auto view = makeView("KelvoOnboardingIntroStage.qml", {{QStringLiteral("flow"), QVariant::fromValue<QObject*>(&flow)}},
                         {1100, 760});
    QObject* stage = view->rootObject();
    QVERIFY(stage);
    QTRY_VERIFY_WITH_TIMEOUT(stage->property("isIntroWebViewReady").toBool(), kLoadTimeoutMs);
    QCOMPARE(flow.readyCalls, 1);
    QVERIFY(!stage->property("usesNativeTitle").toBool());
    QImage grab;
    QTRY_VERIFY_WITH_TIMEOUT((grab = view->grabWindow(), blueShare(grab) > 0.01), 10000);
    keep(grab, "intro-stage-web-title.png");
    // The flow's later start changes nothing once the page is up.
    flow.set(true);
    QVERIFY(!stage->property("usesNativeTitle").toBool());
  }

  // The title page is a picture: with a screen reader running, nothing of it
  // (its view, the page's own tree) is offered, and Tab goes only to "Skip
  // intro", never into the page.
  void stageOffersNothingOfTheTitlePage_data() {
    QTest::addColumn<bool>("native");
    QTest::newRow("web title") << false;
    QTest::newRow("native title") << true;
  }
  void stageOffersNothingOfTheTitlePage() {
    QFETCH(bool, native);
    QAccessible::setActive(true);
    // Runs on each way out, including the early return of a failed check, so the tests after this
    // one do not run with accessibility switched on.
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    FakeFlow flow;
    auto view = makeView("KelvoOnboardingIntroStage.qml", {{QStringLiteral("flow"), QVariant::fromValue<QObject*>(&flow)}},
                         {1100, 760});
    auto* stage = qobject_cast<QQuickItem*>(view->rootObject());
    QVERIFY(stage);
    // No event loop has run in this test yet, so the flow's start reaches the stage ahead of the
    // page's report.
    if (native) flow.set(true);  // the flow's fallback: the native title
    QTRY_VERIFY_WITH_TIMEOUT(stage->property("isIntroWebViewReady").toBool(), kLoadTimeoutMs);
    QCOMPARE(stage->property("usesNativeTitle").toBool(), native);
    QQuickItem* layer = findItem(stage, QLatin1String(native ? "nativeTitleLayer" : "webTitleLayer"));
    // The title must be loaded and fully opaque, otherwise its absence from the accessible tree
    // would prove nothing.
    QVERIFY(layer && layer->property("item").value<QQuickItem*>());
    QCOMPARE(layer->opacity(), 1.0);
    QStringList names;
    QList<QObject*> objects;
    // Collects the accessible tree depth first, with a limit on the depth in case the tree loops.
    // The nodes of a web page may have no QObject behind them, so names are gathered beside the
    // objects and checked on their own below.
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
      if (!node || !node->isValid() || depth > 100) return;
      names << node->text(QAccessible::Name);
      objects << node->object();
      for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(view.get()), 0);
    // Shows that the walk got as far as the stage's controls; an empty tree would pass the checks
    // below without testing them.
    QVERIFY2(names.contains(QStringLiteral("Skip intro")), qPrintable(names.join(u'|')));
    for (QObject* object : objects) {
      auto* item = qobject_cast<QQuickItem*>(object);
      // Climbs from each item to the root, so an item at any depth under the title layer is
      // caught. An object that is not an item casts to null and skips the loop.
      for (QQuickItem* up = item; up; up = up->parentItem())
        QVERIFY2(up != layer, qPrintable(QDebug::toString(object)));
    }
    for (const QString& name : names)
      QVERIFY2(!name.contains(QLatin1String("Stay focused")) && !name.contains(QLatin1String("title intro")), qPrintable(name));
    view->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    // With a single stop the focus comes back to the same button each time. If the page took focus
    // too, one of three presses would land there.
    for (int tab = 0; tab < 3; ++tab) {
      QTest::keyClick(view.get(), Qt::Key_Tab);
      QQuickItem* focused = view->activeFocusItem();
      QVERIFY(focused);
      QCOMPARE(focused->objectName(), QStringLiteral("skipIntroButton"));
    }
  }

  void stageFallsBackToTheNativeTitleWhenTheFlowStartsFirst() {
    FakeFlow flow;
    auto view = makeView("KelvoOnboardingIntroStage.qml", {{QStringLiteral("flow"), QVariant::fromValue<QObject*>(&flow)}},
                         {1100, 760});
    QObject* stage = view->rootObject();
    QVERIFY(stage);
    // Confirms the order this case is about: the page has not reported yet when the flow starts.
    QVERIFY(!stage->property("isIntroWebViewReady").toBool());
    flow.set(true);  // the 2 s fallback fired before the page was ready
    // Needs no wait, because the binding is worked out again while set() emits its signal.
    QVERIFY(stage->property("usesNativeTitle").toBool());
    QTRY_VERIFY(stage->property("isIntroWebViewReady").toBool());
    // The native title stays; the page does not come back over it.
    QCoreApplication::processEvents();
    QVERIFY(stage->property("usesNativeTitle").toBool());
    QQuickItem* web = findItem(qobject_cast<QQuickItem*>(stage), QLatin1String("webTitleLayer"));
    // The web layer is inactive, not just covered, so no page is left that could report later.
    QVERIFY(web && !web->property("active").toBool());
    keep(view->grabWindow(), "intro-stage-native-title.png");
  }

  void stageFallsBackToTheNativeTitleOnAFailedPage() {
    FakeFlow flow;
    auto view = makeView("KelvoOnboardingIntroStage.qml", {{QStringLiteral("flow"), QVariant::fromValue<QObject*>(&flow)}});
    QObject* stage = view->rootObject();
    QVERIFY(stage);
    QQuickItem* layer = findItem(qobject_cast<QQuickItem*>(stage), QLatin1String("webTitleLayer"));
    QVERIFY(layer);
    QObject* title = layer->property("item").value<QObject*>();
    QVERIFY(title);
    // Calls the title's own failure function, so the case needs no page that really fails to load.
    // No events are processed before it, so the page cannot report ready first.
    QVERIFY(QMetaObject::invokeMethod(title, "fail"));
    QTRY_VERIFY(stage->property("usesNativeTitle").toBool());
    QTRY_VERIFY(stage->property("isIntroWebViewReady").toBool());
    // A failed page still lets the intro begin, and the flow hears of it once, just as with a page
    // that loaded.
    QCOMPARE(flow.readyCalls, 1);
  }

  void playerReportsTheEndFromItsMainFrame() {
    Player p = makePlayer(QStringLiteral("plainEnded1"));
    QVERIFY(p.coordinator);
    // Listens on the view's root, not on the coordinator, so the step that passes the signal on is
    // tested too.
    QSignalSpy ended(p.view->rootObject(), SIGNAL(ended()));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kLoadTimeoutMs);
    QVERIFY(service_.requested(QStringLiteral("video.test"), QStringLiteral("/iframe_api")));
    QVERIFY(!p.coordinator->didFallbackToWatchPage());
  }

  // The video step's layer: the 16:9 frame sized from the stage, revealed
  // after it appears, passing the player's end on.
  void videoLayerFramesThePlayerAndPassesItsEndOn() {
    auto view = makeView("KelvoOnboardingIntroVideoLayer.qml",
                         {{QStringLiteral("videoID"), QStringLiteral("plainEnded1")},
                          {QStringLiteral("serviceOrigin"), QUrl(QStringLiteral("kelvo-fake://video.test"))}},
                         {1100, 760});
    QQuickItem* layer = qobject_cast<QQuickItem*>(view->rootObject());
    QVERIFY(layer);
    QSignalSpy ended(layer, SIGNAL(videoEnded()));
    QQuickItem* frame = findItem(layer, QLatin1String("introVideoFrame"));
    QVERIFY(frame);
    // The width is 0.84 of the stage's 1100, and the height is 924 · 9 / 16 = 519.75.
    QCOMPARE(frame->width(), 924.0);
    QCOMPARE(frame->height(), 519.75);
    QTRY_COMPARE(layer->opacity(), 1.0);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kLoadTimeoutMs);
    keep(view->grabWindow(), "intro-video-layer.png");
  }

  void playerIgnoresFramesAndUnknownEvents() {
    Player p = makePlayer(QStringLiteral("framePosts1"));
    QVERIFY(p.coordinator);
    QSignalSpy ended(p.coordinator, &KelvoOnboardingYouTubePlayerCoordinator::ended);
    QSignalSpy ignored(p.coordinator, &KelvoOnboardingYouTubePlayerCoordinator::messageIgnored);
    // A made-up message event of the page is not relayed (its "error" would
    // switch to the watch page); a frame of another host is never loaded; the
    // service's own frame's "ended" and the main frame's unknown event go
    // unheard; the main frame's own end, sent after them all, counts.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kLoadTimeoutMs);
    // The two are the frame's "ended" and the main frame's "navigate". A relayed made-up error
    // would be a third. The count is final by now, because the end awaited above was sent after
    // them.
    QCOMPARE(ignored.count(), 2);
    QVERIFY(service_.requested(QStringLiteral("video.test"), QStringLiteral("/frame")));
    QVERIFY(!service_.requested(QStringLiteral("other.test")));
    QVERIFY(!p.coordinator->didFallbackToWatchPage());
  }

  void playerFallsBackToTheWatchPageOnAnError() {
    Player p = makePlayer(QStringLiteral("errorVideo1"));
    QVERIFY(p.coordinator);
    QTRY_VERIFY_WITH_TIMEOUT(service_.requested(QStringLiteral("video.test"), QStringLiteral("/watch")),
                             kLoadTimeoutMs);
    QVERIFY(p.coordinator->didFallbackToWatchPage());
    // The wait above has already seen such a request, so the iterator can be used without a check.
    // This is the first match of the whole run, which holds while no other case falls back to the
    // watch page.
    const auto watch = std::find_if(service_.requests.begin(), service_.requests.end(),
                                    [](const auto& r) { return r.url.path() == u"/watch"; });
    QCOMPARE(watch->url.toString(), QStringLiteral("kelvo-fake://video.test/watch?v=errorVideo1"));
    QCOMPARE(watch->headers.value("Referer"), QByteArray("kelvo-fake://video.test/"));
  }

  void playerInjectsTheRelayInTheMainFrameOnlyOutsideThePageWorld() {
    Player p = makePlayer(QStringLiteral("plainEnded1"));
    QVERIFY(p.coordinator);
    QQuickItem* web = findItem(p.view->rootObject(), QLatin1String("youTubeWebEngine"));
    QVERIFY(web);
    QObject* scripts = web->property("userScripts").value<QObject*>();
    QVERIFY(scripts);
    QList<QWebEngineScript> relay;
    // The return type is matched by name at run time; if it does not match, the call gives false
    // and fails here, rather than leaving an empty list.
    QVERIFY(QMetaObject::invokeMethod(scripts, "find", Q_RETURN_ARG(QList<QWebEngineScript>, relay),
                                      Q_ARG(QString, QStringLiteral("kelvoYouTubeRelay"))));
    QCOMPARE(relay.size(), 1);
    // At document creation the relay is listening before any script of the page runs, so an early
    // event is not missed.
    QCOMPARE(relay[0].injectionPoint(), QWebEngineScript::DocumentCreation);
    QVERIFY(!relay[0].runsOnSubFrames());
    // In a world of its own the relay shares the page's document but not its variables, so scripts
    // of the page cannot call or replace its functions.
    QVERIFY(relay[0].worldId() != QWebEngineScript::MainWorld);
    QCOMPARE(relay[0].sourceCode(), p.coordinator->relayScriptSource());
  }

  void playerStaysOnTheServiceAndOpensNoWindows() {
    Player p = makePlayer(QStringLiteral("wanders0001"));
    QVERIFY(p.coordinator);
    QSignalSpy ended(p.coordinator, &KelvoOnboardingYouTubePlayerCoordinator::ended);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kLoadTimeoutMs);
    // The end arrived after both attempts to leave, so a request for either host would be in the
    // list by now.
    QVERIFY(!service_.requested(QStringLiteral("elsewhere.test")));
    QVERIFY(!service_.requested(QStringLiteral("popup.test")));
  }
};

// The order matters: the sandbox variable, the scheme and the engine's setup all come before the
// application object, because Qt WebEngine reads them when it starts.
int main(int argc, char** argv) {
  // Tests run as root in containers, where the engine's sandbox cannot start.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
  KelvoIntroWeb::initializeEngine(BuiltPaths::resolve(KELVO_INTRO_WEB_ENGINE_LIBRARY));
  // Qt Test's key events take the application for a QApplication where widgets are linked.
  QApplication app(argc, argv);
  // Made after the application and so destroyed before it, together with the service that the
  // profile's handler points to.
  TestIntroWebView test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_introwebview.moc"
