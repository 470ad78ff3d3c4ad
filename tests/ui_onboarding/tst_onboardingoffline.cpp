// The sign-in over the live account service when its backend cannot be
// reached: a refused connection and a time-out read as a failed connection on
// every account step (the e-mail and password steps have no code to check),
// and the user stays on the step to try again.
#include "../account/AccountFixture.h"
#include "account/KelvoSupabaseService.h"
#include "ui/onboarding/KelvoOnboardingFlowView.h"

#include <QTcpServer>
#include <QTest>

namespace {
using S = KelvoOnboardingFlowStep;

const QString kNoConnection = QStringLiteral("Could not connect. Check your internet connection and try again.");
const QString kTimedOut = QStringLiteral("The connection timed out. Check your internet connection and try again.");

// A loopback address nothing listens on: connecting to it is refused.
QUrl closedPort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost)) qFatal("no loopback port");
  const quint16 port = server.serverPort();
  server.close();
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}
}  // namespace

class TestOnboardingOffline : public QObject {
  Q_OBJECT

 private slots:
  void aFailedConnectionSaysSo_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("timesOut");
    QTest::addColumn<QString>("shown");
    const QList<std::pair<const char*, S>> steps{
        {"e-mail", S::email}, {"password", S::loginPassword}, {"code", S::signInCode}};
    for (const auto& [name, step] : steps) {
      QTest::addRow("%s, refused", name) << int(step) << false << kNoConnection;
      QTest::addRow("%s, timed out", name) << int(step) << true << kTimedOut;
    }
  }
  void aFailedConnectionSaysSo() {
    QFETCH(int, step);
    QFETCH(bool, timesOut);
    QFETCH(QString, shown);
    AccountFixture f;
    if (timesOut) {
      // The backend takes the request and never answers.
      for (const QString& route : {QStringLiteral("POST /auth/v1/otp"), AccountFixture::passwordRoute,
                                   AccountFixture::verifyRoute})
        f.backend.script(route, LoopbackBackend::Reply{200, {}, true});
      f.service->requester().setTimeoutMs(100);
    } else {
      f.address = closedPort();
    }
    KelvoOnboardingFlowView flow({KelvoOnboardingPresentationMode::authOnly, KelvoOnboardingAccountSetup::accountless,
                                  std::nullopt, std::make_shared<KelvoAuthAttemptAuthority>(), QStringLiteral("Kelvo")},
                                 KelvoOnboardingAccount::live(*f.service), f.clock);
    flow.setEmail(QStringLiteral("ann@example.com"));
    if (S(step) == S::loginPassword) {
      flow.goToLoginPassword();
      flow.setLoginPassword(QStringLiteral("correct horse"));
    } else if (S(step) == S::signInCode) {
      flow.goTo(S::signInCode);
      flow.setOtpCode(QStringLiteral("123456"));
    }
    QCOMPARE(flow.step(), S(step));
    QVERIFY(flow.canSubmitCurrentAuthStep());
    flow.primaryAuthAction();
    QVERIFY(flow.isAuthRequestInFlight());
    QVERIFY(spinUntil([&] { return !flow.isAuthRequestInFlight(); }));
    if (timesOut) QCOMPARE(f.backend.heldCount(), 1);  // it reached the backend, which kept it
    const auto message = flow.authMessage();
    QVERIFY(message);
    QCOMPARE(message->text, shown);
    QVERIFY(message->isError);
    QCOMPARE(flow.step(), S(step));
    QVERIFY(!f.storedSession());
    QVERIFY(flow.canSubmitCurrentAuthStep());  // the fields kept: try again
  }
};

QTEST_GUILESS_MAIN(TestOnboardingOffline)
#include "tst_onboardingoffline.moc"
