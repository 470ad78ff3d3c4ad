#pragma once
// Whether a browser shows a tab window that none of its extensions reads, by
// counting, never by pairing windows up: per instance (the main process that
// shows them), its tab windows on the desktop that are not minimised against
// the windows its extensions list as not minimised. More on the desktop than
// listed is an unlisted window; kept on screen for kUnseenWindowRefuseSeconds,
// it refuses the browser. A window on another workspace is not minimised, and
// a private window an extension may not run in is never listed, so it always
// counts as unlisted. Which window is the unlisted one is never needed: what
// the extensions can see only decides the reason given.
//
// A list that names every tab window of the instance but one of them as
// minimised where the desktop shows it is older than a restore it was not told
// of (one without the focus raises no event of the extension's): the instance's
// extensions are asked for a fresh list, and the short delay starts only if
// that still disagrees, or none came within kFreshListSeconds. Meanwhile a
// refusal neither starts nor lifts.
//
// A refusal lifts once the instance shows no more tab windows than listed,
// minimised ones counted too (the session minimising the browser does not lift it).
//
// An instance with no extension of its own, of a browser connected elsewhere,
// has kConnectGraceSeconds from its first tab window on screen for one to
// connect when it may have Kelvo's extension (its profile's records or its
// command line say so); a relaunch goes on with the grace before it. One that
// may not is an unlisted window at once. An extension that said hello but
// lists no windows within the grace (an older one) refuses its browser at once.
//
// No socket and no clock: the bridge hands in what it knows and the time.
#include "platform/BrowserExtensionProtocol.h"
#include "platform/BrowserExtensionTabs.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class BrowserWindowCount {
 public:
  static constexpr double kConnectGraceSeconds = 10.0;
  static constexpr double kDisconnectSettleSeconds = 1.5;
  static constexpr double kRelaunchMemorySeconds = 60.0;
  static constexpr double kUnseenWindowRefuseSeconds = 3.0;
  static constexpr double kFreshListSeconds = 1.0;

  // A tab window on the desktop (one that holds a browser's tabs).
  struct TabWindow {
    qint64 instance = 0;
    bool minimised = false;
  };
  // A connected extension, as it last said.
  struct Extension {
    qint64 instance = 0;
    QString bundleID;
    std::optional<QList<BrowserExtensionProtocol::Window>> windows;  // none until it listed them
    bool seesPrivateWindows = false;
    double greetedAt = 0;
    std::optional<double> freshListAskedAt;  // when a fresh list was last asked of it
    bool freshListPending = false;           // asked, and no list came since
    bool listsWhenAsked = true;              // false: it does not know the request (an older one)
  };
  // Whether an instance without an extension of its own gets the grace.
  enum class Grace { unknown, given, denied };
  // An instance showing tab windows: its browser (none: not a browser's),
  // whether it gets the grace, and when its extension went away.
  struct Instance {
    QString bundleID;
    Grace grace = Grace::unknown;
    std::optional<double> extensionLeftAt;
  };
  struct Scene {
    QList<TabWindow> windows;
    QList<Extension> extensions;
    QHash<qint64, Instance> instances;
  };

  void setConnectGraceSeconds(double seconds) { graceSeconds_ = seconds; }

  // Counts again; true when a refusal started or lifted.
  bool judge(const Scene& scene, double now);
  // The browser is refused (also when its unlisted window has been on screen
  // long enough since the last count): why.
  std::optional<UnseenWindow> refusal(const QString& bundleID, double now);
  // A tab window of the browser is unlisted now, or it is refused: why.
  std::optional<UnseenWindow> unseenNow(const QString& bundleID) const;
  // The instances whose extensions are to be asked for a fresh list, by the last count.
  const QSet<qint64>& freshListsWanted() const { return freshListsWanted_; }
  // When the instance's first tab window was seen not minimised.
  std::optional<double> firstShownAt(qint64 instance) const;
  // The browser is no longer connected: judged by its grace as a whole again.
  void forget(const QString& bundleID);

 private:
  double graceSeconds_ = kConnectGraceSeconds;
  QHash<qint64, double> firstShownAt_;
  // By browser: since when an unlisted tab window was on screen, why, and the refusal that followed.
  QHash<QString, double> unlistedSince_;
  QHash<QString, UnseenWindow> unseenNow_;
  QHash<QString, UnseenWindow> refused_;
  // By instance: since when its list has disagreed with the desktop on a state
  // alone, at how many shown windows (a window minimised or restored since asks again).
  struct Stale {
    double since = 0;
    qsizetype shown = 0;
  };
  QHash<qint64, Stale> stale_;
  QSet<qint64> freshListsWanted_;
  // By browser: the grace of its instances without an extension, as a relaunch goes on with it.
  struct Relaunch {
    double graceFrom = 0;
    double lastSeen = 0;
    QSet<qint64> instances;  // counted under it: an extension of one of them connecting ends it
  };
  QHash<QString, Relaunch> relaunch_;
};
