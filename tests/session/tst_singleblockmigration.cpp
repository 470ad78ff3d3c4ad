/*
 * Checks the one-time migration that turns stored presets from allow mode to block-only mode. The
 * tests put raw values in an in-memory database, run the migration and compare the keys it leaves:
 * the presets and their backup, an archive of the old values, and a version number that stops
 * later runs. What it cannot read is archived but left as it is, and an existing archive is not
 * replaced. The last test goes through the launch entry point, which also depends on the
 * environment and the standard database.
 */
#include "support/TestSupport.h"
#include "platform/PropertyList.h"
#include "session/SingleBlockModeMigration.h"
#include "platform/fake/InMemoryUserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {
// The keys are spelled out here and not taken from the migration. A key renamed there makes these
// tests fail, which matters because existing databases still use the old name.
const QString kKey = QStringLiteral("savedSessionPresets");
const QString kBackup = QStringLiteral("savedSessionPresets.recovery.backup.v1");
const QString kArchive = QStringLiteral("savedSessionPresets.allowlist-archive.v1");
const QString kGlobalArchive = QStringLiteral("singleBlockModeGlobalSettings.allowlist-archive.v1");
const QString kVersion = QStringLiteral("singleBlockModeMigrationVersion");

// Carries a schedule, which the migration has no rule for, and a fractional creation time, so a
// rewrite that lost or rounded other members would show.
QJsonObject allowModePreset() {
  return QJsonDocument::fromJson(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Old","blockedDomains":["a.example"],)"
                                 R"("blockedAppBundleIDs":[],"allowedAppBundleIDs":["com.a","com.b"],)"
                                 R"("allowedAppNames":["A","B"],"appBlockingMode":"allowSelected","createdAt":1.5,)"
                                 R"("schedule":{"weekdays":[2]}})")
      .object();
}

// The same preset as the migration should leave it: both allow lists emptied and the mode
// switched, with everything else equal. It serves both as input that needs no change and as the
// expected result.
QJsonObject blockOnlyPreset() {
  QJsonObject p = allowModePreset();
  p.insert("allowedAppBundleIDs", QJsonArray());
  p.insert("allowedAppNames", QJsonArray());
  p.insert("appBlockingMode", "blockSelected");
  return p;
}

// Only for arrays and objects; another kind of value would come out as an empty object. That is
// why the scalar row below writes its text by hand.
QByteArray bytes(const QJsonValue& v) {
  return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                     : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

QByteArray envelope(const QJsonArray& presets) {
  // The extra "note" member shows whether a rewrite keeps envelope members other than the payload.
  return bytes(QJsonObject{{"version", 1}, {"payload", presets}, {"note", "kept"}});
}

// Missing or unparsable data gives an empty object, so comparisons made through this helper ignore
// formatting but cannot tell those two cases apart.
QJsonValue parsed(const std::optional<QByteArray>& data) {
  const QJsonDocument doc = QJsonDocument::fromJson(data.value_or(QByteArray()));
  return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}
}  // namespace

class SingleBlockMigrationTest : public QObject {
  Q_OBJECT

 private slots:
  void runsOnceAndRecordsItsVersion() {
    InMemoryUserDefaults d;
    QVERIFY(SingleBlockModeMigration::runIfNeeded(d, kKey));
    QCOMPARE(d.keys(), QStringList{kVersion});  // a fresh database gets no archive
    QCOMPARE(d.integer(kVersion), std::optional<qint64>(1));

    // Allow-mode data that arrives after the version is recorded stays untouched, which shows that
    // the version alone decides and not the content.
    d.set(kKey, envelope({allowModePreset()}));
    d.set("appBlockingMode", "allowSelected");
    QVERIFY(!SingleBlockModeMigration::runIfNeeded(d, kKey));
    QCOMPARE(d.data(kKey), std::optional<QByteArray>(envelope({allowModePreset()})));
    QVERIFY(d.contains("appBlockingMode"));
    QVERIFY(!d.contains(kArchive));
  }

  void rewritesAllowModeAndArchivesTheOldBytes() {
    InMemoryUserDefaults d;
    const QByteArray old = envelope({allowModePreset(), blockOnlyPreset()});
    d.set(kKey, old);
    QVERIFY(SingleBlockModeMigration::runIfNeeded(d, kKey));

    const QJsonObject stored = parsed(d.data(kKey)).toObject();
    QCOMPARE(stored.value("version"), QJsonValue(1));
    QCOMPARE(stored.value("note"), QJsonValue("kept"));
    const QJsonArray presets = stored.value("payload").toArray();
    QCOMPARE(presets.size(), 2);
    const QJsonObject first = presets.at(0).toObject();
    QCOMPARE(first, blockOnlyPreset());  // unknown members such as the schedule survive
    QCOMPARE(first.value("blockedAppBundleIDs"), QJsonValue(QJsonArray()));  // allowed apps are not blocked
    // The archive holds the complete old value, including the preset that needed no change.
    QCOMPARE(d.dictionary(kArchive), std::optional<QVariantMap>(QVariantMap{{"primary", old}}));
  }

  // In each row the stored value must stay identical, yet it is still archived and the version
  // recorded, so unreadable data is not tried again at every launch.
  void leavesDataItCannotOrNeedNotRewrite_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("already block-only envelope") << QVariant(envelope({blockOnlyPreset()}));
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    QTest::newRow("not JSON") << QVariant(QByteArray("\x00\x01garbage", 9));
    QTest::newRow("property-list array") << QVariant(QVariantList{QVariantMap{{"appBlockingMode", "allowSelected"}}});
    // One element that is not an object keeps the whole list from being rewritten, although the
    // preset before it is in allow mode.
    QTest::newRow("array with a non-object") << QVariant(bytes(QJsonArray{allowModePreset(), 3}));
    QTest::newRow("object without payload list") << QVariant(bytes(QJsonObject{{"payload", allowModePreset()}}));
    QTest::newRow("JSON scalar text") << QVariant(QByteArray("\"allowSelected\""));
  }
  void leavesDataItCannotOrNeedNotRewrite() {
    QFETCH(QVariant, stored);
    InMemoryUserDefaults d;
    d.set(kKey, stored);
    QVERIFY(SingleBlockModeMigration::runIfNeeded(d, kKey));
    QCOMPARE(d.object(kKey), stored);
    QCOMPARE(d.dictionary(kArchive), std::optional<QVariantMap>(QVariantMap{{"primary", stored}}));
    QCOMPARE(d.integer(kVersion), std::optional<qint64>(1));
  }

  // A list stored without an envelope is rewritten in the same shape, with no envelope added
  // around it.
  void bareArrayStaysBare() {
    InMemoryUserDefaults d;
    d.set(kKey, bytes(QJsonArray{blockOnlyPreset(), allowModePreset()}));
    SingleBlockModeMigration::runIfNeeded(d, kKey);
    QCOMPARE(parsed(d.data(kKey)), QJsonValue(QJsonArray{blockOnlyPreset(), blockOnlyPreset()}));
  }

  void judgesKeyAndBackupApart_data() {
    QTest::addColumn<bool>("primaryAllowMode");
    QTest::addColumn<bool>("backupAllowMode");
    QTest::newRow("backup only") << false << true;
    QTest::newRow("primary only") << true << false;
  }
  void judgesKeyAndBackupApart() {
    QFETCH(bool, primaryAllowMode);
    QFETCH(bool, backupAllowMode);
    InMemoryUserDefaults d;
    const QByteArray primary = envelope({primaryAllowMode ? allowModePreset() : blockOnlyPreset()});
    const QByteArray backup = envelope({backupAllowMode ? allowModePreset() : blockOnlyPreset()});
    d.set(kKey, primary);
    d.set(kBackup, backup);
    SingleBlockModeMigration::runIfNeeded(d, kKey);
    // Each value is rewritten only if it was itself in allow mode. In the "backup only" row the
    // primary keeps its exact bytes and the backup changes, after which both parse to the same
    // block-only list.
    QCOMPARE(d.data(kKey) == primary, !primaryAllowMode);
    QCOMPARE(d.data(kBackup) == backup, !backupAllowMode);
    QCOMPARE(parsed(d.data(kKey)), parsed(d.data(kBackup)));
    QCOMPARE(d.dictionary(kArchive), std::optional<QVariantMap>(QVariantMap{{"primary", primary}, {"backup", backup}}));
  }

  // An earlier archive wins, but it does not stop the rest: the presets are still rewritten, and
  // the legacy global key is removed without its "Mail" value joining the archive.
  void existingArchivesAreNeverOverwritten() {
    InMemoryUserDefaults d;
    const QVariantMap earlier{{"primary", QByteArray("earlier")}};
    d.set(kArchive, earlier);
    d.set(kGlobalArchive, QVariantMap{{"lastTargetAppName", "Earlier"}});
    d.set(kKey, envelope({allowModePreset()}));
    d.set("lastTargetAppName", "Mail");
    SingleBlockModeMigration::runIfNeeded(d, kKey);
    QCOMPARE(d.dictionary(kArchive), std::optional<QVariantMap>(earlier));
    QCOMPARE(d.dictionary(kGlobalArchive), std::optional<QVariantMap>(QVariantMap{{"lastTargetAppName", "Earlier"}}));
    QVERIFY(!d.contains("lastTargetAppName"));
    QCOMPARE(parsed(d.data(kKey)).toObject().value("payload"), QJsonValue(QJsonArray{blockOnlyPreset()}));
  }

  void removesLegacyGlobalKeysAfterArchivingThem() {
    InMemoryUserDefaults d;
    // The mode is a number here, not text. The archive must return each value with its type,
    // whatever it holds.
    const QVariantMap globals{{"allowedAppBundleIDs", QStringList{"com.a"}},
                              {"allowedAppNames", QStringList{"A"}},
                              {"lastTargetBundleID", "com.a"},
                              {"lastTargetAppName", "A"},
                              {"appBlockingMode", 7}};
    for (auto it = globals.cbegin(); it != globals.cend(); ++it) d.set(it.key(), it.value());
    SingleBlockModeMigration::runIfNeeded(d, kKey);
    for (const auto& key : SingleBlockModeMigration::GlobalKeys::all()) QVERIFY2(!d.contains(key), qPrintable(key));
    QCOMPARE(d.dictionary(kGlobalArchive), std::optional<QVariantMap>(globals));
  }

  void launchSkipsUnderUnitTests() {
    auto d = std::make_shared<InMemoryUserDefaults>();
    d->set(kKey, envelope({allowModePreset()}));
    // The launch entry point takes no database, so the fake has to be installed as the standard
    // one.
    UserDefaults::setStandard(d);
    QVERIFY(qgetenv("KELVO_UNIT_TESTS") == "1" || qputenv("KELVO_UNIT_TESTS", "1"));
    QVERIFY(!SingleBlockModeMigration::runAtLaunch(kKey));
    QCOMPARE(d->keys(), QStringList{kKey});

    qunsetenv("KELVO_UNIT_TESTS");
    const bool ran = !qEnvironmentVariableIsSet("XCTestConfigurationFilePath") && SingleBlockModeMigration::runAtLaunch(kKey);
    // The environment and the standard database are restored before the checks below, because a
    // failing QVERIFY returns from the slot at once and would leave both changed.
    qputenv("KELVO_UNIT_TESTS", "1");
    UserDefaults::setStandard(nullptr);
    QVERIFY(ran);
    QCOMPARE(d->integer(kVersion), std::optional<qint64>(1));
    QVERIFY(d->contains(kArchive));
  }
};

QTEST_GUILESS_MAIN(SingleBlockMigrationTest)
#include "tst_singleblockmigration.moc"
