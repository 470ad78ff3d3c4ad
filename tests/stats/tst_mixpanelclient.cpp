#include "LoopbackHttpServer.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "stats/MixpanelHTTPClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>
#include <QUrlQuery>
#include <cmath>

using Verdict = MixpanelHTTPClient::ParsedResponse::Verdict;
using Reply = LoopbackHttpServer::Reply;
Q_DECLARE_METATYPE(Verdict)
Q_DECLARE_METATYPE(Reply)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The JSON payload carried by a form body "data=<percent-encoded Base64>&ip=0".
QJsonArray payloadOf(const QByteArray& body) {
  const QList<QByteArray> fields = body.split('&');
  if (fields.size() != 2 || !fields[0].startsWith("data=") || fields[1] != "ip=0") return {};
  return QJsonDocument::fromJson(QByteArray::fromBase64(QByteArray::fromPercentEncoding(fields[0].mid(5)))).array();
}

AnalyticsEvent launchEvent() {
  return {QStringLiteral("app_opened"), {{QStringLiteral("source"), AnalyticsValue(QStringLiteral("launch"))}}};
}

}  // namespace

// Two loopback servers standing in for the primary and the EU host.
struct ClientFixture {
  ClientFixture() {
    network.setProxy(QNetworkProxy::NoProxy);
    client = std::make_unique<MixpanelHTTPClient>(
        defaults, clock, MixpanelHTTPClient::Service::plainLoopbackForTests(primary.port(), eu.port()),
        [this](const QString& line) { lines << line; }, &network);
  }

  QString primaryHost() const { return QStringLiteral("127.0.0.1:%1").arg(primary.port()); }
  QString euHost() const { return QStringLiteral("127.0.0.1:%1").arg(eu.port()); }

  // Sends one track request; the answer is read once it has arrived.
  std::shared_ptr<std::optional<bool>> track(bool debug = false, AnalyticsEvent event = launchEvent()) {
    auto result = std::make_shared<std::optional<bool>>();
    client->sendRequest(
        QStringLiteral("track"), debug,
        [this, event, debug](const QString& host) {
          return client->makeTrackRequest(host, event, QStringLiteral("tok-123"), QStringLiteral("ID-1"),
                                          QStringLiteral("1.4.2"), QStringLiteral("87"), QStringLiteral("Linux 12"),
                                          debug);
        },
        [result](bool accepted) { *result = accepted; });
    return result;
  }

  LoopbackHttpServer primary;
  LoopbackHttpServer eu;
  InMemoryUserDefaults defaults;
  ManualClock clock;
  QNetworkAccessManager network;
  QStringList lines;
  std::unique_ptr<MixpanelHTTPClient> client;
};

class TestMixpanelClient : public QObject {
  Q_OBJECT

 private slots:
  void trackBodyIsEncodedByteForByte() {
    ClientFixture f;
    const AnalyticsEvent event{QStringLiteral("app_opened"),
                               {{QStringLiteral("source"), AnalyticsValue(QStringLiteral("launch"))},
                                {QStringLiteral("duration_min"), AnalyticsValue(qint64(25))},
                                {QStringLiteral("mode"), AnalyticsValue(true)},
                                {QStringLiteral("ratio"), AnalyticsValue(0.5)}}};
    const auto request = f.client->makeTrackRequest(
        f.primaryHost(), event, QStringLiteral("tok-123"), QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"),
        QStringLiteral("1.4.2"), QStringLiteral("87"), QString::fromUtf8("Débian ~ 12 (bookworm)?"), false);
    QVERIFY(request);
    // Base64 of this payload holds "+", "/" and "=", which must travel percent-encoded.
    const QByteArray expected =
        "data=W3siZXZlbnQiOiJhcHBfb3BlbmVkIiwicHJvcGVydGllcyI6eyJhcHBfdmVyc2lvbiI6IjEuNC4yIiwiYnVpbGRfbnVtYmVyIjoiODci"
        "LCJkaXN0aW5jdF9pZCI6IjZCQTdCODEwLTlEQUQtMTFEMS04MEI0LTAwQzA0RkQ0MzBDOCIsImR1cmF0aW9uX21pbiI6MjUsIm1vZGUiOnRy"
        "dWUsIm9zIjoiTGludXgiLCJvc192ZXJzaW9uIjoiRMOpYmlhbiB%2BIDEyIChib29rd29ybSk%2FIiwicmF0aW8iOjAuNSwic291cmNlIjoi"
        "bGF1bmNoIiwidGltZSI6MTc3MjQ0MjAwMCwidG9rZW4iOiJ0b2stMTIzIn19XQ%3D%3D&ip=0";
    QCOMPARE(request->body, expected);
    QCOMPARE(request->request.header(QNetworkRequest::ContentTypeHeader).toByteArray(),
             QByteArray("application/x-www-form-urlencoded; charset=utf-8"));

    // The same bytes reach the host.
    f.client->sendRequest(QStringLiteral("track"), false, [&](const QString&) { return request; });
    QTRY_COMPARE(f.primary.received.size(), 1);
    const auto& got = f.primary.received.first();
    QCOMPARE(got.method, QByteArray("POST"));
    QCOMPARE(got.target, QByteArray("/track"));
    QCOMPARE(got.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
    QCOMPARE(got.body, expected);
  }

  void eventPropertiesReplaceTheFixedOnes() {
    ClientFixture f;
    f.clock.setNow(QDateTime::fromMSecsSinceEpoch(1700000000999, Qt::UTC));
    const AnalyticsEvent event{QStringLiteral("x"),
                               {{QStringLiteral("os"), AnalyticsValue(QStringLiteral("other"))},
                                {QStringLiteral("transport"), AnalyticsValue(qint64(9007199254740993))}}};
    const auto request = f.client->makeTrackRequest(f.primaryHost(), event, "t", "d", "v", "b", "o", false);
    QVERIFY(request);
    const QJsonObject object = payloadOf(request->body).at(0).toObject();
    QCOMPARE(object.value("event").toString(), QStringLiteral("x"));
    const QJsonObject properties = object.value("properties").toObject();
    QCOMPARE(properties.value("os").toString(), QStringLiteral("other"));
    QCOMPARE(properties.value("time").toInteger(), 1700000000);  // the fraction is cut off
    QCOMPARE(properties.keys().size(), 8);
    // A 64-bit integer keeps every digit on the wire.
    QVERIFY(QJsonDocument::fromJson(QByteArray::fromBase64(QByteArray::fromPercentEncoding(
                                        request->body.mid(5, request->body.indexOf('&') - 5))))
                .toJson(QJsonDocument::Compact)
                .contains("9007199254740993"));
  }

  void nonFiniteNumberBuildsNoRequest() {
    ClientFixture f;
    const AnalyticsEvent event{QStringLiteral("x"), {{QStringLiteral("ratio"), AnalyticsValue(std::nan(""))}}};
    QVERIFY(!f.client->makeTrackRequest(f.primaryHost(), event, "t", "d", "v", "b", "o", true));
    QCOMPARE(f.lines.size(), 1);
    QVERIFY(f.lines.first().startsWith(QString::fromUtf8("⚠️ Mixpanel JSON encode failed: ")));
  }

  void debugSwitchAddsOnlyTheVerboseQuery_data() {
    QTest::addColumn<bool>("debug");
    QTest::newRow("off") << false;
    QTest::newRow("on") << true;
  }
  void debugSwitchAddsOnlyTheVerboseQuery() {
    QFETCH(bool, debug);
    ClientFixture f;
    for (const auto& request :
         {f.client->makeTrackRequest(f.primaryHost(), launchEvent(), "t", "d", "v", "b", "o", debug),
          f.client->makeEngageRequest(f.euHost(), QJsonArray{QJsonObject{}}, debug)}) {
      QVERIFY(request);
      const QUrl url = request->request.url();
      QCOMPARE(url.hasQuery(), debug);
      if (debug) QCOMPARE(QUrlQuery(url).queryItems(), (QList<std::pair<QString, QString>>{{"verbose", "1"}}));
    }
  }

  void onlyHttpsOrTestLoopbackIsEverAddressed_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("plainLoopback");
    QTest::addColumn<bool>("unitTestRun");
    QTest::addColumn<bool>("built");
    QTest::newRow("https") << "https" << "api.mixpanel.com" << false << false << true;
    QTest::newRow("http without the switch") << "http" << "127.0.0.1:8080" << false << true << false;
    QTest::newRow("loopback switch, not a test run") << "http" << "127.0.0.1:8080" << true << false << false;
    QTest::newRow("loopback switch, remote host") << "http" << "example.com" << true << true << false;
    QTest::newRow("loopback switch, loopback host") << "http" << "127.0.0.1:8080" << true << true << true;
    QTest::newRow("other scheme") << "ftp" << "127.0.0.1:8080" << true << true << false;
    QTest::newRow("no host") << "https" << "" << false << false << false;
  }
  void onlyHttpsOrTestLoopbackIsEverAddressed() {
    QFETCH(QString, scheme);
    QFETCH(QString, host);
    QFETCH(bool, plainLoopback);
    QFETCH(bool, unitTestRun);
    QFETCH(bool, built);
    InMemoryUserDefaults defaults;
    ManualClock clock;
    MixpanelHTTPClient client(defaults, clock, {scheme, host, host, plainLoopback}, {});
    const QByteArray saved = qgetenv("KELVO_UNIT_TESTS");
    qputenv("KELVO_UNIT_TESTS", unitTestRun ? "1" : "0");
    const bool track = client.makeTrackRequest(host, launchEvent(), "t", "d", "v", "b", "o", false).has_value();
    const bool engage = client.makeEngageRequest(host, QJsonArray{QJsonObject{}}, false).has_value();
    qputenv("KELVO_UNIT_TESTS", saved);
    QCOMPARE(track, built);
    QCOMPARE(engage, built);
  }

  void liveServiceIsHttpsToTheTwoHosts() {
    InMemoryUserDefaults defaults;
    ManualClock clock;
    MixpanelHTTPClient client(defaults, clock, MixpanelHTTPClient::Service::live(), {});
    QCOMPARE(client.orderedHosts(), (QStringList{"api.mixpanel.com", "api-eu.mixpanel.com"}));
    const auto request = client.makeTrackRequest("api-eu.mixpanel.com", launchEvent(), "t", "d", "v", "b", "o", false);
    QVERIFY(request);
    QCOMPARE(request->request.url(), QUrl("https://api-eu.mixpanel.com/track"));
  }

  void parseResponse_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<std::optional<QString>>("detail");
    const std::optional<QString> none;
    QTest::newRow("1") << QByteArray("1") << Verdict::accepted << none;
    QTest::newRow("1 with newline") << QByteArray(" 1\n") << Verdict::accepted << none;
    QTest::newRow("0") << QByteArray("0") << Verdict::refused << none;
    QTest::newRow("empty") << QByteArray() << Verdict::unknown << none;
    QTest::newRow("other text") << QByteArray(" ok \n") << Verdict::unknown << std::optional<QString>("ok");
    QTest::newRow("invalid UTF-8") << QByteArray("\xff\xfe") << Verdict::unknown << none;
    QTest::newRow("verbose 1") << QByteArray(R"({"status":1,"error":null})") << Verdict::accepted << none;
    QTest::newRow("verbose 0 with error") << QByteArray(R"({"status":0,"error":"token, missing or empty"})")
                                          << Verdict::refused << std::optional<QString>("token, missing or empty");
    QTest::newRow("verbose 0 without error") << QByteArray(R"({"status":0})") << Verdict::refused << none;
    QTest::newRow("verbose 2") << QByteArray(R"({"status":2})") << Verdict::refused << none;
    QTest::newRow("verbose without status") << QByteArray(R"({"error":"x"})") << Verdict::unknown
                                            << std::optional<QString>(R"({"error":"x"})");
    QTest::newRow("status as text") << QByteArray(R"({"status":"1"})") << Verdict::unknown
                                    << std::optional<QString>(R"({"status":"1"})");
    QTest::newRow("status not whole") << QByteArray(R"({"status":1.5})") << Verdict::unknown
                                      << std::optional<QString>(R"({"status":1.5})");
    QTest::newRow("extra keys ignored") << QByteArray(R"({"status":1,"num_records_imported":1})")
                                        << Verdict::accepted << none;
    QTest::newRow("array") << QByteArray("[1]") << Verdict::unknown << std::optional<QString>("[1]");
  }
  void parseResponse() {
    QFETCH(QByteArray, bytes);
    QFETCH(Verdict, verdict);
    QFETCH(std::optional<QString>, detail);
    const auto parsed = MixpanelHTTPClient::parseResponse(bytes);
    QCOMPARE(parsed.verdict, verdict);
    QCOMPARE(parsed.detail, detail);
  }

  // What the primary host answers decides whether the EU host is asked.
  void replyVerdictsDecideTheNextHost_data() {
    QTest::addColumn<Reply>("primaryReply");
    QTest::addColumn<bool>("primaryAccepted");
    QTest::newRow("200 1") << Reply::with(200, "1") << true;
    QTest::newRow("200 0") << Reply::with(200, "0") << false;
    QTest::newRow("200 empty") << Reply::with(200, "") << true;
    QTest::newRow("200 other text") << Reply::with(200, "queued") << true;
    QTest::newRow("200 verbose 1") << Reply::with(200, R"({"status":1,"error":null})") << true;
    QTest::newRow("200 verbose 0") << Reply::with(200, R"({"status":0,"error":"bad"})") << false;
    QTest::newRow("204 empty") << Reply::with(204, "") << true;
    QTest::newRow("299 1") << Reply::with(299, "1") << true;
    QTest::newRow("300 1") << Reply::with(300, "1") << false;
    QTest::newRow("199 1") << Reply::with(199, "1") << false;
    QTest::newRow("404 1") << Reply::with(404, "1") << false;
    QTest::newRow("500 1") << Reply::with(500, "1") << false;
    QTest::newRow("connection dropped") << Reply::dropped() << false;
  }
  void replyVerdictsDecideTheNextHost() {
    QFETCH(Reply, primaryReply);
    QFETCH(bool, primaryAccepted);
    ClientFixture f;
    f.primary.fallback = primaryReply;
    f.eu.fallback = Reply::with(200, "1");
    const auto result = f.track();
    QTRY_VERIFY(result->has_value());
    QCOMPARE(**result, true);
    // The network layer itself may send once more over a connection that was dropped.
    if (primaryReply.kind == Reply::Kind::drop) QVERIFY(f.primary.received.size() >= 1);
    else QCOMPARE(f.primary.received.size(), 1);
    QCOMPARE(f.eu.received.size(), primaryAccepted ? 0 : 1);
    QCOMPARE(f.defaults.string(MixpanelHTTPClient::preferredHostKey),
             std::optional<QString>(primaryAccepted ? f.primaryHost() : f.euHost()));
  }

  void redirectIsAFailedHostAndIsNeverFollowed() {
    // The body carries the project token: a redirect to a third address is
    // refused, and the next host is tried as for any other failure.
    ClientFixture f;
    LoopbackHttpServer elsewhere;
    f.primary.fallback = Reply::redirect(307, "http://127.0.0.1:" + QByteArray::number(elsewhere.port()) + "/track");
    f.eu.fallback = Reply::with(200, "1");
    const auto result = f.track();
    QTRY_VERIFY(result->has_value());
    QCOMPARE(**result, true);
    QCOMPARE(f.primary.received.size(), 1);
    QCOMPARE(f.eu.received.size(), 1);
    QVERIFY(elsewhere.received.isEmpty());
  }

  void bothHostsFailingAnswersNoAndStoresNothing() {
    ClientFixture f;
    f.primary.fallback = Reply::with(200, "0");
    f.eu.fallback = Reply::with(503, "");
    const auto result = f.track();
    QTRY_VERIFY(result->has_value());
    QCOMPARE(**result, false);
    QCOMPARE(f.primary.received.size(), 1);
    QCOMPARE(f.eu.received.size(), 1);
    QVERIFY(!f.defaults.contains(MixpanelHTTPClient::preferredHostKey));
  }

  void acceptingHostIsTriedFirstNextTime() {
    ClientFixture f;
    QCOMPARE(f.client->orderedHosts(), (QStringList{f.primaryHost(), f.euHost()}));
    f.primary.script << Reply::with(500, "");
    auto result = f.track();
    QTRY_VERIFY(result->has_value());
    QCOMPARE(f.defaults.string(MixpanelHTTPClient::preferredHostKey), std::optional<QString>(f.euHost()));
    QCOMPARE(f.client->orderedHosts(), (QStringList{f.euHost(), f.primaryHost()}));

    result = f.track();
    QTRY_VERIFY(result->has_value());
    QCOMPARE(f.primary.received.size(), 1);  // the second send went to the EU host alone
    QCOMPARE(f.eu.received.size(), 2);

    // The EU host fails: the primary accepts and becomes the preference again.
    f.eu.script << Reply::with(200, "0");
    result = f.track();
    QTRY_VERIFY(result->has_value());
    QCOMPARE(f.primary.received.size(), 2);
    QCOMPARE(f.client->orderedHosts(), (QStringList{f.primaryHost(), f.euHost()}));
  }

  void storedPreferenceOtherThanTheEUHostStartsWithThePrimary_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("other host") << QVariant(QStringLiteral("api.example.net"));
    QTest::newRow("empty") << QVariant(QString());
    QTest::newRow("not text") << QVariant(qint64(1));
  }
  void storedPreferenceOtherThanTheEUHostStartsWithThePrimary() {
    QFETCH(QVariant, stored);
    ClientFixture f;
    f.defaults.set(MixpanelHTTPClient::preferredHostKey, stored);
    QCOMPARE(f.client->orderedHosts(), (QStringList{f.primaryHost(), f.euHost()}));
  }

  void silentHostIsLeftAfterTenSeconds() {
    ClientFixture f;
    f.primary.script << Reply::held();
    const auto result = f.track(true);
    QTRY_COMPARE(f.primary.received.size(), 1);
    f.clock.advance(MixpanelHTTPClient::kTimeoutSeconds - 1);
    QTest::qWait(0);
    QVERIFY(!result->has_value());
    QCOMPARE(f.eu.received.size(), 0);
    f.clock.advance(1);
    QTRY_COMPARE(f.eu.received.size(), 1);
    QTRY_VERIFY(result->has_value());
    QCOMPARE(**result, true);
    QCOMPARE(f.lines.first(), QString::fromUtf8("⚠️ Mixpanel send failed host=") + f.primaryHost() +
                                  QStringLiteral(": The request timed out."));
    f.primary.releaseHeld();
  }

  void requestThatCannotBeBuiltSkipsItsHost() {
    ClientFixture f;
    auto result = std::make_shared<std::optional<bool>>();
    QStringList asked;
    f.client->sendRequest(
        QStringLiteral("track"), true,
        [&](const QString& host) -> std::optional<MixpanelHTTPClient::Request> {
          asked << host;
          if (host == f.primaryHost()) return std::nullopt;
          return f.client->makeTrackRequest(host, launchEvent(), "t", "d", "v", "b", "o", false);
        },
        [result](bool accepted) { *result = accepted; });
    QTRY_VERIFY(result->has_value());
    QCOMPARE(asked, (QStringList{f.primaryHost(), f.euHost()}));
    QCOMPARE(f.primary.received.size(), 0);
    QCOMPARE(f.eu.received.size(), 1);
    QCOMPARE(f.lines.size(), 1);  // the skipped host prints nothing
  }

  void debugLinesShowRepliesButNeverTheRequest() {
    ClientFixture f;
    f.primary.script << Reply::with(500, "oops");
    f.eu.script << Reply::with(200, R"({"status":1})");
    auto result = f.track(true);
    QTRY_VERIFY(result->has_value());
    QCOMPARE(f.lines, (QStringList{QString::fromUtf8("📈 Mixpanel track host=") + f.primaryHost() + " status=500 body=oops",
                                   QString::fromUtf8("📈 Mixpanel track host=") + f.euHost() +
                                       R"( status=200 body={"status":1})"}));

    // Without the switch nothing is printed at all.
    f.lines.clear();
    result = f.track(false);
    QTRY_VERIFY(result->has_value());
    QVERIFY(f.lines.isEmpty());

    // A failed connection names the host and the failure only.
    f.primary.fallback = Reply::dropped();
    f.eu.fallback = Reply::dropped();
    result = f.track(true);
    QTRY_VERIFY(result->has_value());
    QCOMPARE(**result, false);
    QCOMPARE(f.lines.size(), 2);
    for (const QString& line : f.lines) {
      QVERIFY2(line.startsWith(QString::fromUtf8("⚠️ Mixpanel send failed host=")), qPrintable(line));
      for (const char* secret : {"tok-123", "ID-1", "data=", "Content-Type", "ip=0"})
        QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
    }
  }

  void profileSendsBothEngageRequestsAndTheSecondDecides_data() {
    QTest::addColumn<QList<Reply>>("primaryReplies");
    QTest::addColumn<QList<Reply>>("euReplies");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("both accepted") << QList<Reply>{} << QList<Reply>{} << true;
    QTest::newRow("first refused everywhere") << QList<Reply>{Reply::with(200, "0")}
                                              << QList<Reply>{Reply::with(200, "0")} << true;
    QTest::newRow("second refused everywhere")
        << QList<Reply>{Reply::with(200, "1"), Reply::with(200, "0")} << QList<Reply>{Reply::with(500, "")} << false;
  }
  void profileSendsBothEngageRequestsAndTheSecondDecides() {
    QFETCH(QList<Reply>, primaryReplies);
    QFETCH(QList<Reply>, euReplies);
    QFETCH(bool, accepted);
    ClientFixture f;
    f.primary.script = primaryReplies;
    f.eu.script = euReplies;
    f.clock.setNow(QDateTime(QDate(2025, 1, 31), QTime(9, 41, 0, 750), Qt::UTC));
    auto result = std::make_shared<std::optional<bool>>();
    f.client->sendProfile(QStringLiteral("tok"), QStringLiteral("ID"), QStringLiteral("1.4.2"), QStringLiteral("87"),
                          QStringLiteral("Linux 12"), false, [result](bool ok) { *result = ok; });
    QTRY_VERIFY(result->has_value());
    QCOMPARE(**result, accepted);

    const auto firstPayload = payloadOf(f.primary.received.at(0).body);
    const auto secondPayload = payloadOf(f.primary.received.last().body);
    for (const auto& r : f.primary.received + f.eu.received) QCOMPARE(r.target, QByteArray("/engage"));
    QCOMPARE(firstPayload.size(), 1);
    QCOMPARE(firstPayload.at(0).toObject(),
             (QJsonObject{{"$token", "tok"},
                          {"$distinct_id", "ID"},
                          {"$set_once", QJsonObject{{"$created", "2025-01-31T09:41:00Z"}}}}));
    QCOMPARE(secondPayload.at(0).toObject(),
             (QJsonObject{{"$token", "tok"},
                          {"$distinct_id", "ID"},
                          {"$set", QJsonObject{{"platform", "Linux"},
                                               {"app_version", "1.4.2"},
                                               {"build_number", "87"},
                                               {"os_version", "Linux 12"},
                                               {"last_seen", "2025-01-31T09:41:00Z"}}}}));
    QCOMPARE(f.primary.received.size(), 2);  // the second is sent even when the first failed everywhere
  }

  void destroyingTheClientDropsSendsInFlight() {
    ClientFixture f;
    f.primary.script << Reply::held();
    bool called = false;
    f.client->sendRequest(
        QStringLiteral("track"), false,
        [&](const QString& host) {
          return f.client->makeTrackRequest(host, launchEvent(), "t", "d", "v", "b", "o", false);
        },
        [&](bool) { called = true; });
    QTRY_COMPARE(f.primary.received.size(), 1);
    f.client.reset();
    f.clock.advance(60);
    QTest::qWait(0);
    QVERIFY(!called);
    QCOMPARE(f.eu.received.size(), 0);
    f.primary.releaseHeld();
  }
};

QTEST_GUILESS_MAIN(TestMixpanelClient)
#include "tst_mixpanelclient.moc"
