// The main window's sidebar from the keyboard, over the window's live screens:
// F6 moves the keys from the page to the row of the tab it shows, and back to
// the control that had them; there the arrows and Tab walk the rows (the
// page's own Tab ring is left as it is) and Space, Return or a screen
// reader's press opens a row's tab, so Schedule and Analytics are reached
// without a mouse.
#include <QAccessible>
#include <QMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app/shell/MainWindowController.h"
#include "platform/Accessibility.h"
#include "platform/AccessibilityAnnouncement.h"
#include "platform/Keychain.h"
#include "platform/fake/FakeAccessibility.h"
#include "platform/fake/InMemoryKeychain.h"
#include "support/AnimationClock.h"
#include "support/ScreenGrabs.h"
#include "support/SessionFixture.h"
#include "support/WindowWait.h"
#include "ui/home/KelvoFocusViewModel.h"
#include "ui/main/KelvoRootViewModel.h"
#include "ui/tour/FirstRunTourController.h"
#include "MainWindowWorld.h"

namespace {

using Tab = KelvoAppNavigationModel::Tab;

bool isInside(const QQuickItem* item, const QQuickItem* ancestor) {
  for (; item; item = item->parentItem())
    if (item == ancestor) return true;
  return false;
}

const char* rowOf(int tab) {
  switch (tab) {
    case KelvoAppNavigationModel::schedule: return "sidebarSchedule";
    case KelvoAppNavigationModel::analytics: return "sidebarAnalytics";
    case KelvoAppNavigationModel::settings: return "sidebarSettings";
    default: return "sidebarHome";
  }
}

// Past every entrance and slide.
void settle() {
  AnimationClock clock;
  clock.advance(1200);
}

// The elements of a page that raise accessibility events as the page is
// built and again as it goes (each shows, then hides): every item that
// carries accessible properties, even one a screen reader never reaches
// (ignored), as Qt raises them all the same.
struct EventSources {
  int total = 0;
  int ignored = 0;
  QMap<QString, int> ignoredBy;
  void add(QQuickItem* item) {
    for (QObject* child : item->children())
      if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) {
        ++total;
        if (child->property("ignored").toBool()) {
          ++ignored;
          QString where;
          for (QQuickItem* up = item->parentItem(); up && where.isEmpty(); up = up->parentItem())
            if (!QByteArray(up->metaObject()->className()).startsWith("QQuick")) where = up->metaObject()->className();
          ignoredBy[where] += 1;
        }
      }
    for (QQuickItem* child : item->childItems()) add(child);
  }
  QString summary() const {
    QString out = QStringLiteral("%1 sources, %2 ignored:").arg(total).arg(ignored);
    for (auto it = ignoredBy.cbegin(); it != ignoredBy.cend(); ++it)
      out += QStringLiteral("\n  %1 in %2").arg(it.value()).arg(it.key());
    return out;
  }
};

}  // namespace

class TestSidebarKeys : public QObject {
  Q_OBJECT

  MainWindowWorld world_;
  QList<std::pair<QAccessible::Event, QString>> announced_;

  QQuickWindow* window() { return world_.main->window(); }
  KelvoAppNavigationModel& navigation() { return world_.main->navigationModel(); }
  QQuickItem* item(const QString& name) { return window()->contentItem()->findChild<QQuickItem*>(name); }
  QQuickItem* focused() { return window()->activeFocusItem(); }
  QString focusedName() {
    QQuickItem* at = focused();
    return at ? QString::fromLatin1(at->metaObject()->className()) + QLatin1Char(' ') + at->objectName()
              : QStringLiteral("nothing");
  }
  // The page of the tab the content card shows (not one still sliding out).
  QQuickItem* page() {
    auto* rules = window()->contentItem()->findChild<KelvoRootViewModel*>();
    QQuickItem* card = item(QStringLiteral("contentCard"));
    QQuickItem* shown = nullptr;
    for (QQuickItem* child : card->childItems())
      if (child->objectName() == QLatin1String("contentPage") &&
          child->property("tab").toInt() == int(rules->visibleContentTab()))
        shown = child;
    return shown;
  }
  bool ringShownOn(QQuickItem* row) {
    for (QQuickItem* child : row->childItems())
      if (QByteArray(child->metaObject()->className()).startsWith("KelvoFocusRing"))
        return child->isVisible();
    return false;
  }
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(window(), k, modifiers);
    world_.clock->runPending();
  }
  void showTab(int tab) {
    if (tab == KelvoAppNavigationModel::schedule) navigation().showSchedule();
    if (tab == KelvoAppNavigationModel::analytics) navigation().showAnalytics();
    settle();
    world_.clock->runPending();
    QTRY_VERIFY(page());
  }
  // Tab, as a keyboard user does, until the keys are in the page.
  void tabIntoThePage() {
    for (int i = 0; i < 6 && !isInside(focused(), page()); ++i) key(Qt::Key_Tab);
    QVERIFY2(isInside(focused(), page()), qPrintable(focusedName()));
  }

 private slots:
  void initTestCase() {
    world_.setUp();
  }
  void cleanupTestCase() {
    world_.tearDown();
  }
  void init() {
    // What is raised for a screen reader to say, with the name it says then.
    announced_.clear();
    AccessibilityAnnouncement::setSink([this](QAccessibleEvent& event) {
      QAccessibleInterface* element = QAccessible::queryAccessibleInterface(event.object());
      announced_.append({event.type(), element ? element->text(QAccessible::Name) : QString()});
    });
    world_.open();
    window()->requestActivate();
    QVERIFY(WindowWait::active(window()));
    world_.clock->runPending();
    settle();
  }
  void cleanup() {
    world_.close();
    AccessibilityAnnouncement::setSink({});
  }

  // From a control of the page, F6 gives the keys to the row of the tab shown,
  // with its ring, and a screen reader meets that row focused; Tab and
  // Shift+Tab then walk the rows (Home's own ring does not take them); F6
  // again brings the keys back to the control, and the page's Tab goes on
  // from there.
  void f6MovesBetweenThePageAndTheSidebar_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("shortcut");
    QTest::newRow("Home, F6") << int(KelvoAppNavigationModel::focus) << "F6";
    QTest::newRow("Schedule, F6") << int(KelvoAppNavigationModel::schedule) << "F6";
    QTest::newRow("Analytics, F6") << int(KelvoAppNavigationModel::analytics) << "F6";
    QTest::newRow("Analytics, Shift+F6") << int(KelvoAppNavigationModel::analytics) << "Shift+F6";
  }
  void f6MovesBetweenThePageAndTheSidebar() {
    QFETCH(int, tab);
    QFETCH(QString, shortcut);
    const Qt::KeyboardModifiers modifiers = shortcut.startsWith(QLatin1String("Shift")) ? Qt::ShiftModifier
                                                                                        : Qt::NoModifier;
    showTab(tab);
    tabIntoThePage();
    if (QTest::currentTestFailed()) return;
    QQuickItem* control = focused();
    auto* rules = window()->contentItem()->findChild<KelvoRootViewModel*>();
    QVERIFY(rules);
    const QVariant homeTarget = rules->keyboardFocusTargetValue();

    key(Qt::Key_F6, modifiers);
    QQuickItem* row = item(QString::fromLatin1(rowOf(tab)));
    QCOMPARE(focused(), row);
    QVERIFY(ringShownOn(row));
    QVERIFY(!ringShownOn(item(QStringLiteral("sidebarSettings"))));
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
    QVERIFY(element);
    QVERIFY(element->state().focused);
    ScreenGrabs::grab(*window(), QStringLiteral("sidebar-keys-") + QString::fromLatin1(rowOf(tab)));

    // The rows, round and back.
    key(Qt::Key_Tab);
    QQuickItem* next = focused();
    QVERIFY2(next && next != row && isInside(next, item(QStringLiteral("sidebar"))), qPrintable(focusedName()));
    QVERIFY(ringShownOn(next));
    QVERIFY(!ringShownOn(row));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focused(), row);
    QCOMPARE(navigation().tab(), Tab(tab));
    QCOMPARE(rules->keyboardFocusTargetValue(), homeTarget);

    key(Qt::Key_F6, modifiers);
    QCOMPARE(focused(), control);
    QVERIFY(!ringShownOn(row));
    QCOMPARE(rules->keyboardFocusTargetValue(), homeTarget);
    // The page's ring goes on, and never meets the sidebar.
    for (int i = 0; i < 12; ++i) {
      key(Qt::Key_Tab);
      QVERIFY2(!isInside(focused(), item(QStringLiteral("sidebar"))), qPrintable(focusedName()));
    }
  }

  // F6 with the keys nowhere in the page lands on the row too, and F6 back
  // gives them to the first control of the page's own order.
  void f6FromNowhereAndBack() {
    QVERIFY(!isInside(focused(), page()));
    key(Qt::Key_F6);
    QCOMPARE(focused(), item(QStringLiteral("sidebarHome")));
    key(Qt::Key_F6);
    auto* home = window()->contentItem()->findChild<KelvoFocusViewModel*>();
    QVERIFY(home);
    QVERIFY2(isInside(focused(), page()), qPrintable(focusedName()));
    QCOMPARE(home->keyboardFocusKey(), QStringLiteral("createEmptyPreset"));
  }

  // A page brought by a control of another (Home's View Schedule) is named
  // as it comes: the keys land inside it, where only their control is said.
  void aPageBroughtFromWithinAnotherIsNamed() {
    tabIntoThePage();
    if (QTest::currentTestFailed()) return;
    auto* home = window()->contentItem()->findChild<KelvoFocusViewModel*>();
    QVERIFY(home);
    announced_.clear();
    home->viewSchedule();
    world_.clock->runPending();
    QCOMPARE(navigation().tab(), Tab(KelvoAppNavigationModel::schedule));
    const auto named = [this](const QString& page) {
      return std::any_of(announced_.cbegin(), announced_.cend(),
                         [&](const auto& e) { return e.first == QAccessible::ObjectShow && e.second == page; });
    };
    QVERIFY2(named(QStringLiteral("Schedule")), "nothing said as the page came");
    QCOMPARE(QAccessible::queryAccessibleInterface(item(QStringLiteral("sidebarPageAnnouncer")))->role(),
             QAccessible::Notification);
  }

  // A page switch is heard as the new page's name only once a screen reader
  // has worked through every event the switch raised: each element of the
  // page going shows hidden and each of the page coming shown. Glyphs,
  // ticks and measures that no screen reader reaches raise none; the page
  // names its counts and charts through the elements that carry them.
  // (Analytics had 154 such elements, 105 of them out of reach, about 300
  // events on each switch to or from it; now 50 and 1.)
  void aPageSwitchRaisesFewEvents_data() {
    QTest::addColumn<int>("tab");
    QTest::newRow("Home") << int(KelvoAppNavigationModel::focus);
    QTest::newRow("Schedule") << int(KelvoAppNavigationModel::schedule);
    QTest::newRow("Analytics") << int(KelvoAppNavigationModel::analytics);
  }
  void aPageSwitchRaisesFewEvents() {
    QFETCH(int, tab);
    showTab(tab);
    EventSources sources;
    sources.add(page());
    // Bounds with room above what a page holds today (50 and 1 on
    // Analytics, over this history), well below the burst that held the
    // page's name back.
    QVERIFY2(sources.total <= 70, qPrintable(sources.summary()));
    QVERIFY2(sources.ignored <= 6, qPrintable(sources.summary()));
  }

  // The rows from the keys: the arrows (which skip the coming-soon row and
  // stop at the ends) or Tab bring the keys to a row, and Space, Return or
  // the screen reader's press on the focused row opens its tab.
  void aRowIsPressedFromTheKeys_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("moves");  // keys after F6
    QTest::addColumn<QString>("row");       // where they leave the keys
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("tab");           // the tab shown after the press
    QTest::addColumn<int>("route");         // the settings page, when the card opens
    const QString press = QAccessibleActionInterface::pressAction();
    const int home = KelvoAppNavigationModel::focus, schedule = KelvoAppNavigationModel::schedule,
              analytics = KelvoAppNavigationModel::analytics, settings = KelvoAppNavigationModel::settings;
    const int none = -1;
    QTest::newRow("Home, Down, Space: Schedule")
        << home << QList<int>{Qt::Key_Down} << "sidebarSchedule" << "Space" << schedule << none;
    QTest::newRow("Home, Down Down, Return: Analytics")
        << home << QList<int>{Qt::Key_Down, Qt::Key_Down} << "sidebarAnalytics" << "Return" << analytics << none;
    QTest::newRow("Home, Tab Tab, press: Analytics")
        << home << QList<int>{Qt::Key_Tab, Qt::Key_Tab} << "sidebarAnalytics" << press << analytics << none;
    QTest::newRow("Home, Up stays: Space on Home")
        << home << QList<int>{Qt::Key_Up} << "sidebarHome" << "Space" << home << none;
    QTest::newRow("Schedule, Up, Return: Home")
        << schedule << QList<int>{Qt::Key_Up} << "sidebarHome" << "Return" << home << none;
    QTest::newRow("Analytics, Down past the coming-soon row, Space: Share feedback")
        << analytics << QList<int>{Qt::Key_Down} << "sidebarShareFeedback" << "Space" << settings
        << int(KelvoSettingsRoute::support);
    QTest::newRow("Home, Shift+Tab round, Return: Settings")
        << home << QList<int>{Qt::Key_Backtab} << "sidebarSettings" << "Return" << settings
        << int(KelvoSettingsRoute::general);
    QTest::newRow("Analytics, Down Down Down stops, Space: Settings")
        << analytics << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << "sidebarSettings" << "Space"
        << settings << int(KelvoSettingsRoute::general);
  }
  void aRowIsPressedFromTheKeys() {
    QFETCH(int, from);
    QFETCH(QList<int>, moves);
    QFETCH(QString, row);
    QFETCH(QString, how);
    QFETCH(int, tab);
    QFETCH(int, route);
    showTab(from);
    key(Qt::Key_F6);
    QCOMPARE(focused(), item(QString::fromLatin1(rowOf(from))));
    for (int move : moves) key(Qt::Key(move), move == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(focused(), item(row));
    QVERIFY(ringShownOn(item(row)));
    if (how == QLatin1String("Space") || how == QLatin1String("Return")) {
      key(how == QLatin1String("Space") ? Qt::Key_Space : Qt::Key_Return);
    } else {
      QAccessibleInterface* element = QAccessible::queryAccessibleInterface(focused());
      QVERIFY(element && element->actionInterface());
      QVERIFY(element->state().focused);
      element->actionInterface()->doAction(how);
    }
    QCOMPARE(int(navigation().tab()), tab);
    if (route >= 0) QCOMPARE(int(navigation().settingsRoute()), route);
    // A screen reader hears which page is current: its row is the selected
    // one, the others not (the Settings card covers the rows); as a screen
    // reader speaks no selected state of a button, the current row says so
    // in its description, and only that row.
    const QList<int> pages{int(KelvoAppNavigationModel::focus), int(KelvoAppNavigationModel::schedule),
                           int(KelvoAppNavigationModel::analytics), int(KelvoAppNavigationModel::settings)};
    for (int t : tab == KelvoAppNavigationModel::settings ? QList<int>{} : pages) {
      QAccessibleInterface* element = QAccessible::queryAccessibleInterface(item(QString::fromLatin1(rowOf(t))));
      QVERIFY(element);
      QVERIFY(element->state().selectable);
      QCOMPARE(bool(element->state().selected), t == tab);
      QVERIFY(!element->state().checkable);
      QCOMPARE(element->text(QAccessible::Description), t == tab ? QStringLiteral("Current page") : QString());
    }
    // The page the press brought is said, the keys staying on the row: a
    // notification named by the page shows (a screen reader's press takes
    // the keys to the page, which says it).
    const bool keysStay = how == QLatin1String("Space") || how == QLatin1String("Return");
    if (keysStay && tab != KelvoAppNavigationModel::settings && tab != from) {
      QAccessibleInterface* said = nullptr;
      for (const auto& [event, name] : announced_)
        if (event == QAccessible::ObjectShow && name == item(row)->property("title").toString())
          said = QAccessible::queryAccessibleInterface(item(QStringLiteral("sidebarPageAnnouncer")));
      QVERIFY2(said, qPrintable(QStringLiteral("nothing said as the page came")));
      QCOMPARE(said->role(), QAccessible::Notification);
    }
    settle();
    world_.clock->runPending();
    if (tab == KelvoAppNavigationModel::settings) {
      // The card has the keys; the rows behind it are out of F6's reach.
      QQuickItem* card = item(QStringLiteral("settingsCard"));
      QTRY_VERIFY2(isInside(focused(), card), qPrintable(focusedName()));
      key(Qt::Key_F6);
      QVERIFY2(isInside(focused(), card), qPrintable(focusedName()));
      return;
    }
    // The new page is reached from the row with F6, and its ring walked.
    QCOMPARE(focused(), item(row));
    key(Qt::Key_F6);
    QTRY_VERIFY2(isInside(focused(), page()), qPrintable(focusedName()));
    key(Qt::Key_Tab);
    QVERIFY2(isInside(focused(), page()), qPrintable(focusedName()));
  }
};

QTEST_MAIN(TestSidebarKeys)
#include "tst_sidebarkeys.moc"
