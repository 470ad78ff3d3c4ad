#include "platform/OwnIdentity.h"
#include "enforcement/AccessibilityAppControl.h"
#include "platform/fake/FakeAccessibility.h"
#include "platform/fake/FakeWindowList.h"
#include "platform/fake/FakeWorkspace.h"
#include "support/StdoutCapture.h"

#include <QTest>

namespace {

struct Fixture {
  FakeWorkspace workspace;
  FakeAccessibility accessibility{&workspace};
  double uptime = 100.0;
  AccessibilityUnresponsiveProcesses unresponsive{[this] { return uptime; }};

  Fixture() {
    workspace.add(100, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
    workspace.add(200, QStringLiteral("org.example.Game"), QStringLiteral("Game"));
  }
  bool bringToFront(qint32 pid, bool hidden) {
    return AccessibilityAppControl::bringToFront(accessibility, unresponsive, pid, hidden);
  }
  bool setHidden(bool hidden, qint32 pid) {
    return AccessibilityAppControl::setHidden(accessibility, unresponsive, hidden, pid);
  }
  bool activate(const QString& id, FocusActivationMechanism m) {
    return FocusAppActivator::activate(workspace, accessibility, unresponsive, id, m);
  }
};

std::optional<AXError> err(int code) {
  if (code == 0) return std::nullopt;
  return AXError(code);
}

}  // namespace

class TestAccessibilityAppControl : public QObject {
  Q_OBJECT

 private slots:
  void mechanismRawValues_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("expected");  // -1: none
    QTest::newRow("runningApplication") << "runningApplication" << int(FocusActivationMechanism::runningApplication);
    QTest::newRow("accessibility") << "accessibility" << int(FocusActivationMechanism::accessibility);
    QTest::newRow("launchServices") << "launchServices" << int(FocusActivationMechanism::launchServices);
    QTest::newRow("wrong case") << "Accessibility" << -1;
    QTest::newRow("padded") << " accessibility" << -1;
    QTest::newRow("empty") << "" << -1;
  }
  void mechanismRawValues() {
    QFETCH(QString, raw);
    QFETCH(int, expected);
    const auto parsed = FocusActivationMechanisms::fromRawValue(raw);
    if (expected < 0) {
      QVERIFY(!parsed);
      return;
    }
    QVERIFY(parsed);
    QCOMPARE(int(*parsed), expected);
    QCOMPARE(FocusActivationMechanisms::rawValue(*parsed), raw);
  }

  void mechanismOrder() {
    QCOMPARE(FocusActivationMechanisms::allCases(),
             (QList<FocusActivationMechanism>{FocusActivationMechanism::runningApplication,
                                              FocusActivationMechanism::accessibility,
                                              FocusActivationMechanism::launchServices}));
  }

  // Scripted answers of the element and what bringToFront makes of them.
  void bringToFrontDecisions_data() {
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("unhideError");
    QTest::addColumn<int>("frontmostError");
    QTest::addColumn<int>("raiseError");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("skipped");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("lines");  // diagnostics
    const QStringList full{"AXHidden", "AXFrontmost", "raise"};
    const QStringList visible{"AXFrontmost", "raise"};
    const QStringList none;
    const QStringList skipping{"[FocusEnforcer] AX pid=100 unresponsive, skipping 5 s"};
    QTest::newRow("visible") << false << 0 << 0 << 0 << true << false << visible << none;
    QTest::newRow("hidden is unhidden first") << true << 0 << 0 << 0 << true << false << full << none;
    QTest::newRow("unhide fails, not a timeout") << true << -25200 << 0 << 0 << true << false << full
                                                 << QStringList{"[FocusEnforcer] AX unhide pid=100 error=-25200"};
    QTest::newRow("unhide times out") << true << -25204 << 0 << 0 << false << true << QStringList{"AXHidden"}
                                      << skipping;
    QTest::newRow("frontmost refused") << false << 0 << -25205 << 0 << false << false << QStringList{"AXFrontmost"}
                                       << QStringList{"[FocusEnforcer] AX frontmost pid=100 error=-25205"};
    QTest::newRow("frontmost times out") << false << 0 << -25204 << 0 << false << true << QStringList{"AXFrontmost"}
                                         << skipping;
    QTest::newRow("raise times out: still accepted") << false << 0 << 0 << -25204 << true << true << visible
                                                     << skipping;
    QTest::newRow("raise fails otherwise") << false << 0 << 0 << -25206 << true << false << visible << none;
  }
  void bringToFrontDecisions() {
    QFETCH(bool, hidden);
    QFETCH(int, unhideError);
    QFETCH(int, frontmostError);
    QFETCH(int, raiseError);
    QFETCH(bool, expected);
    QFETCH(bool, skipped);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, lines);
    Fixture f;
    f.workspace.setHidden(100, hidden);
    f.accessibility.scripts[100] = {std::nullopt, err(unhideError), err(frontmostError), err(raiseError)};
    DiagnosticsCapture capture;
    QCOMPARE(f.bringToFront(100, hidden), expected);
    QCOMPARE(capture.lines(), lines);
    QStringList sent;
    for (const auto& c : f.accessibility.calls) {
      sent << c.message;
      QCOMPARE(c.timeout, 0.25);
      if (c.message == "AXHidden") QCOMPARE(c.value, false);
    }
    QCOMPARE(sent, messages);
    QCOMPARE(f.unresponsive.skippedUntil.contains(100), skipped);
    if (skipped) QCOMPARE(f.unresponsive.skippedUntil.value(100), 105.0);
  }

  void timeoutSkipsBothOperationsForFiveSeconds() {
    Fixture f;
    f.accessibility.scripts[100].hide = AXError::cannotComplete;
    QVERIFY(!f.setHidden(true, 100));
    f.accessibility.scripts.remove(100);
    f.accessibility.calls.clear();

    // Skipped by the other operation too, without a message.
    QVERIFY(!f.bringToFront(100, false));
    f.uptime += 4.9;
    QVERIFY(!f.setHidden(true, 100));
    QVERIFY(f.accessibility.calls.isEmpty());
    // Another process is not affected.
    QVERIFY(f.setHidden(true, 200));

    f.uptime += 0.1;
    QVERIFY(f.bringToFront(100, false));
    QVERIFY(!f.unresponsive.skippedUntil.contains(100));
    QCOMPARE(f.accessibility.count("AXFrontmost", 100), 1);
  }

  void setHiddenDecisions_data() {
    QTest::addColumn<bool>("hide");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("skipped");
    QTest::newRow("hide") << true << 0 << true << false;
    QTest::newRow("unhide") << false << 0 << true << false;
    QTest::newRow("hide refused") << true << -25200 << false << false;
    QTest::newRow("unhide times out") << false << -25204 << false << true;
  }
  void setHiddenDecisions() {
    QFETCH(bool, hide);
    QFETCH(int, error);
    QFETCH(bool, expected);
    QFETCH(bool, skipped);
    Fixture f;
    f.workspace.setHidden(100, !hide);
    if (hide)
      f.accessibility.scripts[100].hide = err(error);
    else
      f.accessibility.scripts[100].unhide = err(error);
    QCOMPARE(f.setHidden(hide, 100), expected);
    QCOMPARE(f.accessibility.calls.size(), 1);
    QCOMPARE(f.accessibility.calls.first().value, hide);
    QCOMPARE(f.accessibility.calls.first().timeout, 0.25);
    QCOMPARE(f.unresponsive.skippedUntil.contains(100), skipped);
    QCOMPARE(f.workspace.application(100)->isHidden, expected ? hide : !hide);
  }

  void ownProcessAndMissingTrustAreRefused() {
    Fixture f;
    const qint32 own = Workspace::currentProcessIdentifier();
    f.workspace.add(own, OwnIdentity::desktopEntryID());
    QVERIFY(!f.bringToFront(own, false));
    QVERIFY(!f.setHidden(true, own));
    for (auto m : FocusActivationMechanisms::allCases()) QVERIFY(!f.activate(OwnIdentity::desktopEntryID(), m));
    QVERIFY(f.workspace.calls.isEmpty());

    f.accessibility.trusted = false;
    QVERIFY(!f.bringToFront(100, false));
    QVERIFY(!f.setHidden(true, 100));
    QVERIFY(f.accessibility.calls.isEmpty());
  }

  void activateUsesTheNamedMechanism() {
    Fixture f;
    f.workspace.setHidden(200, true);

    QVERIFY(f.activate(QStringLiteral("org.example.Game"), FocusActivationMechanism::runningApplication));
    QCOMPARE(f.workspace.count(FakeWorkspace::Call::Kind::activate, 200), 1);
    QVERIFY(f.accessibility.calls.isEmpty());

    f.workspace.setHidden(200, true);
    QVERIFY(f.activate(QStringLiteral("org.example.Game"), FocusActivationMechanism::accessibility));
    QCOMPARE(f.accessibility.count("AXHidden", 200), 1);  // its hidden state was passed on
    QCOMPARE(f.accessibility.count("AXFrontmost", 200), 1);

    QVERIFY(f.activate(QStringLiteral("org.example.Game"), FocusActivationMechanism::launchServices));
    QCOMPARE(f.workspace.count(FakeWorkspace::Call::Kind::open), 1);
    QCOMPARE(f.workspace.calls.last().bundleIdentifier, QStringLiteral("org.example.Game"));

    // A failure reported later is only printed: the request was accepted.
    {
      DiagnosticsCapture capture;
      f.workspace.openError = QStringLiteral("no desktop entry");
      QVERIFY(f.activate(QStringLiteral("org.example.Game"), FocusActivationMechanism::launchServices));
      QCOMPARE(capture.lines(), QStringList{"[FocusEnforcer] launchServices activation error "
                                            "bundleID=org.example.Game: no desktop entry"});
    }

    f.workspace.openAccepts = false;
    QVERIFY(!f.activate(QStringLiteral("org.example.Game"), FocusActivationMechanism::launchServices));

    f.workspace.activateResponse.accepts = false;
    QVERIFY(!f.activate(QStringLiteral("org.example.Game"), FocusActivationMechanism::runningApplication));
  }

  void activateFindsTheFirstRegularRunningInstance() {
    Fixture f;
    f.workspace.applications.clear();
    f.workspace.add(300, QStringLiteral("org.example.Tool"), {}, ActivationPolicy::accessory);
    f.workspace.add(301, QStringLiteral("org.example.Tool")).isTerminated = true;
    f.workspace.add(302, QStringLiteral("org.example.tool"));  // another identifier: case counts
    f.workspace.add(303, QStringLiteral("org.example.Tool"));
    QVERIFY(f.activate(QStringLiteral("org.example.Tool"), FocusActivationMechanism::runningApplication));
    QCOMPARE(f.workspace.calls.size(), 1);
    QCOMPARE(f.workspace.calls.first().processIdentifier, 303);

    QVERIFY(!f.activate(QStringLiteral("org.example.Missing"), FocusActivationMechanism::runningApplication));
  }

  void windowListFilter_data() {
    QTest::addColumn<QList<WindowInfo>>("windows");
    QTest::addColumn<QStringList>("expected");
    using W = FakeWindowList;
    WindowInfo noBounds = W::window(100);
    noBounds.bounds.reset();
    WindowInfo noAlpha = W::window(100);
    noAlpha.alpha.reset();
    WindowInfo noLayer = W::window(100);
    noLayer.layer.reset();
    WindowInfo noOwner = W::window(100);
    noOwner.ownerPID.reset();

    QTest::newRow("front to back") << QList<WindowInfo>{W::window(200), W::window(100)}
                                   << QStringList{"org.example.Game", "org.example.Editor"};
    QTest::newRow("39 wide does not count") << QList<WindowInfo>{W::window(100, QRectF(0, 0, 39, 500))} << QStringList{};
    QTest::newRow("39 high does not count") << QList<WindowInfo>{W::window(100, QRectF(0, 0, 500, 39))} << QStringList{};
    QTest::newRow("40 x 40 counts") << QList<WindowInfo>{W::window(100, QRectF(10, 10, 40, 40))}
                                    << QStringList{"org.example.Editor"};
    QTest::newRow("no bounds counts") << QList<WindowInfo>{noBounds} << QStringList{"org.example.Editor"};
    QTest::newRow("no alpha counts") << QList<WindowInfo>{noAlpha} << QStringList{"org.example.Editor"};
    QTest::newRow("transparent") << QList<WindowInfo>{W::window(100, QRectF(0, 0, 800, 600), 0, 0.0)} << QStringList{};
    QTest::newRow("floating layer") << QList<WindowInfo>{W::window(100, QRectF(0, 0, 800, 600), WindowLayer::floating)}
                                    << QStringList{};
    QTest::newRow("no layer") << QList<WindowInfo>{noLayer} << QStringList{};
    QTest::newRow("no owner") << QList<WindowInfo>{noOwner} << QStringList{};
    QTest::newRow("two windows, one entry at the front one")
        << QList<WindowInfo>{W::window(100), W::window(200), W::window(100)}
        << QStringList{"org.example.Editor", "org.example.Game"};
    QTest::newRow("small window first, usable one later")
        << QList<WindowInfo>{W::window(100, QRectF(0, 0, 20, 20)), W::window(200), W::window(100)}
        << QStringList{"org.example.Game", "org.example.Editor"};
    QTest::newRow("owner without identifier skipped") << QList<WindowInfo>{W::window(400), W::window(100)}
                                                      << QStringList{"org.example.Editor"};
    QTest::newRow("owner not running skipped") << QList<WindowInfo>{W::window(999), W::window(200)}
                                               << QStringList{"org.example.Game"};
    QTest::newRow("two processes of one app") << QList<WindowInfo>{W::window(500), W::window(200), W::window(100)}
                                              << QStringList{"org.example.Editor", "org.example.Game"};
  }
  void windowListFilter() {
    QFETCH(QList<WindowInfo>, windows);
    QFETCH(QStringList, expected);
    Fixture f;
    f.workspace.add(400, QString()).bundleIdentifier.reset();
    f.workspace.add(500, QStringLiteral("org.example.Editor"));
    FakeWindowList list;
    list.windows = windows;
    const auto ids = OnScreenWindowList::bundleIDsFrontToBack(list, f.workspace);
    QVERIFY(ids);
    QCOMPARE(*ids, expected);
  }

  void unreadableWindowListIsNone() {
    Fixture f;
    FakeWindowList list;
    list.windows.reset();
    QVERIFY(!OnScreenWindowList::bundleIDsFrontToBack(list, f.workspace));
  }
};

QTEST_GUILESS_MAIN(TestAccessibilityAppControl)
#include "tst_accessibilityappcontrol.moc"
