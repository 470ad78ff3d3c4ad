/*
 * Checks how KelvoRuntime::isUnitTesting() weighs two environment variables: KELVO_UNIT_TESTS has
 * to be exactly "1", while XCTestConfigurationFilePath counts as soon as it is set, even when
 * empty. Each row sets or unsets both before asking, and cleanup() then puts the process back into
 * unit-test mode.
 */
#include "platform/KelvoRuntime.h"

#include <QTest>

// The run-mode switch reads the environment at every use.
class TestKelvoRuntime : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() {
    qputenv("KELVO_UNIT_TESTS", "1");
    qunsetenv("XCTestConfigurationFilePath");
  }

  void unitTestMode_data() {
    QTest::addColumn<QVariant>("switchValue");  // absent when invalid
    QTest::addColumn<QVariant>("runnerValue");
    QTest::addColumn<bool>("expected");
    // A default QVariant is invalid and stands for an unset variable, which keeps it distinct from
    // QVariant(""), a variable set to nothing.
    const QVariant absent;
    QTest::newRow("switch is 1") << QVariant("1") << absent << true;
    QTest::newRow("switch is true") << QVariant("true") << absent << false;
    QTest::newRow("switch is 0") << QVariant("0") << absent << false;
    QTest::newRow("switch is 1 with a space") << QVariant("1 ") << absent << false;
    QTest::newRow("switch empty") << QVariant("") << absent << false;
    QTest::newRow("nothing set") << absent << absent << false;
    QTest::newRow("runner variable, empty") << absent << QVariant("") << true;
    // The runner variable wins here even though the switch says 0.
    QTest::newRow("runner variable, any value") << QVariant("0") << QVariant("/tmp/x.xctestconfiguration") << true;
  }
  void unitTestMode() {
    QFETCH(QVariant, switchValue);
    QFETCH(QVariant, runnerValue);
    QFETCH(bool, expected);
    // Both variables are written or removed for every row, so nothing inherited from the
    // environment can decide the result.
    if (switchValue.isValid())
      qputenv("KELVO_UNIT_TESTS", switchValue.toByteArray());
    else
      qunsetenv("KELVO_UNIT_TESTS");
    if (runnerValue.isValid())
      qputenv("XCTestConfigurationFilePath", runnerValue.toByteArray());
    else
      qunsetenv("XCTestConfigurationFilePath");
    QCOMPARE(KelvoRuntime::isUnitTesting(), expected);
  }
};

QTEST_APPLESS_MAIN(TestKelvoRuntime)
#include "tst_kelvoruntime.moc"
