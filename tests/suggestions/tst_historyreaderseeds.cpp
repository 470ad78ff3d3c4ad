// Replays the history reader fuzz target's seed corpus through the same
// property check, so every seed (and every crash input added) is a regression test.
#include "../../fuzz/HistoryReadProperty.h"
#include "support/FuzzSeeds.h"

#include <QTest>

class TestHistoryReaderSeeds : public QObject {
  Q_OBJECT
 private slots:
  void seed_data() { FuzzSeeds::addRows(QFINDTESTDATA("../../fuzz/corpus/history_reader")); }
  void seed() {
    QFETCH(QString, path);
    const QString violation = historyReadViolation(FuzzSeeds::read(path));
    QVERIFY2(violation.isEmpty(), qPrintable(violation));
  }

  // The valid seeds are read, so the damaged ones are damage, not a broken fixture.
  void validSeedsGiveDomains_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("chromium") << "chromium-valid";
    QTest::newRow("safari") << "safari-valid";
    QTest::newRow("wal header with side files") << "chromium-wal-header-with-sidecars";
  }
  void validSeedsGiveDomains() {
    QFETCH(QString, name);
    QFile file(QFINDTESTDATA("../../fuzz/corpus/history_reader/" + name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    QTemporaryDir dir;
    const bool safari = quint8(input.at(0)) & 1;
    const QString database = dir.filePath(safari ? "History.db" : "History");
    QFile out(database);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(input.mid(1));
    out.close();
    if (quint8(input.at(0)) & 2) {
      QFile(database + "-wal").open(QIODevice::WriteOnly);
      QFile(database + "-shm").open(QIODevice::WriteOnly);
    }
    BrowserHistoryProfile p{safari ? BrowserHistoryBrowser::safari : BrowserHistoryBrowser::chrome, "Default",
                            "Default", dir.path(), QUuid::createUuid(), std::nullopt};
    BrowserHistoryReadControl control(5);
    const auto result =
        BrowserHistoryReader::readSynchronously(p, QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC), control);
    QVERIFY2(result.ok(), result.ok() ? "" : BrowserHistoryReadErrors::name(result.error()));
    QVERIFY(!result.value().suggestions.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestHistoryReaderSeeds)
#include "tst_historyreaderseeds.moc"
