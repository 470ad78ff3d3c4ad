/*
 * Checks a store that keeps a value under a primary key with a copy under a backup key, and moves
 * unreadable contents to quarantine lists beside them. Tests plant raw contents in an in-memory
 * store, call load or save, then look at the result and at what each key holds afterwards. A
 * second group compares the compact reader and writer for maps of seconds with the general JSON
 * path: they may decline an input, but must not disagree with it. One test goes through a real
 * settings file to cover a restart.
 */
#include "platform/PropertyList.h"
#include "session/CompactSecondsEnvelope.h"
#include "session/RecoverableDefaultsPersistence.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/linux/FileUserDefaults.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
using Totals = QMap<QString, qint64>;
using Store = RecoverableDefaultsPersistence<Totals>;
using Names = RecoverableDefaultsPersistence<QList<QString>>;

const QString K = QStringLiteral("focusHistoryDailySeconds");
// These keys are built from one another, so their order matters. A quarantine key is the name of
// the damaged key plus a suffix; for the backup, BQ therefore carries both suffixes.
const QString B = K + ".recovery.backup.v1";
const QString KQ = K + ".recovery.quarantine.v1";
const QString BQ = B + ".recovery.quarantine.v1";

// Produces the exact bytes the store writes: no spaces, payload before version. The payload is
// pasted in unchecked, so tests can also pass broken JSON, but comparisons with stored bytes need
// its keys sorted.
QByteArray envelope(const char* payload, int version = 1) {
  return QByteArray("{\"payload\":") + payload + ",\"version\":" + QByteArray::number(version) + "}";
}

// The history's property-list reader: a dictionary of day keys to numbers.
std::optional<Totals> plistTotals(const QVariant& object) {
  // One value that is not a number refuses the whole dictionary, so a partly readable history is
  // not taken for a complete one.
  if (PropertyList::kindOf(object) != PropertyList::Kind::Dictionary) return std::nullopt;
  Totals out;
  const auto map = object.toMap();
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const auto kind = PropertyList::kindOf(it.value());
    if (kind != PropertyList::Kind::Integer && kind != PropertyList::Kind::Real) return std::nullopt;
    // Reals are accepted beside integers and become whole seconds: 30.0 is stored as 30.
    out.insert(it.key(), it.value().toLongLong());
  }
  return out;
}

// A missing key reads as an empty list, so a failed expectation shows up in the comparison.
QVariantList listAt(InMemoryUserDefaults& d, const QString& key) { return d.array(key).value_or(QVariantList{}); }

// What the stores read and write through QJsonDocument.
QByteArray generalForm(const Totals& totals) { return RecoverableDefaults::encodeEnvelope(JsonCoding<Totals>::encode(totals)); }
// Gives nothing if either step fails: the envelope cannot be opened, or its payload is not a map
// of totals.
std::optional<Totals> generalRead(const QByteArray& bytes) {
  const auto payload = RecoverableDefaults::envelopePayload(bytes);
  return payload ? JsonCoding<Totals>::decode(*payload) : std::nullopt;
}
}  // namespace

class TestRecoverableDefaults : public QObject {
  Q_OBJECT
 private slots:
  // Missing is a result of its own, apart from unrecoverable, and loading must not create keys as
  // a side effect.
  void nothingStoredIsMissingAndWritesNothing() {
    InMemoryUserDefaults d;
    const auto result = Store::load(d, K);
    QCOMPARE(result.kind, Store::LoadResult::Kind::missing);
    QVERIFY(d.keys().isEmpty());
  }

  // Data from before the envelope is still readable. Loading it rewrites the primary in the new
  // form and creates the backup with the same bytes.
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
    // Counts calls to set and then passes them on, so the store behaves as usual. Calls to remove
    // are not counted.
    struct CountingDefaults : InMemoryUserDefaults {
      int writes = 0;
      void set(const QString& key, const QVariant& value) override {
        ++writes;
        InMemoryUserDefaults::set(key, value);
      }
    } d;
    QVERIFY(Store::save(Totals{{"2026-03-01", 60}}, d, K, true));
    // The save that prepared both keys has written too, so the count starts again here.
    d.writes = 0;
    QVERIFY(Store::load(d, K).isLoaded());
    QCOMPARE(d.writes, 0);
    d.remove(B);  // a missing backup is written back
    QVERIFY(Store::load(d, K).isLoaded());
    // Exactly one write: the backup is restored while the intact primary is left alone.
    QCOMPARE(d.writes, 1);
    QCOMPARE(d.data(B).value(), d.data(K).value());
  }

  // A stored dictionary is not JSON bytes, so it is readable only through the function passed to
  // load. Once read, it is replaced by an envelope.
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

  // An unknown version counts as unreadable even if its payload looks fine. The old bytes are
  // quarantined before the backup takes the primary's place, so a downgrade does not destroy newer
  // data.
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
    // The length is given explicitly: nine characters of text and one byte that is not valid
    // UTF-8.
    const QByteArray junk("not json \xff", 10);
    d.set(K, junk);
    // Repeated loads meet the same bytes each time. The list must still hold them once, or it
    // would grow with every read.
    for (int i = 0; i < 5; ++i) QVERIFY(Store::load(d, K).isUnrecoverable());
    // With nothing to restore from, the damaged bytes stay where they are and no backup is made
    // from them.
    QCOMPARE(d.data(K).value(), junk);
    QCOMPARE(listAt(d, KQ), (QVariantList{junk}));
    QVERIFY(!d.contains(B));
  }

  // A damaged backup shows that something was once stored, so an absent primary is not reported as
  // missing here. A caller that took it for missing could start afresh over lost data.
  void missingPrimaryWithUnreadableBackupIsUnrecoverable() {
    InMemoryUserDefaults d;
    d.set(B, QByteArray("[1,2"));
    QVERIFY(Store::load(d, K).isUnrecoverable());
    QCOMPARE(listAt(d, BQ), (QVariantList{QByteArray("[1,2")}));
    QVERIFY(!d.contains(KQ));
    QVERIFY(!d.contains(K));
  }

  // The primary decides. A damaged backup does not spoil the load; it is quarantined and then
  // overwritten with the primary's bytes.
  void readablePrimaryReplacesUnreadableBackup() {
    InMemoryUserDefaults d;
    d.set(K, envelope(R"({"a":1})"));
    d.set(B, QStringLiteral("garbage"));
    QVERIFY(Store::load(d, K).isLoaded());
    // Just the count is checked, since the planted value is a string and not bytes.
    QCOMPARE(listAt(d, BQ).size(), 1);
    QCOMPARE(d.data(B).value(), envelope(R"({"a":1})"));
  }

  // The legacy reader applies to the backup as well. Afterwards both keys hold the same envelope,
  // and the dictionary is not quarantined because it could be read.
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

  // The two keys are judged separately: the readable primary is simply replaced, while the broken
  // backup is kept in its own list first.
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
      // The inner scope stands for one run of the program: d is destroyed at its end, before the
      // next block opens the same file.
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

  // With writes disallowed, save returns false and leaves even the quarantine alone, so the
  // unreadable bytes remain the sole copy, in place.
  void refusedSaveChangesNothing() {
    InMemoryUserDefaults d;
    const QByteArray junk("junk");
    d.set(K, junk);
    QVERIFY(!Store::save(Totals{{"a", 1}}, d, K, /*allowsWrites=*/false));
    QCOMPARE(d.data(K).value(), junk);
    QVERIFY(!d.contains(B));
    QVERIFY(!d.contains(KQ));
  }

  // A permitted save does go over unreadable data, but its old bytes have to be in the quarantine
  // list afterwards.
  void saveOverUnreadableQuarantinesOldBytes() {
    InMemoryUserDefaults d;
    d.set(K, QByteArray("junk"));
    QVERIFY(Store::save(Totals{{"a", 1}}, d, K, true));
    QCOMPARE(listAt(d, KQ), (QVariantList{QByteArray("junk")}));
    QCOMPARE(d.data(K).value(), envelope(R"({"a":1})"));
    QCOMPARE(d.data(B).value(), d.data(K).value());
  }

  // No legacy reader is passed to save here, so a dictionary counts as unreadable. The quarantine
  // list holds bytes, which is why the object is turned into a binary property list first.
  void saveOverUnnormalisedPropertyListQuarantinesItAsBinaryPlist() {
    InMemoryUserDefaults d;
    const QVariantMap legacy{{"2026-03-01", 5}};
    d.set(K, legacy);
    QVERIFY(Store::save(Totals{{"x", 1}}, d, K, true));
    QCOMPARE(listAt(d, KQ), (QVariantList{PropertyList::binary(legacy).value()}));
  }

  // After a finished save both keys hold the new value. The replaced value was readable, so it
  // does not go to quarantine.
  void saveKeepsPreviousGoodValueOnlyUntilDone() {
    InMemoryUserDefaults d;
    QVERIFY(Store::save(Totals{{"a", 1}}, d, K, true));
    QVERIFY(Store::save(Totals{{"a", 2}}, d, K, true));
    QCOMPARE(d.data(K).value(), envelope(R"({"a":2})"));
    QCOMPARE(d.data(B).value(), d.data(K).value());
    QVERIFY(!d.contains(KQ));
  }

  // What sits under the quarantine key may itself be of the wrong kind. It is then replaced by a
  // new list, so damage there cannot stop fresh bytes from being kept.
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
    // The result is of no interest here; the load is made for its effect on the quarantine list.
    Store::load(d, K);
    QCOMPARE(listAt(d, KQ), (QVariantList{QByteArray("bad")}));
  }

  // The compact writer writes what QJsonDocument writes, or declines.
  void compactFormIsTheGeneralForm_data() {
    QTest::addColumn<Totals>("totals");
    QTest::addColumn<bool>("compact");
    QTest::newRow("nothing") << Totals{} << true;
    // The last entry is the earliest in time. QMap sorts by key, so it comes first in the output,
    // as it does in a QJsonObject.
    QTest::newRow("hours") << Totals{{"2026-12-13-08", 1500}, {"2026-12-13-09", 3600}, {"2025-01-01-23", 1}} << true;
    // Fifteen digits is the longest number the compact form takes, with or without a minus sign.
    QTest::newRow("zero, negative, fifteen digits")
        << Totals{{"a", 0}, {"b", -42}, {"c", 999999999999999}, {"d", -999999999999999}} << true;
    QTest::newRow("empty key and punctuation") << Totals{{"", 1}, {" ~!#$%&'()*+,-./:;<=>?@[]^_`{|}", 2}} << true;
    QTest::newRow("sixteen digits") << Totals{{"a", 1000000000000000}} << false;
    // This is 2^53 + 1, which a double cannot hold. The writer declines, yet the store still has
    // to return the exact value through the general path.
    QTest::newRow("beyond whole doubles") << Totals{{"a", 9007199254740993}} << false;
    // The keys from here on would need escaping or lie outside printable ASCII. The writer
    // declines them instead of escaping them itself.
    QTest::newRow("quote in a key") << Totals{{"a\"b", 1}} << false;
    QTest::newRow("backslash in a key") << Totals{{"a\\b", 1}} << false;
    QTest::newRow("control character in a key") << Totals{{"a\tb", 1}} << false;
    QTest::newRow("delete in a key") << Totals{{"a\x7f", 1}} << false;
    QTest::newRow("key beyond ASCII") << Totals{{QStringLiteral("caf\u00e9"), 1}} << false;
  }
  void compactFormIsTheGeneralForm() {
    QFETCH(Totals, totals);
    QFETCH(bool, compact);
    const auto written = CompactSecondsEnvelope::write(totals);
    // Whether it declines is checked too, so a writer that quietly refused everything would fail.
    QCOMPARE(written.has_value(), compact);
    if (written) QCOMPARE(*written, generalForm(totals));
    // Either way the store saves it and reads the same value back.
    InMemoryUserDefaults d;
    QVERIFY(Store::save(totals, d, K, true));
    QCOMPARE(d.object(K).toByteArray(), generalForm(totals));
    const auto loaded = Store::load(d, K);
    QVERIFY(loaded.isLoaded());
    QCOMPARE(*loaded.value, totals);
  }

  // The compact reader reads what QJsonDocument reads, or declines.
  void compactReaderAgreesWithTheGeneralReader_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("compact");
    QTest::newRow("written form") << envelope(R"({"a":1,"b":-2,"c":0})") << true;
    QTest::newRow("empty payload") << envelope("{}") << true;
    QTest::newRow("empty key") << envelope(R"({"":5})") << true;
    QTest::newRow("fifteen digits") << envelope(R"({"a":999999999999999})") << true;
    QTest::newRow("sixteen digits") << envelope(R"({"a":9999999999999999})") << false;
    QTest::newRow("twenty-five digits") << envelope(R"({"a":1299999999999999999999999})") << false;
    // Sorted keys are required, as the writer produces them. Out of order or repeated, the bytes
    // go to the general reader.
    QTest::newRow("keys out of order") << envelope(R"({"b":1,"a":2})") << false;
    QTest::newRow("a key twice") << envelope(R"({"a":1,"a":2})") << false;
    // A key sorts before any longer key that starts with it, so a after ab is out of order.
    // Comparing just the shared letters would miss this.
    QTest::newRow("a key that starts the next") << envelope(R"({"ab":1,"a":2})") << false;
    QTest::newRow("spaces") << envelope(R"({"a": 1})") << false;
    QTest::newRow("fraction") << envelope(R"({"a":1.5})") << false;
    QTest::newRow("whole fraction") << envelope(R"({"a":1.0})") << false;
    QTest::newRow("exponent") << envelope(R"({"a":1e3})") << false;
    QTest::newRow("leading zero") << envelope(R"({"a":01})") << false;
    // The writer puts zero as a plain 0, so -0 is not its form.
    QTest::newRow("negative zero") << envelope(R"({"a":-0})") << false;
    QTest::newRow("minus alone") << envelope(R"({"a":-})") << false;
    QTest::newRow("escape in a key") << envelope("{\"a\\\"b\":1}") << false;
    QTest::newRow("byte beyond ASCII in a key") << envelope("{\"caf\xc3\xa9\":1}") << false;
    QTest::newRow("text value") << envelope(R"({"a":"1"})") << false;
    QTest::newRow("null value") << envelope(R"({"a":null})") << false;
    QTest::newRow("trailing comma") << envelope(R"({"a":1,})") << false;
    QTest::newRow("missing value") << envelope(R"({"a":})") << false;
    QTest::newRow("missing colon") << envelope(R"({"a"1})") << false;
    QTest::newRow("unclosed key") << envelope("{\"a") << false;
    QTest::newRow("version 2") << envelope(R"({"a":1})", 2) << false;
    // The version has to match to its last digit: 10 begins with the accepted 1.
    QTest::newRow("version 10") << envelope(R"({"a":1})", 10) << false;
    QTest::newRow("another member") << QByteArray(R"({"extra":0,"payload":{"a":1},"version":1})") << false;
    QTest::newRow("members in the other order") << QByteArray(R"({"version":1,"payload":{"a":1}})") << false;
    // One space after the closing brace is harmless JSON, but it is not what the writer produces.
    QTest::newRow("trailing bytes") << envelope(R"({"a":1})") + " " << false;
    QTest::newRow("bare object") << QByteArray(R"({"a":1})") << false;
    // The first 20 bytes stop inside the word version. They are fewer than the fixed text around a
    // payload, so a reader has to check the length before cutting pieces from both ends.
    QTest::newRow("head and tail only, overlapping") << QByteArray(R"({"payload":{},"version":1})").left(20) << false;
    QTest::newRow("nothing") << QByteArray() << false;
  }
  void compactReaderAgreesWithTheGeneralReader() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, compact);
    const auto read = CompactSecondsEnvelope::read(bytes);
    QCOMPARE(read.has_value(), compact);
    const auto general = generalRead(bytes);
    // Compares the optionals themselves, so a compact success where the general reader finds
    // nothing also fails.
    if (read) QCOMPARE(read, general);
    // The store's reading is the general one's, whichever reader took it.
    if (general) QCOMPARE(Store::decode(QVariant(bytes)), general);
  }

  // Five years of hours: written compactly, read back the same by both readers.
  void yearsOfHoursTakeTheCompactForm() {
    Totals hours;
    const QDate first(2021, 12, 13);
    // 1825 days of ten hours make 18250 entries, with keys such as 2021-12-13-08. The remainder
    // keeps each value below an hour: day 1 at hour 8 gives 31 + 56 = 87.
    for (int day = 0; day < 5 * 365; ++day)
      for (int hour = 8; hour < 18; ++hour)
        hours.insert(first.addDays(day).toString(Qt::ISODate) + QStringLiteral("-%1").arg(hour, 2, 10, QLatin1Char('0')),
                     (day * 31 + hour * 7) % 3600);
    const auto written = CompactSecondsEnvelope::write(hours);
    QVERIFY(written);
    QCOMPARE(*written, generalForm(hours));
    QCOMPARE(CompactSecondsEnvelope::read(*written), std::optional<Totals>(hours));
    QCOMPARE(generalRead(*written), std::optional<Totals>(hours));
  }

  // Uses a list of strings as the value type, so these rules are checked away from the compact
  // form for totals.
  void decodeRules_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("readable");
    QTest::newRow("envelope") << QVariant(QByteArray(R"({"version":1,"payload":["a"]})")) << true;
    // Reading does not depend on member order or spacing, although writing has a fixed form.
    QTest::newRow("envelope, other member order and spacing") << QVariant(QByteArray(" { \"payload\" : [\"a\"] , \"version\" : 1 } ")) << true;
    QTest::newRow("bare list") << QVariant(QByteArray(R"(["a","b"])")) << true;
    QTest::newRow("version 2") << QVariant(QByteArray(R"({"version":2,"payload":["a"]})")) << false;
    QTest::newRow("wrong element kind") << QVariant(QByteArray(R"([1])")) << false;
    QTest::newRow("envelope without payload") << QVariant(QByteArray(R"({"version":1})")) << false;
    // The payload is valid JSON but an object where a list is needed; the envelope alone does not
    // make it readable.
    QTest::newRow("envelope, payload of another kind") << QVariant(QByteArray(R"({"version":1,"payload":{"a":1}})")) << false;
    QTest::newRow("version as text") << QVariant(QByteArray(R"({"version":"1","payload":["a"]})")) << false;
    // The text would be a readable list as bytes. As a string object it needs a legacy reader, and
    // none is passed.
    QTest::newRow("string object, no legacy reader") << QVariant(QStringLiteral("[\"a\"]")) << false;
    QTest::newRow("empty data") << QVariant(QByteArray()) << false;
  }
  void decodeRules() {
    QFETCH(QVariant, stored);
    QFETCH(bool, readable);
    QCOMPARE(Names::decode(stored).has_value(), readable);
  }
};

// Runs without any application object, so what is tested here cannot count on an event loop, not
// even the settings file that has to be written by the end of its scope.
QTEST_APPLESS_MAIN(TestRecoverableDefaults)
#include "tst_recoverabledefaults.moc"
