// Replays the fuzz target's seed corpus through the same property check, so
// every seed (and every crash input added to the corpus) is a regression test.
#include "../../fuzz/DomainNormalizeProperty.h"
#include "support/FuzzSeeds.h"

#include <QTest>

class TestDomainNormalizerSeeds : public QObject {
  Q_OBJECT
 private slots:
  void seed_data() { FuzzSeeds::addRows(QFINDTESTDATA("../../fuzz/corpus/domain_normalize")); }
  void seed() {
    QFETCH(QString, path);
    const QString violation = domainNormalizeViolation(FuzzSeeds::read(path));
    QVERIFY2(violation.isEmpty(), qPrintable(violation));
  }
};

QTEST_APPLESS_MAIN(TestDomainNormalizerSeeds)
#include "tst_domainnormalizerseeds.moc"
