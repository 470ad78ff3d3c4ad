// The sign-in over the main window against the real account service on a
// loopback backend: the screen, the navigation model and the service share
// one attempt authority, so a sign-in the window dropped stores no session
// and shows nothing, while one left alone signs the user in.
#include <QTest>

#include "account/AccountFixture.h"
#include "app/onboarding/OnboardingFlowWindow.h"
#include "ui/main/KelvoAppNavigationModel.h"

class TestOnboardingSignIn : public QObject {
  Q_OBJECT

  std::unique_ptr<AccountFixture> f;
  // The code checks the service answered, to wait for their end.
  QList<AccountFuture<Done>> checks;

  std::unique_ptr<OnboardingFlowScreen> signInScreen() {
    auto account = KelvoOnboardingAccount::live(*f->service);
    account.verifyEmailOTP = [this, verify = account.verifyEmailOTP](const QString& email, const QString& code,
                                                                     KelvoOnboardingAccount::Attempt attempt,
                                                                     KelvoOnboardingAccount::Authority authority) {
      auto check = verify(email, code, attempt, std::move(authority));
      checks << check;
      return check;
    };
    return std::make_unique<OnboardingFlowScreen>(
        OnboardingFlowScreen::Options{KelvoOnboardingPresentationMode::authOnly,
                                      KelvoOnboardingAccountSetup::accountless,
                                      KelvoSignInPrompt{QStringLiteral("ann@example.com")}, QStringLiteral("Kelvo")},
        std::move(account), f->clock);
  }

  // The flow sits on the code step with six digits and the check sent, its reply held.
  void sendCode(KelvoOnboardingFlowView& flow) {
    f->backend.answer(QStringLiteral("POST /auth/v1/otp"), 200, "{}");
    flow.primaryAuthAction();
    QVERIFY(QTest::qWaitFor([&] { return flow.step() == KelvoOnboardingFlowStep::signInCode; }));
    f->backend.answer(AccountFixture::verifyRoute, 200,
                      AccountFixture::tokens("a1", "r1", 3600, "user-1", "ann@example.com"), /*hold=*/true);
    flow.setOtpCode(QStringLiteral("123456"));
    flow.primaryAuthAction();
    QVERIFY(QTest::qWaitFor([&] { return f->backend.heldCount() == 1; }));
  }

 private slots:
  void init() {
    checks.clear();
    f = std::make_unique<AccountFixture>();
  }
  void cleanup() { f.reset(); }

  void aDroppedSignInStoresNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("dismissed by the window") << "dismiss";
    QTest::newRow("replaced by another sign-in") << "replace";
    QTest::newRow("another address") << "goToEmail";
  }
  void aDroppedSignInStoresNothing() {
    QFETCH(QString, how);
    KelvoAppNavigationModel navigation;
    auto screen = signInScreen();
    auto other = signInScreen();
    int finished = 0;
    screen->onFinished = [&finished] { ++finished; };
    navigation.presentAuthentication(screen.get());
    KelvoOnboardingFlowView& flow = screen->flow();
    sendCode(flow);
    if (how == u"dismiss") navigation.dismissAuthentication();
    else if (how == u"replace") navigation.presentAuthentication(other.get());
    else flow.goToEmail();
    f->backend.releaseHeld();
    QVERIFY(QTest::qWaitFor([&] { return checks.last().isFinished(); }));
    QVERIFY(checks.last().result().error().isCancellation());
    QVERIFY(!f->service->session());
    QVERIFY(!f->storedSession());
    QCOMPARE(finished, 0);
    QVERIFY(!flow.authErrorMessage());
    navigation.dismissAuthentication();
  }

  void aSignInLeftAloneSignsIn() {
    KelvoAppNavigationModel navigation;
    auto screen = signInScreen();
    int finished = 0;
    screen->onFinished = [&finished] { ++finished; };
    navigation.presentAuthentication(screen.get());
    sendCode(screen->flow());
    f->backend.releaseHeld();
    QVERIFY(QTest::qWaitFor([&] { return finished == 1; }));
    QVERIFY(f->service->isAuthenticated());
    QVERIFY(f->storedSession());
    QCOMPARE(f->backend.requests.last().json().value(QStringLiteral("token")).toString(), QStringLiteral("123456"));
    navigation.dismissAuthentication();
  }
};

QTEST_MAIN(TestOnboardingSignIn)
#include "tst_onboardingsignin.moc"
