// A focus session of the program itself, with every production collaborator,
// on a real desktop (Xvfb, openbox, X clients): starting it hides the blocked
// client, bringing that client back is undone, and ending the session shows
// it again without bringing it forward. Only the stores are in memory and the
// home is a temporary one.
// Skipped, with the reason, when Xvfb or openbox is missing.
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "session/FocusSessionManager.h"
#include "support/BlockingDesktop.h"
#include "platform/fake/InMemoryKeychain.h"
#include "platform/fake/InMemoryUserDefaults.h"

#include <QTest>

namespace {
constexpr int kTimeoutMs = X11TestDesktop::kTimeoutMs;
}  // namespace

class TestSessionOnDesktop : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<BlockingDesktop> d_;
  qint32 sentinel_ = 0;  // a window of no importance, hidden to see the window manager caught up

 private slots:
  void initTestCase() {
#ifndef KELVO_X11CLIENT
    QSKIP("the test client kelvo_x11client was not built");
#else
    if (const QString missing = X11TestDesktop::missingPrograms(); !missing.isEmpty())
      QSKIP(qPrintable(QStringLiteral("the desktop test needs Xvfb and openbox: ") + missing));
    d_ = std::make_unique<BlockingDesktop>(QStringLiteral(KELVO_X11CLIENT));
#endif
    // Nothing of the program may touch the real home.
    qputenv("HOME", d_->desktop.homePath({}).toUtf8());
    qputenv("XDG_CONFIG_HOME", d_->desktop.homePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", d_->desktop.homePath(QStringLiteral("data")).toUtf8());
    UserDefaults::setStandard(std::make_shared<InMemoryUserDefaults>());
    Keychain::setShared(std::make_shared<InMemoryKeychain>());
    QString why;
    QVERIFY2(d_->start(&why), qPrintable(why));
    sentinel_ = d_->desktop.startClient({"--class", "sentinel,KelvoSentinel", "--title", "Sentinel"});
    QVERIFY(sentinel_);
    QTRY_VERIFY_WITH_TIMEOUT(d_->workspace->runningApplication(sentinel_) && d_->user->runningApplication(sentinel_),
                             kTimeoutMs);
  }

  void sessionHidesTheBlockedClientUntilItEnds() {
    const qint32 allowed = d_->allowed, blocked = d_->blocked;
    QVERIFY(d_->user->activate(allowed));
    QTRY_COMPARE_WITH_TIMEOUT(d_->front(), std::optional(allowed), kTimeoutMs);

    FocusSessionManager& manager = FocusSessionManager::shared();
    manager.setBlockedApps({{BlockingDesktop::blockedID, QStringLiteral("Blocked Game")}});
    const bool started = manager.startSession(25 * 60, false, FocusSessionManager::SessionStartOrigin::manual());
    QVERIFY2(started, manager.lastStartFailure() ? qPrintable(FocusSessionManager::message(*manager.lastStartFailure()))
                                                 : "no failure recorded");
    QTRY_VERIFY_WITH_TIMEOUT(d_->isHidden(blocked), kTimeoutMs);
    QCOMPARE(d_->front(), std::optional(allowed));

    // The user brings it back (the desktop says it came forward): it goes
    // again, and the allowed client returns.
    ActivationCounter activations(d_->workspace->notificationCenter(), blocked);
    QVERIFY(d_->user->unhide(blocked));
    QVERIFY(d_->user->activate(blocked));
    QTRY_VERIFY_WITH_TIMEOUT(activations.count() > 0, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(d_->isHidden(blocked) && d_->front() == allowed, kTimeoutMs);

    manager.stopSession();
    QCOMPARE(manager.currentState(), FocusSessionManager::State::idle);
    QTRY_VERIFY_WITH_TIMEOUT(!d_->isHidden(blocked), kTimeoutMs);
    // Shown again without being brought forward: the user stays where they
    // are. The window manager handles requests in order, so once it has
    // iconified a window asked after the restore, anything the restore asked
    // of it has been done.
    QVERIFY(d_->user->hide(sentinel_));
    QTRY_VERIFY_WITH_TIMEOUT(d_->isHidden(sentinel_), kTimeoutMs);
    QCOMPARE(d_->front(), std::optional(allowed));
  }

  void cleanupTestCase() { d_.reset(); }
};

QTEST_MAIN(TestSessionOnDesktop)
#include "tst_sessionondesktop.moc"
