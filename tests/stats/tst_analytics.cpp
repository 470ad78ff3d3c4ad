#include "stats/AnalyticsManager.h"

#include <QTest>

class TestAnalytics : public QObject {
  Q_OBJECT

 private slots:
  void sessionEventsCarryTheirProperties() {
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
  }

  void trackSendsOnlyWithConsentAndOnlyAllowedKeys_data() {
    QTest::addColumn<bool>("consent");
    QTest::addColumn<int>("sent");
    QTest::newRow("no consent") << false << 0;
    QTest::newRow("consent") << true << 1;
  }
  void trackSendsOnlyWithConsentAndOnlyAllowedKeys() {
    QFETCH(bool, consent);
    QFETCH(int, sent);
    QList<AnalyticsEvent> outbox;
    AnalyticsManager manager([&] { return consent; }, [&](const AnalyticsEvent& e) { outbox.append(e); });
    AnalyticsEvent event = AnalyticsEvent::sessionCompleted(QStringLiteral("Private name"), 30, 1);
    event.properties.insert(QStringLiteral("website"), AnalyticsValue(QStringLiteral("example.com")));
    event.properties.insert(QStringLiteral("mode"), AnalyticsValue(true));
    manager.track(event);
    QCOMPARE(outbox.size(), sent);
    if (!sent) return;
    QCOMPARE(outbox.first().name, QStringLiteral("session_completed"));
    QCOMPARE(outbox.first().properties.keys(), (QList<QString>{QStringLiteral("duration_actual_min"),
                                                               QStringLiteral("mode"), QStringLiteral("pauses_count")}));
  }
};

QTEST_GUILESS_MAIN(TestAnalytics)
#include "tst_analytics.moc"
