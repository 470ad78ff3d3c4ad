// Replays the history reader fuzz target's seed corpus through the same
// property check, so every seed (and every crash input added) is a regression test.
#include "../../fuzz/HistoryReadProperty.h"

#include <QtTest>

class TestHistoryReaderSeeds : public QObject {
  Q_OBJECT
 private slots:
  void seed_data() {
    QTest::addColumn<QString>("path");
    const QString corpus = QFINDTESTDATA("../../fuzz/corpus/history_reader");
    QVERIFY2(!corpus.isEmpty(), "seed corpus fuzz/corpus/history_reader not found");
    const QFileInfoList files = QDir(corpus).entryInfoList(QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), "seed corpus is empty");
    for (const QFileInfo& file : files) QTest::newRow(qPrintable(file.fileName())) << file.absoluteFilePath();
  }
  void seed() {
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString violation = historyReadViolation(file.readAll());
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
