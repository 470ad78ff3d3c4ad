/*
 * Checks three things about a focus preset: how its stored JSON is read and written, how its
 * values are cleaned for persistence, and how icon names map to catalogue IDs. The decoding tests
 * change one small valid object and look at the optional that comes back. Reading and writing
 * leave padded or repeated values as they are; trimming, deduplicating and sorting belong to
 * normalizedForPersistence, and the tests keep the two apart. Table-driven slots get their rows
 * from the slot of the same name ending in _data, which Qt Test runs first.
 */
#include "session/FocusSessionPreset.h"

#include <QJsonDocument>
#include <QTest>

namespace {
const QString kID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

// Text that is not a JSON object gives an empty object, not an error, so a slip in a literal shows
// up only in later checks.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// A rejection is an empty optional without a reason, so a test can tell what caused it only by
// changing one member at a time.
std::optional<FocusSessionPreset> decode(const QJsonObject& o) { return JsonCoding<FocusSessionPreset>::decode(o); }

// Builds a fresh object for each caller. What is left out, such as icon and blockedAppNames, has
// to be filled in by the decoder.
QJsonObject minimal() {
  QJsonObject o;
  o.insert("id", kID);
  o.insert("name", "Deep work");
  o.insert("blockedDomains", QJsonArray{"news.example"});
  // Seconds count from 2001-01-01 UTC, not from 1970: 700000000.5 is 2023-03-08 20:26:40.500. The
  // half second shows whether fractions survive.
  o.insert("createdAt", 700000000.5);
  return o;
}

// Builds text from code points. Those above 0xFFFF become two QChars, so {0x1F6E1, 0xFE0F} gives a
// string of length 3.
QString u(std::initializer_list<char32_t> codePoints) {
  QString out;
  for (char32_t c : codePoints) out += QString::fromUcs4(&c, 1);
  return out;
}
}  // namespace

class PresetTest : public QObject {
  Q_OBJECT

 private slots:
  void decodesMinimalStoredPreset() {
    const auto p = decode(minimal());
    // QVERIFY leaves the slot on failure, so the dereferences below run only when there is a
    // preset.
    QVERIFY(p);
    QCOMPARE(p->id, QUuid::fromString(kID));
    QCOMPARE(p->name, QStringLiteral("Deep work"));
    QVERIFY(p->blockedAppBundleIDs.isEmpty());
    QVERIFY(p->blockedAppNames.isEmpty());
    QVERIFY(p->excludedSystemAppBundleIDs.isEmpty());
    // With neither icon nor iconSymbolName stored, the icon falls back to the catalogue's first
    // entry.
    QCOMPARE(p->icon, QStringLiteral("target"));
    QVERIFY(!p->lastUsedAt);
    QCOMPARE(p->createdAt, QDateTime(QDate(2023, 3, 8), QTime(20, 26, 40, 500), Qt::UTC));
  }

  void rejectsUnreadableMembers_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");  // undefined removes the member
    // blockedDomains has no default: absent and null are both refused, unlike the other lists,
    // where absent or null reads as empty.
    QTest::newRow("no blockedDomains") << "blockedDomains" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("null blockedDomains") << "blockedDomains" << QJsonValue(QJsonValue::Null);
    QTest::newRow("no id") << "id" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("id not a UUID") << "id" << QJsonValue("not-a-uuid");
    QTest::newRow("no createdAt") << "createdAt" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("createdAt as text") << "createdAt" << QJsonValue("2024-01-01");
    QTest::newRow("name as number") << "name" << QJsonValue(3);
    QTest::newRow("durationSeconds as text") << "durationSeconds" << QJsonValue("90");
    // A number is not enough here, it has to be whole: 1.5 is refused while 5400 is accepted
    // further down.
    QTest::newRow("durationSeconds fractional") << "durationSeconds" << QJsonValue(1.5);
    QTest::newRow("blocked apps not a list") << "blockedAppBundleIDs" << QJsonValue("com.a");
    // One entry of the wrong kind refuses the whole preset; the entry is not skipped.
    QTest::newRow("domain entry not text") << "blockedDomains" << QJsonValue(QJsonArray{1});
    QTest::newRow("icon as number") << "icon" << QJsonValue(4);
    QTest::newRow("lastUsedAt as text") << "lastUsedAt" << QJsonValue("yesterday");
  }
  void rejectsUnreadableMembers() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    QJsonObject o = minimal();
    // Each row touches one member of an otherwise valid object, so a refusal can only come from
    // that member.
    if (value.isUndefined()) o.remove(member);
    else o.insert(member, value);
    QVERIFY(!decode(o));
  }

  // Null counts as absent for optional members, and members the decoder does not use must not
  // cause a refusal, whatever their kind.
  void acceptsAbsentNullAndUnknownMembers() {
    QJsonObject o = minimal();
    o.insert("excludedSystemAppBundleIDs", QJsonValue::Null);
    o.insert("blockedAppNames", QJsonValue::Null);
    o.insert("lastUsedAt", QJsonValue::Null);
    o.insert("durationSeconds", 5400);
    o.insert("schedule", parse(R"({"weekdays":[2]})"));
    // A string where a list would be expected: reading this member strictly would make the decode
    // fail.
    o.insert("allowedAppBundleIDs", "ignored even with a wrong kind");
    o.insert("appBlockingMode", 7);
    const auto p = decode(o);
    QVERIFY(p);
    QVERIFY(p->excludedSystemAppBundleIDs.isEmpty());
    QVERIFY(!p->lastUsedAt);
  }

  // Covers the order of choice: a stored icon wins, then iconSymbolName is translated, then comes
  // the default.
  void decodesIcon_data() {
    QTest::addColumn<QJsonValue>("icon");
    QTest::addColumn<QJsonValue>("iconSymbolName");
    QTest::addColumn<QString>("decoded");
    const QJsonValue none(QJsonValue::Undefined);
    // An empty string still counts as a stored icon, so it does not fall through to the symbol or
    // the default.
    QTest::newRow("empty icon kept") << QJsonValue("") << none << "";
    // bolt.fill stays as stored although normalizedID would turn it into bolt; decoding does not
    // clean up.
    QTest::newRow("icon kept unnormalised") << QJsonValue("bolt.fill") << QJsonValue("brain.head.profile") << "bolt.fill";
    QTest::newRow("symbol brain") << none << QJsonValue("brain.head.profile") << "brain";
    QTest::newRow("null icon reads symbol") << QJsonValue(QJsonValue::Null) << QJsonValue("chevron.left.slash.chevron.right")
                                           << "terminal";
    // Decoding knows fewer symbols than normalizedID, which maps laptopcomputer to laptop. Sharing
    // one table between them would change this result.
    QTest::newRow("symbol outside first seven") << none << QJsonValue("laptopcomputer") << "target";
    QTest::newRow("neither") << none << none << "target";
  }
  void decodesIcon() {
    QFETCH(QJsonValue, icon);
    QFETCH(QJsonValue, iconSymbolName);
    QFETCH(QString, decoded);
    QJsonObject o = minimal();
    if (!icon.isUndefined()) o.insert("icon", icon);
    if (!iconSymbolName.isUndefined()) o.insert("iconSymbolName", iconSymbolName);
    const auto p = decode(o);
    QVERIFY(p);
    QCOMPARE(p->icon, decoded);
  }

  // Three members are written with fixed values although this test sets nothing for them: two
  // empty lists and the mode blockSelected.
  void encodesLegacyMembersAndOmitsAbsentDate() {
    FocusSessionPreset p;
    p.id = QUuid::fromString(kID);
    p.name = "N";
    p.icon = "leaf";
    p.createdAt = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 250), Qt::UTC);
    const QJsonObject o = JsonCoding<FocusSessionPreset>::encode(p).toObject();
    QCOMPARE(o.value("allowedAppBundleIDs"), QJsonValue(QJsonArray()));
    QCOMPARE(o.value("allowedAppNames"), QJsonValue(QJsonArray()));
    QCOMPARE(o.value("appBlockingMode"), QJsonValue("blockSelected"));
    // QUuid's own text form is lower case and in braces, so the encoder has to convert it to match
    // kID.
    QCOMPARE(o.value("id").toString(), kID);  // upper case
    // 1.25 seconds after the start of 2001, the same reference date as in decoding.
    QCOMPARE(o.value("createdAt").toDouble(), 1.25);
    // A missing date leaves the member out altogether; it is not written as null.
    QVERIFY(!o.contains("lastUsedAt"));
    QVERIFY(!o.contains("durationSeconds"));
    QVERIFY(!o.contains("iconSymbolName"));
  }

  // Padding, duplicates, an empty domain and an emoji icon must come back unchanged, as must two
  // app IDs with a single name.
  void roundTripsUnnormalisedPreset() {
    FocusSessionPreset p;
    p.id = QUuid::createUuid();
    p.name = "  spaced ";
    p.excludedSystemAppBundleIDs = {"com.apple.mail", "com.apple.mail"};
    p.blockedDomains = {"B.example", ""};
    p.blockedAppBundleIDs = {"a", "b"};
    p.blockedAppNames = {"A"};
    p.icon = u({0x2728});
    // The 123 milliseconds travel as a fraction of a double, and reading them back has to land on
    // the same millisecond for the comparison to hold.
    p.createdAt = QDateTime(QDate(2025, 6, 1), QTime(8, 30, 15, 123), Qt::UTC);
    p.lastUsedAt = QDateTime(QDate(2025, 6, 2), QTime(9, 0), Qt::UTC);
    const auto back = decode(JsonCoding<FocusSessionPreset>::encode(p).toObject());
    QVERIFY(back);
    QCOMPARE(*back, p);
    // The second pass covers the empty date, which takes the path where the member is omitted.
    p.lastUsedAt.reset();
    QCOMPARE(*decode(JsonCoding<FocusSessionPreset>::encode(p).toObject()), p);
  }

  void equalityIncludesLastUsed() {
    FocusSessionPreset a;
    a.createdAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    FocusSessionPreset b = a;
    QCOMPARE(a, b);
    // The two presets now differ in this one field, so equality that skipped it would fail the
    // next check.
    b.lastUsedAt = a.createdAt;
    QVERIFY(a != b);
  }

  // Input is trimmed, then matched exactly against current IDs, older symbol names, retired IDs
  // and emoji; what matches nothing becomes target.
  void normalizesIconIDs_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("id");
    QTest::newRow("current") << "calendar" << "calendar";
    QTest::newRow("empty") << "" << "target";
    QTest::newRow("blank") << " \n" << "target";
    QTest::newRow("padded current") << " leaf " << "leaf";
    // Matching is case-sensitive: Leaf is not leaf, so it ends up as the default.
    QTest::newRow("case matters") << "Leaf" << "target";
    QTest::newRow("symbol bolt.fill") << "bolt.fill" << "bolt";
    QTest::newRow("symbol book.closed") << "book.closed" << "book";
    QTest::newRow("symbol laptopcomputer") << "laptopcomputer" << "laptop";
    QTest::newRow("retired lock") << "lock" << "shield";
    QTest::newRow("retired hammer") << "hammer" << "paint";
    QTest::newRow("retired sparkles") << "sparkles" << "target";
    QTest::newRow("emoji sparkles is retired") << u({0x2728}) << "target";
    QTest::newRow("emoji high voltage") << u({0x26A1}) << "bolt";
    // The emoji has to match code point for code point. With the variation selector 0xFE0F it is
    // shield, without it target.
    QTest::newRow("emoji shield with selector") << u({0x1F6E1, 0xFE0F}) << "shield";
    QTest::newRow("emoji shield without selector") << u({0x1F6E1}) << "target";
    QTest::newRow("emoji laptop") << u({0x1F4BB}) << "laptop";
    QTest::newRow("unknown") << "rocket" << "target";
  }
  void normalizesIconIDs() {
    QFETCH(QString, raw);
    QFETCH(QString, id);
    QCOMPARE(PresetIconCatalog::normalizedID(raw), id);
  }

  // The first and last entries are checked as well as the count, so reordering the catalogue can
  // fail this test.
  void catalogueHasFifteenOptionsWithSymbols() {
    const auto& options = PresetIconCatalog::options();
    QCOMPARE(options.size(), 15);
    QCOMPARE(options.first().id, QStringLiteral("target"));
    QCOMPARE(options.last().id, QStringLiteral("leaf"));
    QCOMPARE(PresetIconCatalog::symbolName("calendar"), QStringLiteral("calendar-dots"));
    // The argument need not be a current ID: an empty string gives crosshair, and the older name
    // paintbrush still finds its symbol.
    QCOMPARE(PresetIconCatalog::symbolName(""), QStringLiteral("crosshair"));
    QCOMPARE(PresetIconCatalog::symbolName("paintbrush"), QStringLiteral("paint-brush"));
  }

  // Identifiers and names are parallel lists, so an entry has to be dropped from both at once or
  // later names would move to the wrong app.
  void normalizesAppPairs_data() {
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("keptIDs");
    QTest::addColumn<QStringList>("keptNames");
    // The first A keeps NA. The second A and the empty identifier go, taking NA2 and NX with them.
    // B has a blank name and takes its identifier instead.
    QTest::newRow("dropped entries take their names along")
        << QStringList{" A ", "A", "", "B"} << QStringList{"NA", "NA2", "NX", "  "} << QStringList{"A", "B"}
        << QStringList{"NA", "B"};
    QTest::newRow("fewer names than identifiers") << QStringList{"A", "B"} << QStringList{"NA"} << QStringList{"A", "B"}
                                                  << QStringList{"NA", "B"};
    QTest::newRow("extra names discarded") << QStringList{"A"} << QStringList{"NA", "NB"} << QStringList{"A"}
                                           << QStringList{"NA"};
    // Only the ends are trimmed; a and A count as two different apps.
    QTest::newRow("names trimmed, case kept") << QStringList{"a", "A"} << QStringList{" Mail\n", "Other"}
                                              << QStringList{"a", "A"} << QStringList{"Mail", "Other"};
  }
  void normalizesAppPairs() {
    QFETCH(QStringList, ids);
    QFETCH(QStringList, names);
    QFETCH(QStringList, keptIDs);
    QFETCH(QStringList, keptNames);
    FocusSessionPreset p;
    p.blockedAppBundleIDs = ids;
    p.blockedAppNames = names;
    const FocusSessionPreset n = p.normalizedForPersistence();
    QCOMPARE(n.blockedAppBundleIDs, keptIDs);
    QCOMPARE(n.blockedAppNames, keptNames);
  }

  // Pairs go strictly by position: the repeated A stays, and its missing name becomes A, not the
  // NA of the first entry.
  void blockedAppsPairsWithoutNormalising() {
    FocusSessionPreset p;
    p.blockedAppBundleIDs = {"A", "B", "A"};
    p.blockedAppNames = {"NA"};
    const auto pairs = p.blockedApps();
    QCOMPARE(pairs.size(), 3);
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(pairs.at(0), (FocusSessionPreset::AppPair{"A", "NA"}));
    QCOMPARE(pairs.at(1), (FocusSessionPreset::AppPair{"B", "B"}));
    QCOMPARE(pairs.at(2), (FocusSessionPreset::AppPair{"A", "A"}));
  }

  void normalizesListsAndName_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("output");
    // Trimming and lower-casing come before the search for duplicates, which is why both spellings
    // of zeta.example become one entry.
    QTest::newRow("domains lower-cased, deduplicated, sorted")
        << "domains" << QStringList{" Zeta.example", "zeta.example", "mu.example", ""}
        << QStringList{"mu.example", "zeta.example"};
    QTest::newRow("domains with line breaks") << "domains" << QStringList{"\tA.example\n", "a.EXAMPLE"}
                                              << QStringList{"a.example"};
    // Unlike domains, these are neither sorted nor lower-cased: com.b stays first, its repeat is
    // dropped, and COM.A remains beside com.a.
    QTest::newRow("system apps keep case and order") << "system" << QStringList{" com.b", "com.a", "com.b", "COM.A", " "}
                                                     << QStringList{"com.b", "com.a", "COM.A"};
    QTest::newRow("blank name becomes empty") << "name" << QStringList{"   "} << QStringList{""};
    QTest::newRow("name trimmed") << "name" << QStringList{" Work\n"} << QStringList{"Work"};
  }
  void normalizesListsAndName() {
    QFETCH(QString, field);
    QFETCH(QStringList, input);
    QFETCH(QStringList, output);
    FocusSessionPreset p;
    p.id = QUuid::createUuid();
    p.createdAt = QDateTime::currentDateTimeUtc();
    // The field column picks which member gets the input. A row with any other word would check
    // just the ID and date below.
    if (field == "domains") p.blockedDomains = input;
    if (field == "system") p.excludedSystemAppBundleIDs = input;
    // A name is a single string, so its rows need exactly one entry in both lists.
    if (field == "name") p.name = input.first();
    const FocusSessionPreset n = p.normalizedForPersistence();
    if (field == "domains") QCOMPARE(n.blockedDomains, output);
    if (field == "system") QCOMPARE(n.excludedSystemAppBundleIDs, output);
    if (field == "name") QCOMPARE(n.name, output.first());
    // Cleaning must not give the preset a new identity or creation time.
    QCOMPARE(n.id, p.id);
    QCOMPARE(n.createdAt, p.createdAt);
  }
};

// Runs with a QCoreApplication but no GUI, so no display is needed.
QTEST_GUILESS_MAIN(PresetTest)
#include "tst_preset.moc"
