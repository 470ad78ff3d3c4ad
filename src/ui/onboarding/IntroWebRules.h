#pragma once
// The rules of the intro's two web views, kept free of the web engine so they
// can be tested on their own: which messages the video page may send, where
// its frames may go, how the video's id reaches the page, and the watch-page
// address used when embedding fails.
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <optional>

struct KelvoIntroVideoService {
  // The service's web origin: scheme, host and (in tests) port, no path.
  QUrl origin;

  static KelvoIntroVideoService live();
  // "scheme://host[:port]", the form a page reports as its origin.
  QString serializedOrigin() const;
  QUrl playerScriptURL() const;
  QString widgetReferrer() const;
};

namespace KelvoIntroWebRules {

// The intro video the stage plays.
extern const char* const kIntroVideoID;

// The service's ids: exactly 11 of A–Z, a–z, 0–9, '-' and '_'.
bool isValidVideoID(const QString& id);

// A JSON value written so it can stand inside a <script> element: quotes and
// backslashes escaped as JSON does, and '<', '>', '&' and the two line
// separators as \u escapes so nothing closes the element or the string.
QString scriptLiteral(const QString& text);

// The watch page, "?v=<id>" and, with a start, "&t=<n>s"; invalid for a bad id.
QUrl watchURL(const KelvoIntroVideoService& service, const QString& videoID, std::optional<int> startSeconds);

// The player page, or an empty string for a bad id (nothing is loaded then).
QString playerHTML(const KelvoIntroVideoService& service, const QString& videoID, std::optional<int> startSeconds);

// What a message from the page asks for. Only these three are ever acted on.
enum class BridgeEvent { ready, ended, error };

// One message as the main frame's relay saw it: the origin the message was
// posted from, whether it was posted by the main frame itself, and its data.
struct BridgeMessage {
  QString origin;
  bool fromMainFrame = false;
  QVariant data;
};

// The event of a message, or nothing when the message is to be ignored: not
// from the main frame, not from the expected origin, not a map with a text
// "event", or an event outside the three above.
std::optional<BridgeEvent> acceptMessage(const KelvoIntroVideoService& service, const BridgeMessage& message);

// The page text of an embedded player that refuses to play the video.
bool showsRefusedEmbedding(const QString& pageText);

// Where a frame of the video view may go: the service's own origin; a
// user's click elsewhere goes to the system browser; nothing else. Our own
// player page arrives as a data: address once, while ownPageLoadPending.
enum class NavigationKind { linkClicked, typed, formSubmitted, backForward, reload, other, redirect };
enum class NavigationDecision { allow, reject, openExternally };
NavigationDecision decideVideoNavigation(const KelvoIntroVideoService& service, const QUrl& url, NavigationKind kind,
                                         bool isMainFrame, bool ownPageLoadPending = false);
// A page asking for a new window: never opened in the program; a user's
// click on a web address goes to the system browser.
NavigationDecision decideVideoNewWindow(const QUrl& url, bool userInitiated);

// The title page goes nowhere but itself.
bool titlePageMayNavigate(const QUrl& page, const QUrl& url);

// What decides whether the web engine can start its page processes here. A
// page process that cannot start its sandbox ends the whole program, so the
// intro only uses web views where the sandbox can run or was turned off.
struct WebEngineHost {
  bool isRoot = false;            // the sandbox refuses to run as root
  bool sandboxTurnedOff = false;  // the engine's own switch, set by whoever starts us
  std::optional<int> maxUserNamespaces;           // user.max_user_namespaces
  std::optional<int> unprivilegedUserNamespaces;  // kernel.unprivileged_userns_clone, where the kernel has it
};
bool webEngineCanRun(const WebEngineHost& host);

// The video frame inside a stage of the given size (16:9, bounded).
QSizeF introVideoSize(const QSizeF& stage);

}  // namespace KelvoIntroWebRules
