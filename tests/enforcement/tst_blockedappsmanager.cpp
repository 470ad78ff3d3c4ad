#include "session/BlockedAppsManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/NotificationRecorder.h"

#include <QTest>

using QStringSet = QSet<QString>;

class TestBlockedAppsManager : public QObject {
  Q_OBJECT
 private slots:
  void writes_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QStringSet>("given");
    QTest::addColumn<bool>("writes");
    QTest::addColumn<QStringList>("expected");
    const QStringSet padded{" com.b.app ", "com.a.app", ""};
    QTest::newRow("nothing stored") << QVariant() << padded << true << QStringList{"com.a.app", "com.b.app"};
    QTest::newRow("same set stored") << QVariant(QStringList{"com.a.app", "com.b.app"}) << padded << false
                                     << QStringList{"com.a.app", "com.b.app"};
    QTest::newRow("stored with spacing and duplicates") << QVariant(QStringList{"com.b.app", " com.a.app", "com.b.app"})
                                                        << padded << false
                                                        << QStringList{"com.b.app", " com.a.app", "com.b.app"};
    QTest::newRow("empty set, nothing stored") << QVariant() << QStringSet{} << true << QStringList{};
    QTest::newRow("empty set, empty stored") << QVariant(QStringList{}) << QStringSet{} << false << QStringList{};
    QTest::newRow("not an array of text") << QVariant(QStringLiteral("com.a.app")) << QStringSet{"com.a.app"} << true
                                          << QStringList{"com.a.app"};
    QTest::newRow("byte order") << QVariant() << QStringSet{"b", "B", "a"} << true << QStringList{"B", "a", "b"};
  }
  void writes() {
    QFETCH(QVariant, stored);
    QFETCH(QStringSet, given);
    QFETCH(bool, writes);
    QFETCH(QStringList, expected);
    InMemoryUserDefaults defaults;
    if (stored.isValid()) defaults.set(BlockedAppsManager::kDefaultsKey, stored);
    NotificationCenter center;
    NotificationRecorder recorder(center, {Notifications::blockedAppsDidChange});
    BlockedAppsManager manager(defaults, center);
    manager.setBlockedApps(given);
    QCOMPARE(recorder.count(Notifications::blockedAppsDidChange), writes ? 1 : 0);
    QCOMPARE(defaults.stringArray(BlockedAppsManager::kDefaultsKey).value(), expected);
  }
};

QTEST_APPLESS_MAIN(TestBlockedAppsManager)
#include "tst_blockedappsmanager.moc"
