// The sign-in card over the main window, over the window's live services: while
// it is shown, nothing of the window under it (sidebar, content card, settings
// card) is met by a screen reader walking the window, pressed through an element
// a screen reader asks for directly, or reached by Tab from the card; once it
// goes, all of it is back in reach.
#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app/onboarding/OnboardingFlowWindow.h"
#include "app/shell/MainWindowController.h"
#include "platform/Accessibility.h"
#include "platform/Keychain.h"
#include "platform/fake/FakeAccessibility.h"
#include "platform/fake/InMemoryKeychain.h"
#include "session/SessionFeedbackRouter.h"
#include "support/AnimationClock.h"
#include "support/SessionFixture.h"
#include "support/WindowWait.h"
#include "ui/home/KelvoFocusViewModel.h"
#include "ui/kit/KelvoAccessibleReach.h"
#include "ui/main/KelvoRootViewModel.h"
#include "ui/tour/FirstRunTourController.h"
#include "MainWindowWorld.h"

namespace {

const QStringList kSidebarRows{QStringLiteral("sidebarHome"), QStringLiteral("sidebarSchedule"),
                               QStringLiteral("sidebarAnalytics"), QStringLiteral("sidebarShareFeedback"),
                               QStringLiteral("sidebarSettings")};

bool isInside(const QQuickItem* item, const QQuickItem* ancestor) {
  for (; item; item = item->parentItem())
    if (item == ancestor) return true;
  return false;
}

void collectElements(QAccessibleInterface* node, QList<QAccessibleInterface*>& out, int depth = 0) {
  if (!node || !node->isValid() || depth > 200) return;
  out << node;
  for (int i = 0; i < node->childCount(); ++i) collectElements(node->child(i), out, depth + 1);
}

// "mainShell/sidebar/KelvoLiquidSidebarItem(sidebarHome)": the named items above it, then its type and name.
QString pathOf(const QQuickItem* item) {
  QStringList parts;
  const QString type = QString::fromLatin1(item->metaObject()->className()).section(QLatin1String("_QML"), 0, 0);
  parts << (item->objectName().isEmpty() ? type : type + QLatin1Char('(') + item->objectName() + QLatin1Char(')'));
  for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem())
    if (!up->objectName().isEmpty()) parts.prepend(up->objectName());
  return parts.join(QLatin1Char('/'));
}

// Past every entrance.
void settle() {
  AnimationClock clock;
  clock.advance(1200);
}

}  // namespace

class TestSignInCardCover : public QObject {
  Q_OBJECT

  MainWindowWorld world_;

  QQuickWindow* window() { return world_.main->window(); }
  KelvoAppNavigationModel& navigation() { return world_.main->navigationModel(); }
  QQuickItem* item(const QString& name) { return window()->contentItem()->findChild<QQuickItem*>(name); }

  // Every element met walking the window's accessibility tree.
  QList<QAccessibleInterface*> walk() {
    QList<QAccessibleInterface*> elements;
    collectElements(QAccessible::queryAccessibleInterface(window()), elements);
    return elements;
  }
  QStringList namesInTree() {
    QStringList names;
    for (QAccessibleInterface* element : walk()) names << element->text(QAccessible::Name);
    return names;
  }
  // A screen reader's press on a sidebar row, through the element it gets for the row.
  void press(const QString& row) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(item(row));
    QAccessibleActionInterface* actions = element ? element->actionInterface() : nullptr;
    if (actions) actions->doAction(QAccessibleActionInterface::pressAction());
  }

 private slots:
  void initTestCase() {
    world_.setUp();
  }
  void cleanupTestCase() {
    world_.tearDown();
  }
  void init() {
    world_.open();
    QVERIFY(WindowWait::exposed(window()));
    world_.clock->runPending();
  }
  void cleanup() {
    world_.close();
  }

  void nothingUnderTheCardIsInReach_data() {
    QTest::addColumn<int>("tab");
    QTest::newRow("Home") << int(KelvoAppNavigationModel::focus);
    QTest::newRow("Schedule") << int(KelvoAppNavigationModel::schedule);
    QTest::newRow("settings card") << int(KelvoAppNavigationModel::settings);
  }
  void nothingUnderTheCardIsInReach() {
    QFETCH(int, tab);
    if (tab == KelvoAppNavigationModel::schedule) navigation().showSchedule();
    if (tab == KelvoAppNavigationModel::settings) navigation().showSettings(KelvoSettingsRoute::general);
    settle();
    world_.clock->runPending();
    QQuickItem* shell = item(QStringLiteral("mainShell"));
    QQuickItem* cardLayer = item(QStringLiteral("signInLayer"));
    QVERIFY(shell && cardLayer);
    // The rows are there before the card, with elements a screen reader may keep.
    // (The settings card itself keeps the sidebar behind it out of reach.)
    const QStringList before = namesInTree();
    for (const QString& name : {QStringLiteral("Home"), QStringLiteral("Schedule"), QStringLiteral("Settings")}) {
      // The card's own title says "Settings".
      if (tab == KelvoAppNavigationModel::settings && name == QStringLiteral("Settings")) continue;
      QVERIFY2(before.contains(name) == (tab != KelvoAppNavigationModel::settings), qPrintable(name));
    }
    for (const QString& row : kSidebarRows) QVERIFY(QAccessible::queryAccessibleInterface(item(row)));

    OnboardingFlowScreen signIn({KelvoOnboardingPresentationMode::authOnly, KelvoOnboardingAccountSetup::accountless,
                                 KelvoSignInPrompt{QStringLiteral("ann@example.com")}, QStringLiteral("Kelvo")},
                                KelvoOnboardingAccount{}, *world_.clock);
    navigation().presentAuthentication(&signIn);
    settle();
    world_.clock->runPending();

    // The tree: the card's controls, and of the shell at most one empty, hidden element.
    const QList<QAccessibleInterface*> elements = walk();
    QStringList listed;
    bool cardMet = false;
    for (QAccessibleInterface* element : elements) {
      auto* owner = qobject_cast<QQuickItem*>(element->object());
      if (!owner) continue;
      if (isInside(owner, cardLayer) && !element->text(QAccessible::Name).isEmpty()) cardMet = true;
      if (!isInside(owner, shell)) continue;
      const bool empty = owner == shell && element->childCount() == 0 && element->text(QAccessible::Name).isEmpty() &&
                         element->state().invisible && !element->actionInterface();
      if (!empty) listed << pathOf(owner) + QStringLiteral(" \"") + element->text(QAccessible::Name) + QLatin1Char('"');
    }
    QVERIFY2(cardMet, "the sign-in card's controls are not in the tree");
    QVERIFY2(listed.isEmpty(), qPrintable(QStringLiteral("under the card, in the tree:\n  ") + listed.join("\n  ")));

    // No element of the shell, asked for directly, can be pressed, toggled or set.
    QStringList actionable;
    QList<QQuickItem*> pending{shell};
    while (!pending.isEmpty()) {
      QQuickItem* current = pending.takeFirst();
      pending += current->childItems();
      QAccessibleInterface* element = QAccessible::queryAccessibleInterface(current);
      QAccessibleActionInterface* actions = element ? element->actionInterface() : nullptr;
      if (actions && !actions->actionNames().isEmpty())
        actionable << pathOf(current) + QStringLiteral(": ") + actions->actionNames().join(QLatin1Char(','));
      if (element && !element->text(QAccessible::Name).isEmpty())
        actionable << pathOf(current) + QStringLiteral(" is named \"") + element->text(QAccessible::Name) + '"';
    }
    QVERIFY2(actionable.isEmpty(), qPrintable(QStringLiteral("under the card:\n  ") + actionable.join("\n  ")));
    // A screen reader's press on a sidebar row changes nothing.
    const auto shownTab = navigation().tab();
    const auto shownRoute = navigation().settingsRoute();
    for (const QString& row : kSidebarRows) {
      press(row);
      QCOMPARE(navigation().tab(), shownTab);
      QCOMPARE(navigation().settingsRoute(), shownRoute);
    }

    // Tab and Shift+Tab from the card stay off the shell.
    if (!isInside(window()->activeFocusItem(), cardLayer)) {
      QQuickItem* start = nullptr;
      for (QQuickItem* next = cardLayer->nextItemInFocusChain(); next && !start; next = next->nextItemInFocusChain()) {
        if (next == cardLayer) break;
        if (isInside(next, cardLayer) && next->activeFocusOnTab()) start = next;
      }
      QVERIFY(start);
      start->forceActiveFocus(Qt::TabFocusReason);
    }
    QVERIFY(isInside(window()->activeFocusItem(), cardLayer));
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
      for (int i = 0; i < 24; ++i) {
        QTest::keyClick(window(), key);
        QQuickItem* focused = window()->activeFocusItem();
        QVERIFY2(!isInside(focused, shell), qPrintable(pathOf(focused)));
      }
    }
    QCOMPARE(navigation().tab(), shownTab);

    // Once the card goes, the shell is back: listed, and pressed. (The settings
    // card, back on top, keeps the shell behind it out of reach until it closes.)
    navigation().dismissAuthentication();
    settle();
    if (tab == KelvoAppNavigationModel::settings) {
      QVERIFY(!namesInTree().contains(QStringLiteral("Schedule")));
      navigation().showFocus();
      settle();
    }
    QVERIFY(namesInTree().contains(QStringLiteral("Schedule")));
    press(QStringLiteral("sidebarAnalytics"));
    QCOMPARE(navigation().tab(), KelvoAppNavigationModel::analytics);
  }

  // The e-mail box's border says where typing goes. The card asks for the
  // keys as it comes, while it is still fading in from nothing: the keys must
  // land in the box then, not only the border.
  void theBorderIsWhereTheKeysAre() {
    OnboardingFlowScreen signIn({KelvoOnboardingPresentationMode::authOnly, KelvoOnboardingAccountSetup::accountless,
                                 std::nullopt, QStringLiteral("Kelvo")},
                                KelvoOnboardingAccount{}, *world_.clock);
    navigation().presentAuthentication(&signIn);
    // The card is made, the flow chooses its field, the event loop runs, and only then does the fade move.
    QQuickItem* field = nullptr;
    const auto shownItem = [](QQuickItem* root, const QString& name) -> QQuickItem* {
      QList<QQuickItem*> pending{root};
      while (!pending.isEmpty()) {
        QQuickItem* current = pending.takeFirst();
        if (current->objectName() == name) return current;
        pending += current->childItems();
      }
      return nullptr;
    };
    QTRY_VERIFY((field = shownItem(window()->contentItem(), QStringLiteral("emailField"))));
    world_.clock->runPending();
    QCoreApplication::processEvents();
    settle();
    QCoreApplication::processEvents();
    QQuickItem* input = shownItem(field, QStringLiteral("input"));
    QVERIFY(input);
    const auto ringShows = [&] { return field->property("isFocusTarget").toBool(); };
    QVERIFY2(ringShows(), "the card opened without the e-mail box chosen");
    QTRY_VERIFY2(input->hasActiveFocus(), qPrintable(QStringLiteral("the border shows on the e-mail box, the keys are on ") +
                                                     (window()->activeFocusItem() ? pathOf(window()->activeFocusItem())
                                                                                  : QStringLiteral("(nothing)"))));
    for (const QChar c : QStringLiteral("ann@example.com")) QTest::keyClick(window(), c.toLatin1());
    QCOMPARE(signIn.flow().property("email").toString(), QStringLiteral("ann@example.com"));
    // Tab away and back: the border goes with the keys.
    QTest::keyClick(window(), Qt::Key_Tab);
    QVERIFY(!input->hasActiveFocus());
    QVERIFY(!ringShows());
    QTest::keyClick(window(), Qt::Key_Backtab);
    QVERIFY(input->hasActiveFocus());
    QVERIFY(ringShows());
    navigation().dismissAuthentication();
    settle();
  }

  // Escape closes the card and the keys come back: to where they were, or,
  // as the program follows a closed card with Account settings, to a named
  // control of that card. Not nowhere, where the next key does nothing and a
  // screen reader says nothing.
  void escapeGivesTheKeysBack_data() {
    QTest::addColumn<bool>("onHome");
    QTest::addColumn<bool>("thenAccount");
    QTest::newRow("Schedule, back where they were") << false << false;
    QTest::newRow("Schedule, Account settings after") << false << true;
    QTest::newRow("Home, Account settings after") << true << true;
  }
  void escapeGivesTheKeysBack() {
    QFETCH(bool, onHome);
    QFETCH(bool, thenAccount);
    if (!onHome) navigation().showSchedule();
    window()->requestActivate();
    QVERIFY(WindowWait::active(window()));
    settle();
    world_.clock->runPending();
    QTest::keyClick(window(), Qt::Key_F6);
    QQuickItem* row = item(onHome ? QStringLiteral("sidebarHome") : QStringLiteral("sidebarSchedule"));
    QTRY_COMPARE(window()->activeFocusItem(), row);
    OnboardingFlowScreen signIn({KelvoOnboardingPresentationMode::authOnly, KelvoOnboardingAccountSetup::accountless,
                                 std::nullopt, QStringLiteral("Kelvo")},
                                KelvoOnboardingAccount{}, *world_.clock);
    // As the program's delegate answers a closed card.
    signIn.onCancelled = [this, thenAccount] {
      navigation().dismissAuthentication();
      if (thenAccount) navigation().showSettings(KelvoSettingsRoute::account);
    };
    navigation().presentAuthentication(&signIn);
    QTRY_VERIFY(window()->activeFocusItem() && window()->activeFocusItem() != row);
    world_.clock->runPending();
    settle();
    // The keys are in the card; Escape is its close control's.
    QTRY_VERIFY(KelvoAccessibleReach::isInside(window()->activeFocusItem(), item(QStringLiteral("signInLayer"))));
    QTest::keyClick(window(), Qt::Key_Escape);
    world_.clock->runPending();
    QTRY_VERIFY(!navigation().authenticationViewController());
    settle();
    world_.clock->runPending();
    if (!thenAccount) {
      QTRY_COMPARE(window()->activeFocusItem(), row);
      return;
    }
    QQuickItem* card = item(QStringLiteral("settingsCard"));
    QVERIFY(card);
    QTRY_VERIFY2(isInside(window()->activeFocusItem(), card),
                 qPrintable(window()->activeFocusItem() ? pathOf(window()->activeFocusItem()) : QStringLiteral("nothing")));
    QQuickItem* keys = window()->activeFocusItem();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(keys);
    QVERIFY2(element && !element->text(QAccessible::Name).isEmpty(), qPrintable(pathOf(keys)));
  }

  // What was on top of the window when the card came: a pop-up of the home
  // screen (drawn in the window's overlay, above any item), the tour, or the
  // start error. The card is then the only thing in reach; the alert closes as
  // cancelled, the tour and the start error wait under the card and are back
  // once it goes.
  void whatWasOnTopWaitsUnderTheCard_data() {
    QTest::addColumn<QString>("onTop");
    QTest::newRow("home alert") << "alert";
    QTest::newRow("tour") << "tour";
    QTest::newRow("Can't start session") << "startError";
  }
  void whatWasOnTopWaitsUnderTheCard() {
    QFETCH(QString, onTop);
    auto* home = window()->contentItem()->findChild<KelvoFocusViewModel*>();
    auto* rules = window()->contentItem()->findChild<KelvoRootViewModel*>();
    QVERIFY(home && rules);
    if (onTop == QLatin1String("alert")) home->setShowPresetLimitAlert(true);
    if (onTop == QLatin1String("startError")) {
      SessionFeedbackRouter::shared().pendingStartErrorMessage = QStringLiteral("Kelvo could not start blocking.");
      rules->presentPendingStartError();
    }
    if (onTop == QLatin1String("tour")) world_.tour->start(TourMode::replay, {});
    for (int i = 0; i < 8; ++i) {
      settle();
      world_.clock->runPending();
      // The tour waits out its time for a target that is not laid out yet.
      if (i >= 2 && world_.tour->phase().isResolving()) world_.clock->advance(0.5);
    }
    if (onTop == QLatin1String("tour")) QVERIFY(world_.tour->phase().isShowing());
    if (onTop == QLatin1String("startError")) QVERIFY(rules->hasStartError());
    // It has the keys before the card comes.
    QQuickItem* cardLayer = item(QStringLiteral("signInLayer"));
    QVERIFY(cardLayer);
    QVERIFY(!KelvoAccessibleReach::isInside(window()->activeFocusItem(), cardLayer));

    OnboardingFlowScreen signIn({KelvoOnboardingPresentationMode::authOnly, KelvoOnboardingAccountSetup::accountless,
                                 KelvoSignInPrompt{QStringLiteral("ann@example.com")}, QStringLiteral("Kelvo")},
                                KelvoOnboardingAccount{}, *world_.clock);
    navigation().presentAuthentication(&signIn);
    for (int i = 0; i < 4; ++i) {
      settle();
      world_.clock->runPending();
    }

    // A screen reader meets the card and nothing else with a name or an action.
    QStringList outside;
    bool cardMet = false;
    for (QAccessibleInterface* element : walk()) {
      auto* owner = qobject_cast<QQuickItem*>(element->object());
      if (!owner) continue;
      const bool named = !element->text(QAccessible::Name).isEmpty();
      if (KelvoAccessibleReach::isInside(owner, cardLayer)) {
        cardMet = cardMet || named;
        continue;
      }
      if (named || (element->actionInterface() && !element->actionInterface()->actionNames().isEmpty()))
        outside << pathOf(owner) + QStringLiteral(" \"") + element->text(QAccessible::Name) + QLatin1Char('"');
    }
    QVERIFY2(cardMet, "the sign-in card's controls are not in the tree");
    QVERIFY2(outside.isEmpty(), qPrintable(QStringLiteral("beside the card, in the tree:\n  ") + outside.join("\n  ")));

    // The keys go to the card and stay in it.
    if (!KelvoAccessibleReach::isInside(window()->activeFocusItem(), cardLayer)) QTest::keyClick(window(), Qt::Key_Tab);
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
      for (int i = 0; i < 24; ++i) {
        QTest::keyClick(window(), key);
        QQuickItem* focused = window()->activeFocusItem();
        QVERIFY2(KelvoAccessibleReach::isInside(focused, cardLayer), qPrintable(focused ? pathOf(focused) : "(none)"));
      }
    }

    // The alert was answered as cancelled; the tour and the error are still there.
    QVERIFY(!home->showPresetLimitAlert());
    if (onTop == QLatin1String("startError")) QVERIFY(rules->hasStartError());
    if (onTop == QLatin1String("tour")) QVERIFY(world_.tour->phase().isShowing());
    navigation().dismissAuthentication();
    for (int i = 0; i < 4; ++i) {
      settle();
      world_.clock->runPending();
    }
    if (onTop == QLatin1String("startError")) {
      // Its buttons are back in the tree (offscreen, Qt leaves a button's name
      // empty: the element stands for the button the user meets).
      bool met = false;
      for (QAccessibleInterface* element : walk())
        met = met || (element->object() && element->object()->objectName() == QLatin1String("startErrorButton0") &&
                      !element->state().invisible);
      QVERIFY(met);
      rules->answerStartError(0);
    }
    if (onTop == QLatin1String("tour")) {
      QVERIFY(world_.tour->phase().isShowing());
      world_.tour->skip();
    }
  }
};

QTEST_MAIN(TestSignInCardCover)
#include "tst_signincardcover.moc"
