// Replays the fuzz target's seed corpus through the same property check, so
// every seed (and every crash input added to the corpus) is a regression test.
#include "../../fuzz/DomainNormalizeProperty.h"

#include <QDir>
#include <QtTest>

class TestDomainNormalizerSeeds : public QObject {
  Q_OBJECT
 private slots:
  void seed_data() {
    QTest::addColumn<QString>("path");
    const QString corpus = QFINDTESTDATA("../../fuzz/corpus/domain_normalize");
    QVERIFY2(!corpus.isEmpty(), "seed corpus fuzz/corpus/domain_normalize not found");
    const QFileInfoList files = QDir(corpus).entryInfoList(QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), "seed corpus is empty");
    for (const QFileInfo& file : files) QTest::newRow(qPrintable(file.fileName())) << file.absoluteFilePath();
  }
  void seed() {
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString violation = domainNormalizeViolation(file.readAll());
    QVERIFY2(violation.isEmpty(), qPrintable(violation));
  }
};

QTEST_APPLESS_MAIN(TestDomainNormalizerSeeds)
#include "tst_domainnormalizerseeds.moc"
