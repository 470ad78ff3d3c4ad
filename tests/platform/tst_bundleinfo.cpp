// The program's information list: the name, version and build with their
// fallbacks, and service addresses that only count over https.
#include <QTest>

#include "platform/BundleInfo.h"
#include "platform/fake/FakeBundleInfo.h"

namespace {
// Adds a second table to the fake, so a row can give one key a plain and a localised value at
// once.
class LocalizedBundleInfo : public FakeBundleInfo {
 public:
  QVariantMap localized;
  QVariant localizedInfoValue(const QString& key) const override {
    // A key missing here falls through to the plain value. Presence decides, so an empty localised
    // string would still hide the plain one.
    return localized.contains(key) ? localized.value(key) : infoValue(key);
  }
};
}  // namespace

// Qt Test pairs each test with its _data function and runs it once per row. The info object is
// built inside the test, so no row sees another's values.
class TestBundleInfo : public QObject {
  Q_OBJECT
 private slots:
  void displayName_data() {
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QVariantMap>("localized");
    QTest::addColumn<QString>("expected");
    const QString dn = BundleInfo::displayNameKey, n = BundleInfo::nameKey;
    QTest::newRow("name only") << QVariantMap{{n, "Kelvo Beta"}} << QVariantMap{} << "Kelvo Beta";
    // With both keys missing the result is a fixed name, not an empty string.
    QTest::newRow("neither") << QVariantMap{} << QVariantMap{} << "Kelvo";
    QTest::newRow("display name wins") << QVariantMap{{dn, "K"}, {n, "Kelvo"}} << QVariantMap{} << "K";
    QTest::newRow("localised display name wins") << QVariantMap{{dn, "K"}} << QVariantMap{{dn, "Ké"}} << "Ké";
    // The number 3 is not turned into "3": a value of the wrong type counts as missing, and the
    // lookup goes on to the name key.
    QTest::newRow("display name not text") << QVariantMap{{dn, 3}, {n, "Kelvo N"}} << QVariantMap{} << "Kelvo N";
    // Only a missing or non-text value moves the lookup on; an empty string ends it.
    QTest::newRow("empty text is text") << QVariantMap{{dn, ""}, {n, "Kelvo"}} << QVariantMap{} << "";
  }
  void displayName() {
    QFETCH(QVariantMap, values);
    QFETCH(QVariantMap, localized);
    QFETCH(QString, expected);
    LocalizedBundleInfo info;
    info.values = values;
    info.localized = localized;
    QCOMPARE(info.appDisplayName(), expected);
  }

  void versionAndBuild_data() {
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");
    QTest::newRow("both text") << QVariantMap{{BundleInfo::versionKey, "2.0"}, {BundleInfo::buildNumberKey, "91"}}
                               << "2.0" << "91";
    // The build is rejected for its type, while the version is "?" because its key is absent.
    QTest::newRow("build stored as a number") << QVariantMap{{BundleInfo::buildNumberKey, 91}} << "?" << "?";
    QTest::newRow("no information") << QVariantMap{} << "?" << "?";
  }
  void versionAndBuild() {
    QFETCH(QVariantMap, values);
    FakeBundleInfo info;
    info.values = values;
    // QTEST compares with the named column of the current row, so the expected values need no
    // QFETCH.
    QTEST(info.appVersion(), "version");
    QTEST(info.buildNumber(), "build");
  }

  void httpsAddress_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("https") << QVariant("https://assets.kelvo.app/") << "https://assets.kelvo.app/";
    QTest::newRow("plain http") << QVariant("http://assets.kelvo.app/") << "";
    QTest::newRow("file") << QVariant("file:///etc/passwd") << "";
    // The scheme is right but the host between the slashes is empty, which is enough to refuse it.
    QTest::newRow("no host") << QVariant("https:///x") << "";
    QTest::newRow("not text") << QVariant(42) << "";
    QTest::newRow("absent") << QVariant() << "";
  }
  void httpsAddress() {
    QFETCH(QVariant, value);
    FakeBundleInfo info;
    // The absent row holds an invalid QVariant; its key is left out of the table altogether.
    if (value.isValid()) info.values.insert(BundleInfo::supabaseURLKey, value);
    QTEST(info.httpsAddress(BundleInfo::supabaseURLKey).toString(), "expected");
  }

  void builtValuesAreComplete() {
    // The live table: a name, and every service address it ships is https.
    const BundleInfo& info = BundleInfo::main();
    QCOMPARE(info.appDisplayName(), QStringLiteral("Kelvo"));
    QVERIFY(info.appVersion() != QStringLiteral("?"));
    // A missing address and one that is not https both come back empty, so one check covers both.
    for (const QString& key : {BundleInfo::natureSoundsBaseURLKey, BundleInfo::supabaseURLKey})
      QVERIFY2(!info.httpsAddress(key).isEmpty(), qPrintable(key));
    QVERIFY(!info.text(BundleInfo::supportEmailKey).isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestBundleInfo)
#include "tst_bundleinfo.moc"
