/*
 * Checks the property-list code by its results: the binary writer against fixed bytes, the XML
 * writer and reader by sending values through both and comparing what comes back. Values XML
 * cannot carry exactly have a set replacement, and damaged or overly nested input has to give an
 * empty result instead of a partial one. Each test slot stands alone and shares no state; a slot
 * ending in _data fills the table whose rows the slot of the same name then runs through one by
 * one.
 */
#include "platform/PropertyList.h"

#include <QTest>

class TestPropertyList : public QObject {
  Q_OBJECT
 private slots:
  void binaryGoldenBytes() {
    // {"a": 1}: dict, key, integer; one-byte offsets and refs; table at 15.
    QVariantMap map{{"a", 1}};
    // Offsets count from the start of the header: the dict at 8 takes three bytes (d1, key ref 01,
    // value ref 02), so the key is at 11 (0b), the integer at 13 (0d) and the table at 15 (0f).
    // The trailer then gives the offset and ref sizes, three objects, root object 0 and the
    // table's place.
    const QByteArray expected = QByteArray("bplist00") + QByteArray::fromHex(
        "d10102" "5161" "1001" "080b0d" "000000000000" "0101" "0000000000000003" "0000000000000000"
        "000000000000000f");
    QCOMPARE(PropertyList::binary(map).value(), expected);
  }

  void binaryIsDeterministicAndRejectsNonPlist() {
    // The length is given because the data starts with a zero byte, which would otherwise end it.
    const QVariantMap value{{"data", QByteArray("\x00\x01", 2)},
                            {"when", QDateTime::fromSecsSinceEpoch(978307200 + 10, Qt::UTC)},
                            {"list", QVariantList{1.5, true, QStringLiteral("é")}}};
    QCOMPARE(PropertyList::binary(value), PropertyList::binary(value));
    QVERIFY(!PropertyList::binary(QVariant::fromValue(QUrl("https://a.b"))));
    // The unsupported value sits inside a list: one bad element fails the entire encoding.
    QVERIFY(!PropertyList::binary(QVariantList{QVariant::fromValue(QSize(1, 2))}));
  }

  void xmlRoundTripKeepsEveryType() {
    const QVariantMap root{
        {"data", QByteArray("\x00\xff<&>", 5)},
        {"string", QStringLiteral("Grüße <b>&</b>")},
        {"integer", qint64(-9007199254740993LL)},
        {"real", 0.1},
        {"true", true},
        {"false", false},
        {"date", QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC)},
        {"array", QVariantList{1, QStringLiteral("x"), QVariantList{}}},
        {"dict", QVariantMap{{"nested", QVariantMap{{"k", 2.5}}}}},
    };
    const auto back = PropertyList::fromXml(PropertyList::toXml(root));
    // A failed check returns from the test here, so the lines below can dereference the result.
    QVERIFY(back);
    QCOMPARE(back->value("data").toByteArray(), root.value("data").toByteArray());
    QCOMPARE(back->value("string").toString(), root.value("string").toString());
    // This is -(2^53 + 1), which a double cannot hold: a detour through floating point would give
    // ...992.
    QCOMPARE(back->value("integer").toLongLong(), -9007199254740993LL);
    QCOMPARE(back->value("real").toDouble(), 0.1);
    // The type is checked, not just the value, because an integer 1 would also convert to true.
    QCOMPARE(back->value("true").typeId(), int(QMetaType::Bool));
    QCOMPARE(back->value("false").toBool(), false);
    // The date has 123 milliseconds, so a form cut to whole seconds would fail here.
    QCOMPARE(back->value("date").toDateTime(), root.value("date").toDateTime());
    QCOMPARE(PropertyList::kindOf(back->value("array")), PropertyList::Kind::Array);
    // The third element is an empty array, which must not be dropped.
    QCOMPARE(back->value("array").toList().size(), 3);
    QCOMPARE(back->value("dict").toMap().value("nested").toMap().value("k").toDouble(), 2.5);
  }

  // One odd text must never make the whole settings file unreadable.
  void xmlTextRoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack");
    // One character beyond the 16-bit range, so the string holds two code units; left(1) and
    // right(1) below each take one half of the pair.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8C\xB2");
    const QString fffd(QChar::ReplacementCharacter);
    // An XML parser turns a literal carriage return into a newline, so these survive only if
    // written as character references.
    QTest::newRow("carriage returns") << QStringLiteral("a\r\nb\rc") << QStringLiteral("a\r\nb\rc");
    QTest::newRow("tabs, newlines, edge spaces") << QStringLiteral(" \ta\n ") << QStringLiteral(" \ta\n ");
    QTest::newRow("surrogate pair") << (emoji + "x") << (emoji + "x");
    QTest::newRow("unpaired high surrogate") << (emoji.left(1) + "x") << (fffd + "x");
    QTest::newRow("unpaired low surrogate") << ("x" + emoji.right(1)) << ("x" + fffd);
    // The literal is split because "\x01b" would be read as one hex escape.
    QTest::newRow("control character") << QStringLiteral("a\x01" "b") << ("a" + fffd + "b");
    QTest::newRow("noncharacter") << QString(QChar(0xFFFE)) << fffd;
  }
  void xmlTextRoundTrip() {
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    // The text serves as a value and as a key, since both are written as XML text; "z" shows that
    // the entries after it are still read.
    const QVariantMap root{{"a", text}, {text, 1}, {"z", QStringLiteral("after")}};
    const auto back = PropertyList::fromXml(PropertyList::toXml(root));
    QVERIFY(back);
    QCOMPARE(back->value("a").toString(), readBack);
    QCOMPARE(back->value(readBack).toInt(), 1);
    QCOMPARE(back->value("z").toString(), QStringLiteral("after"));
  }

  // Keys that XML can only write alike are one key in the file, the first in
  // order, and the file reads back to itself.
  void keysWrittenAlikeAreOneKey() {
    const QString fffd(QChar::ReplacementCharacter);
    // The map sorts these as \x01, \x02, U+FFFD, so three keys share one written form and the
    // value 1 wins.
    const QVariantMap root{{QStringLiteral("a\x01"), 1}, {QStringLiteral("a\x02"), 2}, {"a" + fffd, 3}, {"b", 4}};
    const QByteArray xml = PropertyList::toXml(root);
    QCOMPARE(xml.count("<key>"), 2);
    const auto back = PropertyList::fromXml(xml);
    QVERIFY(back);
    QCOMPARE(*back, (QVariantMap{{"a" + fffd, 1}, {"b", 4}}));
    QCOMPARE(PropertyList::toXml(*back), xml);
    // Written in the order they read back in: "a\x01" sorts before "a~", its
    // written form "a\uFFFD" after it.
    const QByteArray reordered = PropertyList::toXml(QVariantMap{{QStringLiteral("a\x01"), 1}, {"a~", 2}});
    QVERIFY(reordered.indexOf("<key>a~</key>") < reordered.indexOf(("<key>a" + fffd).toUtf8()));
    QCOMPARE(PropertyList::toXml(*PropertyList::fromXml(reordered)), reordered);
  }

  // Dates the XML form cannot write are not property-list values.
  void datesNeedFourDigitYears_data() {
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<bool>("valid");
    QTest::newRow("year 1") << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC) << true;
    QTest::newRow("year 9999") << QDateTime(QDate(9999, 12, 31), QTime(23, 59), Qt::UTC) << true;
    // Qt has no year 0, so this is the day just before the first valid one.
    QTest::newRow("before year 1") << QDateTime(QDate(-1, 12, 31), QTime(0, 0), Qt::UTC) << false;
    QTest::newRow("year 10000") << QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC) << false;
    QTest::newRow("invalid") << QDateTime() << false;
  }
  void datesNeedFourDigitYears() {
    QFETCH(QDateTime, date);
    QFETCH(bool, valid);
    QCOMPARE(PropertyList::isValid(date), valid);
    // Validity reaches into containers: a list is only as valid as the date in it.
    QCOMPARE(PropertyList::isValid(QVariantList{date}), valid);
    if (!valid) return;
    const auto back = PropertyList::fromXml(PropertyList::toXml({{"d", date}}));
    QVERIFY(back);
    QCOMPARE(back->value("d").toDateTime(), date);
  }

  void xmlReaderRejectsMalformed_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("empty") << QByteArray();
    // Ends in the middle of a tag, after a complete key.
    QTest::newRow("truncated") << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><inte");
    QTest::newRow("not a plist") << QByteArray("<html><body/></html>");
    QTest::newRow("bad integer") << QByteArray("<plist><dict><key>a</key><integer>x</integer></dict></plist>");
    QTest::newRow("value without key") << QByteArray("<plist><dict><string>a</string></dict></plist>");
    QTest::newRow("unknown element") << QByteArray("<plist><dict><key>a</key><blob/></dict></plist>");
  }
  void xmlReaderRejectsMalformed() {
    QFETCH(QByteArray, xml);
    QVERIFY(!PropertyList::fromXml(xml));
  }

  // A damaged settings file nested far too deep is rejected, not read by
  // recursing until the stack runs out; the deepest allowed nesting reads.
  void xmlReaderLimitsNesting_data() {
    QTest::addColumn<int>("arrays");
    QTest::addColumn<bool>("reads");
    // The root dict takes one level itself, which leaves one fewer than the limit for arrays.
    QTest::newRow("deepest allowed") << PropertyList::kMaxXmlDepth - 1 << true;
    QTest::newRow("one too deep") << PropertyList::kMaxXmlDepth << false;
    QTest::newRow("stack-exhausting") << 500000 << false;
  }
  void xmlReaderLimitsNesting() {
    QFETCH(int, arrays);
    QFETCH(bool, reads);
    const QByteArray xml = "<plist version=\"1.0\"><dict><key>a</key>" + QByteArray("<array>").repeated(arrays) +
                           QByteArray("</array>").repeated(arrays) + "</dict></plist>";
    const auto read = PropertyList::fromXml(xml);
    QCOMPARE(read.has_value(), reads);
    // The deepest value that reads must also be writable, and come back equal.
    if (reads) QCOMPARE(PropertyList::fromXml(PropertyList::toXml(*read)), read);
  }
};

QTEST_APPLESS_MAIN(TestPropertyList)
#include "tst_propertylist.moc"
