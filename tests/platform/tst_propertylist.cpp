#include "platform/PropertyList.h"

#include <QtTest>

class TestPropertyList : public QObject {
  Q_OBJECT
 private slots:
  void binaryGoldenBytes() {
    // {"a": 1}: dict, key, integer; one-byte offsets and refs; table at 15.
    QVariantMap map{{"a", 1}};
    const QByteArray expected = QByteArray("bplist00") + QByteArray::fromHex(
        "d10102" "5161" "1001" "080b0d" "000000000000" "0101" "0000000000000003" "0000000000000000"
        "000000000000000f");
    QCOMPARE(PropertyList::binary(map).value(), expected);
  }

  void binaryIsDeterministicAndRejectsNonPlist() {
    const QVariantMap value{{"data", QByteArray("\x00\x01", 2)},
                            {"when", QDateTime::fromSecsSinceEpoch(978307200 + 10, Qt::UTC)},
                            {"list", QVariantList{1.5, true, QStringLiteral("é")}}};
    QCOMPARE(PropertyList::binary(value), PropertyList::binary(value));
    QVERIFY(!PropertyList::binary(QVariant::fromValue(QUrl("https://a.b"))));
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
    QVERIFY(back);
    QCOMPARE(back->value("data").toByteArray(), root.value("data").toByteArray());
    QCOMPARE(back->value("string").toString(), root.value("string").toString());
    QCOMPARE(back->value("integer").toLongLong(), -9007199254740993LL);
    QCOMPARE(back->value("real").toDouble(), 0.1);
    QCOMPARE(back->value("true").typeId(), int(QMetaType::Bool));
    QCOMPARE(back->value("false").toBool(), false);
    QCOMPARE(back->value("date").toDateTime(), root.value("date").toDateTime());
    QCOMPARE(PropertyList::kindOf(back->value("array")), PropertyList::Kind::Array);
    QCOMPARE(back->value("array").toList().size(), 3);
    QCOMPARE(back->value("dict").toMap().value("nested").toMap().value("k").toDouble(), 2.5);
  }

  void xmlReaderRejectsMalformed_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("empty") << QByteArray();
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
};

QTEST_APPLESS_MAIN(TestPropertyList)
#include "tst_propertylist.moc"
