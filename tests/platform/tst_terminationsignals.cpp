/*
 * Raises real SIGTERM and SIGHUP in the test process and checks that each reaches the installed
 * callback once, from the event loop, not during raise().
 */
#include "platform/TerminationSignals.h"

#include <QTest>
#include <csignal>

class TestTerminationSignals : public QObject {
  Q_OBJECT
 private slots:
  void signalsBecomeCallsOnTheMainLoop() {
    int calls = 0;
    QVERIFY(TerminationSignals::install([&] { ++calls; }));
    ::raise(SIGTERM);
    QCOMPARE(calls, 0);  // never inside the signal handler
    QTRY_COMPARE(calls, 1);
    ::raise(SIGHUP);
    QTRY_COMPARE(calls, 2);
  }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
