#include "ui/onboarding/KelvoOnboardingYouTubePlayerCoordinator.h"

#include "platform/Clock.h"
#include "ui/onboarding/IntroWeb.h"
#include "ui/onboarding/IntroWebEngine.h"
#include "ui/onboarding/OnboardingQml.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMetaObject>
#include <QRandomGenerator>

using namespace KelvoIntroWebRules;

namespace {
constexpr double kRefusedEmbeddingCheckSeconds = 1.1;

// A WebEngineNavigationRequest's navigationType, by the engine's names (read
// through its properties: the engine's types stay in its own library).
NavigationKind kindOf(const QObject* request) {
  const QMetaObject* meta = request->metaObject();
  const QMetaEnum e = meta->enumerator(meta->indexOfEnumerator("NavigationType"));
  const QByteArray key = e.isValid() ? QByteArray(e.valueToKey(request->property("navigationType").toInt())) : QByteArray();
  if (key == "LinkClickedNavigation") return NavigationKind::linkClicked;
  if (key == "TypedNavigation") return NavigationKind::typed;
  if (key == "FormSubmittedNavigation") return NavigationKind::formSubmitted;
  if (key == "BackForwardNavigation") return NavigationKind::backForward;
  if (key == "ReloadNavigation") return NavigationKind::reload;
  if (key == "RedirectNavigation") return NavigationKind::redirect;
  return NavigationKind::other;
}

bool isA(const QObject* object, const char* className) { return object && object->inherits(className); }
}  // namespace

KelvoOnboardingYouTubePlayerCoordinator::KelvoOnboardingYouTubePlayerCoordinator(QObject* parent) : QObject(parent) {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  for (const quint32 w : words) key_ += QString::number(w, 16).rightJustified(8, QLatin1Char('0'));
}

KelvoOnboardingYouTubePlayerCoordinator::~KelvoOnboardingYouTubePlayerCoordinator() = default;

std::function<void(QObject*)>& KelvoOnboardingYouTubePlayerCoordinator::profileHook() {
  static std::function<void(QObject*)> hook;
  return hook;
}

void KelvoOnboardingYouTubePlayerCoordinator::setVideoID(const QString& id) {
  if (id == videoID_) return;
  videoID_ = id;
  emit fieldsChanged();
}

void KelvoOnboardingYouTubePlayerCoordinator::setStartSeconds(int seconds) {
  const std::optional<int> value = seconds >= 0 ? std::optional<int>(seconds) : std::nullopt;
  if (value == startSeconds_) return;
  startSeconds_ = value;
  emit fieldsChanged();
}

void KelvoOnboardingYouTubePlayerCoordinator::setServiceOrigin(const QUrl& origin) {
  if (origin == service_.origin) return;
  service_.origin = origin;
  emit fieldsChanged();
}

void KelvoOnboardingYouTubePlayerCoordinator::setProfile(QObject* profile) {
  if (profile == profile_) return;
  profile_ = profile;
  if (isA(profile, "QQuickWebEngineProfile")) {
    profile->setProperty("offTheRecord", true);
    // Owned by the profile, so it lives exactly as long as the profile uses it.
    if (const KelvoIntroWebEngine* engine = KelvoIntroWeb::engine()) headers_ = engine->installRequestHeaders(profile);
    if (profileHook()) profileHook()(profile);
  }
  emit profileChanged();
}

QUrl KelvoOnboardingYouTubePlayerCoordinator::watchURL() const {
  return KelvoIntroWebRules::watchURL(service_, videoID_, startSeconds_);
}

QString KelvoOnboardingYouTubePlayerCoordinator::relayPrefix() const {
  return QStringLiteral("kelvo-bridge:") + key_ + QLatin1Char(':');
}

QString KelvoOnboardingYouTubePlayerCoordinator::relayScriptSource() const {
  return QStringLiteral(
                           "(function () {\n"
                           "  var prefix = %1;\n"
                           "  var log = console.log.bind(console);\n"
                           "  window.addEventListener('message', function (e) {\n"
                           "    if (!e.isTrusted) return;\n"
                           "    var d = e.data;\n"
                           "    if (!d || typeof d !== 'object' || !('kelvoYouTube' in d)) return;\n"
                           "    try {\n"
                           "      log(prefix + JSON.stringify({ origin: String(e.origin), mainFrame: e.source === window,\n"
                           "                                    data: d.kelvoYouTube }));\n"
                           "    } catch (err) {}\n"
                           "  }, true);\n"
                           "})();\n")
                           .arg(scriptLiteral(relayPrefix()));
}

QString KelvoOnboardingYouTubePlayerCoordinator::playerHTML() const {
  return KelvoIntroWebRules::playerHTML(service_, videoID_, startSeconds_);
}

QUrl KelvoOnboardingYouTubePlayerCoordinator::baseURL() const { return QUrl(service_.serializedOrigin()); }

void KelvoOnboardingYouTubePlayerCoordinator::ownPageLoadStarted() { ownPageLoadPending_ = true; }

void KelvoOnboardingYouTubePlayerCoordinator::handleNavigation(QObject* object) {
  if (!isA(object, "QWebEngineNavigationRequest")) return;
  const QUrl url = object->property("url").toUrl();
  const bool mainFrame = object->property("isMainFrame").toBool();
  const NavigationDecision decision =
      decideVideoNavigation(service_, url, kindOf(object), mainFrame, ownPageLoadPending_);
  if (mainFrame) ownPageLoadPending_ = false;
  switch (decision) {
    case NavigationDecision::allow: QMetaObject::invokeMethod(object, "accept"); return;
    case NavigationDecision::openExternally: KelvoOnboardingLinks::open(url); break;
    case NavigationDecision::reject: break;
  }
  QMetaObject::invokeMethod(object, "reject");
}

void KelvoOnboardingYouTubePlayerCoordinator::handleNewWindow(QObject* object) {
  if (!isA(object, "QWebEngineNewWindowRequest")) return;
  const QUrl url = object->property("requestedUrl").toUrl();
  if (decideVideoNewWindow(url, object->property("userInitiated").toBool()) == NavigationDecision::openExternally)
    KelvoOnboardingLinks::open(url);
}

void KelvoOnboardingYouTubePlayerCoordinator::handleConsoleMessage(const QString& message) {
  const QString prefix = relayPrefix();
  if (!message.startsWith(prefix)) return;
  const QJsonDocument doc = QJsonDocument::fromJson(QStringView(message).mid(prefix.size()).toUtf8());
  if (!doc.isObject()) {
    emit messageIgnored();
    return;
  }
  const QJsonObject o = doc.object();
  BridgeMessage m;
  m.origin = o.value(QStringLiteral("origin")).toString();
  m.fromMainFrame = o.value(QStringLiteral("mainFrame")).toBool(false);
  m.data = o.value(QStringLiteral("data")).toVariant();
  accept(m);
}

void KelvoOnboardingYouTubePlayerCoordinator::accept(const BridgeMessage& message) {
  const auto event = acceptMessage(service_, message);
  if (!event) {
    emit messageIgnored();
    return;
  }
  switch (*event) {
    case BridgeEvent::ready: return;
    case BridgeEvent::ended: {
      QPointer<KelvoOnboardingYouTubePlayerCoordinator> self(this);
      Clock::shared().post([self] {
        if (self) emit self->ended();
      });
      return;
    }
    case BridgeEvent::error: fallbackToWatchPage(); return;
  }
}

void KelvoOnboardingYouTubePlayerCoordinator::pageFinishedLoading() {
  if (didFallbackToWatchPage_) return;
  QPointer<KelvoOnboardingYouTubePlayerCoordinator> self(this);
  refusedEmbeddingCheck_ = Clock::shared().after(kRefusedEmbeddingCheckSeconds, [self] {
    if (self && !self->didFallbackToWatchPage_) emit self->pageTextWanted();
  });
}

void KelvoOnboardingYouTubePlayerCoordinator::pageTextRead(const QVariant& text) {
  if (didFallbackToWatchPage_ || text.typeId() != QMetaType::QString) return;
  if (showsRefusedEmbedding(text.toString())) fallbackToWatchPage();
}

void KelvoOnboardingYouTubePlayerCoordinator::fallbackToWatchPage() {
  if (didFallbackToWatchPage_) return;
  didFallbackToWatchPage_ = true;
  refusedEmbeddingCheck_.reset();
  emit didFallbackToWatchPageChanged();
  const QUrl url = watchURL();
  if (!url.isValid()) return;
  if (const KelvoIntroWebEngine* engine = KelvoIntroWeb::engine(); engine && headers_)
    engine->awaitRequest(headers_, url, service_.widgetReferrer().toUtf8(), service_.serializedOrigin().toUtf8());
  emit watchPageRequested(url);
}
