#pragma once
// What the program, its native-messaging host and its browser extension say to
// each other. The browser speaks to the host in frames: a 32-bit length in the
// machine's byte order, then that many bytes of UTF-8 JSON. The host relays the
// same frames to the running program over a per-user local socket.
//
// The program sends requests ({"id", "op", ...}); the extension answers each
// with a reply carrying the same id, and announces itself once with a hello.
// The hello, every activeTab reply and a "focus" message sent whenever the
// browser's focus moves say whether the window the extension sees last is the
// browser's focused one, and whether the extension may run in private windows:
// a window the extension cannot see (a private one, another profile's) has the
// focus when none of the browser's extensions says it has.
// A "windows" message, sent after the hello and whenever a window opens,
// closes, moves or gains or loses a tab, lists every window the extension can
// see; the program matches the browser's windows on the desktop to it. A
// "listWindows" request asks for that list again at once, answered by a
// "windows" message and no reply (an older extension replies it does not know it).
// URLs travel only as JSON string fields.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace BrowserExtensionProtocol {

// The browser never takes a larger message from a host; the host takes none larger either.
inline constexpr qsizetype kMaxMessageBytes = 1024 * 1024;
// A URL longer than this is no URL a tab shows.
inline constexpr qsizetype kMaxURLLength = 64 * 1024;
// The extension sends at most this much of a tab's address, marking a cut one
// "truncated": it cuts the path and query, never the host. A longer host goes
// whole up to kSentHostURLLength (under kMaxURLLength), and past that only its
// last labels. A listing is paged so that each reply stays well under the message limit.
inline constexpr qsizetype kSentURLPrefixLength = 8 * 1024;
inline constexpr qsizetype kSentHostURLLength = 60 * 1024;
static_assert(kSentHostURLLength < kMaxURLLength);
inline constexpr qsizetype kMaxErrorLength = 1000;
inline constexpr qsizetype kMaxTabs = 10000;
inline constexpr qsizetype kMaxWindows = 1000;

// The native-messaging host's registered name and the extension its manifest allows.
inline constexpr const char* kHostName = "com.kelvo.app.browser_host";
// The extension's id follows from the build's signing key.
QString extensionID();
QString extensionOrigin();  // chrome-extension://<id>/

// One length-prefixed frame.
QByteArray frame(const QByteArray& payload);

// Cuts a byte stream into frames. A frame announced larger than the limit is
// reported once, with its first bytes, and the rest of it is skipped as it
// arrives: the length keeps the stream in step, so the frames after it still read.
class FrameReader {
 public:
  enum class Status { frame, needMore, tooLarge };
  static constexpr qsizetype kOversizeHeadBytes = 256;
  explicit FrameReader(qsizetype limit = kMaxMessageBytes) : limit_(limit) {}
  void append(const QByteArray& bytes);
  // tooLarge: `payload` holds at most kOversizeHeadBytes of the refused frame's start.
  Status next(QByteArray* payload);
  qsizetype buffered() const { return buffer_.size(); }
  bool isSkipping() const { return skip_ > 0; }

 private:
  QByteArray buffer_;
  qsizetype limit_;
  qint64 skip_ = 0;  // bytes of a refused frame still to come
};

enum class Operation { activeTab, redirectActive, listTabs, redirectTab, listWindows };
QString operationName(Operation op);

// A request of the program to the extension.
struct Request {
  qint64 id = 0;
  Operation op = Operation::activeTab;
  QString expected;  // redirects: the URL the tab must still show
  QString target;    // redirects
  qint64 windowID = 0;
  qint64 tabID = 0;  // redirectTab
  qint64 start = 0;  // listTabs: the first tab of the page asked for
  bool operator==(const Request&) const = default;
};
QByteArray encode(const Request& request);
// None when the payload is no well-formed request.
std::optional<Request> parseRequest(const QByteArray& payload, QString* error = nullptr);

struct Tab {
  qint64 windowID = 0;
  qint64 tabID = 0;
  QString url;             // the address, or its first part when `truncated`
  bool truncated = false;
  bool operator==(const Tab&) const = default;
};

// A browser window as the extension sees it.
struct Window {
  qint64 id = 0;
  QString type;     // "normal", "popup", "app", "panel", "devtools"
  bool incognito = false;
  QString state;    // "normal", "minimized", "maximized", "fullscreen", "locked-fullscreen"
  qint64 left = 0, top = 0, width = 0, height = 0;
  qint64 tabs = 0;
  bool operator==(const Window&) const = default;
};

// A message of the extension.
struct ExtensionMessage {
  enum class Kind { hello, reply, focus, windows };
  Kind kind = Kind::reply;
  QString version;  // hello

  // hello, focus and activeTab replies; none from an extension that does not say.
  std::optional<bool> focused;           // its last-focused window has the browser's focus
  std::optional<bool> incognitoAllowed;  // it may run in private windows

  // windows: every window it sees; a malformed entry is left out, and a list
  // naming a window twice or a state not below is refused whole
  QList<Window> windows;

  // reply
  qint64 id = 0;
  bool ok = false;
  QString error;                  // !ok
  std::optional<QString> url;     // activeTab: the URL; absent with `noWindow`
  bool noWindow = false;          // activeTab: no window to read
  std::optional<QString> result;  // redirects: "redirected" or "skipped"
  std::optional<QList<Tab>> tabs; // listTabs; a malformed entry is left out
  std::optional<qint64> next;     // listTabs: where the next page starts; none on the last

  bool operator==(const ExtensionMessage&) const = default;
};
// None, with the reason, when the payload is not a message the extension sends.
std::optional<ExtensionMessage> parseExtensionMessage(const QByteArray& payload, QString* error = nullptr);
// The id a refused reply (or the start of an oversize one) names, so its
// caller can hear of the refusal instead of waiting out its time.
std::optional<qint64> replyIDOf(const QByteArray& payloadOrHead);
// The canonical form the host relays.
QByteArray encode(const ExtensionMessage& message);
// Whether a reply has the shape the request's operation asks for.
bool replyFits(const ExtensionMessage& reply, Operation op);

inline const QString kRedirected = QStringLiteral("redirected");
inline const QString kSkipped = QStringLiteral("skipped");

}  // namespace BrowserExtensionProtocol
