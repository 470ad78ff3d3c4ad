// Replays the stored_json fuzz target's seed corpus through the same property check.
#include "../../fuzz/StoredJsonProperty.h"
#include "session/FocusScheduleRule.h"
#include "session/FocusHistoryManager.h"
#include "session/FocusSessionPreset.h"
#include "support/FuzzSeeds.h"

class TestStoredJsonSeeds : public QObject {
  Q_OBJECT
 private slots:
  void seed_data() { FuzzSeeds::addRows(QFINDTESTDATA("../../fuzz/corpus/stored_json")); }
  void seed() {
    QFETCH(QString, path);
    const QString violation = storedJsonViolation(FuzzSeeds::read(path));
    QVERIFY2(violation.isEmpty(), qPrintable(violation));
  }
};

QTEST_APPLESS_MAIN(TestStoredJsonSeeds)
#include "tst_storedjsonseeds.moc"
