// Start-failure routing and the session cue gate.
#include "sounds/SoundManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "session/SessionFeedbackRouter.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/NotificationRecorder.h"
#include "support/RecordingSoundPlayer.h"

#include <QTest>

// Covers two separate pieces: the router that announces a failed start, opening the main window
// first if need be, and the player that lets a cue through only when sound effects are on.
class SessionFeedbackTest : public QObject {
  Q_OBJECT

  const QStringList names{Notifications::appOpenMainWindowRequested, Notifications::sessionStartDidFail};

 private slots:
  void closedWindowIsOpenedBeforeTheFailureIsPosted() {
    NotificationCenter center;
    // Records both notifications in one list, so positions in it show the order of posting.
    NotificationRecorder rec(center, names);
    // Built without a predicate, the router treats the window as not shown and asks for it to be
    // opened.
    SessionFeedbackRouter router(center);
    std::optional<QString> pendingSeenByObserver;
    // Reads the pending message while the failure is being delivered. It must be set before
    // posting, or a window reacting to the notification would find the previous message or none.
    auto token = center.addObserver(Notifications::sessionStartDidFail,
                                    [&](const Notification&) { pendingSeenByObserver = router.pendingStartErrorMessage; });
    router.presentStartError(QStringLiteral("first"));
    router.presentStartError(QStringLiteral("second"));
    // Two failures give two notifications each, the request to open always ahead of the failure.
    // The second message replaces the first as pending; they are not queued.
    QCOMPARE(rec.received.size(), 4);
    QCOMPARE(rec.received[0].name, Notifications::appOpenMainWindowRequested);
    QCOMPARE(rec.received[1].name, Notifications::sessionStartDidFail);
    QCOMPARE(rec.received[1].object.toString(), QStringLiteral("first"));
    QCOMPARE(rec.received[2].name, Notifications::appOpenMainWindowRequested);
    QCOMPARE(rec.received[3].object.toString(), QStringLiteral("second"));
    QCOMPARE(router.pendingStartErrorMessage, std::optional<QString>(QStringLiteral("second")));
    QCOMPARE(pendingSeenByObserver, std::optional<QString>(QStringLiteral("second")));
  }

  void shownWindowGetsOnlyTheFailure() {
    NotificationCenter center;
    NotificationRecorder rec(center, names);
    SessionFeedbackRouter router(center, [] { return true; });
    router.presentStartError(QStringLiteral("Grant Accessibility permission before starting a focus session."));
    QCOMPARE(rec.count(Notifications::appOpenMainWindowRequested), 0);
    QCOMPARE(rec.count(Notifications::sessionStartDidFail), 1);
  }

  void predicateIsAskedAtEachRouting() {
    NotificationCenter center;
    NotificationRecorder rec(center, names);
    SessionFeedbackRouter router(center);
    router.presentStartError(QStringLiteral("a"));
    // Swapped after construction, and the next failure already obeys it: "a" asks for the window,
    // "b" does not, and both are posted.
    router.isMainWindowShown = [] { return true; };
    router.presentStartError(QStringLiteral("b"));
    QCOMPARE(rec.count(Notifications::appOpenMainWindowRequested), 1);
    QCOMPARE(rec.count(Notifications::sessionStartDidFail), 2);
  }

  void cuesFollowTheSoundSetting_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("heard");
    // With no stored value the cue is still heard, so the player has to obtain the manager before
    // it judges the setting.
    QTest::newRow("never set: on after the sound manager is built") << QVariant() << 1;
    QTest::newRow("on") << QVariant(true) << 1;
    QTest::newRow("off") << QVariant(false) << 0;
  }
  void cuesFollowTheSoundSetting() {
    QFETCH(QVariant, stored);
    QFETCH(int, heard);
    InMemoryUserDefaults defaults;
    if (stored.isValid()) defaults.set(SoundManager::kSoundEffectsEnabledKey, stored);
    auto player = std::make_unique<RecordingSoundPlayer>();
    // Taken before the player is moved into the manager, since the unique_ptr is empty afterwards.
    // The list is still readable through this handle.
    auto played = player->played;
    std::unique_ptr<SoundManager> sounds;
    // Builds the manager on the first call and returns that same one later; the player can be
    // moved only once.
    SessionCuePlayer cues(defaults, [&]() -> SoundManager& {
      if (!sounds) sounds = std::make_unique<SoundManager>(defaults, std::move(player));
      return *sounds;
    });
    cues.play(SoundManager::Cue::sessionComplete);
    QCOMPARE(played->size(), heard);
  }
};

QTEST_GUILESS_MAIN(SessionFeedbackTest)
#include "tst_sessionfeedback.moc"
