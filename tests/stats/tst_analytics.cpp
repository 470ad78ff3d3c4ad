#include "LoopbackHttpServer.h"
#include "platform/fake/FakeAlerts.h"
#include "platform/fake/FakeBundleInfo.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "stats/AnalyticsManager.h"
#include "stats/MixpanelHTTPClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

struct RecordingSender : AnalyticsSender {
  struct Sent {
    AnalyticsEvent event;
    AnalyticsSendContext context;
  };
  void sendEvent(const AnalyticsEvent& event, const AnalyticsSendContext& context) override {
    events << Sent{event, context};
  }
  void sendProfile(const AnalyticsSendContext& context, std::function<void(bool)> done) override {
    profiles << context;
    pendingProfiles << std::move(done);
  }
  // Answers the oldest profile update still on its way.
  void completeProfile(bool accepted) { pendingProfiles.takeFirst()(accepted); }

  QList<Sent> events;
  QList<AnalyticsSendContext> profiles;
  QList<std::function<void(bool)>> pendingProfiles;
};

// A manager over fakes; the environment is a plain table.
struct ManagerFixture {
  explicit ManagerFixture(AnalyticsSender* sender = nullptr) : sender_(sender ? *sender : recording) {
    bundle.values.insert(AnalyticsManager::tokenInfoKey, QStringLiteral("bundle-token"));
    make();
  }

  void make() {
    AnalyticsManager::Environment environment;
    environment.variable = [this](const char* name) -> std::optional<QString> {
      if (!variables.contains(name)) return std::nullopt;
      return variables.value(name);
    };
    manager = std::make_unique<AnalyticsManager>(AnalyticsManager::Dependencies{
        defaults, bundle, alerts, sender_, environment, [] { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); },
        [this](const QString& line) { lines << line; }});
  }

  void consent() { defaults.set(AnalyticsManager::analyticsEnabledKey, true); }

  InMemoryUserDefaults defaults;
  FakeBundleInfo bundle;
  FakeAlerts alerts;
  RecordingSender recording;
  QMap<QString, QString> variables;
  QStringList lines;
  AnalyticsSender& sender_;
  std::unique_ptr<AnalyticsManager> manager;
};

AnalyticsEvent named(const QString& name, QMap<QString, AnalyticsValue> properties = {}) { return {name, properties}; }

QJsonObject trackedObject(const QByteArray& body) {
  const QByteArray data = body.split('&').value(0).mid(5);
  return QJsonDocument::fromJson(QByteArray::fromBase64(QByteArray::fromPercentEncoding(data))).array().at(0).toObject();
}

}  // namespace

class TestAnalytics : public QObject {
  Q_OBJECT

 private slots:
  void eventBuildersCarryTheirProperties() {
    const auto completed = AnalyticsEvent::sessionCompleted(QStringLiteral("Deep work"), 25, 2);
    QCOMPARE(completed.name, QStringLiteral("session_completed"));
    QCOMPARE(completed.properties.value(QStringLiteral("preset_name")), AnalyticsValue(QStringLiteral("Deep work")));
    QCOMPARE(completed.properties.value(QStringLiteral("duration_actual_min")), AnalyticsValue(qint64(25)));
    QCOMPARE(completed.properties.value(QStringLiteral("pauses_count")), AnalyticsValue(qint64(2)));

    const auto stopped = AnalyticsEvent::sessionStoppedEarly(QStringLiteral("Deep work"), 10, 15);
    QCOMPARE(stopped.name, QStringLiteral("session_stopped_early"));
    QCOMPARE(stopped.properties.keys(), (QList<QString>{QStringLiteral("elapsed_min"), QStringLiteral("preset_name"),
                                                        QStringLiteral("remaining_min")}));
    QCOMPARE(stopped.properties.value(QStringLiteral("remaining_min")), AnalyticsValue(qint64(15)));

    QCOMPARE(AnalyticsEvent::onboardingCompleted(), (AnalyticsEvent{QStringLiteral("onboarding_completed"), {}}));
  }

  void valueDescriptions_data() {
    QTest::addColumn<AnalyticsValue>("value");
    QTest::addColumn<QString>("description");
    QTest::newRow("text") << AnalyticsValue(QStringLiteral("launch")) << "launch";
    QTest::newRow("negative int") << AnalyticsValue(qint64(-42)) << "-42";
    QTest::newRow("true") << AnalyticsValue(true) << "true";
    QTest::newRow("false") << AnalyticsValue(false) << "false";
    QTest::newRow("tenth") << AnalyticsValue(0.1) << "0.1";
    QTest::newRow("third") << AnalyticsValue(1.0 / 3.0) << "0.3333333333333333";
  }
  void valueDescriptions() {
    QFETCH(AnalyticsValue, value);
    QFETCH(QString, description);
    QCOMPARE(analyticsValueDescription(value), description);
  }

  void nothingIsSentWithoutConsent_data() {
    QTest::addColumn<QVariant>("enabled");
    QTest::addColumn<bool>("sent");
    QTest::newRow("never asked") << QVariant() << false;
    QTest::newRow("declined") << QVariant(false) << false;
    QTest::newRow("agreed") << QVariant(true) << true;
  }
  void nothingIsSentWithoutConsent() {
    QFETCH(QVariant, enabled);
    QFETCH(bool, sent);
    ManagerFixture f;
    f.defaults.set(AnalyticsManager::analyticsEnabledKey, enabled);
    f.manager->track(named("app_opened", {{"source", QStringLiteral("launch")}}));
    QCOMPARE(f.recording.events.size(), sent ? 1 : 0);
    QCOMPARE(f.recording.profiles.size(), sent ? 1 : 0);
    // Without consent not even the identifier is made.
    QCOMPARE(f.defaults.contains(AnalyticsManager::distinctIDKey), sent);
  }

  void onlyAllowListedPropertiesLeave() {
    ManagerFixture f;
    f.consent();
    AnalyticsEvent completed = AnalyticsEvent::sessionCompleted(QStringLiteral("Private name"), 30, 1);
    completed.properties.insert(QStringLiteral("website"), AnalyticsValue(QStringLiteral("example.com")));
    completed.properties.insert(QStringLiteral("transport"), AnalyticsValue(true));
    f.manager->track(completed);
    f.manager->track(named("session_paused", {{"preset_name", QStringLiteral("Private name")}}));
    QCOMPARE(f.recording.events.size(), 2);
    QCOMPARE(f.recording.events[0].event.name, QStringLiteral("session_completed"));
    QCOMPARE(f.recording.events[0].event.properties.keys(),
             (QList<QString>{"duration_actual_min", "pauses_count", "transport"}));
    QVERIFY(f.recording.events[1].event.properties.isEmpty());
    QCOMPARE(AnalyticsManager::allowedEventPropertyKeys().size(), 12);
  }

  void trackCollectsTheSendingValues() {
    ManagerFixture f;
    f.consent();
    f.manager->track(named("app_opened"));
    QCOMPARE(f.recording.events.size(), 1);
    const AnalyticsSendContext c = f.recording.events[0].context;
    QCOMPARE(c.token, QStringLiteral("bundle-token"));
    QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                .match(c.distinctID)
                .hasMatch());
    QCOMPARE(f.defaults.string(AnalyticsManager::distinctIDKey), std::optional<QString>(c.distinctID));
    QCOMPARE(c.appVersion, QStringLiteral("1.4.2"));
    QCOMPARE(c.buildNumber, QStringLiteral("87"));
    QCOMPARE(c.osVersion, QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    QVERIFY(!c.debug);

    // Version and build that are not text read "?".
    f.bundle.values.insert(BundleInfo::versionKey, 3);
    f.bundle.values.remove(BundleInfo::buildNumberKey);
    f.manager->track(named("app_opened"));
    QCOMPARE(f.recording.events[1].context.appVersion, QStringLiteral("?"));
    QCOMPARE(f.recording.events[1].context.buildNumber, QStringLiteral("?"));
    QCOMPARE(f.recording.events[1].context.distinctID, c.distinctID);
  }

  void tokenSources_data() {
    QTest::addColumn<std::optional<QString>>("environment");
    QTest::addColumn<QVariant>("bundle");
    QTest::addColumn<std::optional<QString>>("token");
    const std::optional<QString> none;
    QTest::newRow("bundle only") << none << QVariant("  abc\n") << std::optional<QString>("abc");
    QTest::newRow("environment wins") << std::optional<QString>("env") << QVariant("abc") << std::optional<QString>("env");
    QTest::newRow("environment only") << std::optional<QString>(" env ") << QVariant() << std::optional<QString>("env");
    QTest::newRow("spaces fall back") << std::optional<QString>("   ") << QVariant("abc") << std::optional<QString>("abc");
    QTest::newRow("unfilled variable falls back") << std::optional<QString>("$(MIXPANEL_TOKEN)") << QVariant("abc")
                                                  << std::optional<QString>("abc");
    QTest::newRow("bundle unfilled") << none << QVariant("x$(TOKEN)") << none;
    QTest::newRow("bundle not text") << none << QVariant(42) << none;
    QTest::newRow("nothing") << none << QVariant() << none;
  }
  void tokenSources() {
    QFETCH(std::optional<QString>, environment);
    QFETCH(QVariant, bundle);
    QFETCH(std::optional<QString>, token);
    ManagerFixture f;
    if (environment) f.variables.insert(AnalyticsManager::kTokenVariable, *environment);
    f.bundle.values.insert(AnalyticsManager::tokenInfoKey, bundle);
    f.make();
    QCOMPARE(f.manager->configuredMixpanelToken(), token);
  }

  // The program's own environment, whatever the build: MIXPANEL_TOKEN comes
  // before the built-in token, and no debug line ever shows it.
  void theProcessEnvironmentsTokenComesFirst() {
    const QByteArray previousToken = qgetenv(AnalyticsManager::kTokenVariable);
    const QByteArray previousDebug = qgetenv(AnalyticsManager::kDebugVariable);
    qputenv(AnalyticsManager::kTokenVariable, " env-token-5f2c \n");
    qputenv(AnalyticsManager::kDebugVariable, "1");
    ManagerFixture f;
    AnalyticsManager manager(AnalyticsManager::Dependencies{
        f.defaults, f.bundle, f.alerts, f.recording, AnalyticsManager::Environment::live(),
        [] { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); }, [&f](const QString& line) { f.lines << line; }});
    const auto token = manager.configuredMixpanelToken();
    f.consent();
    manager.track(named("app_opened", {{"source", QStringLiteral("launch")}}));
    qunsetenv(AnalyticsManager::kTokenVariable);
    const auto withoutEnvironment = manager.configuredMixpanelToken();
    if (previousToken.isNull()) qunsetenv(AnalyticsManager::kTokenVariable);
    else qputenv(AnalyticsManager::kTokenVariable, previousToken);
    if (previousDebug.isNull()) qunsetenv(AnalyticsManager::kDebugVariable);
    else qputenv(AnalyticsManager::kDebugVariable, previousDebug);

    QCOMPARE(token, std::optional<QString>("env-token-5f2c"));
    QCOMPARE(f.recording.events.size(), 1);
    QCOMPARE(f.recording.events[0].context.token, QStringLiteral("env-token-5f2c"));
    QCOMPARE(f.recording.profiles.size(), 1);
    QCOMPARE(f.recording.profiles[0].token, QStringLiteral("env-token-5f2c"));
    QVERIFY(!f.lines.isEmpty());
    for (const QString& line : f.lines) QVERIFY2(!line.contains(QLatin1String("5f2c")), qPrintable(line));
    QCOMPARE(withoutEnvironment, std::optional<QString>("bundle-token"));
  }

  void missingTokenDropsTheEvent() {
    ManagerFixture f;
    f.bundle.values.remove(AnalyticsManager::tokenInfoKey);
    f.variables.insert(AnalyticsManager::kDebugVariable, "1");
    f.consent();
    f.manager->track(named("tour_started", {{"mode", QStringLiteral("replay")}}));
    QVERIFY(f.recording.events.isEmpty());
    QVERIFY(f.recording.profiles.isEmpty());
    QCOMPARE(f.lines, (QStringList{QString::fromUtf8("📈 tour_started [mode: replay]"),
                                   QString::fromUtf8("⚠️ Mixpanel token missing — skipping event tour_started")}));
  }

  void debugLinesFollowTheSwitch_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("printed");
    QTest::newRow("unset") << QString() << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("true") << "true" << false;
    QTest::newRow("1") << "1" << true;
  }
  void debugLinesFollowTheSwitch() {
    QFETCH(QString, value);
    QFETCH(bool, printed);
    ManagerFixture f;
    if (!value.isNull()) f.variables.insert(AnalyticsManager::kDebugVariable, value);
    QCOMPARE(f.manager->isDebugLoggingEnabled(), printed);
    f.manager->track(named("app_opened"));
    f.consent();
    f.manager->track(named("session_started", {{"duration_min", qint64(25)}, {"preset_name", QStringLiteral("Secret")}}));
    const QStringList expected{QString::fromUtf8("📈 (skipped) app_opened — analytics disabled"),
                               QString::fromUtf8("📈 session_started [duration_min: 25]")};
    QCOMPARE(f.lines, printed ? expected : QStringList());
    QCOMPARE(f.recording.events.last().context.debug, printed);
  }

  void debugSwitchIsReadAtEveryUse() {
    ManagerFixture f;
    f.manager->track(named("a"));
    f.variables.insert(AnalyticsManager::kDebugVariable, "1");
    f.manager->track(named("b"));
    QCOMPARE(f.lines.size(), 1);
  }

  void consentAlert_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Share Data") << 0 << true;
    QTest::newRow("No Thanks") << 1 << false;
    QTest::newRow("dismissed") << -1 << false;
  }
  void consentAlert() {
    QFETCH(int, answer);
    QFETCH(bool, enabled);
    ManagerFixture f;
    f.alerts.answer = answer;
    f.manager->presentConsentIfNeeded();
    QCOMPARE(f.alerts.shown.size(), 1);
    const AlertRequest& alert = f.alerts.shown.first();
    QCOMPARE(alert.style, AlertRequest::Style::informational);
    QCOMPARE(alert.message, QStringLiteral("Help Improve Kelvo"));
    QCOMPARE(alert.informativeText,
             QStringLiteral("Share usage events, app and system versions, and a random installation identifier with "
                            "Mixpanel to help improve Kelvo. We do not send document contents, blocked websites, or "
                            "preset names. Sharing is optional and can be turned off in Settings."));
    QCOMPARE(alert.buttons, (QStringList{"Share Data", "No Thanks"}));
    QCOMPARE(f.defaults.boolean(AnalyticsManager::analyticsConsentShownKey), std::optional<bool>(true));
    QCOMPARE(f.defaults.boolean(AnalyticsManager::analyticsEnabledKey), std::optional<bool>(enabled));
    QCOMPARE(f.manager->hasInitializedProvider(), enabled);
    QCOMPARE(f.defaults.contains(AnalyticsManager::distinctIDKey), enabled);

    // Answered once, never asked again, even by a new launch.
    f.make();
    f.manager->presentConsentIfNeeded();
    QCOMPARE(f.alerts.shown.size(), 1);
    QVERIFY(f.recording.events.isEmpty());  // answering sends nothing
  }

  void setConsentStoresTheChoice_data() {
    QTest::addColumn<bool>("enabled");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
  }
  void setConsentStoresTheChoice() {
    QFETCH(bool, enabled);
    ManagerFixture f;
    f.defaults.set(AnalyticsManager::analyticsEnabledKey, !enabled);
    f.manager->setConsent(enabled);
    QCOMPARE(f.defaults.boolean(AnalyticsManager::analyticsConsentShownKey), std::optional<bool>(true));
    QCOMPARE(f.defaults.boolean(AnalyticsManager::analyticsEnabledKey), std::optional<bool>(enabled));
    QCOMPARE(f.manager->hasInitializedProvider(), enabled);
    f.manager->presentConsentIfNeeded();
    QVERIFY(f.alerts.shown.isEmpty());
    QVERIFY(f.recording.events.isEmpty());
    QVERIFY(f.recording.profiles.isEmpty());
  }

  void providerInitialisationNeedsOnlyAToken() {
    ManagerFixture f;
    f.bundle.values.remove(AnalyticsManager::tokenInfoKey);
    f.manager->initializeProviderIfNeeded();
    QVERIFY(!f.manager->hasInitializedProvider());
    QVERIFY(f.defaults.keys().isEmpty());

    f.bundle.values.insert(AnalyticsManager::tokenInfoKey, QStringLiteral("t"));
    f.manager->initializeProviderIfNeeded();  // whatever the consent
    QVERIFY(f.manager->hasInitializedProvider());
    QCOMPARE(f.defaults.keys(), QStringList{AnalyticsManager::distinctIDKey});
    QVERIFY(f.recording.events.isEmpty());
    QVERIFY(f.recording.profiles.isEmpty());
  }

  void distinctIDIsKeptOrReplacedWhenEmpty_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("kept");
    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("empty") << QVariant(QString()) << false;
    QTest::newRow("not text") << QVariant(qint64(7)) << false;
    QTest::newRow("stored") << QVariant(QStringLiteral("ABC")) << true;
  }
  void distinctIDIsKeptOrReplacedWhenEmpty() {
    QFETCH(QVariant, stored);
    QFETCH(bool, kept);
    ManagerFixture f;
    f.defaults.set(AnalyticsManager::distinctIDKey, stored);
    const QString id = f.manager->mixpanelDistinctID();
    if (kept) QCOMPARE(id, stored.toString());
    else QCOMPARE(id.size(), 36);
    QCOMPARE(id, id.toUpper());
    QCOMPARE(f.defaults.string(AnalyticsManager::distinctIDKey), std::optional<QString>(id));
    QCOMPARE(f.manager->mixpanelDistinctID(), id);
  }

  void profileUpdateOncePerBuildAndOneAtATime() {
    ManagerFixture f;
    f.consent();
    f.manager->track(named("a"));
    QCOMPARE(f.recording.profiles.size(), 1);
    QVERIFY(f.manager->isProfileSyncInFlight());
    f.manager->track(named("b"));  // one is on its way
    QCOMPARE(f.recording.profiles.size(), 1);
    QCOMPARE(f.recording.events.size(), 2);

    // Not accepted: the tag stays unset and the next event tries again.
    f.recording.completeProfile(false);
    QVERIFY(!f.manager->isProfileSyncInFlight());
    QVERIFY(!f.defaults.contains(AnalyticsManager::profileSyncedBuildTagKey));
    f.manager->track(named("c"));
    QCOMPARE(f.recording.profiles.size(), 2);
    f.recording.completeProfile(true);
    QCOMPARE(f.defaults.string(AnalyticsManager::profileSyncedBuildTagKey), std::optional<QString>("1.4.2 (87)"));
    f.manager->track(named("d"));
    QCOMPARE(f.recording.profiles.size(), 2);

    // A new build syncs once more.
    f.bundle.values.insert(BundleInfo::buildNumberKey, QStringLiteral("88"));
    f.manager->track(named("e"));
    QCOMPARE(f.recording.profiles.size(), 3);
    QCOMPARE(f.recording.events.size(), 5);
  }

  void lateProfileAnswerAfterTheManagerIsGoneIsDropped() {
    ManagerFixture f;
    f.consent();
    f.manager->track(named("a"));
    f.manager.reset();
    f.recording.completeProfile(true);
    QVERIFY(!f.defaults.contains(AnalyticsManager::profileSyncedBuildTagKey));
  }

  // The manager and the real client against two loopback hosts.
  void trackReachesTheServiceOnlyWithConsent() {
    LoopbackHttpServer primary;
    LoopbackHttpServer eu;
    InMemoryUserDefaults clientDefaults;
    ManualClock clock;
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QStringList clientLines;
    MixpanelHTTPClient client(clientDefaults, clock,
                              MixpanelHTTPClient::Service::plainLoopbackForTests(primary.port(), eu.port()),
                              [&](const QString& line) { clientLines << line; }, &network);
    ManagerFixture f(&client);
    f.variables.insert(AnalyticsManager::kDebugVariable, "1");
    // Every profile update stays on its way; events are accepted.
    primary.route = [](const LoopbackHttpServer::Received& r) -> std::optional<LoopbackHttpServer::Reply> {
      if (r.target.startsWith("/engage")) return LoopbackHttpServer::Reply::held();
      return std::nullopt;
    };

    f.manager->track(named("app_opened", {{"source", QStringLiteral("launch")}}));
    f.manager->setConsent(true);
    f.manager->track(named("session_paused", {{"preset_name", QStringLiteral("Secret")}}));
    f.manager->track(named("tour_started", {{"mode", QStringLiteral("first_run")}}));

    // One engage request (the first of the profile update) and two events, independently.
    QTRY_COMPARE(primary.received.size(), 3);
    QTest::qWait(0);
    QCOMPARE(primary.received.size(), 3);
    QCOMPARE(eu.received.size(), 0);
    QStringList names;
    int engage = 0;
    for (const auto& r : primary.received) {
      if (r.target == "/engage?verbose=1") {
        ++engage;
        continue;
      }
      QCOMPARE(r.target, QByteArray("/track?verbose=1"));
      const QJsonObject object = trackedObject(r.body);
      names << object.value("event").toString();
      const QJsonObject properties = object.value("properties").toObject();
      QVERIFY(!properties.contains("preset_name"));
      QCOMPARE(properties.value("token").toString(), QStringLiteral("bundle-token"));
      QCOMPARE(properties.value("os_version").toString(), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    }
    QCOMPARE(engage, 1);
    names.sort();
    QCOMPARE(names, (QStringList{"session_paused", "tour_started"}));
    QVERIFY(f.manager->isProfileSyncInFlight());
    // Neither the manager's nor the client's lines carry the token or a body.
    for (const QString& line : f.lines + clientLines) {
      QVERIFY2(!line.contains("bundle-token"), qPrintable(line));
      QVERIFY2(!line.contains("data="), qPrintable(line));
    }
    primary.releaseHeld();
  }
};

QTEST_GUILESS_MAIN(TestAnalytics)
#include "tst_analytics.moc"
