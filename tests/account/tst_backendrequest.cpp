// The backend request against a loopback server: addresses, headers, bodies,
// the status and error-body mapping, strict decoding, and the configuration.
#include <QNetworkAccessManager>
#include <QTest>

#include "LoopbackBackend.h"
#include "account/KelvoBackendRequest.h"
#include "account/KelvoSupabaseConfiguration.h"

using Case = KelvoSupabaseError::Case;

// Sends calls through a real network manager to a server on loopback and checks what comes back,
// then checks the configuration helpers without any traffic. QtTest runs init and cleanup around
// each test function and each data row, so no reply, recorded request or configuration carries
// over. A network test queues a reply under a method and path, builds a call with the static
// helper, waits for the future, then compares the result, the error or the request the server
// recorded. Functions ending in _data fill the table that the function of the same name fetches by
// column name.
class BackendRequestTest : public QObject {
  Q_OBJECT

  LoopbackBackend* backend = nullptr;
  // Owned by the fixture like the backend, and handed to the requester by reference, so it has to
  // outlive the requester.
  QNetworkAccessManager* network = nullptr;
  // Read by the requester through a lambda, so a test may change the address or empty the optional
  // after init has run. Empty stands for no configuration at all.
  std::optional<KelvoSupabaseConfig> config;
  std::unique_ptr<KelvoBackendRequester> requester;

  // Leaves the method at its default, which the "POST ..." routes below rely on. The refresh flag
  // matters to the error mapping: the same 400 body means a lost session on a refresh and a plain
  // remote error elsewhere.
  static KelvoBackendCall call(const QString& path, bool refresh = false) {
    KelvoBackendCall c;
    c.path = path;
    c.isTokenRefresh = refresh;
    return c;
  }

 private slots:
  void init() {
    backend = new LoopbackBackend;
    network = new QNetworkAccessManager;
    config = KelvoSupabaseConfig{backend->url(), QStringLiteral("pk-test")};
    // The lambda returns the member as it is when called, not as it was here. Passing a copy of
    // the configuration instead would break the tests that edit config after init.
    requester = std::make_unique<KelvoBackendRequester>([this] { return config; }, *network);
    // The loopback server speaks plain http, which is refused as missing configuration while this
    // switch is off, so without this line no request would reach the server.
    requester->setAllowsPlainHttpToLoopbackForTesting(true);
  }
  void cleanup() {
    // The requester goes first because it was given a reference to the network manager deleted
    // next.
    requester.reset();
    delete network;
    delete backend;
  }

  // Each row gives a status, a body and the refresh flag, and expects an error kind, a code and
  // the text shown to the user. Neighbouring rows differ in one respect, to pin where a rule stops
  // applying.
  void errorStatusesMapToServiceErrors_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("code");  // null: no code
    QTest::addColumn<QString>("text");

    const QString retry = QStringLiteral("Could not complete the request. Try again.");
    // Used by four rows that vary only the status and the refresh flag. Only 400 on a refresh
    // becomes sessionLost; 429, 500 and a call that is no refresh stay remote and keep the code.
    const QByteArray rejected =
        R"({"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})";
    // The code alone decides here: the message "x" matches nothing and is replaced by the fixed
    // sentence.
    QTest::newRow("credentials by code") << 400 << QByteArray(R"({"error_code":"invalid_credentials","msg":"x"})")
                                         << false << int(Case::invalidCredentials) << QString()
                                         << "Incorrect email or password.";
    // In the raw string, \n is a JSON escape that decodes to a newline, so the match has to trim
    // line breaks as well as spaces and ignore case.
    QTest::newRow("credentials by message, other case, spaces")
        << 400 << QByteArray(R"({"msg":"  invalid LOGIN credentials \n"})") << false << int(Case::invalidCredentials)
        << QString() << "Incorrect email or password.";
    // The match is on the whole message. Longer text that merely contains the sentence stays a
    // remote error and is shown as the server wrote it.
    QTest::newRow("message only containing the sentence")
        << 400 << QByteArray(R"({"msg":"Invalid login credentials were given"})") << false << int(Case::remote)
        << QString() << "Invalid login credentials were given";
    QTest::newRow("already registered") << 422 << QByteArray(R"({"msg":"User Already Registered"})") << false
                                        << int(Case::accountAlreadyRegistered) << QString()
                                        << "This email already has an account.";
    // A registered account is recognised by a second wording too, and the refresh flag does not
    // turn it into a lost session.
    QTest::newRow("already registered on a refresh")
        << 422 << QByteArray(R"({"msg":"user already exists"})") << true << int(Case::accountAlreadyRegistered)
        << QString() << "This email already has an account.";
    QTest::newRow("rejected refresh token") << 400 << rejected << true << int(Case::sessionLost) << QString()
                                            << "Kelvo had to reconnect on this computer. Try again in a moment.";
    // A throttled refresh must not read as a lost session, even though the body names a rejected
    // token: the status outweighs the code.
    QTest::newRow("rejected code with 429") << 429 << rejected << true << int(Case::remote) << "refresh_token_not_found"
                                            << "Invalid Refresh Token: Refresh Token Not Found";
    QTest::newRow("rejected code with 500") << 500 << rejected << true << int(Case::remote) << "refresh_token_not_found"
                                            << "Invalid Refresh Token: Refresh Token Not Found";
    QTest::newRow("rejected code on another call")
        << 400 << rejected << false << int(Case::remote) << "refresh_token_not_found"
        << "Invalid Refresh Token: Refresh Token Not Found";
    // The error field can carry the code when error_code is absent. It is compared trimmed and in
    // lower case, so " Invalid_Grant " counts as invalid_grant.
    QTest::newRow("invalid_grant in the error field")
        << 400 << QByteArray(R"({"error":" Invalid_Grant "})") << true << int(Case::sessionLost) << QString()
        << "Kelvo had to reconnect on this computer. Try again in a moment.";
    // validation_failed is too general to decide alone, so the message is searched for the refresh
    // token in any case. The next row has the same code with "Missing email" and stays remote.
    QTest::newRow("validation about the refresh token")
        << 400 << QByteArray(R"({"code":"validation_failed","msg":"Missing REFRESH TOKEN"})") << true
        << int(Case::sessionLost) << QString() << "Kelvo had to reconnect on this computer. Try again in a moment.";
    QTest::newRow("validation about something else")
        << 400 << QByteArray(R"({"code":"validation_failed","msg":"Missing email"})") << true << int(Case::remote)
        << "validation_failed"
        << "Missing email";
    // A whole number in the code field is kept as text, so 400 becomes "400".
    QTest::newRow("integer code") << 400 << QByteArray(R"({"code":400,"msg":"Bad request"})") << false
                                  << int(Case::remote) << "400"
                                  << "Bad request";
    // A message made of letters and underscores doubles as the code, in lower case, while the
    // shown text keeps its capitals. The next two rows set the limit: a space or a hyphen in the
    // message leaves the code absent.
    QTest::newRow("machine-readable message becomes the code")
        << 429 << QByteArray(R"({"msg":"Over_Email_Send_Rate_Limit"})") << false << int(Case::remote)
        << "over_email_send_rate_limit"
        << "Over_Email_Send_Rate_Limit";
    QTest::newRow("message with a space gives no code")
        << 429 << QByteArray(R"({"msg":"rate_limit exceeded"})") << false << int(Case::remote) << QString()
        << "rate_limit exceeded";
    QTest::newRow("message with punctuation gives no code") << 429 << QByteArray(R"({"msg":"rate-limit_hit"})") << false
                                                            << int(Case::remote) << QString() << "rate-limit_hit";
    // Without other fields, error supplies the message. "Forbidden thing" contains a space, so it
    // yields no code.
    QTest::newRow("error field alone is the message") << 403 << QByteArray(R"({"error":"Forbidden thing"})") << false
                                                      << int(Case::remote) << QString() << "Forbidden thing";
    QTest::newRow("blank message shows the fallback")
        << 400 << QByteArray(R"({"msg":"   "})") << false << int(Case::remote) << QString() << retry;
    // The number 7 is not turned into a message, nor false into a code, so the reply is treated
    // like one with neither field.
    QTest::newRow("non-string fields count as absent")
        << 400 << QByteArray(R"({"msg":7,"error_code":false})") << false << int(Case::remote) << QString() << retry;
    QTest::newRow("HTML 502") << 502 << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>") << false
                              << int(Case::remote) << QString() << retry;
    // Valid JSON that is not an object has no fields to read. Even on a refresh with 400 it gives
    // the fallback, not a lost session.
    QTest::newRow("array body") << 400 << QByteArray("[1,2]") << true << int(Case::remote) << QString() << retry;
    QTest::newRow("empty error body") << 500 << QByteArray() << false << int(Case::remote) << QString() << retry;
  }
  void errorStatusesMapToServiceErrors() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, refresh);
    QFETCH(int, kind);
    QFETCH(QString, code);
    QFETCH(QString, text);
    backend->answer(QStringLiteral("POST /auth/v1/token"), status, body);
    const auto result = await(requester->send<AuthResponse>(call(QStringLiteral("/auth/v1/token"), refresh)));
    QVERIFY(!result.ok());
    // The pointer is null when the error came from another source, such as transport. The check on
    // the next line stops the test before it is dereferenced and prints the actual error.
    const auto* error = result.error().service();
    QVERIFY2(error, qPrintable(result.error().description()));
    QCOMPARE(int(error->kind), kind);
    // value_or makes an absent code and an empty one look alike, so the next line also compares
    // presence. A null QString in the table means absent, whereas an empty but non-null one would
    // mean present.
    QCOMPARE(error->code.value_or(QString()), code);
    QCOMPARE(error->code.has_value(), !code.isNull());
    QCOMPARE(result.error().description(), text);
  }

  // A success status is not enough: the body must also fit the requested type. An empty body where
  // a token reply is due is an invalidResponse, while a body that cannot be read is a decoding
  // error.
  void successBodiesDecodeStrictly_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("emptyReply");
    QTest::addColumn<QString>("outcome");  // "ok", "invalidResponse", "decoding"
    QTest::newRow("empty body, empty reply") << QByteArray() << true << "ok";
    QTest::newRow("empty body, token reply") << QByteArray() << false << "invalidResponse";
    QTest::newRow("any JSON, empty reply") << QByteArray("[1]") << true << "ok";
    QTest::newRow("a JSON scalar, empty reply") << QByteArray("true") << true << "ok";
    // A caller that expects no content still gets an error for text that is not JSON, though an
    // empty body or any JSON value passes.
    QTest::newRow("not JSON, empty reply") << QByteArray("OK") << true << "decoding";
    QTest::newRow("token reply") << QByteArray(R"({"access_token":"a","expires_in":3600,"user":{"id":"u"}})") << false
                                 << "ok";
    // JSON null counts as absent, and a token reply may lack all its fields. Whoever uses the
    // reply has to check that the token is there.
    QTest::newRow("all absent") << QByteArray(R"({"access_token":null})") << false << "ok";
    // Numbers are not converted from text, so "3600" fails where 3600 passes in the row above. Nor
    // is 17.5 rounded in the next row.
    QTest::newRow("text where a number belongs")
        << QByteArray(R"({"access_token":"a","expires_in":"3600"})") << false << "decoding";
    QTest::newRow("fraction where a whole number belongs")
        << QByteArray(R"({"expires_at":17.5})") << false << "decoding";
    // The user may be missing altogether, but once present it needs an id. A fault in the nested
    // object fails the whole reply.
    QTest::newRow("user without id") << QByteArray(R"({"access_token":"a","user":{"email":"x"}})") << false
                                     << "decoding";
    QTest::newRow("identities not a list")
        << QByteArray(R"({"user":{"id":"u","identities":{}}})") << false << "decoding";
    QTest::newRow("HTML with 200") << QByteArray("<html></html>") << false << "decoding";
  }
  void successBodiesDecodeStrictly() {
    QFETCH(QByteArray, body);
    QFETCH(bool, emptyReply);
    QFETCH(QString, outcome);
    // The route has a leading slash and the call's path has none, so the row also depends on the
    // address joining the two properly.
    backend->answer(QStringLiteral("POST /r"), 200, body);
    QString got;
    // The reply type is a template argument, fixed at compile time, so a row can only choose
    // between two written-out branches.
    if (emptyReply) {
      const auto r = await(requester->send<EmptyResponse>(call(QStringLiteral("r"))));
      // The outcome is reduced to a word for the table. An unforeseen error falls through to its
      // description, so a failed comparison shows what really happened.
      got = r.ok()                                                 ? QStringLiteral("ok")
            : r.error().is(Case::invalidResponse)                  ? QStringLiteral("invalidResponse")
            : r.error().source() == AccountError::Source::decoding ? QStringLiteral("decoding")
                                                                   : r.error().description();
    } else {
      const auto r = await(requester->send<AuthResponse>(call(QStringLiteral("r"))));
      got = r.ok()                                                 ? QStringLiteral("ok")
            : r.error().is(Case::invalidResponse)                  ? QStringLiteral("invalidResponse")
            : r.error().source() == AccountError::Source::decoding ? QStringLiteral("decoding")
                                                                   : r.error().description();
    }
    QCOMPARE(got, outcome);
  }

  void signUpReplyTakesTheUserFromEitherPlace() {
    // Two replies are queued on one route and used up in order: the first call gets the bare user
    // u1, the second gets the session with u2 nested in it.
    backend->answer(QStringLiteral("POST /auth/v1/signup"), 200, R"({"id":"u1","identities":[]})");
    backend->answer(QStringLiteral("POST /auth/v1/signup"), 200,
                    R"({"access_token":"a","refresh_token":"r","user":{"id":"u2","email":"e@x.io"}})");
    auto first = await(requester->send<SignUpResponse>(call(QStringLiteral("/auth/v1/signup"))));
    QVERIFY(first.ok());
    QVERIFY(!first.value().auth.accessToken);
    QCOMPARE(first.value().user->id, QStringLiteral("u1"));
    // An empty identities list arrives as present with size 0, which is distinct from the field
    // being absent.
    QCOMPARE(first.value().user->identities->size(), 0);
    auto second = await(requester->send<SignUpResponse>(call(QStringLiteral("/auth/v1/signup"))));
    QVERIFY(second.ok());
    QCOMPARE(*second.value().auth.accessToken, QStringLiteral("a"));
    QCOMPARE(second.value().user->id, QStringLiteral("u2"));
  }

  void requestCarriesAddressHeadersAndBody() {
    backend->answer(QStringLiteral("POST /auth/v1/token?grant_type=password"), 200, "{}");
    KelvoBackendCall c = call(QStringLiteral("/auth/v1/token/"));
    c.queryItems = {{QStringLiteral("grant_type"), QStringLiteral("password")}};
    // The spaces around the password are part of it and must reach the server untrimmed, which the
    // check on " p w " below proves.
    c.body = QMap<QString, QString>{{QStringLiteral("email"), QStringLiteral("a@b.io")},
                                    {QStringLiteral("password"), QStringLiteral(" p w ")}};
    c.bearerToken = QStringLiteral("tok");
    c.extraHeaders = {{"X-Extra", "1"}, {"Accept", "text/plain"}};
    QVERIFY(await(requester->send<EmptyResponse>(c)).ok());
    // Checked before first() is called, which requires a list that is not empty.
    QCOMPARE(backend->requests.size(), 1);
    const auto& r = backend->requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QStringLiteral("/auth/v1/token"));
    QCOMPARE(r.query.queryItems(), (QList<QPair<QString, QString>>{{"grant_type", "password"}}));
    // The recorded headers are looked up by lower-case name, whatever case they were set in:
    // "X-Extra" is found as "x-extra".
    QCOMPARE(r.headers.value("apikey"), QByteArray("pk-test"));
    QCOMPARE(r.headers.value("accept"), QByteArray("text/plain"));  // extra headers are set last
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(r.headers.value("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(r.headers.value("x-extra"), QByteArray("1"));
    QCOMPARE(r.json().value("password").toString(), QStringLiteral(" p w "));
    // Exactly the two given fields arrive, with nothing added to the body.
    QCOMPARE(r.json().size(), 2);
  }

  void rawBodyWinsAndPutIsSent() {
    backend->answer(QStringLiteral("PUT /auth/v1/user"), 200, "");
    KelvoBackendCall c = call(QStringLiteral("auth/v1/user"));
    c.method = "PUT";
    c.body = QMap<QString, QString>{{QStringLiteral("ignored"), QStringLiteral("x")}};
    // Both kinds of body are set on purpose: the raw bytes must go out unchanged and the map be
    // dropped.
    c.bodyData = QByteArray("{}");
    QVERIFY(await(requester->send<EmptyResponse>(c)).ok());
    QCOMPARE(backend->requests.first().method, QByteArray("PUT"));
    QCOMPARE(backend->requests.first().body, QByteArray("{}"));
    // No bearer token was set, so the header must be left out rather than sent with an empty
    // value.
    QVERIFY(!backend->requests.first().headers.contains("authorization"));
  }

  void addressesIgnoreSlashesAndOmitAnEmptyQuery() {
    // Passed straight to address(), so nothing is sent and the loopback configuration of the
    // fixture plays no part.
    const KelvoSupabaseConfig https{QUrl(QStringLiteral("https://proj.example.co")), QStringLiteral("k")};
    for (const QString& path :
         {QStringLiteral("/auth/v1/otp"), QStringLiteral("auth/v1/otp/"), QStringLiteral("//auth/v1/otp//")})
      QCOMPARE(requester->address(call(path), https)->toString(),
               QStringLiteral("https://proj.example.co/auth/v1/otp"));
    // With query items the address gains a question mark and the pairs. The exact comparisons in
    // the loop above show that without them no lone question mark is left at the end.
    KelvoBackendCall c = call(QStringLiteral("/auth/v1/token"));
    c.queryItems = {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
    QCOMPARE(requester->address(c, https)->toString(),
             QStringLiteral("https://proj.example.co/auth/v1/token?grant_type=refresh_token"));
  }

  void rawNonHttpReplyFailsAsTransport() {
    // No status line ever arrives: the transfer fails, and that failure is
    // passed on as it is, never read as a reply.
    backend->script(QStringLiteral("POST /auth/v1/signup"),
                    {200, "SSH-2.0-OpenSSH_9.2\r\nnot http at all\r\n\r\n", false, true});
    const auto r = await(requester->send<AuthResponse>(call(QStringLiteral("/auth/v1/signup"))));
    QVERIFY(!r.ok());
    QCOMPARE(r.error().source(), AccountError::Source::transport);
  }

  void transportFailurePassesThrough() {
    // Changes the address after the requester was built, which takes effect because the requester
    // reads config through its lambda. The refused connection must surface as a transport error,
    // not as a service error.
    config->url = QUrl(QStringLiteral("http://127.0.0.1:1"));  // nothing listens there
    const auto r = await(requester->send<EmptyResponse>(call(QStringLiteral("/x"))));
    QVERIFY(!r.ok());
    QCOMPARE(r.error().source(), AccountError::Source::transport);
  }

  void redirectIsAnErrorAndNothingReachesItsTarget_data() {
    QTest::addColumn<int>("status");
    for (const int status : {301, 302, 303, 307, 308}) QTest::addRow("%d", status) << status;
  }
  void redirectIsAnErrorAndNothingReachesItsTarget() {
    // Following it would hand the apikey, the bearer token and (307/308) the
    // password to whatever the Location names.
    QFETCH(int, status);
    // A second server stands in for the redirect's target, so that a request sent there would be
    // recorded separately from the first.
    LoopbackBackend elsewhere;
    const QString route = QStringLiteral("POST /auth/v1/token?grant_type=password");
    // A valid 200 reply waits at the target, so a followed redirect would succeed and fail the
    // test below, instead of passing by ending in some other error.
    elsewhere.answer(route, 200, "{}");
    LoopbackBackend::Reply moved{status, "{}"};
    moved.location = elsewhere.url().toEncoded() + "/auth/v1/token?grant_type=password";
    backend->script(route, moved);
    KelvoBackendCall c = call(QStringLiteral("/auth/v1/token"));
    c.queryItems = {{QStringLiteral("grant_type"), QStringLiteral("password")}};
    c.body = QMap<QString, QString>{{QStringLiteral("password"), QStringLiteral("secret")}};
    c.bearerToken = QStringLiteral("tok");
    const auto r = await(requester->send<EmptyResponse>(c));
    QVERIFY(!r.ok());
    // One request also means the redirected call was not repeated against the first server.
    QCOMPARE(backend->requests.size(), 1);
    QVERIFY(elsewhere.requests.isEmpty());
  }

  // An empty url keeps the loopback address from init, and without a key the whole configuration
  // is emptied. In each row exactly one thing is unusable, so each refusal has a single cause.
  void unusableConfigurationFailsBeforeSending_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("hasKey");
    QTest::addColumn<bool>("loopbackSwitch");
    QTest::newRow("no key") << QString() << false << true;
    QTest::newRow("plain http to another host") << "http://example.com" << true << true;
    QTest::newRow("loopback without the test switch") << QString() << true << false;
    QTest::newRow("another scheme") << "ftp://127.0.0.1" << true << true;
    // Https alone does not make an address usable: three slashes leave the host empty and x as the
    // path.
    QTest::newRow("https without host") << "https:///x" << true << true;
  }
  void unusableConfigurationFailsBeforeSending() {
    QFETCH(QString, url);
    QFETCH(bool, hasKey);
    QFETCH(bool, loopbackSwitch);
    if (!hasKey)
      config.reset();
    else if (!url.isEmpty())
      config->url = QUrl(url);
    // Set for each row because init has already turned it on.
    requester->setAllowsPlainHttpToLoopbackForTesting(loopbackSwitch);
    const auto f = requester->send<EmptyResponse>(call(QStringLiteral("/auth/v1/otp")));
    // The refusal must be there at once, without a turn of the event loop. This check also has to
    // precede result(), which would block on an unfinished future.
    QVERIFY(f.isFinished());
    QVERIFY(f.result().error().is(Case::missingConfiguration));
    QCOMPARE(f.result().error().description(), QStringLiteral("Sign-in is not configured."));
    QCOMPARE(backend->requests.size(), 0);
  }

  // A release build reads only the info dictionary. The other flavour tries the environment, then
  // the info dictionary, then dotEnv, and passes over a value that is blank, a placeholder or not
  // text.
  void publishableKeyResolution_data() {
    QTest::addColumn<bool>("release");
    QTest::addColumn<QVariant>("info");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("dotEnv");
    QTest::addColumn<QString>("expected");  // null: none
    QTest::newRow("release, trimmed") << true << QVariant("  key  ") << "env"
                                      << "dot"
                                      << "key";
    // An unusable value in a release build does not fall back on the environment: "env" is set in
    // this row and the result is still none.
    QTest::newRow("release, empty") << true << QVariant("") << "env" << QString() << QString();
    QTest::newRow("release, unexpanded setting") << true << QVariant("$(KEY)") << "env" << QString() << QString();
    QTest::newRow("release, placeholder") << true << QVariant("<key>") << "env" << QString() << QString();
    QTest::newRow("release, not text") << true << QVariant(12) << "env" << QString() << QString();
    QTest::newRow("release ignores the environment") << true << QVariant() << "env"
                                                     << "dot" << QString();
    // The environment wins over both other sources, and its value is trimmed from " env " to
    // "env".
    QTest::newRow("other flavour, environment first") << false << QVariant("info") << " env "
                                                      << "dot"
                                                      << "env";
    QTest::newRow("other flavour, info next") << false << QVariant("info") << "$(X)"
                                              << "dot"
                                              << "info";
    // The number 3 is not accepted as a key, and the null environment leaves its entry out, so
    // dotEnv is reached.
    QTest::newRow("other flavour, dotEnv last") << false << QVariant(3) << QString() << "dot"
                                                << "dot";
    // The literal "" becomes an empty but non-null string, so the variable exists with no value.
    // It is skipped like the placeholder in dotEnv, and nothing remains.
    QTest::newRow("other flavour, nothing") << false << QVariant() << ""
                                            << "<x>" << QString();
  }
  void publishableKeyResolution() {
    QFETCH(bool, release);
    QFETCH(QVariant, info);
    QFETCH(QString, environment);
    QFETCH(QString, dotEnv);
    QFETCH(QString, expected);
    QVariantMap infoDictionary;
    // An invalid QVariant means the entry is missing, which differs from an entry holding an empty
    // text or a number.
    if (info.isValid()) infoDictionary.insert(QStringLiteral("KelvoSupabasePublishableKey"), info);
    QHash<QString, QString> env, dot;
    // Null leaves the variable unset, while an empty string sets it to nothing, so the two cases
    // can be tested apart.
    if (!environment.isNull()) env.insert(QStringLiteral("KELVO_SUPABASE_PUBLISHABLE_KEY"), environment);
    if (!dotEnv.isNull()) dot.insert(QStringLiteral("KELVO_SUPABASE_PUBLISHABLE_KEY"), dotEnv);
    const auto key = KelvoSupabaseConfiguration::resolvePublishableKey(
        env, infoDictionary, dot, release ? KelvoBuildFlavor::release : KelvoBuildFlavor::debug);
    QCOMPARE(key.value_or(QString()), expected);
    QCOMPARE(key.has_value(), !expected.isNull());
  }

  void shippedAddressIsHttpsWithHostOnly() {
    const QUrl url = KelvoSupabaseConfiguration::canonicalURL();
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    QVERIFY(!url.host().isEmpty());
    QVERIFY(url.path().isEmpty());
    // QUrl gives -1 when the address names no port.
    QCOMPARE(url.port(), -1);
  }

  // The identity joins the parts with hyphens and replaces dots. Https is left unnamed while other
  // schemes become a prefix, and a port appears only when it is not the scheme's usual one: 8443
  // is kept, 443 is dropped.
  void backendIdentity_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("identity");
    QTest::newRow("https") << "https://abc.supabase.co"
                           << "abc-supabase-co";
    QTest::newRow("https on 443") << "https://abc.supabase.co:443"
                                  << "abc-supabase-co";
    QTest::newRow("https on another port") << "https://abc.supabase.co:8443"
                                           << "abc-supabase-co-8443";
    QTest::newRow("http localhost") << "http://localhost:54321"
                                    << "http-localhost-54321";
    // Port 80 is usual for http and disappears, while 54321 in the row above stays.
    QTest::newRow("http on 80") << "http://localhost:80"
                                << "http-localhost";
    // Without a host a fixed word takes its place, so the identity is not left empty. The file row
    // shows that the scheme prefix is still added.
    QTest::newRow("no host, https") << "https:"
                                    << "unknown-backend";
    QTest::newRow("no host, file") << "file:///tmp/x"
                                   << "file-unknown-backend";
  }
  void backendIdentity() {
    QFETCH(QString, url);
    QFETCH(QString, identity);
    QCOMPARE(KelvoAccessStorageScope::backendIdentity(QUrl(url)), identity);
  }

  void storageErrorTextsCarryTheStatus() {
    const auto text = KelvoSupabaseError::sessionStorageUnrecoverable(-25299).errorDescription();
    // Only the beginning and the final full stop are compared, so the contact named between them
    // can change without breaking the test.
    QVERIFY(
        text.startsWith(QStringLiteral("Kelvo could not save your sign-in on this computer (error -25299). Quit and reopen "
                                       "Kelvo, then sign in again. If this keeps happening, contact ")));
    QVERIFY(text.endsWith(u'.'));
    // With no message the user sees the general sentence, and the code "some_code" does not appear
    // in it.
    QCOMPARE(KelvoSupabaseError::remote(QStringLiteral("some_code"), std::nullopt).errorDescription(),
             QStringLiteral("Could not complete the request. Try again."));
  }
};

// Provides a main with an event loop, which the sockets need, but no GUI, so the test runs without
// a display. The moc file is included after it because the Q_OBJECT class is declared in this
// source file, not in a header.
QTEST_GUILESS_MAIN(BackendRequestTest)
#include "tst_backendrequest.moc"
