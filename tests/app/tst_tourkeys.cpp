// The first-run tour from the keyboard, over the live main window and the
// live card under the tray icon: the tray step's card takes the keys while
// this program has them (and Tab, Shift+Tab or F6 from the main window give
// them to it), Return, the arrows and Escape work there and the keys come
// back to the main window when it goes; and when a screen reader presses the
// card's Next, the keys follow the card instead of staying in a field.
#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <algorithm>
#include <QTest>

#include "app/shell/MainWindowController.h"
#include "platform/Accessibility.h"
#include "platform/AccessibilityAnnouncement.h"
#include "platform/Keychain.h"
#include "platform/fake/FakeAccessibility.h"
#include "platform/fake/InMemoryKeychain.h"
#include "support/AnimationClock.h"
#include "support/SessionFixture.h"
#include "support/WindowWait.h"
#include "session/SessionStore.h"
#include "ui/home/KelvoFocusViewModel.h"
#include "ui/tour/FirstRunTourController.h"
#include "ui/tour/TourMenuBarPanel.h"
#include "MainWindowWorld.h"

namespace {

void settle() {
  AnimationClock clock;
  clock.advance(1200);
}

QQuickWindow* trayCardWindow() {
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (auto* quick = qobject_cast<QQuickWindow*>(w);
        quick && quick->isVisible() && quick->contentItem()->findChild<QQuickItem*>(QStringLiteral("tourPanelCard")))
      return quick;
  return nullptr;
}

int stepOf(TourStep::ID id) {
  const QList<TourStep> steps = TourStep::firstRun();
  for (int i = 0; i < steps.size(); ++i)
    if (steps.at(i).id == id) return i;
  return -1;
}

QString nameOf(QQuickItem* item) {
  return item ? QString::fromLatin1(item->metaObject()->className()) + QLatin1Char(' ') + item->objectName()
              : QStringLiteral("nothing");
}

}  // namespace

class TestTourKeys : public QObject {
  Q_OBJECT

  std::unique_ptr<TourMenuBarPanel> panel_;
  MainWindowWorld world_;

  QQuickWindow* window() { return world_.main->window(); }
  KelvoFocusViewModel* home() { return window()->contentItem()->findChild<KelvoFocusViewModel*>(); }
  void pump() {
    QCoreApplication::processEvents();
    world_.clock->runPending();
    settle();
  }
  // The tour on that step, gone on to with Next; a wait for a target is waited out.
  bool tourAt(int step) {
    world_.tour->start(TourMode::replay, {});
    for (int rounds = 0; rounds < 40; ++rounds) {
      // The screen reports its targets as it draws its frames; a wait still on after that is waited out.
      for (int tries = 0; tries < 8 && !world_.tour->phase().isShowing(); ++tries) {
        (void)QTest::qWaitFor([&] {
          pump();
          return world_.tour->phase().isShowing();
        }, 500);
        if (world_.tour->phase().isResolving()) world_.clock->advance(0.5);
      }
      if (!world_.tour->phase().isShowing() || world_.tour->phase().stepIndex > step) return false;
      if (world_.tour->phase().stepIndex == step) return true;
      if (TourStep::firstRun().at(world_.tour->phase().stepIndex + 1).id == TourStep::ID::presetRules &&
          !home()->isCreatingPreset()) {
        home()->openPresetEditorForNew();
        continue;
      }
      world_.tour->next();
    }
    return false;
  }
  // The Next of the step's card in the window (not of the one leaving).
  QQuickItem* cardNext() {
    QQuickItem* card = window()->contentItem()->findChild<QQuickItem*>(QStringLiteral("tourCard"));
    return card ? card->findChild<QQuickItem*>(QStringLiteral("tourNext")) : nullptr;
  }
  // The main window's keys on a shown control of its own, outside the tour's layer.
  bool keysOnPage() {
    QQuickItem* focused = window()->activeFocusItem();
    if (!focused || focused == window()->contentItem() || !focused->isVisible()) return false;
    for (QQuickItem* up = focused; up; up = up->parentItem())
      if (up->objectName() == QLatin1String("tourOverlay")) return false;
    return true;
  }
  bool showsStep(int step) {
    // (a step the screen does not show is passed over)
    return QTest::qWaitFor([&] {
      pump();
      if (world_.tour->phase().isResolving()) world_.clock->advance(0.5);
      return world_.tour->phase().isShowing() && world_.tour->phase().stepIndex == step;
    });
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
    pump();
    QTRY_VERIFY(home());
  }
  void cleanup() {
    world_.tour->skip();
    pump();
    world_.close();
  }

  // Return on the launch step moves on to the tray step: its card takes the
  // keys on Next; Return there goes on, and the keys come back to the main window.
  void theTrayCardTakesTheKeys() {
    const int tray = stepOf(TourStep::ID::menuBar);
    QVERIFY(tourAt(stepOf(TourStep::ID::presetRules)));
    // Return on the card's Next, with the keys on it as a Tab to it leaves them, up to the tray step.
    QQuickItem* onCard = cardNext();
    QVERIFY(onCard);
    for (int i = 0; i < 4 && world_.tour->phase().stepIndex < tray; ++i) {
      const int at = world_.tour->phase().stepIndex;
      onCard->forceActiveFocus(Qt::TabFocusReason);
      QTest::keyClick(window(), Qt::Key_Return);
      QVERIFY(QTest::qWaitFor([&] {
        pump();
        if (world_.tour->phase().isResolving()) world_.clock->advance(0.5);
        return world_.tour->phase().isShowing() && world_.tour->phase().stepIndex > at;
      }));
    }
    QCOMPARE(world_.tour->phase().stepIndex, tray);
    QQuickWindow* card = trayCardWindow();
    QVERIFY(card);
    QTRY_COMPARE(QGuiApplication::focusWindow(), card);
    QTRY_COMPARE(nameOf(card->activeFocusItem()), nameOf(card->contentItem()->findChild<QQuickItem*>("tourNext")));
    QAccessibleInterface* next = QAccessible::queryAccessibleInterface(card->activeFocusItem());
    QVERIFY(next && next->state().focused);
    QCOMPARE(next->text(QAccessible::Name), QStringLiteral("Next"));
    // Tab walks the card's buttons, stays in it and comes round to Next.
    QTest::keyClick(card, Qt::Key_Tab);
    QTRY_VERIFY(card->activeFocusItem() && card->activeFocusItem()->objectName() != QLatin1String("tourNext"));
    for (int i = 0; i < 4 && card->activeFocusItem()->objectName() != QLatin1String("tourNext"); ++i) {
      QTest::keyClick(card, Qt::Key_Tab);
      QTRY_VERIFY(card->activeFocusItem());
      QCOMPARE(QGuiApplication::focusWindow(), card);
    }
    QCOMPARE(card->activeFocusItem()->objectName(), QStringLiteral("tourNext"));
    QTest::keyClick(card, Qt::Key_Return);
    QVERIFY(showsStep(tray + 1));
    QTRY_COMPARE(QGuiApplication::focusWindow(), window());
  }

  // Back in the main window while the tray step shows, Tab, Shift+Tab or F6
  // reach the card; Escape there ends the tour and the keys come back to
  // the page.
  void theMainWindowsKeysReachTheTrayCard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0;
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
    QTest::newRow("F6") << int(Qt::Key_F6) << 0;
  }
  void theMainWindowsKeysReachTheTrayCard() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    const int tray = stepOf(TourStep::ID::menuBar);
    QVERIFY(tourAt(tray));
    QQuickWindow* card = trayCardWindow();
    QVERIFY(card);
    window()->requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), window());
    QTest::keyClick(window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE(QGuiApplication::focusWindow(), card);
    QVERIFY(card->activeFocusItem());
    QCOMPARE(card->activeFocusItem()->objectName(), QStringLiteral("tourNext"));
    QTest::keyClick(card, Qt::Key_Escape);
    QTRY_VERIFY(!world_.tour->phase().isShowing() && !world_.tour->phase().isResolving());
    QTRY_COMPARE(QGuiApplication::focusWindow(), window());
    // On the page: not on the main window's card, which the tour took with it.
    QVERIFY2(QTest::qWaitFor([&] {
      pump();
      return keysOnPage();
    }), qPrintable(nameOf(window()->activeFocusItem())));
  }

  // With no preset yet, Return on the first step's Next makes one: the next
  // step's card, over the new preset's rules, takes the keys (not the name
  // field under the dimmed layer, as the editor opens) and is said with its
  // step, and Return there goes on.
  void theKeysGoOnFromTheFirstStep() {
    // A window opened with no preset, as after onboarding.
    world_.close();
    for (const FocusSessionPreset& p : SessionStore::shared().sessions()) SessionStore::shared().deleteSession(p.id);
    // (no new preset left open by an earlier test)
    SessionStore::shared().setNewHomePresetDraft(std::nullopt);
    SessionStore::shared().setNewHomePresetDraftActive(false);
    init();
    const int rules = stepOf(TourStep::ID::presetRules);
    QVERIFY2(tourAt(0), qPrintable(QStringLiteral("the tour is on step %1").arg(world_.tour->phase().stepIndex)));
    QCOMPARE(world_.tour->phase().target, TourTargetID::createPreset);
    QQuickItem* next = cardNext();
    QVERIFY(next);
    next->forceActiveFocus(Qt::TabFocusReason);
    QStringList focused;
    AccessibilityAnnouncement::setSink([&focused](QAccessibleEvent& event) {
      if (QAccessibleInterface* element = event.accessibleInterface(); element && event.type() == QAccessible::Focus)
        focused << element->text(QAccessible::Name);
    });
    const auto stopListening = qScopeGuard([] { AccessibilityAnnouncement::setSink({}); });
    QTest::keyClick(window(), Qt::Key_Return);
    QVERIFY(showsStep(rules));
    QVERIFY(home()->isCreatingPreset());
    // The editor settles: its own wish for the keys comes and goes.
    for (int i = 0; i < 10; ++i) pump();
    QTRY_COMPARE(nameOf(window()->activeFocusItem()), nameOf(cardNext()));
    const QString title = TourStep::firstRun().at(rules).copy.title;
    // Said after any stay of the keys in the page below, which would have cut it off.
    const qsizetype below = focused.lastIndexOf(QStringLiteral("Preset name"));
    const bool said = std::any_of(focused.cbegin() + (below + 1), focused.cend(),
                                  [&](const QString& name) { return name.contains(title); });
    QVERIFY2(said, qPrintable(focused.join(" | ")));
    QTest::keyClick(window(), Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] {
      pump();
      if (world_.tour->phase().isResolving()) world_.clock->advance(0.5);
      return world_.tour->phase().isInactive() ||
             (world_.tour->phase().isShowing() && world_.tour->phase().stepIndex > rules);
    }));
  }

  // Return or Enter on a card's button presses that button, as Space does:
  // Close tour ends the tour, Back goes back, Next goes on; on the main
  // window's card and on the tray step's card in its own window.
  void returnPressesTheFocusedCardButton_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("button");  // its name
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("moves");  // 1 on, -1 back, 0 the tour ends
    const int rules = stepOf(TourStep::ID::presetRules), tray = stepOf(TourStep::ID::menuBar);
    const int last = int(TourStep::firstRun().size()) - 1;
    QTest::newRow("Close tour: Return") << rules << "Close tour" << int(Qt::Key_Return) << 0;
    QTest::newRow("Close tour: Enter") << rules << "Close tour" << int(Qt::Key_Enter) << 0;
    QTest::newRow("Back: Return") << stepOf(TourStep::ID::schedule) << "Back" << int(Qt::Key_Return) << -1;
    QTest::newRow("Next: Return") << rules << "Next" << int(Qt::Key_Return) << 1;
    QTest::newRow("last step's Back: Return") << last << "Back" << int(Qt::Key_Return) << -1;
    QTest::newRow("tray card Back: Return") << tray << "Back" << int(Qt::Key_Return) << -1;
    QTest::newRow("tray card Close tour: Return") << tray << "Close tour" << int(Qt::Key_Return) << 0;
  }
  void returnPressesTheFocusedCardButton() {
    QFETCH(int, step);
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, moves);
    QVERIFY(tourAt(step));
    const bool trayStep = step == stepOf(TourStep::ID::menuBar);
    QQuickWindow* on = trayStep ? trayCardWindow() : window();
    QVERIFY(on);
    on->requestActivate();
    QVERIFY(WindowWait::active(on));
    // The button of the step's card (not of the one leaving).
    QQuickItem* target = nullptr;
    QTRY_VERIFY([&] {
      pump();
      QQuickItem* card = on->contentItem()->findChild<QQuickItem*>(trayStep ? "tourPanelCard" : "tourCard");
      for (QQuickItem* item : card ? card->findChildren<QQuickItem*>() : QList<QQuickItem*>())
        if (item->isVisible() && item->property("accessibleName").toString() == button &&
            QByteArray(item->metaObject()->className()).startsWith("TourButton"))
          target = item;
      return target != nullptr;
    }());
    // Tab to it, as a keyboard user does.
    for (int i = 0; i < 8 && on->activeFocusItem() != target; ++i) {
      QTest::keyClick(on, Qt::Key_Tab);
      pump();
    }
    QCOMPARE(nameOf(on->activeFocusItem()), nameOf(target));
    QTest::keyClick(on, Qt::Key(key));
    const bool done = QTest::qWaitFor([&] {
      pump();
      const TourPhase phase = world_.tour->phase();
      if (phase.isResolving()) world_.clock->advance(0.5);
      if (moves == 0) return !phase.isShowing() && !phase.isResolving();
      return phase.isShowing() && (moves > 0 ? phase.stepIndex > step : phase.stepIndex < step);
    });
    QVERIFY2(done, qPrintable(QStringLiteral("the tour is on step %1 of %2, showing: %3")
                                  .arg(world_.tour->phase().stepIndex)
                                  .arg(step)
                                  .arg(world_.tour->phase().isShowing())));
  }

  // A screen reader presses the card's Next while the keys are in the new
  // preset's name: they follow the card, so the next Space does not type.
  void theKeysFollowTheCard() {
    const int rules = stepOf(TourStep::ID::presetRules);
    QVERIFY(tourAt(rules));
    // The keys in the preset's name, as after typing it.
    QQuickItem* name = window()->contentItem()->findChild<QQuickItem*>(QStringLiteral("presetNameField"));
    QVERIFY(name);
    name->forceActiveFocus(Qt::TabFocusReason);
    QTRY_COMPARE(window()->activeFocusItem(), name);
    QQuickItem* next = cardNext();
    QVERIFY(next);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(next);
    QVERIFY(element && element->actionInterface());
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(QTest::qWaitFor([&] {
      pump();
      if (world_.tour->phase().isResolving()) world_.clock->advance(0.5);
      return world_.tour->phase().isShowing() && world_.tour->phase().stepIndex > rules;
    }));
    // On the next step's card: in the window, or under the tray icon.
    QTRY_VERIFY2(QGuiApplication::focusWindow() == trayCardWindow() ||
                     window()->activeFocusItem() == next,
                 qPrintable(nameOf(window()->activeFocusItem())));
    QVERIFY(!name->hasActiveFocus());
    const QString before = name->property("text").toString();
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
    pump();
    QCOMPARE(name->property("text").toString(), before);
  }
};

QTEST_MAIN(TestTourKeys)
#include "tst_tourkeys.moc"
