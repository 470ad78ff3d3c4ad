// Keys typed for another program go nowhere when the program itself brings
// one of its windows forward, and no deliberate key is lost. The user types
// into a browser ("hello world", Tab, "more words", Return, Space, Escape, the
// arrows, a key every 20 to 80 ms); the program comes forward part-way
// through, the way the focus enforcer, the window manager just after the
// enforcer's raise or the tray brings it. On every page (Home idle, Home in a
// session and paused, Schedule and Analytics behind which a session runs, the
// settings card, a session's pop-over), under a tour step, in What's New and
// in the quit confirmation, the session, the settings, the tour and what is
// open stay as they were; the keys rest on a named place of what is shown that
// acts on nothing (a card or pop-over keeps them), the typed Tabs walk on from
// there, and no page on its way out holds them. Once typing has stopped for a
// moment, the keys act. The user's own switch holds nothing.
#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QTest>

#include "app/shell/MainWindowController.h"
#include "enforcement/FocusEnforcer.h"
#include "platform/KelvoForegroundActivator.h"
#include "platform/KeyHold.h"
#include "platform/UserDefaults.h"
#include "platform/linux/WidgetAlerts.h"
#include "support/AnimationClock.h"
#include "support/SessionFixture.h"
#include "support/WindowWait.h"
#include "ui/home/KelvoFocusViewModel.h"
#include "ui/main/KelvoArrivalKeys.h"
#include "ui/main/KelvoRootViewModel.h"
#include "ui/tour/TourMenuBarPanel.h"
#include "ui/whatsnew/KelvoWhatsNewStore.h"
#include "MainWindowWorld.h"

namespace {

using Nav = KelvoAppNavigationModel;
using State = FocusSessionManager::State;

bool isInside(const QQuickItem* item, const QQuickItem* ancestor) {
  for (; item; item = item->parentItem())
    if (item == ancestor) return true;
  return false;
}

void settle() {
  AnimationClock clock;
  clock.advance(1200);
}

// A program the user types into: it takes the focus as a browser does. It
// lives in the test's process, so it is gone (as the browser is to the
// program) before the window comes forward.
struct Browser : QRasterWindow {
  QStringList typed;
  void keyPressEvent(QKeyEvent* event) override { typed << QKeySequence(event->key()).toString(); }
};

struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = {};
};

// "hello world<Tab>more words<Return>", then Space, Escape and the arrows.
QList<Key> stream() {
  QList<Key> keys;
  for (const QChar c : QStringLiteral("hello world"))
    keys << Key{c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key(Qt::Key_A + (c.unicode() - 'a'))};
  keys << Key{Qt::Key_Tab};
  for (const QChar c : QStringLiteral("more words"))
    keys << Key{c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key(Qt::Key_A + (c.unicode() - 'a'))};
  keys << Key{Qt::Key_Return} << Key{Qt::Key_Space} << Key{Qt::Key_Escape} << Key{Qt::Key_Down} << Key{Qt::Key_Up}
       << Key{Qt::Key_Right} << Key{Qt::Key_Left} << Key{Qt::Key_Tab} << Key{Qt::Key_Space};
  return keys;
}

bool isControlRole(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
    case QAccessible::EditableText: return true;
    default: return false;
  }
}

}  // namespace

class TestArrivalKeys : public QObject {
  Q_OBJECT

  std::unique_ptr<TourMenuBarPanel> panel_;
  MainWindowWorld world_;

  QQuickWindow* window() { return world_.main->window(); }
  Nav& navigation() { return world_.main->navigationModel(); }
  QQuickItem* item(const QString& name) { return window()->contentItem()->findChild<QQuickItem*>(name); }
  KelvoRootViewModel* rules() { return window()->contentItem()->findChild<KelvoRootViewModel*>(); }
  KelvoArrivalKeys* arrival() { return window()->contentItem()->findChild<KelvoArrivalKeys*>(); }
  KelvoFocusViewModel* home() {
    const auto find = [this] { return window()->contentItem()->findChild<KelvoFocusViewModel*>(); };
    (void)QTest::qWaitFor([&] { return find() != nullptr; });
    return find();
  }
  Manager& engine() { return *world_.engine->manager; }
  QQuickItem* focused() { return window()->activeFocusItem(); }
  QString describe(QQuickItem* at) {
    if (!at) return QStringLiteral("nothing");
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(at);
    return QString::fromLatin1(at->metaObject()->className()) + QLatin1Char(' ') + at->objectName() + QLatin1String(" '") +
           (node ? node->text(QAccessible::Name) : QString()) + QLatin1Char('\'');
  }
  // The page the content card shows (not one on its way out).
  QQuickItem* shownPage() {
    for (QQuickItem* child : item(QStringLiteral("contentCard"))->childItems())
      if (child->objectName() == QLatin1String("contentPage") && child->isEnabled() &&
          child->property("tab").toInt() == int(rules()->visibleContentTab()))
        return child;
    return nullptr;
  }
  QStringList pagesOnTheirWayOut() {
    QStringList out;
    for (QQuickItem* child : item(QStringLiteral("contentCard"))->childItems())
      if (child->objectName() == QLatin1String("contentPage") && child != shownPage())
        out << QString::number(child->property("tab").toInt());
    return out;
  }
  // What a stray key must not change: the session, the settings, what is open.
  QString world() {
    QStringList lines;
    QStringList blocked = engine().getBlockedDomains();
    blocked.sort();
    lines << QStringLiteral("session %1 blocking %2").arg(int(engine().currentState())).arg(blocked.join(QLatin1Char(',')));
    lines << QStringLiteral("tab %1 settings %2 sign-in %3")
                 .arg(int(navigation().tab()))
                 .arg(rules()->isSettingsShown())
                 .arg(rules()->isSignInShown());
    auto* model = window()->contentItem()->findChild<KelvoFocusViewModel*>();
    if (model && rules()->visibleContentTab() == Nav::focus) {
      const BlockedWebsitesPopoverModel* websites = model->activeSession()->websitesPopover();
      lines << QStringLiteral("websites pop-over %1 '%2' %3 apps pop-over %4")
                   .arg(websites->isPresented())
                   .arg(websites->draft(), websites->message())
                   .arg(model->activeSession()->appsPopover()->isOpen());
      lines << QStringLiteral("presets %1").arg(SessionStore::shared().sessions().size());
    }
    for (UserDefaults* defaults : {&UserDefaults::standard(), static_cast<UserDefaults*>(&world_.engine->defaults)}) {
      QStringList keys = defaults->keys();
      keys.sort();
      for (const QString& key : keys) lines << key + QLatin1Char('=') + defaults->object(key).toString();
    }
    for (QWindow* w : QGuiApplication::topLevelWindows())
      if (w->isVisible() && !dynamic_cast<Browser*>(w)) lines << QStringLiteral("window ") + w->objectName() + QLatin1Char(' ') + w->title();
    return lines.join(QLatin1Char('\n'));
  }

  void type(QWindow* into, const Key& key) {
    // 20 to 80 ms a key, unevenly, as a person types.
    static const int gaps[] = {20, 45, 80, 30, 60, 25, 70, 40};
    static int next = 0;
    world_.clock->advance(gaps[next++ % 8] / 1000.0);
    QTest::keyClick(into, key.key, key.modifiers);
    world_.clock->runPending();
  }

  // The window comes forward the way the program brings it: the focus
  // enforcer, the window manager handing the focus over a moment after the
  // enforcer's raise, the tray's menu; or by the user's own switch (Alt+Tab, a
  // taskbar click), which the program knows nothing of.
  void comeForward(const QString& way) {
    const bool raises = way != QLatin1String("window manager");
    auto fallback = std::make_shared<KelvoForegroundFallback>(
        [] { return 0.0; }, [] { return true; },
        [](double, std::function<void()>) { return std::function<void()>([] {}); },
        [](std::function<void()>) { return std::optional<std::function<void()>>(); });
    KelvoForegroundActivator::Environment environment{
        NotificationCenter::defaultCenter(), [this, raises] { if (raises) window()->requestActivate(); }, *fallback};
    if (way == QLatin1String("enforcer") || way == QLatin1String("window manager")) {
      KelvoForegroundActivator::bringForward(environment, true, FocusEnforcer::kelvoForegroundReason,
                                             [] { return false; });
      if (!raises) {
        world_.clock->advance(0.3);
        QCoreApplication::processEvents();
        window()->requestActivate();
      }
    } else if (way == QLatin1String("tray")) {
      // What the tray's "Open" does.
      KeyHold::shared().programMoves();
      world_.main->showWindow();
      window()->requestActivate();
    } else {
      window()->requestActivate();
    }
    QVERIFY(WindowWait::active(window()));
  }

  // The user types into a browser and the window comes forward as the fourth key is typed.
  void typeElsewhereThenComeForward(const QString& way, std::unique_ptr<Browser>& browser) {
    browser = std::make_unique<Browser>();
    browser->resize(400, 300);
    browser->show();
    browser->requestActivate();
    QVERIFY(WindowWait::active(browser.get()));
    const QList<Key> keys = stream();
    for (int i = 0; i < 3; ++i) type(browser.get(), keys.at(i));
    QCOMPARE(browser->typed.size(), 3);
    browser.reset();
    QCoreApplication::processEvents();
    comeForward(way);
  }

 private slots:
  void initTestCase() {
    world_.setUp([this](FirstRunTourController::Collaborators& c) {
      // Made once the world's clock is the shared one: the panel takes the shared clock as it is made.
      panel_ = TourMenuBarPanel::live();
      c.menuBarIconFrame = [] { return std::optional<QRectF>(QRectF(1380, 0, 22, 22)); };
      c.menuBarPresenter = panel_.get();
    });
  }
  void cleanupTestCase() {
    world_.tearDown();
    panel_.reset();
  }
  void init() {
    world_.open();
    window()->requestActivate();
    QVERIFY(WindowWait::active(window()));
    world_.clock->runPending();
    settle();
  }
  void cleanup() {
    world_.tour->skip();
    if (engine().currentState() != State::idle) engine().stopSession();
    world_.close();
  }

  void typingForAnotherProgramGoesNowhere_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("way");
    // What the deliberate Tab and Space do once typing has stopped: "" for a
    // move of the keys alone.
    QTest::addColumn<int>("afterSpace");
    const QStringList ways{"enforcer", "window manager", "tray"};
    const QList<std::pair<QString, int>> pages{{"Home idle", -1},
                                               {"Home in a session", int(State::paused)},
                                               {"Home paused", int(State::active)},
                                               {"Schedule", -1},
                                               {"Analytics", -1},
                                               {"Analytics, as Home leaves", -1},
                                               {"Settings card", -1},
                                               {"websites pop-over", -1}};
    for (const auto& [page, afterSpace] : pages)
      for (const QString& way : ways)
        QTest::addRow("%s, %s", qPrintable(page), qPrintable(way)) << page << way << afterSpace;
  }
  void typingForAnotherProgramGoesNowhere() {
    QFETCH(QString, page);
    QFETCH(QString, way);
    QFETCH(int, afterSpace);
    QVERIFY(arrival());
    if (page != QLatin1String("Home idle")) QVERIFY(world_.engine->startQuick(1500));
    if (page == QLatin1String("Home paused")) engine().pauseSession();
    if (page == QLatin1String("Schedule")) navigation().showSchedule();
    if (page == QLatin1String("Analytics")) navigation().showAnalytics();
    if (page == QLatin1String("Settings card")) navigation().showSettings(KelvoSettingsRoute::general);
    world_.clock->runPending();
    settle();
    if (page == QLatin1String("websites pop-over")) {
      home()->activeSession()->websitesPopover()->setPresented(true);
      world_.clock->runPending();
      settle();
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    world_.clock->runPending();
    QString before = world();

    auto browser = std::make_unique<Browser>();
    browser->resize(400, 300);
    browser->show();
    browser->requestActivate();
    QVERIFY(WindowWait::active(browser.get()));
    const QList<Key> keys = stream();
    // The first keys reach the browser; the window comes forward as the next are typed.
    for (int i = 0; i < 3; ++i) type(browser.get(), keys.at(i));
    QCOMPARE(browser->typed.size(), 3);
    browser.reset();
    QCoreApplication::processEvents();
    // The tray's Analytics while the window is hidden: nothing is drawn, so
    // Home's page stays, fading out, until the window shows again.
    std::optional<AnimationClock> undrawn;
    if (page == QLatin1String("Analytics, as Home leaves")) {
      undrawn.emplace();
      navigation().showAnalytics();
      world_.clock->runPending();
      QCoreApplication::processEvents();
      QVERIFY(!pagesOnTheirWayOut().isEmpty());
      before = world();
    }
    comeForward(way);
    if (QTest::currentTestFailed()) return;
    QVERIFY(arrival()->isHolding());
    // The keys' first stop after each Tab of the stream.
    QList<QQuickItem*> stops;
    for (qsizetype i = 3; i < keys.size(); ++i) {
      if (keys.at(i).key == Qt::Key_Tab && stops.isEmpty()) {
        // Where the keys rest, before the first Tab moves them: named, on what
        // is shown, acting on nothing.
        QQuickItem* at = focused();
        QVERIFY2(at && at != window()->contentItem(), qPrintable(describe(at)));
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(at);
        QVERIFY2(node && !node->text(QAccessible::Name).isEmpty(), qPrintable(describe(at)));
        if (page == QLatin1String("Settings card")) {
          QVERIFY2(isInside(at, item(QStringLiteral("settingsLayer"))), qPrintable(describe(at)));
        } else if (page == QLatin1String("websites pop-over")) {
          QVERIFY2(!isInside(at, item(QStringLiteral("contentCard"))), qPrintable(describe(at)));
        } else {
          QVERIFY2(isInside(at, shownPage()), qPrintable(describe(at)));
          QVERIFY2(!isControlRole(node->role()), qPrintable(describe(at)));
        }
      }
      type(window(), keys.at(i));
      // A Tab typed along goes where any Tab goes, to a named place; nothing else is let through.
      if (keys.at(i).key == Qt::Key_Tab) {
        QVERIFY2(focused() && focused() != window()->contentItem(), qPrintable(describe(focused())));
        stops << focused();
      }
      // No page but the one shown holds the keys, not even for a key.
      QVERIFY2(!isInside(focused(), item(QStringLiteral("contentCard"))) || isInside(focused(), shownPage()),
               qPrintable(describe(focused()) + QLatin1String(" with pages on their way out: ") +
                          pagesOnTheirWayOut().join(QLatin1Char(','))));
    }
    world_.clock->runPending();
    if (undrawn) QVERIFY(!pagesOnTheirWayOut().isEmpty());
    QCOMPARE(world(), before);
    QVERIFY(arrival()->isHolding());

    // Typing stopped a moment: deliberate Tabs walk on to Pause, and Space acts there.
    world_.clock->advance(KelvoArrivalKeys::kQuietSeconds + 0.1);
    if (afterSpace >= 0) {
      QQuickItem* pause = item(QStringLiteral("pauseResume"));
      QVERIFY(pause);
      for (int tabs = 0; tabs < 12 && focused() != pause; ++tabs) {
        QTest::keyClick(window(), Qt::Key_Tab);
        world_.clock->runPending();
      }
      QCOMPARE(describe(focused()), describe(pause));
      QTest::keyClick(window(), Qt::Key_Space);
      world_.clock->runPending();
      QTRY_COMPARE(int(engine().currentState()), afterSpace);
      QVERIFY(!arrival()->isHolding());
    }
  }

  // A deliberate walk of the keys is never eaten: Tab once every half second
  // after the window came forward, by the user's own switch (Alt+Tab, a
  // taskbar click: nothing is held) or by the program's raise (Tab goes
  // through the hold and does not lengthen it). Each Tab reaches a named stop,
  // and Space on Pause pauses the session.
  void aWalkOfTabsIsNeverEaten_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("holds");
    QTest::newRow("the user's Alt+Tab") << QStringLiteral("Alt+Tab") << false;
    QTest::newRow("the focus enforcer") << QStringLiteral("enforcer") << true;
    QTest::newRow("the tray") << QStringLiteral("tray") << true;
  }
  void aWalkOfTabsIsNeverEaten() {
    QFETCH(QString, way);
    QFETCH(bool, holds);
    QVERIFY(world_.engine->startQuick(1500));
    world_.clock->runPending();
    settle();
    std::unique_ptr<Browser> browser;
    typeElsewhereThenComeForward(way, browser);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(arrival()->isHolding(), holds);
    QQuickItem* pause = item(QStringLiteral("pauseResume"));
    QVERIFY(pause);
    QStringList said;
    for (int tabs = 0; tabs < 12 && focused() != pause; ++tabs) {
      world_.clock->advance(0.5);
      QQuickItem* from = focused();
      QTest::keyClick(window(), Qt::Key_Tab);
      world_.clock->runPending();
      QVERIFY2(focused() != from, qPrintable(said.join(QLatin1String(", "))));
      QAccessibleInterface* node = focused() ? QAccessible::queryAccessibleInterface(focused()) : nullptr;
      QVERIFY2(node && !node->text(QAccessible::Name).isEmpty(), qPrintable(describe(focused())));
      said << node->text(QAccessible::Name);
    }
    QCOMPARE(describe(focused()), describe(pause));
    world_.clock->advance(0.5);
    QTest::keyClick(window(), Qt::Key_Space);
    world_.clock->runPending();
    QTRY_COMPARE(engine().currentState(), State::paused);
    QVERIFY(!arrival()->isHolding());
  }

  // A tour step showing as the window comes forward: its own key filter (on
  // the application, installed as the tour starts) sees no held key, so a
  // typed Return, arrow or Escape neither pages nor ends it; once typing has
  // stopped, Return goes on to the next step.
  void aTourStepShowingTakesNoHeldKey() {
    world_.tour->start(TourMode::replay, {});
    // The screen reports its targets as it draws its frames; a wait still on after that is waited out.
    for (int tries = 0; tries < 8 && !world_.tour->phase().isShowing(); ++tries) {
      (void)QTest::qWaitFor([&] {
        QCoreApplication::processEvents();
        world_.clock->runPending();
        settle();
        return world_.tour->phase().isShowing();
      }, 500);
      if (world_.tour->phase().isResolving()) world_.clock->advance(0.5);
    }
    QVERIFY(world_.tour->phase().isShowing());
    const int step = world_.tour->phase().stepIndex;
    const auto tourState = [&] {
      QStringList keys = world_.tourDefaults.keys();
      keys.sort();
      QStringList out{QStringLiteral("tour showing %1 step %2")
                          .arg(world_.tour->phase().isShowing())
                          .arg(world_.tour->phase().stepIndex)};
      for (const QString& key : keys) out << key + QLatin1Char('=') + world_.tourDefaults.object(key).toString();
      return out.join(QLatin1Char('\n'));
    };
    const QString before = world() + QLatin1Char('\n') + tourState();
    std::unique_ptr<Browser> browser;
    typeElsewhereThenComeForward(QStringLiteral("enforcer"), browser);
    if (QTest::currentTestFailed()) return;
    const QList<Key> keys = stream();
    for (qsizetype i = 3; i < keys.size(); ++i) type(window(), keys.at(i));
    world_.clock->runPending();
    QCoreApplication::processEvents();
    QCOMPARE(world() + QLatin1Char('\n') + tourState(), before);

    world_.clock->advance(KelvoArrivalKeys::kQuietSeconds + 0.1);
    // Return on the card's Next, wherever the stream's Tabs took the keys.
    QQuickItem* card = window()->contentItem()->findChild<QQuickItem*>(QStringLiteral("tourCard"));
    QQuickItem* next = card ? card->findChild<QQuickItem*>(QStringLiteral("tourNext")) : nullptr;
    QVERIFY(next);
    next->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window(), Qt::Key_Return);
    world_.clock->runPending();
    QVERIFY(QTest::qWaitFor([&] {
      QCoreApplication::processEvents();
      world_.clock->runPending();
      if (world_.tour->phase().isResolving()) world_.clock->advance(0.5);
      return world_.tour->phase().isShowing() && world_.tour->phase().stepIndex > step;
    }));
    world_.tour->skip();
  }

  // What's New, presented by the shell as the program comes forward while
  // the user types elsewhere: the hold covers its window too. Space and
  // Return page nothing, Escape closes nothing, and the edition is not seen
  // yet; once typing has stopped, an arrow pages it and it counts as seen.
  void whatsNewPresentedOnActivationTakesNoHeldKey() {
    world_.close();
    ShellFixture f;
    f.completeOnboarding();
    f.makeWhatsNewPending();
    f.liveWhatsNew = true;
    f.appActive = false;
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    f.clock.runPending();
    QVERIFY(delegate->whatsNew().isPending());
    QWindow* main = delegate->mainWindowController()->window();

    auto browser = std::make_unique<Browser>();
    browser->resize(400, 300);
    browser->show();
    browser->requestActivate();
    QVERIFY(WindowWait::active(browser.get()));
    const QList<Key> keys = stream();
    for (int i = 0; i < 3; ++i) type(browser.get(), keys.at(i));
    browser.reset();
    QCoreApplication::processEvents();
    auto fallback = std::make_shared<KelvoForegroundFallback>(
        [] { return 0.0; }, [] { return true; },
        [](double, std::function<void()>) { return std::function<void()>([] {}); },
        [](std::function<void()>) { return std::optional<std::function<void()>>(); });
    KelvoForegroundActivator::Environment environment{NotificationCenter::defaultCenter(),
                                                      [main] { main->requestActivate(); }, *fallback};
    KelvoForegroundActivator::bringForward(environment, false, FocusEnforcer::kelvoForegroundReason,
                                           [] { return false; });
    QVERIFY(WindowWait::active(main));
    f.appActive = true;
    delegate->applicationDidBecomeActive();
    f.clock.runPending();
    QVERIFY(f.realWhatsNewWindow);
    QWindow* shown = f.realWhatsNewWindow->window();
    QVERIFY(WindowWait::active(shown));
    KelvoWhatsNewPager& pager = f.realWhatsNewWindow->controller.pager();
    for (qsizetype i = 3; i < keys.size(); ++i) type(shown, keys.at(i));
    f.clock.runPending();
    QCoreApplication::processEvents();
    QVERIFY(shown->isVisible());
    QVERIFY(delegate->whatsNewWindow());
    QCOMPARE(pager.index(), 0);
    QCOMPARE(f.defaults.integerValue(KelvoWhatsNewStore::lastSeenBuildKey), 80);

    world_.clock->advance(KelvoArrivalKeys::kQuietSeconds + 0.1);
    QTest::keyClick(shown, Qt::Key_Right);
    QCOMPARE(pager.index(), 1);
    QCOMPARE(f.defaults.integerValue(KelvoWhatsNewStore::lastSeenBuildKey), 87);
    shown->close();
    f.clock.runPending();
  }

  // The quit confirmation open as the program comes forward: the typed Tab
  // may walk its buttons, but no held Space or Return presses one, so the
  // session runs on; once typing has stopped, Escape answers it (stay).
  void theQuitConfirmationOpenPressesNothing() {
    QVERIFY(world_.engine->startQuick(1500));
    world_.clock->runPending();
    settle();
    ShellFixture f;
    WidgetAlerts alerts;
    AppDelegate delegate(AppDelegate::Dependencies{f.defaults, f.center, f.clock, f.tour, {}, f.services(),
                                                   QStringLiteral("Kelvo"), world_.engine->manager.get(), &alerts});
    QStringList seen;
    bool stillOpen = false;
    QTimer::singleShot(0, this, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box) return;
      QWindow* boxWindow = box->windowHandle();
      seen << box->findChild<QPushButton*>()->text();
      std::unique_ptr<Browser> browser;
      const QList<Key> keys = stream();
      browser = std::make_unique<Browser>();
      browser->resize(400, 300);
      browser->show();
      browser->requestActivate();
      if (!WindowWait::active(browser.get())) return;
      for (int i = 0; i < 3; ++i) type(browser.get(), keys.at(i));
      browser.reset();
      QCoreApplication::processEvents();
      auto fallback = std::make_shared<KelvoForegroundFallback>(
          [] { return 0.0; }, [] { return true; },
          [](double, std::function<void()>) { return std::function<void()>([] {}); },
          [](std::function<void()>) { return std::optional<std::function<void()>>(); });
      KelvoForegroundActivator::Environment environment{NotificationCenter::defaultCenter(),
                                                        [boxWindow] { boxWindow->requestActivate(); }, *fallback};
      KelvoForegroundActivator::bringForward(environment, false, FocusEnforcer::kelvoForegroundReason,
                                             [] { return false; });
      if (!WindowWait::active(boxWindow)) return;
      for (qsizetype i = 3; i < keys.size(); ++i) type(boxWindow, keys.at(i));
      QCoreApplication::processEvents();
      stillOpen = box->isVisible();
      world_.clock->advance(KelvoArrivalKeys::kQuietSeconds + 0.1);
      QTest::keyClick(boxWindow, Qt::Key_Escape);
    });
    QVERIFY(!delegate.confirmQuitDuringSession());
    QVERIFY(!seen.isEmpty());
    QVERIFY(stillOpen);
    QCOMPARE(engine().currentState(), State::active);
  }

  // A press of the user's in the window: what follows is meant for it at once.
  void aPressInTheWindowEndsTheHold() {
    QVERIFY(world_.engine->startQuick(1500));
    world_.clock->runPending();
    settle();
    auto browser = std::make_unique<Browser>();
    browser->resize(400, 300);
    browser->show();
    browser->requestActivate();
    QVERIFY(WindowWait::active(browser.get()));
    browser.reset();
    comeForward(QStringLiteral("enforcer"));
    QVERIFY(arrival()->isHolding());
    QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(5, window()->height() - 5));
    QVERIFY(!arrival()->isHolding());
    QTest::keyClick(window(), Qt::Key_Tab);
    world_.clock->runPending();
    QTest::keyClick(window(), Qt::Key_Space);
    world_.clock->runPending();
    QTRY_COMPARE(engine().currentState(), State::paused);
  }

  // A page on its way out (kept while a hidden window draws nothing) takes the
  // keys by no way at all: End session there is out of the keys' reach.
  void aPageOnItsWayOutTakesNoKey() {
    QVERIFY(world_.engine->startQuick(1500));
    world_.clock->runPending();
    settle();
    QQuickItem* end = item(QStringLiteral("endSession"));
    QVERIFY(end);
    end->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(end->hasActiveFocus());
    AnimationClock undrawn;
    navigation().showAnalytics();
    world_.clock->runPending();
    QCOMPARE(pagesOnTheirWayOut(), QStringList{QStringLiteral("0")});
    QVERIFY(!end->hasActiveFocus());
    end->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY2(!end->hasActiveFocus(), qPrintable(describe(focused())));
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
      QTest::keyClick(window(), key);
      world_.clock->runPending();
    }
    QCOMPARE(engine().currentState(), State::active);
  }

  // The focus straight from another window of the program (an alert or What's
  // New the user closed) is the user's doing: nothing is held.
  void aWindowOfTheProgramClosedHoldsNothing() {
    QRasterWindow alert;
    alert.resize(300, 200);
    alert.show();
    alert.requestActivate();
    QVERIFY(WindowWait::active(&alert));
    alert.close();
    window()->requestActivate();
    QVERIFY(WindowWait::active(window()));
    QVERIFY(!arrival()->isHolding());
  }

  // A session started with the window just closed (a schedule, the status
  // menu): no control of its view takes the keys while the window is away, and
  // the window opened again has them on the clock, which names the time left.
  void aSessionStartedWithTheWindowClosedWaitsOnTheClock() {
    window()->hide();
    QTRY_VERIFY(!window()->isVisible());
    QVERIFY(world_.engine->startQuick(1500));
    world_.clock->runPending();
    settle();
    QVERIFY(home());
    QTRY_VERIFY(item(QStringLiteral("pauseResume")));
    QQuickItem* held = window()->activeFocusItem();
    QAccessibleInterface* heldNode = held ? QAccessible::queryAccessibleInterface(held) : nullptr;
    QVERIFY2(!heldNode || !isControlRole(heldNode->role()), qPrintable(describe(held)));
    world_.main->showWindow();
    window()->requestActivate();
    QVERIFY(WindowWait::active(window()));
    world_.clock->runPending();
    settle();
    QCOMPARE(describe(focused()), describe(item(QStringLiteral("clock"))));
  }

  // The window's first showing is the user's own launch: nothing is held.
  void theFirstShowingHoldsNothing() {
    QVERIFY(!arrival()->isHolding());
  }
};

QTEST_MAIN(TestArrivalKeys)
#include "tst_arrivalkeys.moc"
