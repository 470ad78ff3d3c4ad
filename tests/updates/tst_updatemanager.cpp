#include "updates/UpdateManager.h"
#include "platform/Clock.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"

#include <QTest>

class TestUpdateManager : public QObject {
  Q_OBJECT
 private slots:
  void relaunchSignalLastsUnderAMinute() {
    ManualClock clock;
    UpdateManager updates(clock);
    QVERIFY(!updates.isRelaunchingForUpdate());
    updates.onWillRelaunch();
    QVERIFY(updates.isRelaunchingForUpdate());
    clock.advance(59.9);
    QVERIFY(updates.isRelaunchingForUpdate());
    // 59.9 + 0.1 makes 60 seconds: the signal holds below a minute and is gone at exactly one
    // minute.
    clock.advance(0.1);
    QVERIFY(!updates.isRelaunchingForUpdate());
    updates.onWillRelaunch();
    // An abort ends the signal at once; the clock has not moved since it was given.
    updates.onAbort();
    QVERIFY(!updates.isRelaunchingForUpdate());
  }

  void signalAgesOnTheWallClock() {
    ManualClock clock;
    UpdateManager updates(clock);
    updates.onWillRelaunch();
    clock.sleep(120);  // the machine slept: the signal is old now
    QVERIFY(!updates.isRelaunchingForUpdate());
    // Signals afresh, so the next check can only fail because of the clock's step back, not
    // because the first signal had aged.
    updates.onWillRelaunch();
    clock.setNow(clock.now().addSecs(-5));  // set back: the signal lies in the future
    QVERIFY(!updates.isRelaunchingForUpdate());
  }

  void releasesAddress_data() {
    QTest::addColumn<QVariant>("configured");
    QTest::addColumn<QString>("opened");
    const QString fallback = UpdateManager::kDefaultReleasesURL;
    QTest::newRow("absent") << QVariant() << fallback;
    // A number could be converted to the text "42", but only a value stored as text counts.
    QTest::newRow("not text") << QVariant(42) << fallback;
    // The blanks around the address are trimmed before it is used.
    QTest::newRow("https") << QVariant(QStringLiteral(" https://kelvo.app/releases ")) << "https://kelvo.app/releases";
    QTest::newRow("plain http") << QVariant(QStringLiteral("http://kelvo.app/releases")) << fallback;
    QTest::newRow("a file") << QVariant(QStringLiteral("file:///etc/passwd")) << fallback;
    // The scheme is right but there is no host, so the scheme alone is not enough.
    QTest::newRow("not an address") << QVariant(QStringLiteral("https://")) << fallback;
  }
  void releasesAddress() {
    QFETCH(QVariant, configured);
    QFETCH(QString, opened);
    ManualClock clock;
    QList<QUrl> urls;
    UpdateManager updates(clock, {nullptr,
                                  [&](const QString& key) {
                                    // Other keys read as absent, so the outcome depends on this
                                    // one value.
                                    return key == UpdateManager::kUpdatesURLKey ? configured : QVariant();
                                  },
                                  [&](const QUrl& url) {
                                    urls << url;
                                    return true;
                                  }});
    const auto availability = updates.availability();
    QCOMPARE(availability.kind, UpdateManager::Availability::Kind::releasesFallback);
    QCOMPARE(availability.releasesURL, QUrl(opened));
    // Starting must not open a page; only the explicit check below does.
    updates.start();
    QVERIFY(urls.isEmpty());
    updates.checkForUpdates();
    QCOMPARE(urls, QList<QUrl>{QUrl(opened)});
  }

  void automaticChecksFollowTheStoredChoice() {
    ManualClock clock;
    InMemoryUserDefaults defaults;
    UpdateManager updates(clock, {&defaults, [](const QString&) { return QVariant(); }, {}});
    QVERIFY(!updates.automaticallyChecksForUpdates());  // no framework: off unless chosen
    updates.setAutomaticallyChecksForUpdates(true);
    // Reads the store directly: the setter has to write there, not just remember the choice.
    QCOMPARE(defaults.boolean(UpdateManager::kAutoCheckKey), std::optional<bool>(true));
    QVERIFY(updates.automaticallyChecksForUpdates());
    updates.setAutomaticallyChecksForUpdates(false);
    QVERIFY(!updates.automaticallyChecksForUpdates());
    defaults.set(UpdateManager::kAutoCheckKey, QStringLiteral("yes"));  // not a Boolean: the derived default
    QVERIFY(!updates.automaticallyChecksForUpdates());
  }

  void installedVersionLabel() {
    ManualClock clock;
    QVariant version;
    // The lookup captures the variable by reference, so one manager sees each new value assigned
    // below.
    UpdateManager updates(clock, {nullptr, [&](const QString& key) {
                                    return key == UpdateManager::kShortVersionKey ? version : QVariant();
                                  }, {}});
    QCOMPARE(updates.installedVersionLabel(), QStringLiteral("Kelvo ?"));
    version = QStringLiteral("2.4.1");
    QCOMPARE(updates.installedVersionLabel(), QStringLiteral("Kelvo 2.4.1"));
    // A number is not accepted as a version: the label shows "?" and not "3".
    version = 3;
    QCOMPARE(updates.installedVersionLabel(), QStringLiteral("Kelvo ?"));
  }
};

QTEST_APPLESS_MAIN(TestUpdateManager)
#include "tst_updatemanager.moc"
