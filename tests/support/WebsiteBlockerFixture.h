#pragma once
// A website blocker over fakes: a manual clock, a workspace whose front
// application tests choose, the fake browsers, a locked page in a private
// folder, and every protection status the blocker posted, in order.
#include "platform/OwnIdentity.h"
#include "platform/fake/FakeWorkspace.h"
#include "support/FakeBrowserAutomation.h"
#include "web/PermissionsManager.h"
#include "web/WebsiteBlocker.h"
#include "platform/fake/ManualClock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

inline char* toString(const WebsiteProtectionStatus& status) { return qstrdup(qPrintable(status.toString())); }
inline char* toString(const WebsiteBlockingReadiness& readiness) { return qstrdup(qPrintable(readiness.toString())); }

namespace WebsiteBlockerTest {

using Status = WebsiteBlocker::ProtectionStatus;
using Readiness = WebsiteBlocker::StartReadiness;
using Call = FakeBrowserAutomation::Kind;
using Permission = AutomationPermissionStatus;

inline AutomationBrowser browser(const char* bundleID) {
  return *PermissionsManager::supportedAutomationBrowser(QString::fromUtf8(bundleID));
}

inline const QString kSafari = QStringLiteral("com.apple.Safari");
inline const QString kChrome = QStringLiteral("com.google.Chrome");
inline const QString kBrave = QStringLiteral("com.brave.Browser");
inline const QString kFirefox = QStringLiteral("org.mozilla.firefox");
inline const QString kOwnID = OwnIdentity::desktopEntryID();

// Process identifiers of the applications the fixture's workspace runs.
enum Pid : qint32 {
  safariPid = 10,
  chromePid = 11,  // known to the desktop as google-chrome.desktop
  bravePid = 12,
  firefoxPid = 20,  // known to the desktop as firefox.desktop
  editorPid = 30,
  ownPid = 40,
};

inline QString turnOn(const QString& name) {
  return "Turn the Kelvo extension back on in " + name + " to keep blocking websites.";
}
inline QString mayNotBeBlocked(const QString& name) { return "Websites may not be blocked in " + name + " right now."; }
inline QString switchBrowser(const QString& name) {
  return "Websites aren't blocked in " + name + ". Switch to a supported browser to block them.";
}

struct Fixture {
  explicit Fixture(double activePollInterval = 0.2, double sessionTickInterval = 1.0) {
    // The page the blocker writes into its private folder on first use.
    pageAddress = QUrl::fromLocalFile(pages.filePath(QStringLiteral("private/") + LockedPage::kWrittenFileName))
                      .toString(QUrl::FullyEncoded);

    workspace.add(safariPid, kSafari, "Safari");
    workspace.add(chromePid, "google-chrome.desktop", "Chrome");
    workspace.add(firefoxPid, "firefox.desktop", "Firefox");
    workspace.add(editorPid, "org.example.Editor", "Editor");
    workspace.add(ownPid, kOwnID, "Kelvo");
    workspace.setFrontmost(safariPid);

    automation.snapshot = {{{browser("com.apple.Safari"), Permission::granted()},
                            {browser("com.google.Chrome"), Permission::granted()}},
                           {},
                           true};
    automation.setTabs(kSafari, {"https://news.example.org/"});
    automation.setTabs(kChrome, {"https://docs.example.org/"});

    WebsiteBlocker::Collaborators c;
    c.workspace = &workspace;
    c.clock = &clock;
    c.center = &center;
    c.latestSessionSnapshot = [this] { return automation.snapshot; };
    c.lockedPage = std::make_shared<LockedPage>(LockedPage::Locations{{}, {pages.filePath(QStringLiteral("private"))}});
    c.ownBundleID = kOwnID;
    c.ownProcessIdentifier = ownPid;
    c.debugSink = [this](const QString& line) { lines << line; };
    c.runtimeFolderProblem = [this] { return runtimeFolder(); };
    blocker = std::make_unique<WebsiteBlocker>(automation, activePollInterval, sessionTickInterval, std::move(c));
    observer = center.addObserver(Notifications::websiteBlockerProtectionDidChange,
                                  [this](const Notification& n) { posted << n.object.value<Status>(); });
  }

  // The runtime folder as the blocker sees it (private unless a test says otherwise).
  std::function<std::optional<RuntimeFolderProblem>()> runtimeFolder = [] {
    return std::optional<RuntimeFolderProblem>();
  };

  // The address a blocked tab is sent to.
  QString target(const std::optional<QString>& site) const { return LockedPage::redirectAddress(pageAddress, site); }

  // Brings an application to the front and tells the blocker, as the desktop does.
  void activate(qint32 pid) {
    workspace.setFrontmost(pid);
    workspace.postDidActivate(pid);
    clock.runPending();
  }
  void setPermission(const QString& bundleID, const Permission& status) {
    for (auto& entry : automation.snapshot.supportedBrowsers)
      if (entry.browser.bundleID == bundleID) entry.status = status;
  }
  bool start(const QSet<QString>& domains = {"example.com"}, bool mayProceed = false) {
    const bool started = blocker->startBlocking(domains, mayProceed);
    clock.runPending();
    return started;
  }
  // Seconds since `from`, to the millisecond.
  static QList<double> since(double from, const QList<double>& times) {
    QList<double> out;
    for (double t : times) out << std::round((t - from) * 1000.0) / 1000.0;
    return out;
  }

  ManualClock clock;
  NotificationCenter center;
  FakeWorkspace workspace;
  FakeBrowserAutomation automation{clock};
  QTemporaryDir pages;
  QString pageAddress;
  QStringList lines;
  QList<Status> posted;
  std::unique_ptr<WebsiteBlocker> blocker;
  ObserverToken observer;
};

}  // namespace WebsiteBlockerTest
