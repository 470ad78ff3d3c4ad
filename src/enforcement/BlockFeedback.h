#pragma once
// Short toasts about what a session blocked. Both enforcers and the session
// engine post events here; the centre keeps them rare (nothing outside an
// active session, a 2 s start-summary window, one toast per application per
// 10 s) and words them. Main thread only.
#include "platform/BrowserRefusalWording.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Workspace;
struct InstalledApp;

struct BlockFeedbackEvent {
  enum class Kind { appBlocked, sessionEnforced, browserAutomationOff };

  Kind kind = Kind::appBlocked;
  QString bundleID;             // appBlocked, browserAutomationOff
  QString name;                 // appBlocked, browserAutomationOff
  QStringList hiddenAppNames;   // sessionEnforced, in the order they were hidden
  // browserAutomationOff: why the browser is refused, which names its fix.
  BrowserRefusal refusal = BrowserRefusal::extensionOff;

  static BlockFeedbackEvent appBlocked(QString bundleID, QString name) {
    return {Kind::appBlocked, std::move(bundleID), std::move(name), {}};
  }
  static BlockFeedbackEvent sessionEnforced(QStringList hiddenAppNames) {
    return {Kind::sessionEnforced, {}, {}, std::move(hiddenAppNames)};
  }
  static BlockFeedbackEvent browserAutomationOff(QString bundleID, QString name,
                                                 BrowserRefusal why = BrowserRefusal::extensionOff) {
    return {Kind::browserAutomationOff, std::move(bundleID), std::move(name), {}, why};
  }

  // The key its toasts are spaced by: a browser is one, by its table id or any desktop id of it.
  QString subjectKey() const;
  // The application the event is about; none for a summary.
  std::optional<QString> subjectBundleID() const {
    if (kind == Kind::sessionEnforced) return std::nullopt;
    return bundleID;
  }

  bool operator==(const BlockFeedbackEvent&) const = default;
};

struct BlockFeedbackContext {
  // Absent when the session has no time limit.
  std::optional<qint64> remainingSeconds;
  // The browsers the session refuses, by their table ids, and why: a block of
  // one says its fix, never the plain words of a blocked app.
  QHash<QString, BrowserRefusal> refusedBrowsers;
  // Their short names, as every other surface names them, by the same ids; a
  // desktop entry's own name ("Chromium Web Browser") is longer.
  QHash<QString, QString> refusedBrowserNames;
  bool operator==(const BlockFeedbackContext&) const = default;
};

struct BlockFeedbackPresentation {
  QString text;
  std::optional<QString> iconBundleID;
  bool operator==(const BlockFeedbackPresentation&) const = default;
};

namespace BlockFeedbackText {
QString text(const BlockFeedbackEvent& event, const BlockFeedbackContext& context);
// A refused browser's toast: that it is blocked, and on a line of its own the whole fix.
QString refused(const QString& browserName, BrowserRefusal why);
}  // namespace BlockFeedbackText

namespace BlockFeedbackAppName {
// The display name: the running name given, else the running application's,
// else the catalogue's, else the bundle identifier.
QString resolve(const QString& bundleID, const std::optional<QString>& runningName = std::nullopt);
// The same over explicit sources (tests).
QString resolve(const QString& bundleID, const std::optional<QString>& runningName, Workspace& workspace,
                const QList<InstalledApp>& catalog);
}  // namespace BlockFeedbackAppName

class BlockFeedbackCenter {
 public:
  using Now = std::function<double()>;
  using ContextProvider = std::function<std::optional<BlockFeedbackContext>()>;
  using Present = std::function<void(const BlockFeedbackPresentation&)>;

  static constexpr double kSummaryWindowSeconds = 2.0;
  static constexpr double kPerAppIntervalSeconds = 10.0;

  BlockFeedbackCenter(Now now, ContextProvider context, Present present);

  // The live centre: uptime of the shared clock, the shared session engine's
  // state, the process-wide toast.
  static BlockFeedbackCenter& shared();

  // True when a toast was handed on.
  bool post(const BlockFeedbackEvent& event);
  // Forgets past announcements and opens the start-summary window.
  void beginSession();

  const std::optional<BlockFeedbackPresentation>& lastPresentation() const { return lastPresentation_; }

 private:
  Now now_;
  ContextProvider context_;
  Present present_;
  QHash<QString, double> lastShownUptimeByBundleID_;
  std::optional<double> summaryOnlyUntil_;
  std::optional<BlockFeedbackPresentation> lastPresentation_;
};
