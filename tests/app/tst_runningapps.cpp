// Running applications: the ordinary ones sorted by name without the program
// itself, and the lookup by id across every kind of application.
#include <QTest>

#include "app/shell/RunningAppsManager.h"
#include "platform/fake/FakeWorkspace.h"

namespace {
// Builds one workspace entry; a null `id` or `name` stands for an application that reports none,
// and the policy is regular unless a row says otherwise.
RunningApplication app(qint32 pid, std::optional<QString> id, std::optional<QString> name,
                       ActivationPolicy policy = ActivationPolicy::regular) {
  RunningApplication a;
  a.processIdentifier = pid;
  a.bundleIdentifier = std::move(id);
  a.localizedName = std::move(name);
  a.activationPolicy = policy;
  return a;
}
}  // namespace

class TestRunningApps : public QObject {
  Q_OBJECT

  FakeWorkspace workspace;
  QSet<QString> systemIDs;
  // Declared after `workspace` and `systemIDs`, since members are built in that order. The lambda
  // reads `systemIDs` when it is called, so a test can fill the set after the manager exists.
  RunningAppsManager manager{{workspace, [this] { return systemIDs; }, {}}};

 private slots:
  void init() {
    systemIDs.clear();
    workspace.applications = {
        app(10, "org.gnome.Nautilus.desktop", "files"),
        app(11, "com.kelvo.app", "Kelvo"),
        app(12, "firefox.desktop", "Firefox"),
        app(13, "agent.desktop", "Agent", ActivationPolicy::accessory),
        app(14, "daemon.desktop", "Daemon", ActivationPolicy::prohibited),
        app(15, std::nullopt, "No id"),
        app(16, "noname.desktop", std::nullopt),
        app(17, "files2.desktop", "Files"),
    };
  }

  // Of the eight entries three remain: 11 is the pid passed in, 13 and 14 are not regular, 15 has
  // no id and 16 no name.
  void regularAppsSortedWithoutTheProgram() {
    systemIDs = {QStringLiteral("org.gnome.Nautilus.desktop")};
    const auto list = manager.fetchRunningRegularApps(11);
    QStringList names;
    for (const auto& r : list) names << r.name;
    // Names equal but for case keep the workspace's order.
    QCOMPARE(names, (QStringList{"files", "Files", "Firefox"}));
    // "files" (pid 10) comes before "Files" (pid 17), so the first entry is the one whose id is in
    // the catalogue.
    QVERIFY(list[0].isSystemApp);
    QVERIFY(!list[1].isSystemApp);
    QCOMPARE(list[2].processID, 12);
  }

  void emptyCatalogueHasNoSystemApps() {
    // No entry has pid 0, so none is taken for the program itself.
    for (const auto& r : manager.fetchRunningRegularApps(0)) QVERIFY(!r.isSystemApp);
  }

  void lookup_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("pid");  // 0: none
    QTest::newRow("regular") << "firefox.desktop" << 12;
    QTest::newRow("accessory agent") << "agent.desktop" << 13;
    QTest::newRow("background process") << "daemon.desktop" << 14;
    // Ids match by exact case.
    QTest::newRow("other letter case") << "Firefox.desktop" << 0;
    QTest::newRow("without a name") << "noname.desktop" << 0;
    QTest::newRow("not running") << "gimp.desktop" << 0;
  }
  void lookup() {
    QFETCH(QString, id);
    QFETCH(int, pid);
    const auto found = manager.runningApp(id);
    QCOMPARE(found.has_value(), pid != 0);
    if (found) QCOMPARE(found->processID, pid);
  }

  // The first entry with the id has no name, so the lookup gives nothing and does not go on to pid
  // 21.
  void firstInstanceDecides() {
    workspace.applications = {app(20, "x.desktop", std::nullopt), app(21, "x.desktop", "X")};
    QVERIFY(!manager.runningApp("x.desktop"));
  }
};

QTEST_GUILESS_MAIN(TestRunningApps)
#include "tst_runningapps.moc"
