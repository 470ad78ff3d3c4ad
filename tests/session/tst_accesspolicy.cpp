// The disposition table of the app access policy.
#include "platform/TransientSystemUI.h"
#include "session/FocusAppAccessPolicy.h"

#include <QTest>

using D = FocusAppAccessPolicy::Disposition;
Q_DECLARE_METATYPE(D)

namespace {
// kelvo itself; two installed system apps (one turned off); one blocked ordinary
// app; a turned-off id that is no installed system app; refused browsers of both kinds.
FocusAppAccessPolicy fixture() {
  FocusAppAccessPolicy p;
  p.kelvoBundleID = QStringLiteral("com.kelvo.app.desktop");
  p.installedSystemAppBundleIDs = {"org.gnome.Calculator", "org.gnome.Nautilus", "org.gnome.Epiphany",
                                   "com.apple.controlcenter"};
  p.explicitlyExcludedSystemAppBundleIDs = {"org.gnome.Nautilus", "legacy.tool", "com.apple.controlcenter",
                                            "com.kelvo.app.desktop", "firefox"};
  p.explicitlyBlockedOrdinaryBundleIDs = {"discord", "com.kelvo.app.desktop"};
  p.automationRefusedBrowserBundleIDs = {"org.gnome.Epiphany", "chromium", "firefox"};
  return p;
}
}  // namespace

class AccessPolicyTest : public QObject {
  Q_OBJECT

 private slots:
  void disposition_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<D>("expected");
    QTest::newRow("own id, even when blocked and turned off") << "com.kelvo.app.desktop" << D::kelvoApp;
    QTest::newRow("own id with a trailing line break") << "com.kelvo.app.desktop\n" << D::kelvoApp;
    QTest::newRow("transient agent turned off by the user") << "com.apple.controlcenter"
                                                           << D::approvedTransientSystemUI;
    QTest::newRow("transient agent") << "com.apple.SecurityAgent" << D::approvedTransientSystemUI;
    QTest::newRow("linux polkit agent") << "polkit-gnome-authentication-agent-1" << D::approvedTransientSystemUI;
    QTest::newRow("linux panel as .desktop id") << "xfce4-panel.desktop" << D::approvedTransientSystemUI;
    QTest::newRow("installed system app") << "org.gnome.Calculator" << D::allowedSystemApp;
    QTest::newRow("turned-off system app") << "org.gnome.Nautilus" << D::excludedSystemApp;
    QTest::newRow("refused browser, system") << "org.gnome.Epiphany" << D::excludedSystemApp;
    QTest::newRow("turned off, not installed as system") << "legacy.tool" << D::excludedSystemApp;
    QTest::newRow("turned off and refused: turned off wins") << "firefox" << D::excludedSystemApp;
    QTest::newRow("refused browser, ordinary") << "chromium" << D::blockedOrdinaryApp;
    QTest::newRow("blocked ordinary app") << "discord" << D::blockedOrdinaryApp;
    QTest::newRow("blocked app with spaces around") << "  discord \t" << D::blockedOrdinaryApp;
    QTest::newRow("unknown id") << "org.example.Editor" << D::allowedOrdinaryApp;
    QTest::newRow("ids compare with case") << "Discord" << D::allowedOrdinaryApp;
    QTest::newRow("empty id") << "" << D::allowedOrdinaryApp;
  }
  void disposition() {
    QFETCH(QString, id);
    QFETCH(D, expected);
    QCOMPARE(fixture().disposition(id), expected);
  }

  void withoutOwnIdNothingIsTheProgram() {
    FocusAppAccessPolicy p = fixture();
    p.kelvoBundleID.reset();
    QCOMPARE(p.disposition(QStringLiteral("com.kelvo.app.desktop")), D::excludedSystemApp);
    QCOMPARE(FocusAppAccessPolicy{}.disposition(QString()), D::allowedOrdinaryApp);
  }

  void whatEachDispositionAllows_data() {
    QTest::addColumn<D>("d");
    QTest::addColumn<bool>("front");
    QTest::addColumn<bool>("returnTo");
    QTest::newRow("allowedOrdinaryApp") << D::allowedOrdinaryApp << true << true;
    QTest::newRow("allowedSystemApp") << D::allowedSystemApp << true << true;
    QTest::newRow("excludedSystemApp") << D::excludedSystemApp << false << false;
    QTest::newRow("blockedOrdinaryApp") << D::blockedOrdinaryApp << false << false;
    QTest::newRow("kelvoApp") << D::kelvoApp << true << false;
    QTest::newRow("approvedTransientSystemUI") << D::approvedTransientSystemUI << true << false;
  }
  void whatEachDispositionAllows() {
    QFETCH(D, d);
    QFETCH(bool, front);
    QFETCH(bool, returnTo);
    QCOMPARE(FocusAppAccessPolicy::mayStayInFront(d), front);
    QCOMPARE(FocusAppAccessPolicy::mayBeReturnedTo(d), returnTo);
  }

  void normalizedTrimsAndDropsEmpty() {
    QCOMPARE(FocusAppAccessPolicy::normalized({" a ", "a", "\n", "", "b\n"}), (QSet<QString>{"a", "b"}));
  }

  void transientSetKeepsTheTenAgentsAndAddsTheLinuxProfile() {
    const auto& ids = FocusAppAccessPolicy::approvedTransientSystemUIBundleIDs();
    const QSet<QString> agents{"com.apple.SecurityAgent",       "com.apple.CoreServicesUIAgent",
                               "com.apple.UserNotificationCenter", "com.apple.controlcenter",
                               "com.apple.notificationcenterui", "com.apple.systemuiserver",
                               "com.apple.loginwindow",          "com.apple.ScreenSaver.Engine",
                               "com.apple.screencaptureui",      "com.apple.LocalAuthentication.UIAgent"};
    QVERIFY(ids.contains(agents));
    QCOMPARE(QSet<QString>(ids).subtract(TransientSystemUI::linuxDesktopEntryIDs()), agents);
    QVERIFY(ids.contains(TransientSystemUI::linuxDesktopEntryIDs()));
    QSet<TransientSystemUI::Role> roles;
    for (const auto& e : TransientSystemUI::linuxProfile()) roles.insert(e.role);
    QCOMPARE(roles.size(), 4);
  }

  void equalityComparesEverySet() {
    FocusAppAccessPolicy a = fixture(), b = fixture();
    QVERIFY(a == b);
    b.automationRefusedBrowserBundleIDs.clear();
    QVERIFY(!(a == b));
    b = fixture();
    b.kelvoBundleID.reset();
    QVERIFY(!(a == b));
  }
};

QTEST_GUILESS_MAIN(AccessPolicyTest)
#include "tst_accesspolicy.moc"
