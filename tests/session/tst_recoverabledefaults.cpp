#include "platform/PropertyList.h"
#include "session/RecoverableDefaultsPersistence.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/linux/FileUserDefaults.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
using Totals = QMap<QString, qint64>;
using Store = RecoverableDefaultsPersistence<Totals>;
using Names = RecoverableDefaultsPersistence<QList<QString>>;

const QString K = QStringLiteral("focusHistoryDailySeconds");
const QString B = K + ".recovery.backup.v1";
const QString KQ = K + ".recovery.quarantine.v1";
const QString BQ = B + ".recovery.quarantine.v1";

QByteArray envelope(const char* payload, int version = 1) {
  return QByteArray("{\"payload\":") + payload + ",\"version\":" + QByteArray::number(version) + "}";
}

// The history's property-list reader: a dictionary of day keys to numbers.
std::optional<Totals> plistTotals(const QVariant& object) {
  if (PropertyList::kindOf(object) != PropertyList::Kind::Dictionary) return std::nullopt;
  Totals out;
  const auto map = object.toMap();
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const auto kind = PropertyList::kindOf(it.value());
    if (kind != PropertyList::Kind::Integer && kind != PropertyList::Kind::Real) return std::nullopt;
    out.insert(it.key(), it.value().toLongLong());
  }
  return out;
}

QVariantList listAt(InMemoryUserDefaults& d, const QString& key) { return d.array(key).value_or(QVariantList{}); }
}  // namespace

class TestRecoverableDefaults : public QObject {
  Q_OBJECT
 private slots:
  void nothingStoredIsMissingAndWritesNothing() {
    InMemoryUserDefaults d;
    const auto result = Store::load(d, K);
    QCOMPARE(result.kind, Store::LoadResult::Kind::missing);
    QVERIFY(d.keys().isEmpty());
  }

  void bareJsonIsUpgradedToEnvelope() {
    InMemoryUserDefaults d;
    d.set(K, QByteArray(R"({"2026-03-01":60})"));
    const auto result = Store::load(d, K);
    QVERIFY(result.isLoaded());
    QCOMPARE(result.value->value("2026-03-01"), 60);
    QCOMPARE(d.data(K).value(), envelope(R"({"2026-03-01":60})"));
    QCOMPARE(d.data(B).value(), d.data(K).value());
  }

  // Reads happen for every day a statistics range covers; a read that finds
  // the primary and its backup in order must not make the file be rewritten.
  void loadOfAnOrderlyValueWritesNothing() {
    struct CountingDefaults : InMemoryUserDefaults {
      int writes = 0;
      void set(const QString& key, const QVariant& value) override {
        ++writes;
        InMemoryUserDefaults::set(key, value);
      }
    } d;
    QVERIFY(Store::save(Totals{{"2026-03-01", 60}}, d, K, true));
    d.writes = 0;
    QVERIFY(Store::load(d, K).isLoaded());
    QCOMPARE(d.writes, 0);
    d.remove(B);  // a missing backup is written back
    QVERIFY(Store::load(d, K).isLoaded());
    QCOMPARE(d.writes, 1);
    QCOMPARE(d.data(B).value(), d.data(K).value());
  }

  void propertyListObjectGoesThroughLegacyReader() {
    InMemoryUserDefaults d;
    d.set(K, QVariantMap{{"2026-03-01", 120}, {"2026-03-02", 30.0}});
    const auto result = Store::load(d, K, plistTotals);
    QVERIFY(result.isLoaded());
    QCOMPARE(result.value->value("2026-03-02"), 30);
    QCOMPARE(d.data(K).value(), envelope(R"({"2026-03-01":120,"2026-03-02":30})"));
    // Without the reader the same object cannot be read.
    InMemoryUserDefaults d2;
    d2.set(K, QVariantMap{{"2026-03-01", 120}});
    QVERIFY(Store::load(d2, K).isUnrecoverable());
  }

  void otherVersionIsQuarantinedAndRestoredFromBackup() {
    InMemoryUserDefaults d;
    const QByteArray v2 = envelope(R"({"a":1})", 2);
    d.set(K, v2);
    d.set(B, envelope(R"({"b":2})"));
    const auto result = Store::load(d, K);
    QVERIFY(result.isLoaded());
    QCOMPARE(*result.value, (Totals{{"b", 2}}));
    QCOMPARE(listAt(d, KQ), (QVariantList{v2}));
    QCOMPARE(d.data(K).value(), envelope(R"({"b":2})"));
    QVERIFY(!d.contains(BQ));
  }

  void unreadableWithoutBackupStaysAndIsQuarantinedOnce() {
    InMemoryUserDefaults d;
    const QByteArray junk("not json \xff", 10);
    d.set(K, junk);
    for (int i = 0; i < 5; ++i) QVERIFY(Store::load(d, K).isUnrecoverable());
    QCOMPARE(d.data(K).value(), junk);
    QCOMPARE(listAt(d, KQ), (QVariantList{junk}));
    QVERIFY(!d.contains(B));
  }

  void missingPrimaryWithUnreadableBackupIsUnrecoverable() {
    InMemoryUserDefaults d;
    d.set(B, QByteArray("[1,2"));
    QVERIFY(Store::load(d, K).isUnrecoverable());
    QCOMPARE(listAt(d, BQ), (QVariantList{QByteArray("[1,2")}));
    QVERIFY(!d.contains(KQ));
    QVERIFY(!d.contains(K));
  }

  void readablePrimaryReplacesUnreadableBackup() {
    InMemoryUserDefaults d;
    d.set(K, envelope(R"({"a":1})"));
    d.set(B, QStringLiteral("garbage"));
    QVERIFY(Store::load(d, K).isLoaded());
    QCOMPARE(listAt(d, BQ).size(), 1);
    QCOMPARE(d.data(B).value(), envelope(R"({"a":1})"));
  }

  void propertyListBackupIsRestoredThroughLegacyReader() {
    InMemoryUserDefaults d;
    const QByteArray junk("junk");
    d.set(K, junk);
    d.set(B, QVariantMap{{"2026-03-01", 90}});
    const auto result = Store::load(d, K, plistTotals);
    QVERIFY(result.isLoaded());
    QCOMPARE(*result.value, (Totals{{"2026-03-01", 90}}));
    QCOMPARE(d.data(K).value(), envelope(R"({"2026-03-01":90})"));
    QCOMPARE(d.data(B).value(), d.data(K).value());
    QCOMPARE(listAt(d, KQ), (QVariantList{junk}));
    QVERIFY(!d.contains(BQ));
  }

  void saveQuarantinesAnUnreadableBackup() {
    InMemoryUserDefaults d;
    d.set(K, envelope(R"({"a":1})"));
    d.set(B, QByteArray("{broken"));
    QVERIFY(Store::save(Totals{{"a", 2}}, d, K, true));
    QCOMPARE(listAt(d, BQ), (QVariantList{QByteArray("{broken")}));
    QVERIFY(!d.contains(KQ));
    QCOMPARE(d.data(K).value(), envelope(R"({"a":2})"));
    QCOMPARE(d.data(B).value(), d.data(K).value());
  }

  // Through the settings file: the envelope comes back byte for byte after a
  // restart, so the first load of the next run has nothing to write.
  void savedValueSurvivesARestartAndReloadsWithoutAWrite() {
    QTemporaryDir dir;
    const QString path = dir.filePath("d.plist");
    {
      FileUserDefaults d(path);
      QVERIFY(Store::save(Totals{{"2026-03-01", 60}}, d, K, true));
    }
    {
      FileUserDefaults d(path);
      QVERIFY(QFile::remove(path));  // a save at the end of this run would bring it back
      const auto result = Store::load(d, K);
      QVERIFY(result.isLoaded());
      QCOMPARE(*result.value, (Totals{{"2026-03-01", 60}}));
      QCOMPARE(d.data(K).value(), envelope(R"({"2026-03-01":60})"));
    }
    QVERIFY(!QFile::exists(path));
  }

  void refusedSaveChangesNothing() {
    InMemoryUserDefaults d;
    const QByteArray junk("junk");
    d.set(K, junk);
    QVERIFY(!Store::save(Totals{{"a", 1}}, d, K, /*allowsWrites=*/false));
    QCOMPARE(d.data(K).value(), junk);
    QVERIFY(!d.contains(B));
    QVERIFY(!d.contains(KQ));
  }

  void saveOverUnreadableQuarantinesOldBytes() {
    InMemoryUserDefaults d;
    d.set(K, QByteArray("junk"));
    QVERIFY(Store::save(Totals{{"a", 1}}, d, K, true));
    QCOMPARE(listAt(d, KQ), (QVariantList{QByteArray("junk")}));
    QCOMPARE(d.data(K).value(), envelope(R"({"a":1})"));
    QCOMPARE(d.data(B).value(), d.data(K).value());
  }

  void saveOverUnnormalisedPropertyListQuarantinesItAsBinaryPlist() {
    InMemoryUserDefaults d;
    const QVariantMap legacy{{"2026-03-01", 5}};
    d.set(K, legacy);
    QVERIFY(Store::save(Totals{{"x", 1}}, d, K, true));
    QCOMPARE(listAt(d, KQ), (QVariantList{PropertyList::binary(legacy).value()}));
  }

  void saveKeepsPreviousGoodValueOnlyUntilDone() {
    InMemoryUserDefaults d;
    QVERIFY(Store::save(Totals{{"a", 1}}, d, K, true));
    QVERIFY(Store::save(Totals{{"a", 2}}, d, K, true));
    QCOMPARE(d.data(K).value(), envelope(R"({"a":2})"));
    QCOMPARE(d.data(B).value(), d.data(K).value());
    QVERIFY(!d.contains(KQ));
  }

  void malformedQuarantineListIsReplaced_data() {
    QTest::addColumn<QVariant>("listValue");
    QTest::newRow("string") << QVariant(QStringLiteral("oops"));
    QTest::newRow("array of strings") << QVariant(QVariantList{QStringLiteral("x")});
    QTest::newRow("number") << QVariant(3);
  }
  void malformedQuarantineListIsReplaced() {
    QFETCH(QVariant, listValue);
    InMemoryUserDefaults d;
    d.set(KQ, listValue);
    d.set(K, QByteArray("bad"));
    Store::load(d, K);
    QCOMPARE(listAt(d, KQ), (QVariantList{QByteArray("bad")}));
  }

  void decodeRules_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("readable");
    QTest::newRow("envelope") << QVariant(QByteArray(R"({"version":1,"payload":["a"]})")) << true;
    QTest::newRow("envelope, other member order and spacing") << QVariant(QByteArray(" { \"payload\" : [\"a\"] , \"version\" : 1 } ")) << true;
    QTest::newRow("bare list") << QVariant(QByteArray(R"(["a","b"])")) << true;
    QTest::newRow("version 2") << QVariant(QByteArray(R"({"version":2,"payload":["a"]})")) << false;
    QTest::newRow("wrong element kind") << QVariant(QByteArray(R"([1])")) << false;
    QTest::newRow("envelope without payload") << QVariant(QByteArray(R"({"version":1})")) << false;
    QTest::newRow("envelope, payload of another kind") << QVariant(QByteArray(R"({"version":1,"payload":{"a":1}})")) << false;
    QTest::newRow("version as text") << QVariant(QByteArray(R"({"version":"1","payload":["a"]})")) << false;
    QTest::newRow("string object, no legacy reader") << QVariant(QStringLiteral("[\"a\"]")) << false;
    QTest::newRow("empty data") << QVariant(QByteArray()) << false;
  }
  void decodeRules() {
    QFETCH(QVariant, stored);
    QFETCH(bool, readable);
    QCOMPARE(Names::decode(stored).has_value(), readable);
  }
};

QTEST_APPLESS_MAIN(TestRecoverableDefaults)
#include "tst_recoverabledefaults.moc"
