// The real focus and launch enforcers on a real desktop: Xvfb, openbox and X
// clients with known desktop ids. A blocked client that comes forward is
// iconified and the allowed one is brought back; the end of the session
// shows what was hidden again. Skipped, with the reason, when Xvfb or
// openbox is missing; scripts/deps.sh installs both.
#include "support/DesktopEnforcers.h"
#include "support/X11TestDesktop.h"

#include <QTest>

namespace {

constexpr int kTimeoutMs = X11TestDesktop::kTimeoutMs;
const QString kAllowed = QStringLiteral("kelvo-allowed.desktop");
const QString kBlocked = QStringLiteral("kelvo-blocked.desktop");

}  // namespace

class TestDesktopEnforcement : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<X11TestDesktop> desktop_;
  std::shared_ptr<X11Workspace> workspace_;
  // What the user does, on a connection of its own.
  std::shared_ptr<X11Workspace> user_;
  std::unique_ptr<DesktopEnforcers> enforcers_;
  FocusAppAccessPolicy policy_;
  QList<BlockFeedbackEvent> feedback_;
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
    QTRY_VERIFY_WITH_TIMEOUT(workspace_->runningApplication(allowed_) && workspace_->runningApplication(blocked_),
                             kTimeoutMs);

    policy_.explicitlyBlockedOrdinaryBundleIDs = {kBlocked};
    policy_.kelvoBundleID = QStringLiteral("com.kelvo.app");

    enforcers_ = std::make_unique<DesktopEnforcers>(workspace_, accessibility, policy_,
                                                    [this](const BlockFeedbackEvent& e) { feedback_.append(e); });
  }

  // Each client is known by its desktop entry and listed on screen.
  void identityAndWindowList() {
    QCOMPARE(workspace_->runningApplication(allowed_)->bundleIdentifier, std::optional<QString>(kAllowed));
    QCOMPARE(workspace_->runningApplication(blocked_)->bundleIdentifier, std::optional<QString>(kBlocked));
    QCOMPARE(workspace_->runningApplication(blocked_)->localizedName, std::optional<QString>("Blocked Game"));
    const auto onScreen = OnScreenWindowList::bundleIDsFrontToBack();
    QVERIFY(onScreen);
    QVERIFY(onScreen->contains(kAllowed) && onScreen->contains(kBlocked));
  }

  void blockedClientIsHiddenAndTheAllowedOneComesBack() {
    QVERIFY(user_->activate(allowed_));
    QTRY_COMPARE_WITH_TIMEOUT(front(), std::optional<qint32>(allowed_), kTimeoutMs);

    enforcers_->start(policy_);
    // Hidden at the start of the session.
    QTRY_VERIFY_WITH_TIMEOUT(isHidden(blocked_), kTimeoutMs);
    QVERIFY(!isHidden(allowed_));

    // The user brings the blocked client back and forward; it was in front
    // (the desktop said so) before the enforcers moved it away.
    NotificationRecorder activations(workspace_->notificationCenter(), {WorkspaceNotifications::didActivateApplication});
    auto blockedActivations = [&activations, this] {
      int n = 0;
      for (const auto& note : activations.received)
        if (const auto app = WorkspaceNotifications::application(note); app && app->processIdentifier == blocked_) ++n;
      return n;
    };
    for (int round = 1; round <= 2; ++round) {
      QVERIFY(user_->unhide(blocked_));
      QVERIFY(user_->activate(blocked_));
      QTRY_COMPARE_WITH_TIMEOUT(blockedActivations(), round, kTimeoutMs);
      QTRY_VERIFY_WITH_TIMEOUT(isHidden(blocked_) && front() == allowed_, kTimeoutMs);
      QVERIFY(!isHidden(allowed_));
    }
    QVERIFY(!feedback_.isEmpty());

    // The end of the session shows what was hidden.
    enforcers_->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!isHidden(blocked_), kTimeoutMs);
    QVERIFY(!isHidden(allowed_));
  }

  void cleanupTestCase() {
    enforcers_.reset();
    Workspace::setShared(nullptr);
    Accessibility::setShared(nullptr);
    WindowList::setShared(nullptr);
    user_.reset();
    workspace_.reset();
    desktop_.reset();
  }
};

QTEST_GUILESS_MAIN(TestDesktopEnforcement)
#include "tst_desktopenforcement.moc"
