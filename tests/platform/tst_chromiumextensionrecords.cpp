// What a Chromium profile's record files say of one extension, read from
// samples of those files as the browsers write them.
#include "platform/linux/ChromiumExtensionRecords.h"

#include <QTest>

Q_DECLARE_METATYPE(ChromiumExtensionState)

namespace {
const QString kID = QStringLiteral("imobodgpkdodhnneegeihablampmfckf");

// A record file holding an extension of the browser's own and, unless empty, this one's record.
QByteArray records(const QByteArray& record) {
  QByteArray settings = R"("mhjfbmdgcfjbbpaeojofohoefgiehjai":{"location":5,"disable_reasons":[]})";
  if (!record.isEmpty()) settings += ",\"" + kID.toLatin1() + "\":" + record;
  return R"({"browser":{"has_seen_welcome_page":true},"extensions":{"settings":{)" + settings + "}}}";
}
}  // namespace

class TestChromiumExtensionRecords : public QObject {
  Q_OBJECT
 private slots:
  void stateIn_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<ChromiumExtensionState>("state");
    QTest::addColumn<bool>("loadedByCommandLine");  // the browser's command line loads it now
    using S = ChromiumExtensionState;
    // Loaded from a folder by the command line, as Debian's launcher loads it.
    QTest::newRow("on, loaded from the command line")
        << records(R"({"location":8,"creation_flags":38,"disable_reasons":[],"path":"/usr/share/kelvo/browser-extension"})")
        << S::on << true;
    QTest::newRow("on, allowed in private windows")
        << records(R"({"location":8,"disable_reasons":[],"incognito":true})") << S::on << true;
    // The record stays in the profile after that run: a browser started without the switch has no such extension.
    QTest::newRow("a command-line load's record, left from an earlier run")
        << records(R"({"location":8,"creation_flags":38,"disable_reasons":[],"path":"/usr/share/kelvo/browser-extension"})")
        << S::absent << false;
    QTest::newRow("an unpacked extension's record, the command line loading none")
        << records(R"({"location":4,"disable_reasons":[]})") << S::on << false;
    // What the browser writes after "Allow in Incognito" reloaded it while Developer mode is off.
    QTest::newRow("turned off by the browser until Developer mode")
        << records(R"({"location":4,"disable_reasons":[16777216],"incognito":true})") << S::offUntilDeveloperMode << false;
    QTest::newRow("the same, as a bit mask (older browsers)")
        << records(R"({"location":4,"disable_reasons":16777216})") << S::offUntilDeveloperMode << false;
    // Developer mode alone does not bring back one the user turned off as well.
    QTest::newRow("turned off by the user and by the browser")
        << records(R"({"location":4,"disable_reasons":[1,16777216]})") << S::off << false;
    QTest::newRow("turned off by the user and by the browser, as a bit mask")
        << records(R"({"location":4,"disable_reasons":16777217})") << S::off << false;
    QTest::newRow("turned off by the user") << records(R"({"location":4,"disable_reasons":[1]})") << S::off << false;
    QTest::newRow("turned off, as older browsers record it") << records(R"({"location":4,"state":0})") << S::off << false;
    QTest::newRow("a reason this program does not know")
        << records(R"({"location":4,"disable_reasons":["later"]})") << S::off << false;
    QTest::newRow("on, as older browsers record it") << records(R"({"location":4,"state":1})") << S::on << false;
    QTest::newRow("not installed in the profile") << records({}) << S::absent << false;
    QTest::newRow("a record that is no object") << records("true") << S::absent << false;
    QTest::newRow("no extensions at all") << QByteArray(R"({"browser":{}})") << S::absent << false;
    QTest::newRow("an empty file") << QByteArray() << S::absent << false;
    QTest::newRow("a file cut off while written")
        << records(R"({"location":4,"disable_reasons":[16777216]})").chopped(5) << S::absent << false;
  }
  void stateIn() {
    QFETCH(QByteArray, content);
    QFETCH(ChromiumExtensionState, state);
    QFETCH(bool, loadedByCommandLine);
    QCOMPARE(ChromiumExtensionRecords::stateIn(content, kID, loadedByCommandLine), state);
  }

  // The records of several profiles, or a profile's two files: on anywhere is on, and the
  // browser's own reason wins over a plain off, so its fix is the one given.
  void theStrongestStateCounts() {
    using S = ChromiumExtensionState;
    using ChromiumExtensionRecords::strongest;
    QCOMPARE(strongest(S::absent, S::off), S::off);
    QCOMPARE(strongest(S::off, S::offUntilDeveloperMode), S::offUntilDeveloperMode);
    QCOMPARE(strongest(S::offUntilDeveloperMode, S::off), S::offUntilDeveloperMode);
    QCOMPARE(strongest(S::offUntilDeveloperMode, S::on), S::on);
    QCOMPARE(strongest(S::on, S::absent), S::on);
  }
};

QTEST_GUILESS_MAIN(TestChromiumExtensionRecords)
#include "tst_chromiumextensionrecords.moc"
