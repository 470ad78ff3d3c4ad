// Replays the extension_message fuzz target's seed corpus through the same property check.
#include "../../fuzz/ExtensionMessageProperty.h"
#include "platform/BrowserExtensionProtocol.h"
#include "support/FuzzSeeds.h"

class TestExtensionMessageSeeds : public QObject {
  Q_OBJECT
 private slots:
  void seed_data() { FuzzSeeds::addRows(QFINDTESTDATA("../../fuzz/corpus/extension_message")); }
  void seed() {
    QFETCH(QString, path);
    const QString violation = extensionMessageViolation(FuzzSeeds::read(path));
    QVERIFY2(violation.isEmpty(), qPrintable(violation));
  }
};

QTEST_APPLESS_MAIN(TestExtensionMessageSeeds)
#include "tst_extensionmessageseeds.moc"
