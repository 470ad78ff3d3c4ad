// Replays the website icon fuzz target's seed corpus through the same
// property check, so every seed (and every input added after a finding) is a
// regression test.
#include "../../fuzz/WebsiteIconProperty.h"
#include "support/FuzzSeeds.h"

#include <QtTest>

class TestWebsiteIconSeeds : public QObject {
  Q_OBJECT
 private slots:
  void seed_data() { FuzzSeeds::addRows(QFINDTESTDATA("../../fuzz/corpus/website_icon")); }
  void seed() {
    QFETCH(QString, path);
    const QString violation = websiteIconViolation(FuzzSeeds::read(path));
    QVERIFY2(violation.isEmpty(), qPrintable(violation));
  }

  // The icons among the seeds decode, so the hostile ones are refused for what they are.
  void iconSeedsDecode_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("icon");
    for (const char* name : {"png-16", "png-wide", "gif-1x1", "gif-screen-larger-than-frame", "jpeg-8",
                             "ico-bitmap-16", "ico-png-32", "ico-two-entries"})
      QTest::newRow(name) << QString::fromLatin1(name) << true;
    QTest::newRow("gif-screen-3000-frame-1") << "gif-screen-3000-frame-1" << false;
    QTest::newRow("ico-says-16-holds-png-1100") << "ico-says-16-holds-png-1100" << false;
  }
  void iconSeedsDecode() {
    QFETCH(QString, name);
    QFETCH(bool, icon);
    const QByteArray body = FuzzSeeds::read(QFINDTESTDATA("../../fuzz/corpus/website_icon/" + name));
    QCOMPARE(WebsiteIconDecoder::decode(body).has_value(), icon);
  }
};

QTEST_GUILESS_MAIN(TestWebsiteIconSeeds)
#include "tst_websiteiconseeds.moc"
