// Replays the desktop_entry fuzz target's seed corpus through the same property check.
#include "../../fuzz/DesktopEntryProperty.h"
#include "platform/linux/DesktopEntry.h"
#include "support/FuzzSeeds.h"

class TestDesktopEntrySeeds : public QObject {
  Q_OBJECT
 private slots:
  void seed_data() { FuzzSeeds::addRows(QFINDTESTDATA("../../fuzz/corpus/desktop_entry")); }
  void seed() {
    QFETCH(QString, path);
    const QString violation = desktopEntryViolation(FuzzSeeds::read(path));
    QVERIFY2(violation.isEmpty(), qPrintable(violation));
  }
};

QTEST_APPLESS_MAIN(TestDesktopEntrySeeds)
#include "tst_desktopentryseeds.moc"
