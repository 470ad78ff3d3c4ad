// The first-run anonymous account against a loopback backend: when it is due,
// its one request, the failure classes, and the back-off on the manual clock.
#include "AccountFixture.h"

class AccountlessFirstRunTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AccountFixture> f;

  // Waits until the attempt in flight has ended.
  bool attemptEnds() {
    return spinUntil([&] { return !f->service->isAccountlessAttemptRunning(); });
  }

 private slots:
  void init() { f = std::make_unique<AccountFixture>(); }
  void cleanup() { f.reset(); }

  void firstLaunchCreatesOneAnonymousAccount() {
    f->backend.answer(AccountFixture::signUpRoute, 200, AccountFixture::tokens("anon-a", "anon-r", 3600, "anon"), true);
    QVERIFY(!f->restore());
    QCOMPARE(f->service->resolveMissingSessionAtLaunch(false).kind,
             KelvoLaunchSessionOutcome::Kind::startedAccountlessSignIn);
    QVERIFY(f->marker());
    QCOMPARE(f->service->accountSetupStatus(), KelvoAccountSetupStatus::connecting);
    QVERIFY(
        f->service->retryAccountlessSignInIfPending(KelvoAccountlessRetryTrigger::automatic));  // joins, starts nothing
    QVERIFY(spinUntil([&] { return f->backend.heldCount() == 1; }));
    f->backend.releaseHeld();
    QVERIFY(attemptEnds());
    QCOMPARE(f->backend.requests.size(), 1);
    QCOMPARE(f->backend.requests.first().body, QByteArray("{}"));
    QVERIFY(!f->backend.requests.first().headers.contains("authorization"));
    QCOMPARE(*f->service->currentUserID(), QStringLiteral("anon"));
    QVERIFY(f->storedSession());
    QVERIFY(!f->defaults.contains(AccountFixture::markerKey));  // deleted, not set to false
    QCOMPARE(f->service->accountlessFailedAttempts(), 0);
    QVERIFY(!f->service->retryAccountlessSignInIfPending(KelvoAccountlessRetryTrigger::automatic));
  }

  void notDueAfterOnboardingWithoutMarker() {
    QVERIFY(!f->service->startAccountlessSignInIfNeeded(true));
    QVERIFY(!f->marker());
    QCOMPARE(f->service->accountSetupStatus(), KelvoAccountSetupStatus::none);
    QVERIFY(!f->service->retryAccountlessSignInIfPending(KelvoAccountlessRetryTrigger::automatic));
    QCoreApplication::processEvents();
    QCOMPARE(f->backend.requests.size(), 0);
  }

  void signedInLaunchNeverCreatesOne() {
    f->signedIn(f->session(QStringLiteral("a"), QStringLiteral("r"), 3600));
    f->defaults.set(AccountFixture::markerKey, true);
    QCOMPARE(f->service->resolveMissingSessionAtLaunch(false).kind, KelvoLaunchSessionOutcome::Kind::unchanged);
    QVERIFY(!f->service->startAccountlessSignInIfNeeded(false));
    QVERIFY(!f->service->retryAccountlessSignInIfPending(KelvoAccountlessRetryTrigger::automatic));
    QCOMPARE(f->backend.requests.size(), 0);
  }

  void offlineBacksOffFrom15To600Seconds() {
    f->backend.answer(AccountFixture::signUpRoute, 503, "<html>Service Unavailable</html>");
    QVERIFY(f->service->startAccountlessSignInIfNeeded(false));
    QVERIFY(attemptEnds());
    QCOMPARE(f->service->accountSetupStatus(), KelvoAccountSetupStatus::needsInternet);
    const QList<double> delays{15, 30, 60, 120, 240, 480, 600, 600};
    for (int i = 0; i < delays.size(); ++i) {
      QCOMPARE(f->service->accountlessFailedAttempts(), i + 1);
      QVERIFY(f->service->isAccountlessRetryArmed());
      f->clock.advance(delays[i] - 0.01);
      QCoreApplication::processEvents();
      QCOMPARE(f->backend.requests.size(), i + 1);
      f->clock.advance(0.01);
      QVERIFY2(spinUntil([&] { return f->backend.requests.size() == i + 2; }), qPrintable(QString::number(delays[i])));
      QVERIFY(attemptEnds());
      QCOMPARE(f->service->accountSetupStatus(), KelvoAccountSetupStatus::needsInternet);
    }
    QCOMPARE(f->clock.pendingTimerCount(), 1);  // replaced, never stacked
  }

  void usableNetworkRetriesAtOnce() {
    f->backend.answer(AccountFixture::signUpRoute, 503, "");
    f->backend.answer(AccountFixture::signUpRoute, 200, AccountFixture::tokens("anon-a", "anon-r", 3600, "anon"));
    QVERIFY(f->service->startAccountlessSignInIfNeeded(false));
    QVERIFY(attemptEnds());
    QVERIFY(f->service->isAccountlessRetryArmed());
    QVERIFY(f->service->retryAccountlessSignInIfPending(KelvoAccountlessRetryTrigger::automatic));
    QVERIFY(!f->service->isAccountlessRetryArmed());
    QCOMPARE(f->service->accountSetupStatus(), KelvoAccountSetupStatus::needsInternet);  // until the attempt ends
    QVERIFY(attemptEnds());
    QVERIFY(f->service->isAuthenticated());
    QCOMPARE(f->service->accountlessFailedAttempts(), 0);
    f->clock.advance(1000);
    QCOMPARE(f->backend.requests.size(), 2);
  }

  void refusedAnonymousSignInStopsRetries_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("code") << QByteArray(R"({"error_code":"anonymous_provider_disabled","msg":"x"})");
    QTest::newRow("message") << QByteArray(R"({"msg":"ANONYMOUS sign-ins are disabled"})");
  }
  void refusedAnonymousSignInStopsRetries() {
    QFETCH(QByteArray, reply);
    f->backend.answer(AccountFixture::signUpRoute, 422, reply);
    QVERIFY(f->service->startAccountlessSignInIfNeeded(false));
    QVERIFY(attemptEnds());
    QVERIFY(f->service->isAnonymousSignInDisabled());
    QCOMPARE(f->service->accountSetupStatus(), KelvoAccountSetupStatus::none);
    QVERIFY(!f->service->isAccountlessRetryArmed());
    QVERIFY(!f->service->retryAccountlessSignInIfPending(KelvoAccountlessRetryTrigger::automatic));
    QVERIFY(f->marker());
    QCOMPARE(f->backend.requests.size(), 1);
  }

  void keychainFailureStopsRetries() {
    f->memory.failAdd = KeychainStatus::interactionNotAllowed;
    f->backend.answer(AccountFixture::signUpRoute, 200, AccountFixture::tokens("anon-a", "anon-r", 3600, "anon"));
    QVERIFY(f->service->startAccountlessSignInIfNeeded(false));
    QVERIFY(attemptEnds());
    QVERIFY(f->service->accountlessSaveFailed());
    QVERIFY(!f->service->session());
    QCOMPARE(f->service->accountSetupStatus(), KelvoAccountSetupStatus::none);
    QVERIFY(!f->service->isAccountlessRetryArmed());
    QVERIFY(!f->service->retryAccountlessSignInIfPending(KelvoAccountlessRetryTrigger::automatic));
  }

  // No keyring answers: not a failure. The account lives for this run, in
  // memory only, and a keyring that starts later takes it.
  void withoutAKeyringTheAccountLivesForTheRun() {
    f->memory.failAdd = KeychainStatus::notAvailable;
    f->memory.failCopy = KeychainStatus::notAvailable;
    QVERIFY(!f->restore());
    QVERIFY(!f->service->storedSignInReadFailure());
    QVERIFY(f->service->isKeychainMissing());
    f->backend.answer(AccountFixture::signUpRoute, 200, AccountFixture::tokens("anon-a", "anon-r", 3600, "anon"));
    QCOMPARE(f->service->resolveMissingSessionAtLaunch(false).kind,
             KelvoLaunchSessionOutcome::Kind::startedAccountlessSignIn);
    QVERIFY(attemptEnds());
    QVERIFY(f->service->isAuthenticated());
    QVERIFY(!f->service->accountlessSaveFailed());
    QVERIFY(f->service->isKeychainMissing());
    QVERIFY(!f->memory.contains(AccountFixture::keychainService, AccountFixture::keychainAccount));

    // Nothing is retried on a timer; the keyring starting is the cue.
    f->memory.failAdd.reset();
    f->memory.failCopy.reset();
    f->clock.advance(3600);
    QVERIFY(!f->storedSession());
    f->service->keychainMayHaveReturned();
    QVERIFY(!f->service->isKeychainMissing());
    QCOMPARE(f->storedSession()->accessToken, QStringLiteral("anon-a"));
  }

  // A build without the account service's key: said once, no request, no retry.
  void aBuildWithoutTheKeyMakesNoRequest() {
    f->configured = false;
    QVERIFY(f->service->startAccountlessSignInIfNeeded(false));
    QVERIFY(attemptEnds());
    QCOMPARE(f->service->accountSetupStatus(), KelvoAccountSetupStatus::unavailable);
    QVERIFY(!f->service->isAccountlessRetryArmed());
    QVERIFY(!f->service->retryAccountlessSignInIfPending(KelvoAccountlessRetryTrigger::automatic));
    f->clock.advance(3600);
    QCoreApplication::processEvents();
    QCOMPARE(f->backend.requests.size(), 0);
    QCOMPARE(f->service->accountSetupStatus(), KelvoAccountSetupStatus::unavailable);
  }

  void replyWithoutUserIsRetried() {
    f->backend.answer(AccountFixture::signUpRoute, 200, R"({"access_token":"a"})");
    QVERIFY(f->service->startAccountlessSignInIfNeeded(false));
    QVERIFY(attemptEnds());
    QVERIFY(!f->service->session());
    QCOMPARE(f->service->accountlessFailedAttempts(), 1);
    QVERIFY(f->service->isAccountlessRetryArmed());
  }

  void signInDuringTheAnonymousRequestWins() {
    f->backend.answer(AccountFixture::signUpRoute, 200, AccountFixture::tokens("anon-a", "anon-r", 3600, "anon"), true);
    f->backend.answer(AccountFixture::passwordRoute, 200,
                      AccountFixture::tokens("mine-a", "mine-r", 3600, "me", "me@x.io"));
    QVERIFY(f->service->startAccountlessSignInIfNeeded(false));
    QVERIFY(spinUntil([&] { return f->backend.heldCount() == 1; }));
    QVERIFY(await(f->service->signIn(QStringLiteral("me@x.io"), QStringLiteral("p"))).ok());
    QVERIFY(!f->marker());
    f->backend.releaseHeld();
    QVERIFY(attemptEnds());
    QCOMPARE(*f->service->currentUserID(), QStringLiteral("me"));
    QCOMPARE(f->storedSession()->accessToken, QStringLiteral("mine-a"));
    QCOMPARE(f->service->accountlessFailedAttempts(), 0);
    QVERIFY(!f->service->isAccountlessRetryArmed());
  }

  void serviceGoneWhileTheRequestRuns() {
    f->backend.answer(AccountFixture::signUpRoute, 200, AccountFixture::tokens("anon-a", "anon-r", 3600, "anon"), true);
    QVERIFY(f->service->startAccountlessSignInIfNeeded(false));
    QVERIFY(spinUntil([&] { return f->backend.heldCount() == 1; }));
    f->service.reset();
    f->backend.releaseHeld();
    QCoreApplication::processEvents();
    f->clock.advance(1000);
    QVERIFY(!f->storedSession());
  }

  void retryDelays() {
    const QList<double> expected{15, 15, 30, 60, 120, 240, 480, 600, 600};
    for (int n = 0; n < expected.size(); ++n) QCOMPARE(*KelvoSupabaseService::defaultRetryDelay(n), expected[n]);
    QCOMPARE(*KelvoSupabaseService::defaultRetryDelay(100000), 600.0);
  }
};

QTEST_GUILESS_MAIN(AccountlessFirstRunTest)
#include "tst_accountlessfirstrun.moc"
