// A browser row's "Allow" against a real desktop (Xvfb and openbox) and the
// live workspace: a browser whose window comes up long after the click, as on
// a busy machine, is waited for and the request goes on; only one that quits
// or never shows up is "could not open". Skipped, with the reason, when Xvfb
// or openbox is missing; scripts/deps.sh installs both.
#include "platform/linux/x11/X11Platform.h"
#include "support/BuiltPaths.h"
#include "support/PermissionsFakes.h"
#include "support/X11TestDesktop.h"
#include "support/MissingPart.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

constexpr int kTimeoutMs = X11TestDesktop::kTimeoutMs;
const QString kChromium = QStringLiteral("org.chromium.Chromium");

using Outcome = AutomationGrantOutcome;
using Request = BrowserAutomationRequestState;
using Row = BrowserAccessRowState;

qint64 startedPid(const QString& showWhen) {
  QFile file(showWhen + QStringLiteral(".started"));
  return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

}  // namespace

class TestBrowserLaunchOnDesktop : public QObject {
  Q_OBJECT

  std::unique_ptr<X11TestDesktop> desktop_;
  QString client_;

  // The permissions over the live workspace, Chromium installed as `exec`.
  struct Fixture : PermissionsFakes {
    std::shared_ptr<X11Workspace> live;
    std::unique_ptr<PermissionsManager> manager;
    QList<Outcome> outcomes;

    Fixture(X11TestDesktop& desktop, const QByteArray& exec, double launchTimeoutSeconds = 30) {
      if (!desktop.writeEntry(QStringLiteral("chromium.desktop"), "Name=Chromium\nExec=" + exec + "\n"))
        qFatal("the desktop entry could not be written");
      X11WorkspaceOptions options;
      const QString apps = desktop.applicationsDir();
      options.desktopEntries = [apps] { return AppIdentityResolver::installedEntries({apps}, {}); };
      options.desktopEntriesLifetimeSeconds = 0;
      options.launchTimeoutSeconds = launchTimeoutSeconds;
      live = std::make_shared<X11Workspace>(std::make_shared<X11Connection>(desktop.display()), std::move(options));
      installations.install(kChromium);
      installations.locations.insert(kChromium, apps + QStringLiteral("/chromium.desktop"));
      PermissionsManager::Collaborators c = collaborators({});
      c.workspace = live.get();
      c.bringForward = [](bool, const QString&) {};
      manager = std::make_unique<PermissionsManager>(c);
    }

    void request() {
      manager->requestAutomationAccess(*PermissionsManager::supportedAutomationBrowser(kChromium),
                                       [this](Outcome o) { outcomes << o; });
    }
    // Runs what the request waits on here: the clock's work and the consent check.
    bool ended() {
      clock.runPending();
      queue->runAll();
      clock.runPending();
      return !outcomes.isEmpty();
    }
    Row row() const {
      return manager->browserAccessRowState({*PermissionsManager::supportedAutomationBrowser(kChromium),
                                             AutomationPermissionStatus::notRunning()});
    }
  };

 private slots:
  void initTestCase() {
#ifndef KELVO_X11CLIENT
    QSKIP("the test client kelvo_x11client was not built");
#else
    client_ = BuiltPaths::resolve(KELVO_X11CLIENT);
#endif
    if (const QString missing = X11TestDesktop::missingPrograms(); !missing.isEmpty())
      KELVO_MISSING(QStringLiteral("the desktop test needs Xvfb and openbox: ") + missing);
    desktop_ = std::make_unique<X11TestDesktop>(client_);
    QVERIFY2(desktop_->startServer(), "Xvfb did not report its display");
    QVERIFY(desktop_->startWindowManager());
  }

  // The browser runs but shows its window only later: well past the two
  // seconds of looking that follow a done launch, the row is still working;
  // once the window is there, the request goes on to the consent check.
  void aBrowserThatShowsUpLateIsWaitedFor() {
    QTemporaryDir dir;
    const QString show = dir.filePath(QStringLiteral("show"));
    Fixture f(*desktop_, client_.toUtf8() + " --class chromium,Chromium --show-when " + show.toUtf8());
    f.request();
    QCOMPARE(f.row(), Row::working);
    QTRY_VERIFY_WITH_TIMEOUT(startedPid(show) > 0, kTimeoutMs);
    desktop_->adopt(startedPid(show));
    f.clock.advance(10);
    QVERIFY(f.outcomes.isEmpty());
    QCOMPARE(f.manager->browserAutomationRequestState(kChromium), Request::requesting());
    QCOMPARE(f.row(), Row::working);

    QVERIFY(QFile(show).open(QIODevice::WriteOnly));
    QTRY_VERIFY_WITH_TIMEOUT(f.ended(), kTimeoutMs);
    QCOMPARE(f.outcomes, QList<Outcome>{Outcome::granted()});
    QCOMPARE(f.row(), Row::allowed);

    // The next case starts from a desktop without the browser.
    ::kill(pid_t(startedPid(show)), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(f.live->runningApplications().isEmpty(), kTimeoutMs);
  }

  // A browser that quits before it shows, or never shows within the bound,
  // could not be opened.
  void aBrowserThatNeverShowsUpCouldNotBeOpened_data() {
    QTest::addColumn<bool>("quits");
    QTest::newRow("quits") << true;
    QTest::newRow("never shows") << false;
  }
  void aBrowserThatNeverShowsUpCouldNotBeOpened() {
    QFETCH(bool, quits);
    QTemporaryDir dir;
    const QString never = dir.filePath(QStringLiteral("never"));
    const QByteArray exec = quits ? QByteArray("/bin/false") : client_.toUtf8() + " --show-when " + never.toUtf8();
    Fixture f(*desktop_, exec, 0.5);
    f.request();
    if (!quits) {  // stopped with the desktop, whatever the checks below find
      QTRY_VERIFY_WITH_TIMEOUT(startedPid(never) > 0, kTimeoutMs);
      desktop_->adopt(startedPid(never));
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.ended(), kTimeoutMs);
    QCOMPARE(f.outcomes, QList<Outcome>{Outcome::browserUnavailable()});
    QCOMPARE(f.row(), Row::unavailable);
  }
};

QTEST_MAIN(TestBrowserLaunchOnDesktop)
#include "tst_browserlaunchondesktop.moc"
