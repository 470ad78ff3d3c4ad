/*
 * Checks the two decisions made when the app is asked to quit during a focus session: who is
 * behind the quit, and what the confirmation says. quitSource() maps an optional four-character
 * reason code and an update flag to user, system or update. quitConfirmation() turns the session's
 * total and remaining seconds into a title and message. Both depend on their arguments alone, so
 * each test is a table of inputs with the expected result and needs no set-up.
 */
#include "session/FocusSessionQuit.h"

#include <QTest>

using namespace FocusSessionQuit;
// QTest::addColumn and QFETCH carry values through Qt's meta-type system, so both types are
// declared before the tables use them.
Q_DECLARE_METATYPE(FocusSessionQuit::QuitSource)
Q_DECLARE_METATYPE(std::optional<quint32>)

class TestSessionQuit : public QObject {
  Q_OBJECT
 private slots:
  void source_data() {
    QTest::addColumn<std::optional<quint32>>("reason");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QuitSource>("expected");
    QTest::newRow("no reason") << std::optional<quint32>() << false << QuitSource::user;
    QTest::newRow("shut") << std::optional<quint32>(kShutDown) << false << QuitSource::system;
    QTest::newRow("rest") << std::optional<quint32>(kRestart) << false << QuitSource::system;
    QTest::newRow("logo") << std::optional<quint32>(kLogOut) << false << QuitSource::system;
    QTest::newRow("rlgo") << std::optional<quint32>(kReallyLogOut) << false << QuitSource::system;
    // A reason that is present but not one of the four above counts as the user's own quit, just
    // like no reason.
    QTest::newRow("other code") << std::optional<quint32>(fourCharCode("quia")) << false << QuitSource::user;
    // The update flag is decided first and outranks even a shutdown code.
    QTest::newRow("shut during update") << std::optional<quint32>(kShutDown) << true << QuitSource::update;
    QTest::newRow("none during update") << std::optional<quint32>() << true << QuitSource::update;
  }
  void source() {
    QFETCH(std::optional<quint32>, reason);
    QFETCH(bool, update);
    QFETCH(QuitSource, expected);
    QCOMPARE(quitSource(reason, update), expected);
  }

  void confirmation_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<QString>("message");
    const QString clause = "Quitting Kelvo ends it and turns blocking off.";
    // A total of zero means no limit, and the remaining 500 seconds are then ignored.
    QTest::newRow("no limit") << qint64(0) << qint64(500) << "This session has no time limit. " + clause;
    QTest::newRow("45 s") << qint64(1500) << qint64(45) << "45 seconds left in this session. " + clause;
    QTest::newRow("1 s") << qint64(1500) << qint64(1) << "1 second left in this session. " + clause;
    // A session already past its end shows 0 seconds, not a negative count.
    QTest::newRow("negative") << qint64(1500) << qint64(-5) << "0 seconds left in this session. " + clause;
    QTest::newRow("one hour") << qint64(7200) << qint64(3600) << "1 hour left in this session. " + clause;
    // 3725 s is one hour and 125 s, which gives 2 minutes with 5 s dropped. A whole hour, as in
    // the row above, names no minutes.
    QTest::newRow("hour and minutes") << qint64(7200) << qint64(3725) << "1 hour, 2 minutes left in this session. " + clause;
    // Left-over seconds are dropped once a minute or more remains.
    QTest::newRow("59 min 59 s") << qint64(7200) << qint64(3599) << "59 minutes left in this session. " + clause;
    QTest::newRow("1 min 59 s") << qint64(7200) << qint64(119) << "1 minute left in this session. " + clause;
    // 360000 / 3600 = 100: hours are the largest unit and do not turn into days.
    QTest::newRow("many hours") << qint64(400000) << qint64(360000) << "100 hours left in this session. " + clause;
  }
  void confirmation() {
    QFETCH(qint64, total);
    QFETCH(qint64, remaining);
    QFETCH(QString, message);
    const auto c = quitConfirmation(total, remaining, "Kelvo");
    QCOMPARE(c.title, QStringLiteral("End your focus session and quit?"));
    QCOMPARE(c.message, message);
  }
};

QTEST_APPLESS_MAIN(TestSessionQuit)
#include "tst_sessionquit.moc"
