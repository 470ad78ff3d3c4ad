#include "ui/onboarding/KelvoOnboardingYouTubePlayerCoordinator.h"

#include "platform/Clock.h"
#include "ui/onboarding/OnboardingQml.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QtWebEngineQuick/qquickwebengineprofile.h>

using namespace KelvoIntroWebRules;

// Adds the referrer and origin headers to the one request of a watch-page fallback.
class KelvoIntroWatchPageHeaders : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  QUrl pending;
  QByteArray referrer;
  QByteArray origin;

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (pending.isEmpty() || info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
        info.requestUrl() != pending)
      return;
    pending.clear();
    info.setHttpHeader(QByteArrayLiteral("Referer"), referrer);
    info.setHttpHeader(QByteArrayLiteral("Origin"), origin);
  }
};

namespace {
constexpr double kRefusedEmbeddingCheckSeconds = 1.1;

NavigationKind kindOf(QWebEngineNavigationRequest::NavigationType type) {
  switch (type) {
    case QWebEngineNavigationRequest::LinkClickedNavigation: return NavigationKind::linkClicked;
    case QWebEngineNavigationRequest::TypedNavigation: return NavigationKind::typed;
    case QWebEngineNavigationRequest::FormSubmittedNavigation: return NavigationKind::formSubmitted;
    case QWebEngineNavigationRequest::BackForwardNavigation: return NavigationKind::backForward;
    case QWebEngineNavigationRequest::ReloadNavigation: return NavigationKind::reload;
    case QWebEngineNavigationRequest::RedirectNavigation: return NavigationKind::redirect;
    case QWebEngineNavigationRequest::OtherNavigation: break;
  }
  return NavigationKind::other;
}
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
  if (auto* p = qobject_cast<QQuickWebEngineProfile*>(profile)) {
    p->setOffTheRecord(true);
    // Owned by the profile, so it lives exactly as long as the profile uses it.
    headers_ = new KelvoIntroWatchPageHeaders(p);
    p->setUrlRequestInterceptor(headers_);
    if (profileHook()) profileHook()(p);
  }
  emit profileChanged();
}

QUrl KelvoOnboardingYouTubePlayerCoordinator::watchURL() const {
  return KelvoIntroWebRules::watchURL(service_, videoID_, startSeconds_);
}

QString KelvoOnboardingYouTubePlayerCoordinator::relayPrefix() const {
  return QStringLiteral("kelvo-bridge:") + key_ + QLatin1Char(':');
}

QWebEngineScript KelvoOnboardingYouTubePlayerCoordinator::relayScript() const {
  QWebEngineScript script;
  script.setName(QStringLiteral("kelvoYouTubeRelay"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(QStringLiteral(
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
                           .arg(scriptLiteral(relayPrefix())));
  return script;
}

QString KelvoOnboardingYouTubePlayerCoordinator::playerHTML() const {
  return KelvoIntroWebRules::playerHTML(service_, videoID_, startSeconds_);
}

QUrl KelvoOnboardingYouTubePlayerCoordinator::baseURL() const { return QUrl(service_.serializedOrigin()); }

void KelvoOnboardingYouTubePlayerCoordinator::ownPageLoadStarted() { ownPageLoadPending_ = true; }

void KelvoOnboardingYouTubePlayerCoordinator::handleNavigation(QObject* object) {
  auto* request = qobject_cast<QWebEngineNavigationRequest*>(object);
  if (!request) return;
  const NavigationDecision decision = decideVideoNavigation(
      service_, request->url(), kindOf(request->navigationType()), request->isMainFrame(), ownPageLoadPending_);
  if (request->isMainFrame()) ownPageLoadPending_ = false;
  switch (decision) {
    case NavigationDecision::allow: request->accept(); return;
    case NavigationDecision::openExternally: KelvoOnboardingLinks::open(request->url()); break;
    case NavigationDecision::reject: break;
  }
  request->reject();
}

void KelvoOnboardingYouTubePlayerCoordinator::handleNewWindow(QObject* object) {
  auto* request = qobject_cast<QWebEngineNewWindowRequest*>(object);
  if (!request) return;
  if (decideVideoNewWindow(request->requestedUrl(), request->isUserInitiated()) == NavigationDecision::openExternally)
    KelvoOnboardingLinks::open(request->requestedUrl());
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
  if (headers_) {
    headers_->pending = url;
    headers_->referrer = service_.widgetReferrer().toUtf8();
    headers_->origin = service_.serializedOrigin().toUtf8();
  }
  emit watchPageRequested(url);
}
