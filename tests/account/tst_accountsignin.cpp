// Sign-in and sign-up operations against a loopback backend: what each sends,
// how a token reply is stored, the attempt authority, the sign-up outcomes,
// and that no secret ever reaches a log.
#include "AccountFixture.h"
#include "support/StdoutCapture.h"

namespace {
// Shared by the whole test program and not reset by init(), so the test that reads it has to clear
// it first.
QStringList captured;
// qInstallMessageHandler takes a plain function pointer with no room for state, which is why the
// messages go to a namespace-level list. While this handler is installed, messages are collected
// here and not passed on to the previous one.
void capture(QtMsgType, const QMessageLogContext&, const QString& message) { captured.append(message); }
}  // namespace

class AccountSignInTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AccountFixture> f;
  using Authority = std::shared_ptr<KelvoAuthAttemptAuthority>;

 private slots:
  // Qt Test runs init() and cleanup() around each test function and around each data row, so
  // request counts start at zero and a session stored by one row cannot be seen by the next.
  void init() { f = std::make_unique<AccountFixture>(); }
  void cleanup() { f.reset(); }

  void operationsSendWhatTheBackendExpects_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QVariantMap>("body");
    const QString email = QStringLiteral("me@example.com");
    QTest::newRow("one-time code") << "otp"
                                   << "POST /auth/v1/otp" << QVariantMap{{"email", email}, {"create_user", true}};
    QTest::newRow("resend") << "resend"
                            << "POST /auth/v1/resend" << QVariantMap{{"email", email}, {"type", "signup"}};
    QTest::newRow("reset code") << "recover"
                                << "POST /auth/v1/recover" << QVariantMap{{"email", email}};
    // Both verify rows post to the same route with the same code; only the type field, "email" or
    // "recovery", tells the backend which code is meant.
    QTest::newRow("verify e-mail") << "verifyEmail"
                                   << "POST /auth/v1/verify"
                                   << QVariantMap{{"email", email}, {"token", " 123 456 "}, {"type", "email"}};
    QTest::newRow("verify reset") << "verifyReset"
                                  << "POST /auth/v1/verify"
                                  << QVariantMap{{"email", email}, {"token", " 123 456 "}, {"type", "recovery"}};
    QTest::newRow("password") << "signIn"
                              << "POST /auth/v1/token?grant_type=password"
                              << QVariantMap{{"email", email}, {"password", " secret pw "}};
    QTest::newRow("sign-up") << "signUp"
                             << "POST /auth/v1/signup" << QVariantMap{{"email", email}, {"password", " secret pw "}};
  }
  void operationsSendWhatTheBackendExpects() {
    QFETCH(QString, operation);
    QFETCH(QString, route);
    QFETCH(QVariantMap, body);
    // One token reply serves all rows: operations that must sign in find tokens in it, and those
    // that need only a success status accept it too.
    f->backend.answer(route, 200, AccountFixture::tokens("a", "r", 3600));
    const QString email = QStringLiteral("  Me@Example.COM \n");
    const QString code = QStringLiteral(" 123 456 ");
    const QString password = QStringLiteral(" secret pw ");
    // Starts false so that a row whose operation name matches none of the branches below fails,
    // rather than passing without having called anything.
    bool ok = false;
    if (operation == "otp") ok = await(f->service->requestEmailOTP(email)).ok();
    if (operation == "resend") ok = await(f->service->resendSignUpConfirmation(email)).ok();
    if (operation == "recover") ok = await(f->service->requestPasswordResetOTP(email)).ok();
    if (operation == "verifyEmail") ok = await(f->service->verifyEmailOTP(email, code)).ok();
    if (operation == "verifyReset") ok = await(f->service->verifyPasswordResetOTP(email, code)).ok();
    if (operation == "signIn") ok = await(f->service->signIn(email, password)).ok();
    if (operation == "signUp") ok = await(f->service->signUp(email, password)).ok();
    QVERIFY(ok);
    QCOMPARE(f->backend.requests.size(), 1);
    const auto& request = f->backend.requests.first();
    QCOMPARE(request.route(), route);
    // Compares the whole map, so an extra field fails the row just as a missing or altered one
    // does.
    QCOMPARE(request.json().toVariantMap(), body);
    QVERIFY(!request.headers.contains("authorization"));
  }

  // The same empty 200 reply means two things: a code request needs only the status and succeeds,
  // but a sign-in has no tokens to build a session from and must fail with its own text.
  void emptySuccessBodyCompletesRequestsButNotSignIn() {
    f->backend.answer(QStringLiteral("POST /auth/v1/otp"), 200, "");
    f->backend.answer(AccountFixture::passwordRoute, 200, "");
    QVERIFY(await(f->service->requestEmailOTP(QStringLiteral("a@b.io"))).ok());
    const auto r = await(f->service->signIn(QStringLiteral("a@b.io"), QStringLiteral("p")));
    QCOMPARE(r.error().description(), QStringLiteral("Could not complete sign-in. Try again."));
    QVERIFY(!f->service->session());
  }

  // A user alone does not make a session. The reply has a success status, so the missing access
  // token is what must turn it into invalidResponse before anything is written.
  void tokenReplyWithoutAccessTokenStoresNothing() {
    f->backend.answer(AccountFixture::verifyRoute, 200, R"({"user":{"id":"u"}})");
    const auto r = await(f->service->verifyEmailOTP(QStringLiteral("a@b.io"), QStringLiteral("1")));
    QVERIFY(r.error().is(KelvoSupabaseError::Case::invalidResponse));
    QVERIFY(!f->storedSession());
  }

  // Follows one sign-in through its effects: the published session equals the stored one, the
  // marker set beforehand is gone, and the account facts carry the user id from the reply.
  void signedInReplyIsStoredAndPublished() {
    f->defaults.set(AccountFixture::markerKey, true);
    f->backend.answer(AccountFixture::passwordRoute, 200, AccountFixture::tokens("a1", "r1", 3600, "u1", "x@y.io"));
    QVERIFY(await(f->service->signIn(QStringLiteral("x@y.io"), QStringLiteral("p"))).ok());
    QVERIFY(f->service->isAuthenticated());
    QCOMPARE(f->storedSession(), f->service->session());
    QVERIFY(!f->marker());
    QCOMPARE(f->facts->facts->accountID, QStringLiteral("u1"));
  }

  // The expected text differs from the backend's msg, so the reply's wording must not be passed
  // straight through to the user.
  void wrongPasswordShowsItsText() {
    f->backend.answer(AccountFixture::passwordRoute, 400,
                      R"({"error_code":"invalid_credentials","msg":"Invalid login credentials"})");
    const auto r = await(f->service->signIn(QStringLiteral("x@y.io"), QStringLiteral("bad")));
    QCOMPARE(r.error().description(), QStringLiteral("Incorrect email or password."));
  }

  // The sign-up answers late; meanwhile the screen gave up on the attempt.
  void abandonedAttemptStoresNothing_data() {
    QTest::addColumn<QString>("abandon");  // "generation", "cancel", "none (no authority)"
    QTest::newRow("new generation") << "generation";
    QTest::newRow("task cancelled") << "cancel";
    QTest::newRow("no authority") << "none";
  }
  // The reply is held so that each attempt is given up after the request has gone out and before
  // its answer is handled. Giving up earlier would test an unsent request, and later a finished
  // sign-up.
  void abandonedAttemptStoresNothing() {
    QFETCH(QString, abandon);
    f->defaults.set(AccountFixture::markerKey, true);
    // The last argument holds the reply back until releaseHeld().
    f->backend.answer(AccountFixture::signUpRoute, 200, AccountFixture::tokens("a1", "r1", 3600, "u1", "x@y.io"), true);
    auto authority = std::make_shared<KelvoAuthAttemptAuthority>();
    // An attempt stays current until begin() is called again on the same authority, which is how
    // the "generation" row makes this one stale.
    const auto attempt = authority->begin();
    const auto signUp = abandon == "none"
                            ? f->service->signUp(QStringLiteral("x@y.io"), QStringLiteral("p"))
                            : f->service->signUp(QStringLiteral("x@y.io"), QStringLiteral("p"), attempt, authority);
    QVERIFY(spinUntil([&] { return f->backend.heldCount() == 1; }));
    if (abandon == "generation") authority->begin();
    if (abandon == "cancel") signUp.cancel();
    f->backend.releaseHeld();
    const auto r = await(signUp);
    // This row is the control: with no attempt or authority to go stale, the same held reply signs
    // in and is stored. It shows that the other rows store nothing because they were abandoned,
    // not because the reply was unusable.
    if (abandon == "none") {
      QCOMPARE(r.value(), KelvoSignUpResult::signedIn);
      QVERIFY(f->storedSession());
      return;
    }
    // Both ways of giving up end as a cancellation, with nothing published or stored. The marker
    // also stays, whereas a completed sign-in removes it.
    QVERIFY(r.error().isCancellation());
    QVERIFY(!f->service->session());
    QVERIFY(!f->storedSession());
    QVERIFY(f->marker());
  }

  // Only an identities list that is present and empty means the address is already registered. A
  // reply without the key counts as a code sent, so treating absent and empty alike would break
  // the "no identities key" row.
  void signUpOutcomes_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("empty identities") << 200 << QByteArray(R"({"id":"u1","identities":[]})") << "alreadyRegistered";
    QTest::newRow("already registered error")
        << 422 << QByteArray(R"({"msg":"User already registered"})") << "alreadyRegistered";
    QTest::newRow("no identities key") << 200 << QByteArray(R"({"id":"u1","email":"x@y.io"})")
                                       << "confirmationCodeSent";
    // Here the user sits under a "user" key, while the rows above have it at the top level; both
    // shapes have to be understood.
    QTest::newRow("identities present") << 200 << QByteArray(R"({"user":{"id":"u1","identities":[{"id":"i"}]}})")
                                        << "confirmationCodeSent";
    QTest::newRow("no user at all") << 200 << QByteArray(R"({"something":"else"})") << "invalidResponse";
    QTest::newRow("tokens") << 200 << AccountFixture::tokens("a1", "r1", 3600, "u1", "x@y.io") << "signedIn";
  }
  void signUpOutcomes() {
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    f->backend.answer(AccountFixture::signUpRoute, status, reply);
    const auto r = await(f->service->signUp(QStringLiteral("x@y.io"), QStringLiteral("p")));
    // Turns the result into one word so a single comparison covers errors and values. An
    // unexpected error puts its description here, which then appears in the failure message.
    QString got;
    if (!r.ok())
      got = r.error().is(KelvoSupabaseError::Case::invalidResponse) ? "invalidResponse" : r.error().description();
    else if (r.value() == KelvoSignUpResult::signedIn)
      got = "signedIn";
    else if (r.value() == KelvoSignUpResult::alreadyRegistered)
      got = "alreadyRegistered";
    else
      got = "confirmationCodeSent";
    QCOMPARE(got, outcome);
    // A session may exist only after "signedIn"; the other outcomes, though some come with status
    // 200, must leave the store empty.
    QCOMPARE(f->storedSession().has_value(), outcome == "signedIn");
  }

  // The refusal is made locally: the request count of zero shows that the password never left the
  // program.
  void updatePasswordNeedsASession() {
    const auto r = await(f->service->updatePassword(QStringLiteral("new")));
    QCOMPARE(r.error().description(), QStringLiteral("Sign in before continuing."));
    QCOMPARE(f->backend.requests.size(), 0);
  }

  // The session made with 100 is refreshed before it is used, unlike the one made with 3600 in
  // supportMessageUsesTheSessionToken. Two requests are therefore expected, the refresh and then
  // the PUT, and the PUT must carry the new token a2, not a1.
  void updatePasswordRefreshesFirst() {
    f->signedIn(f->session(QStringLiteral("a1"), QStringLiteral("r1"), 100));
    f->backend.answer(AccountFixture::refreshRoute, 200, AccountFixture::tokens("a2", "r2", 3600));
    f->backend.answer(QStringLiteral("PUT /auth/v1/user"), 200, R"({"id":"user-1"})");
    QVERIFY(await(f->service->updatePassword(QStringLiteral(" new pw "))).ok());
    QCOMPARE(f->backend.requests.size(), 2);
    const auto& put = f->backend.requests.last();
    QCOMPARE(put.route(), QStringLiteral("PUT /auth/v1/user"));
    QCOMPARE(put.headers.value("authorization"), QByteArray("Bearer a2"));
    QCOMPARE(put.json().value("password").toString(), QStringLiteral(" new pw "));
    QCOMPARE(f->service->session()->accessToken, QStringLiteral("a2"));
  }

  // The std::nullopt field must add no key to the body, not even a null one, because the map is
  // compared as a whole.
  void supportMessageUsesTheSessionToken() {
    f->signedIn(f->session(QStringLiteral("a1"), QStringLiteral("r1"), 3600));
    f->backend.answer(QStringLiteral("POST /functions/v1/send-support-message"), 200, R"({"ok":true})");
    const auto r = await(f->service->sendSupportMessage(
        {QStringLiteral("bug"), QStringLiteral("It broke"), std::nullopt, QStringLiteral("me@example.com")}));
    QVERIFY(r.ok());
    QCOMPARE(r.value().ok, true);
    const auto& request = f->backend.requests.first();
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer a1"));
    QCOMPARE(request.json().toVariantMap(),
             (QVariantMap{{"topic", "bug"}, {"message", "It broke"}, {"reply_to", "me@example.com"}}));
  }

  // Walks the secrets through success and failure paths: a sign-in, a refresh, a password change
  // answered with 401 and a rejected code. Both Qt's messages and plain standard output are
  // watched, since either could carry a token.
  void secretsNeverReachALog() {
    captured.clear();
    const auto previous = qInstallMessageHandler(capture);
    StdoutCapture out;
    // A lifetime of 10 seconds makes updatePassword() refresh first, which brings the second pair
    // of tokens into play.
    f->backend.answer(AccountFixture::passwordRoute, 200,
                      AccountFixture::tokens("SECRET-ACCESS-1", "SECRET-REFRESH-1", 10));
    f->backend.answer(AccountFixture::refreshRoute, 200,
                      AccountFixture::tokens("SECRET-ACCESS-2", "SECRET-REFRESH-2", 3600));
    f->backend.answer(QStringLiteral("PUT /auth/v1/user"), 401, R"({"msg":"JWT expired"})");
    f->backend.answer(AccountFixture::verifyRoute, 400, R"({"error_code":"otp_expired","msg":"Token has expired"})");
    QVERIFY(await(f->service->signIn(QStringLiteral("me@example.com"), QStringLiteral("SECRET-PASSWORD"))).ok());
    QVERIFY(!await(f->service->updatePassword(QStringLiteral("SECRET-NEW-PASSWORD"))).ok());
    QVERIFY(!await(f->service->verifyEmailOTP(QStringLiteral("me@example.com"), QStringLiteral("SECRET-CODE"))).ok());
    const QString printed = out.text() + captured.join(u'\n');
    qInstallMessageHandler(previous);
    // Proves that all four requests were made: password, refresh, PUT and verify. Without this
    // count, a path that stopped early would print nothing and pass unnoticed.
    QCOMPARE(f->backend.requests.size(), 4);
    // Each password, code and token used here contains "SECRET", so one search covers them all.
    QVERIFY2(!printed.contains(QStringLiteral("SECRET")), qPrintable(printed));
    QVERIFY(!printed.contains(QStringLiteral("Bearer"), Qt::CaseInsensitive));
  }
};

// Runs on a QCoreApplication: the loopback replies need an event loop but no GUI.
QTEST_GUILESS_MAIN(AccountSignInTest)
#include "tst_accountsignin.moc"
