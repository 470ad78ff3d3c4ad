#include "ui/onboarding/IntroWebRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QVariantMap>
#include <algorithm>

namespace {
bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.isValid() && b.isValid() && !a.host().isEmpty() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port() == b.port();
}
}  // namespace

KelvoIntroVideoService KelvoIntroVideoService::live() {
  return {QUrl(QStringLiteral("https://www.youtube.com"))};
}

QString KelvoIntroVideoService::serializedOrigin() const {
  return origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
      .toString(QUrl::FullyEncoded);
}

QUrl KelvoIntroVideoService::playerScriptURL() const {
  return QUrl(serializedOrigin() + QStringLiteral("/iframe_api"));
}

QString KelvoIntroVideoService::widgetReferrer() const { return serializedOrigin() + QLatin1Char('/'); }

namespace KelvoIntroWebRules {

const char* const kIntroVideoID = "kelvoIntro1";

bool isValidVideoID(const QString& id) {
  if (id.size() != 11) return false;
  return std::all_of(id.begin(), id.end(), [](QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
  });
}

QString scriptLiteral(const QString& text) {
  // An array keeps QJsonDocument's escaping; the brackets are then dropped.
  QString json = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
  json = json.mid(1, json.size() - 2);
  QString out;
  out.reserve(json.size());
  for (const QChar c : json) {
    switch (c.unicode()) {
      case '<': out += QStringLiteral("\\u003c"); break;
      case '>': out += QStringLiteral("\\u003e"); break;
      case '&': out += QStringLiteral("\\u0026"); break;
      case 0x2028: out += QStringLiteral("\\u2028"); break;
      case 0x2029: out += QStringLiteral("\\u2029"); break;
      default: out += c;
    }
  }
  return out;
}

QUrl watchURL(const KelvoIntroVideoService& service, const QString& videoID, std::optional<int> startSeconds) {
  if (!isValidVideoID(videoID)) return {};
  QUrl url = service.origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
  url.setPath(QStringLiteral("/watch"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("v"), videoID);
  if (startSeconds && *startSeconds >= 0)
    query.addQueryItem(QStringLiteral("t"), QString::number(*startSeconds) + QLatin1Char('s'));
  url.setQuery(query);
  return url.isValid() ? url : QUrl();
}

QString playerHTML(const KelvoIntroVideoService& service, const QString& videoID, std::optional<int> startSeconds) {
  if (!isValidVideoID(videoID)) return {};
  const int start = startSeconds && *startSeconds >= 0 ? *startSeconds : 0;
  const QString origin = service.serializedOrigin();
  QString html = QStringLiteral(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<style>html, body, #player { margin: 0; width: 100%; height: 100%; overflow: hidden; background: #000; }</style>\n"
      "</head>\n<body>\n<div id=\"player\"></div>\n"
      "<script src=\"%1\"></script>\n"
      "<script>\n"
      "var player;\n"
      "function post(event, value) {\n"
      "  try { window.postMessage({ kelvoYouTube: { event: event, value: value } }, '*'); } catch (e) {}\n"
      "}\n"
      "function onYouTubeIframeAPIReady() {\n"
      "  player = new YT.Player('player', {\n"
      "    width: '100%', height: '100%', videoId: %2,\n"
      "    playerVars: { autoplay: 0, controls: 1, playsinline: 1, rel: 0, modestbranding: 1, enablejsapi: 1,\n"
      "                  fs: 0, iv_load_policy: 3, origin: %3, widget_referrer: %4, start: %5 },\n"
      "    events: {\n"
      "      onReady: function () { post('ready', null); },\n"
      "      onStateChange: function (e) { if (e.data === YT.PlayerState.ENDED) post('ended', null); },\n"
      "      onError: function (e) { post('error', e.data); }\n"
      "    }\n"
      "  });\n"
      "}\n"
      "</script>\n</body>\n</html>\n");
  return html.arg(service.playerScriptURL().toString(QUrl::FullyEncoded).toHtmlEscaped(), scriptLiteral(videoID),
                  scriptLiteral(origin), scriptLiteral(service.widgetReferrer()), QString::number(start));
}

std::optional<BridgeEvent> acceptMessage(const KelvoIntroVideoService& service, const BridgeMessage& message) {
  if (!message.fromMainFrame) return std::nullopt;
  if (message.origin != service.serializedOrigin()) return std::nullopt;
  if (message.data.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariant event = message.data.toMap().value(QStringLiteral("event"));
  if (event.typeId() != QMetaType::QString) return std::nullopt;
  const QString name = event.toString();
  if (name == u"ready") return BridgeEvent::ready;
  if (name == u"ended") return BridgeEvent::ended;
  if (name == u"error") return BridgeEvent::error;
  return std::nullopt;
}

bool showsRefusedEmbedding(const QString& pageText) {
  static const char* const kSigns[] = {"error 153", "error 152", "this video is unavailable",
                                       "video player configuration error", "watch video on youtube"};
  const QString text = pageText.toLower();
  return std::any_of(std::begin(kSigns), std::end(kSigns),
                     [&](const char* sign) { return text.contains(QLatin1String(sign)); });
}

NavigationDecision decideVideoNavigation(const KelvoIntroVideoService& service, const QUrl& url, NavigationKind kind,
                                         bool isMainFrame, bool ownPageLoadPending) {
  if (sameOrigin(url, service.origin)) return NavigationDecision::allow;
  if (isMainFrame && ownPageLoadPending && url.scheme() == u"data" && kind != NavigationKind::linkClicked)
    return NavigationDecision::allow;
  // Frames the player makes for itself start empty and fetch nothing.
  if (!isMainFrame && url.scheme() == u"about" && (url.path() == u"blank" || url.path() == u"srcdoc"))
    return NavigationDecision::allow;
  if (kind == NavigationKind::linkClicked && url.scheme() == u"https" && !url.host().isEmpty())
    return NavigationDecision::openExternally;
  return NavigationDecision::reject;
}

NavigationDecision decideVideoNewWindow(const QUrl& url, bool userInitiated) {
  if (userInitiated && url.isValid() && url.scheme() == u"https" && !url.host().isEmpty())
    return NavigationDecision::openExternally;
  return NavigationDecision::reject;
}

bool titlePageMayNavigate(const QUrl& page, const QUrl& url) {
  return url.adjusted(QUrl::RemoveFragment) == page.adjusted(QUrl::RemoveFragment);
}

bool webEngineCanRun(const WebEngineHost& host) {
  if (host.sandboxTurnedOff) return true;
  if (host.isRoot) return false;
  if (host.maxUserNamespaces && *host.maxUserNamespaces <= 0) return false;
  if (host.unprivilegedUserNamespaces && *host.unprivilegedUserNamespaces == 0) return false;
  return true;
}

QSizeF introVideoSize(const QSizeF& stage) {
  const double byHeight = std::min(stage.height() * 0.74, 620.0) * 16.0 / 9.0;
  const double byWidth = std::min(stage.width() * 0.84, 1040.0);
  const double w = std::max(0.0, std::min(byHeight, byWidth));
  return {w, w * 9.0 / 16.0};
}

}  // namespace KelvoIntroWebRules
