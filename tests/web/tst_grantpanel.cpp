// The Accessibility grant flow: trust polling, the panel's visibility beside
// the system settings window, its placement in y-down screen coordinates,
// closing and cancelling, and the drag gesture of the application tile.
#include "platform/fake/FakeAccessibility.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeWindowList.h"
#include "platform/fake/FakeWorkspace.h"
#include "web/PermissionsManager.h"
#include "platform/fake/FakeBrowserInstallations.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

namespace {

// The workspace entry and the window list use the same process id; the settings window is found by
// matching the two.
constexpr qint32 kSettingsPID = 50;
const QRectF kScreen(0, 25, 1440, 875);  // work area below a 25-pixel top bar; bottom at 900

// What the controller did to its window.
struct PanelRecord {
  // Outside the range 0 to 1, so a panel nobody has touched differs from one set to 0.
  double alpha = -1;
  bool front = false;
  std::optional<QPointF> origin;
  int closes = 0;
  bool destroyed = false;
};

// Draws nothing and writes what it is told into a PanelRecord. The record is shared with
// FlowFixture::panels and outlives the window, which lets a test read closes and destroyed after
// the controller has dropped the panel.
class FakePanelWindow : public GrantPanelWindow {
 public:
  explicit FakePanelWindow(std::shared_ptr<PanelRecord> record) : record_(std::move(record)) {}
  ~FakePanelWindow() override { record_->destroyed = true; }
  // The size of the real panel; the expected origins in the tests are worked out from it.
  QSizeF size() const override { return {520, 112}; }
  void setAlpha(double alpha) override { record_->alpha = alpha; }
  void moveTo(const QPointF& topLeft) override { record_->origin = topLeft; }
  void orderFront() override { record_->front = true; }
  void orderOut() override { record_->front = false; }
  void close() override {
    ++record_->closes;
    // willClose must not destroy this window, because record_ is used once more afterwards.
    if (willClose) willClose();
    record_->front = false;
  }

 private:
  std::shared_ptr<PanelRecord> record_;
};

// Joins a real PermissionsManager to fakes for the clock, the running applications, the window
// list and the trust state. Members are destroyed in reverse order, so manager has to stay last:
// it is given pointers to the fakes above it and must be gone before them.
struct FlowFixture {
  ManualClock clock;
  InMemoryUserDefaults defaults;
  FakeBrowserInstallations installations;
  FakeWorkspace workspace;
  FakeWindowList windows;
  FakeAccessibility accessibility;
  QRectF screen = kScreen;
  QList<std::shared_ptr<PanelRecord>> panels;
  QList<GrantPanelContent> contents;
  QStringList broughtForward;
  std::unique_ptr<PermissionsManager> manager;

  FlowFixture() {
    // Starts without the grant; otherwise the first poll would already end the flow.
    accessibility.trusted = false;
    PermissionsManager::Collaborators c;
    c.installations = &installations;
    c.defaults = &defaults;
    c.clock = &clock;
    c.workspace = &workspace;
    c.accessibility = &accessibility;
    c.windowList = &windows;
    c.consentQueue = std::make_shared<ManualConsentCheckQueue>();
    c.bringForward = [this](bool, const QString& reason) { broughtForward << reason; };
    // Called whenever the manager needs a new panel. Each call adds one entry to both lists, so
    // panels.size() counts the panels made and last() is the newest.
    c.makeGrantPanelWindow = [this](const GrantPanelContent& content) {
      contents << content;
      panels << std::make_shared<PanelRecord>();
      return std::make_unique<FakePanelWindow>(panels.last());
    };
    c.visibleScreenFrame = [this] { return screen; };
    manager = std::make_unique<PermissionsManager>(c);
  }

  // Valid only after a panel has been made; the record may belong to a window already destroyed.
  PanelRecord& panel() { return *panels.last(); }
  // Only while a panel is open: once the flow ends the manager returns null, which tests check on
  // the manager itself.
  AccessibilityGrantPanelController& controller() { return *manager->accessibilityGrantPanelController(); }

  // System Settings running with one window, in front or not.
  void openSettings(QRectF bounds, bool front = true) {
    workspace.add(kSettingsPID, QStringLiteral("com.apple.systempreferences"), QStringLiteral("System Settings"));
    windows.windows = QList<WindowInfo>{FakeWindowList::window(kSettingsPID, bounds)};
    if (front) workspace.setFrontmost(kSettingsPID);
  }
};

}  // namespace

// The flow tests move a ManualClock by hand, so each timer fires at an exact moment and nothing
// waits. Placement, recognition of the settings and DragStartTracker are checked without a flow,
// and the last three tests build the real widget panel.
class TestGrantPanel : public QObject {
  Q_OBJECT

 private slots:
  void placement_data() {
    QTest::addColumn<QRectF>("settings");
    QTest::addColumn<QRectF>("visible");
    QTest::addColumn<QPointF>("origin");
    // Right edge 10 inside the window's, bottom edge 10 above the window's.
    QTest::newRow("inside the bottom-right corner") << QRectF(200, 100, 900, 600) << kScreen << QPointF(570, 578);
    // The window reaches below the work area: the panel stays 10 above its bottom.
    QTest::newRow("window below the work area") << QRectF(200, 300, 900, 700) << kScreen << QPointF(570, 778);
    // A window too low for the panel: it keeps 10 below the window's top.
    QTest::newRow("short window") << QRectF(200, 100, 600, 100) << kScreen << QPointF(270, 110);
    // An empty rectangle sets no lower limit, so the window's own bottom counts: 1000 - 10 - 112 =
    // 878.
    QTest::newRow("no screen") << QRectF(200, 300, 900, 700) << QRectF() << QPointF(570, 878);
  }
  // The first window ends at 1100, 700: 1100 - 10 - 520 = 570 and 700 - 10 - 112 = 578. The second
  // ends at 1000 in height, so the work area's 900 takes its place: 900 - 10 - 112 = 778. The
  // third would give 200 - 10 - 112 = 78, above the window's top at 100, so the panel moves down
  // to 100 + 10 = 110.
  void placement() {
    QFETCH(QRectF, settings);
    QFETCH(QRectF, visible);
    QFETCH(QPointF, origin);
    QCOMPARE(AccessibilityGrantPanelController::panelOrigin(settings, visible, QSizeF(520, 112)), origin);
  }

  void systemSettingsRecognised_data() {
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    // The name alone would not do, as the last row shows; the identifier decides.
    QTest::newRow("by bundle identifier") << "com.apple.systempreferences" << "Settings" << true;
    QTest::newRow("by name") << "org.example.settings" << "System Settings" << true;
    QTest::newRow("by older name") << "org.example.settings" << "System Preferences" << true;
    QTest::newRow("another application") << "org.gnome.Settings" << "Settings" << false;
  }
  void systemSettingsRecognised() {
    QFETCH(QString, bundleID);
    QFETCH(QString, name);
    QFETCH(bool, expected);
    RunningApplication app;
    app.bundleIdentifier = bundleID;
    app.localizedName = name;
    QCOMPARE(AccessibilityGrantPanelController::isSystemSettings(app), expected);
    QVERIFY(!AccessibilityGrantPanelController::isSystemSettings(std::nullopt));
  }

  void thePanelFollowsTheSettingsWindow() {
    FlowFixture f;
    f.workspace.add(1, QStringLiteral("org.example.editor"), QStringLiteral("Editor"));
    f.workspace.setFrontmost(1);
    // Leaves the editor in front, so the settings are open but behind.
    f.openSettings(QRectF(200, 100, 900, 600), false);
    f.manager->showAccessibilityGrantPanel();
    // Hidden means both transparent and not ordered in, so the two are checked together.
    QCOMPARE(f.panel().alpha, 0.0);
    QVERIFY(!f.panel().front);

    // Every placement attempt and visibility tick keeps it hidden while the settings are behind.
    f.clock.advance(2);
    QCOMPARE(f.panel().alpha, 0.0);
    QVERIFY(!f.panel().front);

    // Within a quarter second of the settings coming to the front, it is placed and shown.
    f.workspace.setFrontmost(kSettingsPID);
    f.clock.advance(0.25);
    QCOMPARE(f.panel().alpha, 1.0);
    QVERIFY(f.panel().front);
    QCOMPARE(f.panel().origin, QPointF(570, 578));

    // It follows the window when it moves, and hides when another application comes forward.
    f.windows.windows = QList<WindowInfo>{FakeWindowList::window(kSettingsPID, QRectF(0, 50, 800, 500))};
    f.clock.advance(0.25);
    // The window now ends at 800, 550: 800 - 10 - 520 = 270 and 550 - 10 - 112 = 428.
    QCOMPARE(f.panel().origin, QPointF(270, 428));
    f.workspace.setFrontmost(1);
    f.clock.advance(0.25);
    QCOMPARE(f.panel().alpha, 0.0);
    QVERIFY(!f.panel().front);
  }

  void theFirstPlacementAttemptShowsThePanel() {
    FlowFixture f;
    f.openSettings(QRectF(200, 100, 900, 600));
    f.manager->showAccessibilityGrantPanel();
    f.clock.advance(0.11);
    QVERIFY(!f.panel().front);
    f.clock.advance(0.01);  // 0.12 s: the first attempt, before the first visibility tick
    QVERIFY(f.panel().front);
  }

  void whichSettingsWindow_data() {
    QTest::addColumn<QList<WindowInfo>>("windows");
    QTest::addColumn<std::optional<QRectF>>("expected");
    using W = FakeWindowList;
    // small and sameArea both cover 120000 square pixels and large covers 480000, so one pair has
    // a winner and the other a tie.
    const QRectF small(0, 0, 400, 300), large(500, 100, 800, 600), sameArea(10, 10, 300, 400);
    QTest::newRow("the larger of two") << QList<WindowInfo>{W::window(kSettingsPID, small), W::window(kSettingsPID, large)}
                                       << std::optional<QRectF>(large);
    // A later window must be strictly larger to replace an earlier one.
    QTest::newRow("equal areas: the first") << QList<WindowInfo>{W::window(kSettingsPID, small),
                                                                 W::window(kSettingsPID, sameArea)}
                                            << std::optional<QRectF>(small);
    QTest::newRow("not at the normal level") << QList<WindowInfo>{W::window(kSettingsPID, large, WindowLayer::floating)}
                                             << std::optional<QRectF>();
    QTest::newRow("another owner") << QList<WindowInfo>{W::window(7, large)} << std::optional<QRectF>();
    QTest::newRow("no bounds") << QList<WindowInfo>{[] {
      WindowInfo w = FakeWindowList::window(kSettingsPID);
      w.bounds.reset();
      return w;
    }()} << std::optional<QRectF>();
  }
  void whichSettingsWindow() {
    QFETCH(QList<WindowInfo>, windows);
    QFETCH(std::optional<QRectF>, expected);
    FlowFixture f;
    f.openSettings(QRectF());
    // Process 7 is a known application, so the row with another owner fails by ownership and not
    // because the process is missing.
    f.workspace.add(7, QStringLiteral("org.example.editor"), QStringLiteral("Editor"));
    f.windows.windows = windows;
    f.manager->showAccessibilityGrantPanel();
    QCOMPARE(f.controller().systemSettingsWindowFrame(), expected);
    // The return value tells whether there was a window to place the panel beside.
    QCOMPARE(f.controller().positionAndOrderFront(), expected.has_value());
  }

  void anUnreadableWindowListKeepsThePanelHidden() {
    FlowFixture f;
    f.openSettings(QRectF(200, 100, 900, 600));
    // An empty optional stands for a list that could not be read, unlike a list with no windows.
    f.windows.windows.reset();
    f.manager->showAccessibilityGrantPanel();
    f.clock.advance(2);
    QVERIFY(!f.panel().front);
    const int reads = f.windows.reads;
    f.clock.advance(0.25);
    QVERIFY(f.windows.reads > reads);  // asked again at the next tick
    f.windows.windows = QList<WindowInfo>{FakeWindowList::window(kSettingsPID, QRectF(200, 100, 900, 600))};
    f.clock.advance(0.25);
    QVERIFY(f.panel().front);
  }

  void aGrantEndsTheFlowOnce() {
    FlowFixture f;
    f.openSettings(QRectF(200, 100, 900, 600));
    int completions = 0;
    f.manager->showAccessibilityGrantPanel();
    // Polling is started apart from the panel, and the grant must end both.
    f.manager->startAccessibilityPolling([&completions] { ++completions; });
    f.clock.advance(1.0);
    QCOMPARE(f.accessibility.trustChecks, 2);  // every half second, the first after half a second
    QVERIFY(f.panel().front);

    f.accessibility.trusted = true;
    f.clock.advance(0.5);
    QCOMPARE(completions, 1);
    // Closing the panel here must not be taken for a cancel, though close() runs willClose
    // whenever it is set.
    QCOMPARE(f.panel().closes, 1);
    QVERIFY(f.panel().destroyed);
    QVERIFY(!f.manager->accessibilityGrantPanelController());
    QVERIFY(!f.manager->isAccessibilityPolling());
    QCOMPARE(f.workspace.count(FakeWorkspace::Call::Kind::hide, kSettingsPID), 1);
    // Time for ten more polls, none of which may report the grant again.
    f.clock.advance(5);
    QCOMPARE(completions, 1);
    QCOMPARE(f.broughtForward, QStringList{"Accessibility granted"});  // closed without cancelling

    // A later show builds a new panel.
    f.manager->showAccessibilityGrantPanel();
    QCOMPARE(f.panels.size(), 2);
  }

  void onlyTheLatestCompletionRuns() {
    FlowFixture f;
    QStringList called;
    f.manager->startAccessibilityPolling([&called] { called << "first"; });
    f.clock.advance(0.3);
    // The second start replaces both the callback and the timer: the next check is due at 0.3 +
    // 0.5 = 0.8 s. The steps below stop at 0.79 s and then reach it.
    f.manager->startAccessibilityPolling([&called] { called << "second"; });
    f.accessibility.trusted = true;
    f.clock.advance(0.49);  // the poll restarted: nothing at 0.5 s after the first start
    QVERIFY(called.isEmpty());
    f.clock.advance(0.01);
    QCOMPARE(called, QStringList{"second"});
  }

  // Three ways out that must end alike: the manager's own call, the callback behind the panel's
  // Back button, and a close of the window itself, which is reported through willClose.
  void cancelling_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("by onboarding") << "cancel";
    QTest::newRow("the back button") << "back";
    QTest::newRow("the panel closed by other means") << "window";
  }
  void cancelling() {
    QFETCH(QString, how);
    FlowFixture f;
    f.openSettings(QRectF(200, 100, 900, 600));
    int completions = 0;
    f.manager->showAccessibilityGrantPanel();
    f.manager->startAccessibilityPolling([&completions] { ++completions; });
    f.clock.advance(0.5);
    if (how == "cancel")
      f.manager->cancelAccessibilityGrantFlow();
    else if (how == "back")
      f.contents.last().onClose();
    else
      f.controller().window().close();
    // Lets pending work finish, since a window cannot be destroyed while its own close() is still
    // running.
    f.clock.runPending();

    QVERIFY(!f.manager->accessibilityGrantPanelController());
    QVERIFY(f.panel().destroyed);
    QVERIFY(!f.manager->isAccessibilityPolling());
    QCOMPARE(f.broughtForward, QStringList{"Accessibility setup closed"});
    // A grant given after the cancel must go unnoticed, as the poll has ended.
    f.accessibility.trusted = true;
    f.clock.advance(5);
    QCOMPARE(completions, 0);
    QCOMPARE(f.broughtForward.size(), 1);
  }

  void thePanelShowsTheProgramsOwnTile() {
    FlowFixture f;
    f.manager->showAccessibilityGrantPanel();
    f.manager->showAccessibilityGrantPanel();  // an existing panel is reused
    QCOMPARE(f.panels.size(), 1);
    const GrantPanelContent& content = f.contents.first();
    QVERIFY(!content.appName.isEmpty());
    QCOMPARE(content.appURL, QUrl::fromLocalFile(QCoreApplication::applicationFilePath()));
    QVERIFY(!content.appIcon.isNull());  // the program sets no window icon: the file's icon stands in
  }

  // Each move is measured in a straight line from the press at (10, 10) and must be more than 3
  // away. The move to (12, 12) is 2.83 away, the root of 8, and starts nothing.
  void dragStart_data() {
    QTest::addColumn<QList<QPointF>>("moves");
    QTest::addColumn<QList<bool>>("starts");
    QTest::newRow("exactly three") << QList<QPointF>{{13, 10}} << QList<bool>{false};
    QTest::newRow("three point one") << QList<QPointF>{{13.1, 10}} << QList<bool>{true};
    QTest::newRow("diagonal under three") << QList<QPointF>{{12, 12}} << QList<bool>{false};
    // After a start, further moves report false until the button is released, however far they go.
    QTest::newRow("once per press") << QList<QPointF>{{20, 10}, {30, 10}, {40, 40}} << QList<bool>{true, false, false};
  }
  void dragStart() {
    QFETCH(QList<QPointF>, moves);
    QFETCH(QList<bool>, starts);
    DragStartTracker tracker;
    QVERIFY(!tracker.mouseDragged({50, 50}));  // no press, no drag
    tracker.mouseDown({10, 10});
    QList<bool> started;
    for (const QPointF& p : moves) started << tracker.mouseDragged(p);
    QCOMPARE(started, starts);
    tracker.mouseUp();
    QVERIFY(!tracker.mouseDragged({100, 100}));
    tracker.mouseDown({10, 10});
    QVERIFY(tracker.mouseDragged({20, 10}));  // a new press may start a new drag
  }

  // The arrow's shadow is soft: black at 0.12 blurred by 1.6 and 1 down, so
  // under the arrow's foot it fades over more than one row of pixels, where a
  // hard copy of the arrow would be one flat row.
  void arrowCastsASoftShadow() {
    GrantPanelContent content;
    content.appName = QStringLiteral("Kelvo");
    auto window = makeWidgetGrantPanelWindow(content);
    window->setAlpha(1);
    window->orderFront();
    // The factory returns only the GrantPanelWindow interface, so the widget is looked up among
    // the visible top-level ones by its size.
    QWidget* panel = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->size() == QSize(520, 112)) panel = w;
    QVERIFY(panel);
    QWidget* arrow = panel->findChild<QWidget*>(QStringLiteral("grantArrow"));
    QVERIFY(arrow);
    QCOMPARE(arrow->size(), QSize(38, 38));
    QImage image = panel->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal dpr = image.devicePixelRatio();
    // Down the middle of the shaft, from its foot (the white arrow ends 16.5 below the centre).
    const QPoint centre = arrow->mapTo(panel, QPoint(19, 19));
    // The grab is in device pixels while widget positions are logical, hence the factor dpr.
    const int x = int(centre.x() * dpr);
    const QColor background = image.pixelColor(int((centre.x() - 16) * dpr), int((centre.y() + 17) * dpr));
    QList<int> darker;  // how much darker each row is than the panel beside the arrow
    for (int y = int((centre.y() + 16.5) * dpr); y < int((centre.y() + 24) * dpr); ++y) {
      const QColor at = image.pixelColor(x, y);
      darker << background.lightness() - at.lightness();
    }
    while (!darker.isEmpty() && darker.first() <= 0) darker.removeFirst();  // the white foot itself
    while (!darker.isEmpty() && darker.last() <= 0) darker.removeLast();
    QVERIFY2(darker.size() >= 2, qPrintable(QDebug::toString(darker)));
    // The limit is int(30.6) + 2 = 32 steps of lightness: 12 percent black over the panel, with a
    // little room for rounding.
    QVERIFY2(*std::max_element(darker.cbegin(), darker.cend()) <= int(0.12 * 255) + 2, qPrintable(QDebug::toString(darker)));
    // The last row must be paler than the darkest, which is the fade itself.
    QVERIFY2(darker.last() < *std::max_element(darker.cbegin(), darker.cend()), qPrintable(QDebug::toString(darker)));
    window->close();
    window.reset();
    // Carries out deferred deletions now, as no event loop runs here to do it before the next
    // test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void theLivePanelDraws() {
    GrantPanelContent content;
    content.appName = QStringLiteral("Kelvo");
    content.appURL = QUrl::fromLocalFile(QStringLiteral("/usr/bin/kelvo"));
    int backPresses = 0;
    content.onClose = [&backPresses] { ++backPresses; };
    auto window = makeWidgetGrantPanelWindow(content);
    int willClose = 0;
    window->willClose = [&willClose] { ++willClose; };
    QCOMPARE(window->size(), QSizeF(520, 112));
    window->moveTo({570, 578});
    window->setAlpha(1);
    window->orderFront();

    QWidget* panel = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->size() == QSize(520, 112)) panel = w;
    QVERIFY(panel);
    QCOMPARE(panel->pos(), QPoint(570, 578));
    const QImage image = panel->grab().toImage();
    QVERIFY(!image.isNull());
    QVERIFY(image.pixelColor(260, 56).alpha() > 200);  // the strip is filled, not blank
    QStringList texts;
    for (const QLabel* label : panel->findChildren<QLabel*>())
      if (!label->text().isEmpty()) texts << label->text();
    QCOMPARE(texts, (QStringList{"Drag Kelvo to the list above to allow Accessibility", "Kelvo"}));

    auto* back = panel->findChild<QAbstractButton*>();
    QVERIFY(back);
    back->click();
    QCOMPARE(backPresses, 1);

    window->close();
    // One call in all, for the press of Back and this close together.
    QCOMPARE(willClose, 1);
    QVERIFY(!panel->isVisible());
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Named by what it asks, read without its arrow; once it has the keys,
  // Tab reaches Back, and Return or Space press it.
  void theLivePanelTakesTheKeys() {
    GrantPanelContent content;
    content.appName = QStringLiteral("Kelvo");
    content.appURL = QUrl::fromLocalFile(QStringLiteral("/usr/bin/kelvo"));
    int backPresses = 0;
    content.onClose = [&backPresses] { ++backPresses; };
    auto window = makeWidgetGrantPanelWindow(content);
    window->setAlpha(1);
    window->orderFront();
    QWidget* panel = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->size() == QSize(520, 112)) panel = w;
    QVERIFY(panel);
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(panel);
    QVERIFY(named);
    QCOMPARE(named->text(QAccessible::Name), QStringLiteral("Drag Kelvo to the list above to allow Accessibility"));
    // What a screen reader finds in it: Back, the sentence and the tile's
    // name; the arrow is decoration and no element.
    QStringList elements;
    // A std::function, because the lambda calls itself. A failed QVERIFY inside only leaves the
    // current call, so the walk goes on in the caller, but the test is still marked as failed.
    const std::function<void(QAccessibleInterface*)> read = [&](QAccessibleInterface* node) {
      for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        QVERIFY(child);
        // Screen readers go up and down the tree, so a child's position must lead back to the same
        // index.
        QCOMPARE(node->indexOfChild(child), i);
        QVERIFY2(child->object()->objectName() != QLatin1String("grantArrow"), "the arrow is an element");
        // Unnamed nodes are not listed, but their children are still visited.
        if (!child->text(QAccessible::Name).isEmpty())
          elements << QStringLiteral("%1 %2").arg(int(child->role())).arg(child->text(QAccessible::Name));
        read(child);
      }
    };
    read(named);
    // The number in front is the role, so a Back that was no longer a button would fail.
    QCOMPARE(elements, (QStringList{QStringLiteral("%1 Back").arg(int(QAccessible::Button)),
                                    QStringLiteral("%1 Drag Kelvo to the list above to allow Accessibility")
                                        .arg(int(QAccessible::StaticText)),
                                    QStringLiteral("%1 Kelvo").arg(int(QAccessible::StaticText))}));

    auto* back = panel->findChild<QAbstractButton*>();
    QVERIFY(back);
    panel->activateWindow();
    // Key focus is given only in the active window, so the Tab below needs this first.
    QVERIFY(QTest::qWaitForWindowActive(panel));
    QTest::keyClick(panel, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), back);
    QTest::keyClick(back, Qt::Key_Return);
    QCOMPARE(backPresses, 1);
    QTest::keyClick(back, Qt::Key_Space);
    QCOMPARE(backPresses, 2);

    window->close();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

// The live panel consists of widgets and needs the QApplication this creates.
QTEST_MAIN(TestGrantPanel)
#include "tst_grantpanel.moc"
