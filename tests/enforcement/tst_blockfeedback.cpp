#include "enforcement/BlockFeedback.h"
#include "enforcement/InstalledApp.h"
#include "platform/fake/FakeWorkspace.h"
#include "support/StdoutCapture.h"

#include <QTest>

using Event = BlockFeedbackEvent;
using Context = std::optional<BlockFeedbackContext>;
Q_DECLARE_METATYPE(BlockFeedbackEvent)
Q_DECLARE_METATYPE(std::optional<BlockFeedbackContext>)

namespace {

// A centre on a hand-moved uptime, with a session that can be switched.
struct Fixture {
  double t = 100.0;
  Context context = BlockFeedbackContext{1500};
  QList<BlockFeedbackPresentation> shown;
  BlockFeedbackCenter center{[this] { return t; }, [this] { return context; },
                             [this](const BlockFeedbackPresentation& p) { shown.append(p); }};
};

}  // namespace

class TestBlockFeedback : public QObject {
  Q_OBJECT
 private slots:
  void text_data() {
    QTest::addColumn<Event>("event");
    QTest::addColumn<std::optional<qint64>>("remaining");
    QTest::addColumn<QString>("expected");
    const QString dot = QStringLiteral(" \u00B7 ");
    QTest::newRow("app with time left") << Event::appBlocked("mail", "Mail") << std::optional<qint64>(1499)
                                        << "Mail is blocked" + dot + "24:59 left";
    QTest::newRow("app without a time limit") << Event::appBlocked("mail", "Mail") << std::optional<qint64>()
                                              << "Mail is blocked";
    QTest::newRow("over an hour left") << Event::appBlocked("mail", "Mail") << std::optional<qint64>(3600)
                                       << "Mail is blocked" + dot + "1:00:00 left";
    QTest::newRow("summary of one") << Event::sessionEnforced({"Mail"}) << std::optional<qint64>(1500)
                                    << "Mail is blocked" + dot + "25:00 left";
    QTest::newRow("summary of two") << Event::sessionEnforced({"Mail", "Music"}) << std::optional<qint64>(1500)
                                    << "2 apps blocked" + dot + "25:00 left";
    QTest::newRow("empty summary") << Event::sessionEnforced({}) << std::optional<qint64>() << "0 apps blocked";
    // A refused browser: that it is blocked, then its whole fix on lines of its own.
    const QString privateFix = QStringLiteral(
        "allow the Kelvo extension in private windows (if Chromium then turns it off, turn on Developer mode or "
        "restart Chromium) or close the private window");
    QTest::newRow("browser without Automation, never a time")
        << Event::browserAutomationOff("safari", "Safari") << std::optional<qint64>(1500)
        << "Safari is blocked\nPause to turn the Kelvo extension back on";
    QTest::newRow("browser whose reads keep failing")
        << Event::browserAutomationOff("chromium", "Chromium", BrowserRefusal::readsFailing) << std::optional<qint64>(1500)
        << "Chromium is blocked\nPause to turn the Kelvo extension off and on again, or restart Chromium";
    QTest::newRow("browser with a private window")
        << Event::browserAutomationOff("chromium", "Chromium", BrowserRefusal::privateWindow) << std::optional<qint64>()
        << "Chromium is blocked\nPause to " + privateFix;
    QTest::newRow("browser with another instance's window")
        << Event::browserAutomationOff("chromium", "Chromium", BrowserRefusal::otherProfile) << std::optional<qint64>()
        << "Chromium is blocked\nPause to add the Kelvo extension to the other instance or profile";
    QTest::newRow("browser with a private window or another instance's")
        << Event::browserAutomationOff("chromium", "Chromium", BrowserRefusal::privateOrOtherProfile)
        << std::optional<qint64>()
        << "Chromium is blocked\nPause to " + privateFix + ", or add it to the other instance or profile";
    QTest::newRow("browser that turned its extension off until Developer mode")
        << Event::browserAutomationOff("chromium", "Chromium", BrowserRefusal::extensionOffUntilDeveloperMode)
        << std::optional<qint64>()
        << "Chromium is blocked\nPause to turn on Developer mode on Chromium's extensions page or restart Chromium";
  }

  // A refused browser's toast says why, and the hide that follows (which names
  // the browser by its desktop id) neither replaces it nor later drops the reason,
  // and names the browser as every other surface does, not by its desktop entry's name.
  void aRefusedBrowsersToastKeepsItsReason() {
    Fixture f;
    const QString chromium = QStringLiteral("org.chromium.Chromium");
    const QString fix = QStringLiteral(
        "Chromium is blocked\nPause to allow the Kelvo extension in private windows (if Chromium then turns it off, "
        "turn on Developer mode or restart Chromium) or close the private window, or add it to the other instance or "
        "profile");
    // As the live context gives them: the reason and the table's name.
    f.context->refusedBrowsers.insert(chromium, BrowserRefusal::privateOrOtherProfile);
    f.context->refusedBrowserNames.insert(chromium, QStringLiteral("Chromium"));
    QVERIFY(f.center.post(Event::browserAutomationOff(chromium, "Chromium", BrowserRefusal::privateOrOtherProfile)));
    f.t += 0.3;
    QVERIFY(!f.center.post(Event::appBlocked("chromium.desktop", "Chromium Web Browser")));
    QCOMPARE(f.shown.size(), 1);
    QCOMPARE(f.shown.last().text, fix);
    f.t += 10;
    QVERIFY(f.center.post(Event::appBlocked("chromium.desktop", "Chromium Web Browser")));
    QCOMPARE(f.shown.last().text, fix);
    // Once let in again, a block of it is a plain one.
    f.context->refusedBrowsers.clear();
    f.context->refusedBrowserNames.clear();
    f.t += 10;
    QVERIFY(f.center.post(Event::appBlocked("chromium.desktop", "Chromium Web Browser")));
    QCOMPARE(f.shown.last().text, QStringLiteral("Chromium Web Browser is blocked \u00B7 25:00 left"));
  }
  void text() {
    QFETCH(Event, event);
    QFETCH(std::optional<qint64>, remaining);
    QFETCH(QString, expected);
    QCOMPARE(BlockFeedbackText::text(event, BlockFeedbackContext{remaining}), expected);
  }

  void noActiveSessionShowsNothingAndOpensNoWindow() {
    Fixture f;
    f.context.reset();
    QVERIFY(!f.center.post(Event::sessionEnforced({"Mail", "Music"})));
    QVERIFY(!f.center.post(Event::appBlocked("mail", "Mail")));
    QVERIFY(!f.center.post(Event::browserAutomationOff("safari", "Safari")));
    QVERIFY(f.shown.isEmpty());
    QVERIFY(!f.center.lastPresentation());
    // The refused summary opened no window, and the refused toasts left no trace.
    f.context = BlockFeedbackContext{};
    f.t += 0.5;
    QVERIFY(f.center.post(Event::appBlocked("mail", "Mail")));
  }

  // Each step: seconds after the first, the event, whether it is shown.
  void sequences_data() {
    QTest::addColumn<QList<double>>("times");
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<QList<bool>>("shown");
    const Event mail = Event::appBlocked("mail", "Mail");
    const Event music = Event::appBlocked("music", "Music");
    const Event summary = Event::sessionEnforced({"Mail", "Music"});
    const Event safariOff = Event::browserAutomationOff("safari", "Safari");
    const Event safari = Event::appBlocked("safari", "Safari");
    QTest::newRow("start summary holds single toasts for 2 s")
        << QList<double>{0, 1.5, 2.5} << QList<Event>{summary, mail, mail} << QList<bool>{true, false, true};
    QTest::newRow("same app within 10 s")
        << QList<double>{0, 9.9, 10.0} << QList<Event>{mail, mail, mail} << QList<bool>{true, false, true};
    QTest::newRow("apps are limited apart") << QList<double>{0, 1, 2} << QList<Event>{mail, music, mail}
                                            << QList<bool>{true, true, false};
    QTest::newRow("Automation notice shares the per-app limit")
        << QList<double>{0, 5, 10} << QList<Event>{safari, safariOff, safariOff} << QList<bool>{true, false, true};
    QTest::newRow("Automation notice is not held by the start window")
        << QList<double>{0, 0.5, 1} << QList<Event>{summary, safariOff, safari} << QList<bool>{true, true, false};
    QTest::newRow("summaries are never limited and restart the window")
        << QList<double>{0, 1.9, 3.0, 4.5} << QList<Event>{summary, summary, mail, mail}
        << QList<bool>{true, true, false, true};
    QTest::newRow("a held-back toast is not counted")
        << QList<double>{0, 1, 2.0, 2.1} << QList<Event>{summary, mail, mail, mail}
        << QList<bool>{true, false, true, false};
  }
  void sequences() {
    QFETCH(QList<double>, times);
    QFETCH(QList<Event>, events);
    QFETCH(QList<bool>, shown);
    Fixture f;
    const double start = f.t;
    for (int i = 0; i < events.size(); ++i) {
      f.t = start + times[i];
      QCOMPARE(f.center.post(events[i]), shown[i]);
    }
    QCOMPARE(f.shown.size(), int(shown.count(true)));
  }

  void beginSessionForgetsAnnouncementsAndOpensTheWindow() {
    Fixture f;
    QVERIFY(f.center.post(Event::appBlocked("mail", "Mail")));
    f.t += 1;
    f.center.beginSession();
    f.t += 1.9;
    QVERIFY(!f.center.post(Event::appBlocked("mail", "Mail")));
    f.t += 0.1;
    QVERIFY(f.center.post(Event::appBlocked("mail", "Mail")));  // 3 s after the first: forgotten
  }

  void presentations() {
    Fixture f;
    QVERIFY(f.center.post(Event::sessionEnforced({"Mail"})));
    f.t += 2;
    f.context = BlockFeedbackContext{};
    QVERIFY(f.center.post(Event::appBlocked("mail", "Mail")));
    QCOMPARE(f.shown.size(), 2);
    QCOMPARE(f.shown[0], (BlockFeedbackPresentation{QStringLiteral("Mail is blocked \u00B7 25:00 left"), std::nullopt}));
    QCOMPARE(f.shown[1], (BlockFeedbackPresentation{"Mail is blocked", QStringLiteral("mail")}));
    QCOMPARE(f.center.lastPresentation(), std::optional(f.shown[1]));
  }

  void debugLines() {
    qputenv("KELVO_DEBUG_ENFORCER", "1");
    Fixture f;
    StdoutCapture capture;
    f.center.post(Event::sessionEnforced({"Mail", "Music"}));
    f.t += 1;
    f.center.post(Event::appBlocked("mail", "Mail"));
    f.center.post(Event::browserAutomationOff("safari", "Safari"));
    f.center.post(Event::browserAutomationOff("safari", "Safari"));
    const QStringList lines = capture.text().split('\n', Qt::SkipEmptyParts);
    qunsetenv("KELVO_DEBUG_ENFORCER");
    QCOMPARE(lines, (QStringList{QStringLiteral("[BlockFeedback] HUD \"2 apps blocked \u00B7 25:00 left\""),
                                 "[BlockFeedback] suppressed mail (start summary)",
                                 QStringLiteral("[BlockFeedback] HUD \"Safari is blocked \u00B7 Pause to turn the Kelvo extension back on\""),
                                 "[BlockFeedback] suppressed safari (rate limit)"}));
  }

  void names_data() {
    QTest::addColumn<std::optional<QString>>("runningName");
    QTest::addColumn<QString>("expected");
    // Running: "other" named Other, then "mail" named from the row, then a
    // second "mail" named Second Mail. Catalogue: "mail" is "Mail (catalogue)".
    QTest::addColumn<QString>("firstRunningName");
    QTest::addColumn<QString>("bundleID");
    QTest::newRow("given name, trimmed") << std::optional<QString>(" Mail App\n") << "Mail App" << "Mail" << "mail";
    QTest::newRow("running name") << std::optional<QString>("  ") << "Mail" << " Mail " << "mail";
    QTest::newRow("blank running name: catalogue, not the later instance")
        << std::optional<QString>() << "Mail (catalogue)" << " \t" << "mail";
    QTest::newRow("catalogue entry without a name") << std::optional<QString>() << "notes" << "" << "notes";
    QTest::newRow("found nowhere") << std::optional<QString>() << "org.example.Gone" << "" << "org.example.Gone";
  }
  void names() {
    QFETCH(std::optional<QString>, runningName);
    QFETCH(QString, expected);
    QFETCH(QString, firstRunningName);
    QFETCH(QString, bundleID);
    FakeWorkspace workspace;
    workspace.add(10, "other", "Other");
    workspace.add(11, "mail", firstRunningName);
    workspace.add(12, "mail", "Second Mail");
    QList<InstalledApp> catalog;
    InstalledApp mail;
    mail.bundleID = "mail";
    mail.name = " Mail (catalogue) ";
    InstalledApp notes;
    notes.bundleID = "notes";
    notes.name = "  ";
    catalog << mail << notes;
    QCOMPARE(BlockFeedbackAppName::resolve(bundleID, runningName, workspace, catalog), expected);
  }
};

QTEST_APPLESS_MAIN(TestBlockFeedback)
#include "tst_blockfeedback.moc"
