#include "session/FocusSessionManager.h"
#include "session/SessionDisplayFormatter.h"

#include <QTest>

class DisplayFormatTest : public QObject {
  Q_OBJECT

 private slots:
  void clockString_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00";
    QTest::newRow("59") << qint64(59) << "00:59";
    QTest::newRow("61") << qint64(61) << "01:01";
    QTest::newRow("3599") << qint64(3599) << "59:59";
    QTest::newRow("3600") << qint64(3600) << "1:00:00";
    QTest::newRow("3661") << qint64(3661) << "1:01:01";
    QTest::newRow("36000") << qint64(36000) << "10:00:00";
    QTest::newRow("a hundred hours") << qint64(360000 + 59) << "100:00:59";
    QTest::newRow("negative") << qint64(-5) << "00:00";
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "00:00";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "2562047788015215:30:07";
  }
  void clockString() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(SessionDisplayFormatter::clockString(seconds), text);
  }

  void formatSeconds_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0m";
    QTest::newRow("59") << qint64(59) << "0m";
    QTest::newRow("60") << qint64(60) << "1m";
    QTest::newRow("3599") << qint64(3599) << "59m";
    QTest::newRow("3600") << qint64(3600) << "1h 0m";
    QTest::newRow("3725") << qint64(3725) << "1h 2m";
    QTest::newRow("90000") << qint64(90000) << "25h 0m";
    QTest::newRow("a year") << qint64(365LL * 86400 + 61) << "8760h 1m";
    QTest::newRow("negative") << qint64(-30) << "0m";
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "0m";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "2562047788015215h 30m";
  }
  void formatSeconds() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(FocusSessionManager::formatSeconds(seconds), text);
  }
};

QTEST_GUILESS_MAIN(DisplayFormatTest)
#include "tst_displayformat.moc"
