// A focus session of the program itself, with every production collaborator,
// on a real desktop (Xvfb, openbox, X clients): starting it hides the blocked
// client, bringing that client back is undone, and ending the session shows
// it again. Only the stores are in memory and the home is a temporary one.
// Skipped, with the reason, when Xvfb or openbox is missing.
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "platform/X11Platform.h"
#include "session/FocusSessionManager.h"
#include "support/X11TestDesktop.h"

#include <QTest>

namespace {
constexpr int kTimeoutMs = X11TestDesktop::kTimeoutMs;
const QString kAllowed = QStringLiteral("kelvo-allowed.desktop");
const QString kBlocked = QStringLiteral("kelvo-blocked.desktop");
}  // namespace

class TestSessionOnDesktop : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<X11TestDesktop> desktop_;
  std::shared_ptr<X11Workspace> workspace_;
  std::shared_ptr<X11Workspace> user_;  // what the user does, on its own connection
  qint32 allowed_ = 0, blocked_ = 0;

  std::shared_ptr<X11Workspace> makeWorkspace() const {
    X11WorkspaceOptions options;
    const QString apps = desktop_->applicationsDir();
    options.desktopEntries = [apps] { return AppIdentityResolver::installedEntries({apps}, {}); };
    return std::make_shared<X11Workspace>(std::make_shared<X11Connection>(desktop_->display()), std::move(options));
  }
  std::optional<qint32> front() const {
    const auto app = workspace_->frontmostApplication();
    return app ? std::optional<qint32>(app->processIdentifier) : std::nullopt;
  }
  bool isHidden(qint32 pid) const {
    const auto app = workspace_->runningApplication(pid);
    return app && app->isHidden;
  }

 private slots:
  void initTestCase() {
#ifndef KELVO_X11CLIENT
    QSKIP("the test client kelvo_x11client was not built");
#else
    if (const QString missing = X11TestDesktop::missingPrograms(); !missing.isEmpty())
      QSKIP(qPrintable(QStringLiteral("the desktop test needs Xvfb and openbox: ") + missing));
    desktop_ = std::make_unique<X11TestDesktop>(QStringLiteral(KELVO_X11CLIENT));
#endif
    // Nothing of the program may touch the real home.
    qputenv("HOME", desktop_->homePath({}).toUtf8());
    qputenv("XDG_CONFIG_HOME", desktop_->homePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", desktop_->homePath(QStringLiteral("data")).toUtf8());
    UserDefaults::setStandard(std::make_shared<InMemoryUserDefaults>());
    Keychain::setShared(std::make_shared<InMemoryKeychain>());

    QVERIFY(desktop_->startServer());
    QVERIFY(desktop_->writeEntry(kAllowed, "Name=Allowed Editor\nStartupWMClass=KelvoAllowed\nExec=/bin/false\n"));
    QVERIFY(desktop_->writeEntry(kBlocked, "Name=Blocked Game\nStartupWMClass=KelvoBlocked\nExec=/bin/false\n"));
    QVERIFY(desktop_->startWindowManager());
    allowed_ = desktop_->startClient({"--class", "allowed,KelvoAllowed", "--title", "Editor"});
    blocked_ = desktop_->startClient({"--class", "blocked,KelvoBlocked", "--title", "Game"});
    QVERIFY(allowed_ && blocked_);

    workspace_ = makeWorkspace();
    user_ = makeWorkspace();
    Workspace::setShared(workspace_);
    auto accessibility = std::make_shared<X11Accessibility>(workspace_, false);
    Accessibility::setShared(accessibility);
    WindowList::setShared(std::make_shared<X11WindowList>(workspace_));
    QTRY_VERIFY_WITH_TIMEOUT(accessibility->isProcessTrusted(), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(workspace_->runningApplication(blocked_), kTimeoutMs);
  }

  void sessionHidesTheBlockedClientUntilItEnds() {
    QVERIFY(user_->activate(allowed_));
    QTRY_COMPARE_WITH_TIMEOUT(front(), std::optional<qint32>(allowed_), kTimeoutMs);

    FocusSessionManager& manager = FocusSessionManager::shared();
    manager.setBlockedApps({{kBlocked, QStringLiteral("Blocked Game")}});
    const bool started = manager.startSession(25 * 60, false, FocusSessionManager::SessionStartOrigin::manual());
    QVERIFY2(started, manager.lastStartFailure() ? qPrintable(FocusSessionManager::message(*manager.lastStartFailure()))
                                                 : "no failure recorded");
    QTRY_VERIFY_WITH_TIMEOUT(isHidden(blocked_), kTimeoutMs);
    QCOMPARE(front(), std::optional<qint32>(allowed_));

    // The user brings it back (the desktop says it came forward): it goes
    // again, and the allowed client returns.
    NotificationRecorder activations(workspace_->notificationCenter(), {WorkspaceNotifications::didActivateApplication});
    auto blockedCameForward = [&] {
      for (const auto& note : activations.received)
        if (const auto app = WorkspaceNotifications::application(note); app && app->processIdentifier == blocked_)
          return true;
      return false;
    };
    QVERIFY(user_->unhide(blocked_));
    QVERIFY(user_->activate(blocked_));
    QTRY_VERIFY_WITH_TIMEOUT(blockedCameForward(), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(isHidden(blocked_) && front() == allowed_, kTimeoutMs);

    manager.stopSession();
    QCOMPARE(manager.currentState(), FocusSessionManager::State::idle);
    QTRY_VERIFY_WITH_TIMEOUT(!isHidden(blocked_), kTimeoutMs);
  }

  void cleanupTestCase() {
    Workspace::setShared(nullptr);
    Accessibility::setShared(nullptr);
    WindowList::setShared(nullptr);
  }
};

QTEST_MAIN(TestSessionOnDesktop)
#include "tst_sessionondesktop.moc"
