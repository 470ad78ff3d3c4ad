// Replays the property_list fuzz target's seed corpus through the same property check.
#include "../../fuzz/PropertyListProperty.h"
#include "platform/PropertyList.h"
#include "support/FuzzSeeds.h"

class TestPropertyListSeeds : public QObject {
  Q_OBJECT
 private slots:
  void seed_data() { FuzzSeeds::addRows(QFINDTESTDATA("../../fuzz/corpus/property_list")); }
  void seed() {
    QFETCH(QString, path);
    const QString violation = propertyListViolation(FuzzSeeds::read(path));
    QVERIFY2(violation.isEmpty(), qPrintable(violation));
  }
};

QTEST_APPLESS_MAIN(TestPropertyListSeeds)
#include "tst_propertylistseeds.moc"
