// The account service against a loopback backend: restore at launch, the
// shared refresh, the lost session deferred while a focus session runs, the
// launch decision and the account facts.
#include "AccountFixture.h"
#include "account/FocusSessionActivity.h"
#include "platform/NotificationCenter.h"

class AccountSessionTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AccountFixture> f;

 private slots:
  void init() { f = std::make_unique<AccountFixture>(); }
  void cleanup() { f.reset(); }

  void signedOutMarkerSkipsTheKeychain() {
    f->storeSession(f->session(QStringLiteral("a1"), QStringLiteral("r1"), 3600));
    f->defaults.set(QStringLiteral("kelvo.supabase.signed-out.v1"), true);
    f->memory.copyCalls = 0;
    QVERIFY(!f->restore());
    QVERIFY(!f->service->session());
    QVERIFY(!f->service->storedSignInReadFailure());
    QCOMPARE(f->memory.copyCalls, 0);
  }

  void unreadableStoredSessionBlocksTheAnonymousAccount() {
    QCOMPARE(f->memory.add(AccountFixture::keychainService, AccountFixture::keychainAccount, "not a session"), 0);
    QVERIFY(!f->restore());
    QVERIFY(!f->service->session());
    QCOMPARE(f->service->storedSignInReadFailure()->status, KeychainStatus::decode);
    QCOMPARE(f->service->resolveMissingSessionAtLaunch(false).kind, KelvoLaunchSessionOutcome::Kind::unchanged);
    QVERIFY(!f->service->retryAccountlessSignInIfPending(KelvoAccountlessRetryTrigger::automatic));
    f->clock.runPending();
    QCoreApplication::processEvents();
    QCOMPARE(f->backend.requests.size(), 0);
    QVERIFY(!f->marker());
  }

  void sessionWithoutUserIsPublishedButNotRestored() {
    auto s = f->session(QStringLiteral("a1"), QStringLiteral("r1"), 3600);
    s.user.reset();
    f->storeSession(s);
    QVERIFY(!f->restore());
    QCOMPARE(f->service->session(), s);
    QVERIFY(!f->facts->facts);
  }

  void aSessionIsRestoredOnlyForTheBackendThatIssuedIt_data() {
    QTest::addColumn<QString>("issuer");  // "this": the fixture's backend; null: none stored
    QTest::addColumn<bool>("restored");
    QTest::newRow("this backend") << QStringLiteral("this") << true;
    QTest::newRow("stored before the issuer was kept") << QString() << true;
    QTest::newRow("another backend") << QStringLiteral("https://other.example.co") << false;
  }
  void aSessionIsRestoredOnlyForTheBackendThatIssuedIt() {
    QFETCH(QString, issuer);
    QFETCH(bool, restored);
    auto s = f->session(QStringLiteral("a1"), QStringLiteral("r1"), 3600);
    if (issuer == QStringLiteral("this")) s.issuer = f->service->requester().issuer();
    else if (!issuer.isNull()) s.issuer = issuer;
    f->storeSession(s);
    QCOMPARE(f->restore(), restored);
    QCOMPARE(f->service->session().has_value(), restored);
    if (!restored) {
      // Nothing of it reaches this backend, not even a refresh.
      bool done = false;
      f->service->validSession().then([&done](const auto&) { done = true; });
      QVERIFY(spinUntil([&] { return done; }));
      for (const auto& request : f->backend.requests)
        QVERIFY(!request.body.contains("r1") && !request.headers.value("authorization").contains("a1"));
    }
  }

  void aNewSessionKeepsItsIssuer() {
    f->backend.answer(AccountFixture::passwordRoute, 200, AccountFixture::tokens("a2", "r2", 3600));
    QVERIFY(await(f->service->signIn(QStringLiteral("me@example.com"), QStringLiteral("pw"))).ok());
    QCOMPARE(f->storedSession()->issuer, KelvoBackendRequester::issuerOf(f->backend.url()));
  }

  void restoredSessionRecordsFacts() {
    f->storeSession(f->session(QStringLiteral("a1"), QStringLiteral("r1"), 3600, QStringLiteral(" Me@Example.COM ")));
    QVERIFY(f->restore());
    QVERIFY(f->service->isAuthenticated());
    QCOMPARE(*f->service->currentUserID(), QStringLiteral("user-1"));
    QCOMPARE(f->facts->facts->lastKnownEmail, QStringLiteral("me@example.com"));
    QVERIFY(f->facts->facts->hasEmail);
  }

  void refreshOnlyWithinFiveMinutes_data() {
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<QString>("refreshToken");  // null: none
    QTest::addColumn<bool>("refreshes");
    QTest::newRow("299 s") << 299 << "r1" << true;
    QTest::newRow("already expired") << -50 << "r1" << true;
    QTest::newRow("300 s") << 300 << "r1" << false;
    QTest::newRow("an hour") << 3600 << "r1" << false;
    QTest::newRow("expired, no refresh token") << -50 << QString() << false;
    QTest::newRow("expired, empty refresh token") << -50 << "" << false;
  }
  void refreshOnlyWithinFiveMinutes() {
    QFETCH(int, secondsLeft);
    QFETCH(QString, refreshToken);
    QFETCH(bool, refreshes);
    auto s = f->session(QStringLiteral("a1"), refreshToken, secondsLeft);
    if (refreshToken.isNull()) s.refreshToken.reset();
    f->signedIn(s);
    f->backend.answer(AccountFixture::refreshRoute, 200, AccountFixture::tokens("a2", "r2", 3600));
    const auto r = await(f->service->validSession());
    QVERIFY2(r.ok(), qPrintable(r.error().description()));
    QCOMPARE(f->backend.count(AccountFixture::refreshRoute), refreshes ? 1 : 0);
    QCOMPARE(r.value().accessToken, refreshes ? QStringLiteral("a2") : QStringLiteral("a1"));
    if (refreshes) {
      QCOMPARE(f->backend.requests.first().json().value("refresh_token").toString(), refreshToken);
      QCOMPARE(f->storedSession()->accessToken, QStringLiteral("a2"));
      QCOMPARE(*f->service->session()->expiresAt, f->clock.now().toUTC().addSecs(3600));
    }
  }

  void twoCallersShareOneRefresh_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("success") << 200 << AccountFixture::tokens("a2", "r2", 3600);
    QTest::newRow("server error") << 500 << QByteArray(R"({"msg":"database down"})");
  }
  void twoCallersShareOneRefresh() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    f->signedIn(f->session(QStringLiteral("a1"), QStringLiteral("r1"), 10));
    f->backend.answer(AccountFixture::refreshRoute, status, body, /*hold=*/true);
    const auto first = f->service->validSession();
    const auto second = f->service->validSession();
    QVERIFY(spinUntil([&] { return f->backend.heldCount() == 1; }));
    QVERIFY(!first.isFinished() && !second.isFinished());
    f->backend.releaseHeld();
    const auto a = await(first), b = await(second);
    QCOMPARE(f->backend.count(AccountFixture::refreshRoute), 1);
    QCOMPARE(a.ok(), status == 200);
    if (a.ok()) {
      QCOMPARE(a.value(), b.value());
    } else {
      QCOMPARE(a.error(), b.error());
      QCOMPARE(a.error().description(), QStringLiteral("database down"));
      QCOMPARE(f->service->session()->accessToken, QStringLiteral("a1"));  // unchanged after a failure
    }
    QVERIFY(!f->service->isRefreshInFlight());
  }

  void refreshRacedBySignInKeepsTheNewerSession() {
    f->signedIn(f->session(QStringLiteral("a1"), QStringLiteral("r1"), 10));
    f->backend.answer(AccountFixture::refreshRoute, 200, AccountFixture::tokens("a-refreshed", "r-refreshed", 3600),
                      true);
    f->backend.answer(AccountFixture::passwordRoute, 200,
                      AccountFixture::tokens("a-signed-in", "r-signed-in", 3600, "user-2", "other@example.com"));
    const auto refresh = f->service->validSession();
    QVERIFY(spinUntil([&] { return f->backend.heldCount() == 1; }));
    QVERIFY(await(f->service->signIn(QStringLiteral("other@example.com"), QStringLiteral("pw"))).ok());
    f->backend.releaseHeld();
    const auto r = await(refresh);
    QVERIFY(!r.ok());
    QVERIFY(r.error().isCancellation());
    QCOMPARE(f->service->session()->accessToken, QStringLiteral("a-signed-in"));
    QCOMPARE(f->storedSession()->accessToken, QStringLiteral("a-signed-in"));
  }

  void lostSessionWaitsForTheFocusSessionToEnd() {
    f->signedIn(f->session(QStringLiteral("a1"), QStringLiteral("r1"), 10, QStringLiteral("  Me@Example.COM ")));
    f->backend.answer(AccountFixture::refreshRoute, 400,
                      R"({"error_code":"refresh_token_already_used","msg":"Already Used"})");
    f->backend.answer(AccountFixture::signUpRoute, 200, AccountFixture::tokens("anon", "anon-r", 3600, "anon-user", ""),
                      true);
    f->focusRunning = true;
    auto r = await(f->service->validSession());
    QVERIFY(r.error().is(KelvoSupabaseError::Case::sessionLost));
    QCOMPARE(r.error().description(), QStringLiteral("Kelvo had to reconnect on this computer. Try again in a moment."));
    QVERIFY(f->service->isAuthenticated());
    QVERIFY(f->service->hasPendingLostSession());
    QVERIFY(f->storedSession());

    // Refused from now on, without asking the backend again.
    r = await(f->service->validSession());
    QVERIFY(r.error().is(KelvoSupabaseError::Case::sessionLost));
    f->service->applyPendingSessionLossIfIdle();
    QVERIFY(f->service->isAuthenticated());
    QCOMPARE(f->backend.count(AccountFixture::refreshRoute), 1);
    QVERIFY(f->prompts.isEmpty());

    f->focusRunning = false;
    f->service->applyPendingSessionLossIfIdle();
    QVERIFY(!f->service->session());
    QVERIFY(!f->storedSession());
    QVERIFY(f->marker());
    QCOMPARE(f->service->accountSetupStatus(), KelvoAccountSetupStatus::connecting);
    QCOMPARE(f->prompts, (QList<KelvoSignInPrompt>{{QStringLiteral("me@example.com")}}));
    QVERIFY(spinUntil([&] { return f->backend.count(AccountFixture::signUpRoute) == 1; }));
    f->backend.releaseHeld();
    QVERIFY(spinUntil([&] { return !f->service->isAccountlessAttemptRunning(); }));
    QCOMPARE(*f->service->currentUserID(), QStringLiteral("anon-user"));
    QVERIFY(!f->marker());
  }

  void signInPromptTravelsWithTheNotification() {
    NotificationCenter center;
    QList<QVariant> objects;
    auto token = center.addObserver(Notifications::kelvoAuthenticationRequested,
                                    [&](const Notification& n) { objects.append(n.object); });
    KelvoSupabaseService::postingPresentSignIn(center)(KelvoSignInPrompt{QStringLiteral("me@example.com")});
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects.first().value<KelvoSignInPrompt>().prefilledEmail, QStringLiteral("me@example.com"));
  }

  void focusSessionCountsAsRunning_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("recovered");
    QTest::addColumn<bool>("envelope");
    QTest::addColumn<bool>("running");
    using S = FocusSessionManager::State;
    QTest::newRow("active") << int(S::active) << true << false << true;
    QTest::newRow("paused") << int(S::paused) << true << false << true;
    QTest::newRow("idle after recovery") << int(S::idle) << true << true << false;
    QTest::newRow("idle, snapshot waiting before recovery") << int(S::idle) << false << true << true;
    QTest::newRow("idle, nothing waiting before recovery") << int(S::idle) << false << false << false;
  }
  void focusSessionCountsAsRunning() {
    QFETCH(int, state);
    QFETCH(bool, recovered);
    QFETCH(bool, envelope);
    QFETCH(bool, running);
    QCOMPARE(FocusSessionActivity::isRunning(FocusSessionManager::State(state), recovered, envelope), running);
  }

  void lostSessionPromptsWithTheBestKnownEmail_data() {
    QTest::addColumn<QString>("sessionEmail");  // null: none
    QTest::addColumn<QString>("factsEmail");    // null: no facts
    QTest::addColumn<QString>("prompt");        // null: no e-mail in the prompt
    QTest::newRow("session e-mail") << " Me@Example.COM "
                                    << "old@example.com"
                                    << "me@example.com";
    QTest::newRow("facts e-mail") << QString() << "old@example.com"
                                  << "old@example.com";
    QTest::newRow("neither") << QString() << QString() << QString();
  }
  void lostSessionPromptsWithTheBestKnownEmail() {
    QFETCH(QString, sessionEmail);
    QFETCH(QString, factsEmail);
    QFETCH(QString, prompt);
    auto s = f->session(QStringLiteral("a1"), QStringLiteral("r1"), 10, sessionEmail);
    f->signedIn(s);
    if (!factsEmail.isNull())
      f->facts->facts = KelvoAccountFacts{QStringLiteral("someone-else"), true, factsEmail, f->clock.now()};
    f->backend.answer(AccountFixture::refreshRoute, 400, R"({"error":"invalid_grant"})");
    f->backend.answer(AccountFixture::signUpRoute, 503, "");
    QVERIFY(await(f->service->validSession()).error().is(KelvoSupabaseError::Case::sessionLost));
    QVERIFY(!f->service->session());
    QCOMPARE(f->prompts.size(), 1);
    QCOMPARE(f->prompts.first().prefilledEmail.value_or(QString()), prompt);
  }

  void launchDecisionWithoutStoredSession_data() {
    QTest::addColumn<bool>("hasFacts");
    QTest::newRow("facts on this computer") << true;
    QTest::newRow("no facts") << false;
  }
  void launchDecisionWithoutStoredSession() {
    QFETCH(bool, hasFacts);
    if (hasFacts)
      f->facts->facts = KelvoAccountFacts{QStringLiteral("u"), true, QStringLiteral("me@example.com"), f->clock.now()};
    f->backend.answer(AccountFixture::signUpRoute, 503, "");
    QVERIFY(!f->restore());
    const auto outcome = f->service->resolveMissingSessionAtLaunch(true);
    if (hasFacts) {
      QCOMPARE(outcome, (KelvoLaunchSessionOutcome{KelvoLaunchSessionOutcome::Kind::promptSignIn,
                                                   QStringLiteral("me@example.com")}));
    } else {
      QCOMPARE(outcome.kind, KelvoLaunchSessionOutcome::Kind::startedAccountlessSignIn);
    }
    QVERIFY(f->marker());
    QVERIFY(spinUntil([&] { return f->backend.count(AccountFixture::signUpRoute) == 1; }));
  }

  void factsAreWrittenOnlyWhenTheyChange() {
    auto counting = std::make_shared<CountingFacts>();
    f->rebuild(counting);
    f->backend.answer(AccountFixture::passwordRoute, 200,
                      AccountFixture::tokens("a1", "r1", 3600, "u1", "Me@Example.com"));
    f->backend.answer(AccountFixture::passwordRoute, 200,
                      AccountFixture::tokens("a2", "r2", 3600, "u1", "me@example.com"));
    f->backend.answer(AccountFixture::passwordRoute, 200, AccountFixture::tokens("a3", "r3", 3600, "u2", ""));
    QVERIFY(await(f->service->signIn(QStringLiteral("me@example.com"), QStringLiteral("p"))).ok());
    QCOMPARE(counting->saves, 1);
    f->clock.advance(60);
    QVERIFY(await(f->service->signIn(QStringLiteral("me@example.com"), QStringLiteral("p"))).ok());
    QCOMPARE(counting->saves, 1);  // a newer date alone is no change
    QVERIFY(await(f->service->signIn(QStringLiteral("me@example.com"), QStringLiteral("p"))).ok());
    QCOMPARE(counting->saves, 2);
    QCOMPARE(counting->facts->accountID, QStringLiteral("u2"));
    QVERIFY(!counting->facts->hasEmail);
    QCOMPARE(counting->facts->lastKnownEmail, QStringLiteral("me@example.com"));
  }

  void failedSaveLeavesTheAccountAsItWas() {
    f->signedIn(f->session(QStringLiteral("a1"), QStringLiteral("r1"), 3600));
    f->defaults.set(AccountFixture::markerKey, true);
    f->memory.failAdd = KeychainStatus::interactionNotAllowed;
    f->backend.answer(AccountFixture::passwordRoute, 200,
                      AccountFixture::tokens("a2", "r2", 3600, "u2", "x@example.com"));
    const auto r = await(f->service->signIn(QStringLiteral("x@example.com"), QStringLiteral("p")));
    QVERIFY(!r.ok());
    QVERIFY(r.error().service());
    QCOMPARE(f->service->session()->accessToken, QStringLiteral("a1"));
    QVERIFY(f->marker());
  }

  // The backend consumed the old refresh token: losing the new one would sign the user out.
  void refreshWhoseSaveFailsKeepsTheNewTokens() {
    f->signedIn(f->session(QStringLiteral("a1"), QStringLiteral("r1"), 10));
    f->memory.failAdd = KeychainStatus::interactionNotAllowed;
    f->backend.answer(AccountFixture::refreshRoute, 200, AccountFixture::tokens("a2", "r2", 60));
    f->backend.answer(AccountFixture::refreshRoute, 200, AccountFixture::tokens("a3", "r3", 3600));
    auto r = await(f->service->validSession());
    QVERIFY(!r.ok());
    QVERIFY(r.error().service());
    QVERIFY(r.error().is(KelvoSupabaseError::Case::sessionStorageUnrecoverable) ||
            r.error().is(KelvoSupabaseError::Case::sessionStorage));
    QCOMPARE(f->service->session()->refreshToken, QStringLiteral("r2"));
    QVERIFY(f->service->hasUnsavedSession());
    // The refused write left the stored session as it was.
    QCOMPARE(f->storedSession()->refreshToken, QStringLiteral("r1"));
    QCOMPARE(f->memory.removeCalls, 0);

    // Still refused: the next refresh sends the new token, never the consumed one.
    r = await(f->service->validSession());
    QCOMPARE(f->backend.count(AccountFixture::refreshRoute), 2);
    QCOMPARE(f->backend.requests.last().json().value("refresh_token").toString(), QStringLiteral("r2"));
    QVERIFY(!r.ok());
    QCOMPARE(f->service->session()->refreshToken, QStringLiteral("r3"));

    // The Keychain works again: the retry stores the session in memory.
    f->memory.failAdd.reset();
    f->clock.advance(60);
    QVERIFY(!f->service->hasUnsavedSession());
    QCOMPARE(f->storedSession()->refreshToken, QStringLiteral("r3"));
  }

  void expiryNumbersAreClamped_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QDateTime>("expiresAt");
    const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    QTest::newRow("huge expires_in")
        << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":9000000000000000000})")
        << now.addSecs(10LL * 366 * 24 * 3600);
    QTest::newRow("negative expires_in")
        << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":-9000000000000000000})") << now;
    QTest::newRow("huge expires_at")
        << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_at":9000000000000000000})")
        << QDateTime::fromSecsSinceEpoch(253402300799LL, Qt::UTC);
    QTest::newRow("negative expires_at") << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_at":-5})")
                                         << QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    QTest::newRow("expires_at wins") << QByteArray(R"({"access_token":"a","expires_in":10,"expires_at":1772442000})")
                                     << QDateTime::fromSecsSinceEpoch(1772442000, Qt::UTC);
  }
  void expiryNumbersAreClamped() {
    QFETCH(QByteArray, reply);
    QFETCH(QDateTime, expiresAt);
    f->backend.answer(AccountFixture::passwordRoute, 200, reply);
    QVERIFY(await(f->service->signIn(QStringLiteral("a@b.io"), QStringLiteral("p"))).ok());
    QCOMPARE(*f->service->session()->expiresAt, expiresAt);
    QVERIFY(f->storedSession()->expiresAt->isValid());
  }
};

QTEST_GUILESS_MAIN(AccountSessionTest)
#include "tst_accountsession.moc"
