// Every control a user can press, toggle, type into or adjust has a name a
// screen reader can say. Each screen of the program, over its live services,
// is put in its main states and its accessibility tree walked from the window:
// a shown, enabled control of such a role without a name fails, listed with its
// screen and where it sits in the item tree, as does a text pressed as a
// control whose name does not say what it shows.
// A screen reader's press or toggle on a control of each button kind does what
// a click does, once, and nothing on a disabled one.
#include <QAccessible>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "app/onboarding/OnboardingFlowWindow.h"
#include "app/onboarding/OnboardingSystemLive.h"
#include "app/shell/MainWindowController.h"
#include "platform/Accessibility.h"
#include "platform/Keychain.h"
#include "platform/fake/FakeAccessibility.h"
#include "platform/fake/InMemoryKeychain.h"
#include "session/SessionStore.h"
#include "support/AnimationClock.h"
#include "support/SessionFixture.h"
#include "support/WindowWait.h"
#include "ui/home/KelvoFocusViewModel.h"
#include "ui/session/ActiveSessionViewModel.h"
#include "ui/tour/FirstRunTourController.h"
#include "ui/whatsnew/KelvoWhatsNewWindowController.h"
#include "MainWindowWorld.h"

namespace {
// The roles of what a user presses, toggles, types into or adjusts.
bool isControl(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::ComboBox:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::HotkeyField:
      return true;
    default:
      return false;
  }
}

// "contentCard/sessionPanel/KelvoPrimaryButton" : the named items above it, then its own type and name.
QString pathOf(QObject* object) {
  QStringList parts;
  const QString type = QString::fromLatin1(object->metaObject()->className()).section(QLatin1String("_QML"), 0, 0);
  parts << (object->objectName().isEmpty() ? type : type + QLatin1Char('(') + object->objectName() + QLatin1Char(')'));
  auto* item = qobject_cast<QQuickItem*>(object);
  for (QQuickItem* up = item ? item->parentItem() : nullptr; up; up = up->parentItem())
    if (!up->objectName().isEmpty()) parts.prepend(up->objectName());
  return parts.join(QLatin1Char('/'));
}

// The name a control takes from what it shows when it gives none itself.
QString impliedName(const QObject* control) {
  QString name = control->property("text").toString().trimmed();
  if (name.isEmpty() && control->inherits("QQuickTextInput")) name = control->property("placeholderText").toString().trimmed();
  return name;
}

void collectUnnamed(QAccessibleInterface* node, const QString& screen, QStringList& out, int depth = 0) {
  if (!node || !node->isValid() || depth > 200) return;
  const QAccessible::State state = node->state();
  if (state.invisible) return;
  if (isControl(node->role()) && !state.disabled) {
    QString name = node->text(QAccessible::Name).trimmed();
    // With a screen reader running, a control that gives no name is named by its text.
    if (name.isEmpty() && node->object() && !node->object()->inherits("QQuickText"))
      name = impliedName(node->object());
    // A text that is itself the control (a readout pressed to edit it) shows its
    // value: with no value text in this Qt, the name has to say it.
    const QString shown = node->object() && node->object()->inherits("QQuickText")
                              ? node->object()->property("text").toString().trimmed()
                              : QString();
    if (name.isEmpty())
      out << QStringLiteral("%1: %2 (role %3)").arg(screen, pathOf(node->object())).arg(int(node->role()));
    else if (!shown.isEmpty() && !name.contains(shown))
      out << QStringLiteral("%1: %2 is named \"%3\" but shows \"%4\"")
                 .arg(screen, pathOf(node->object()), name, shown);
  }
  for (int i = 0; i < node->childCount(); ++i) collectUnnamed(node->child(i), screen, out, depth + 1);
}

// The accessible tree above holds a control only once it has an accessible
// object; with no screen reader running here, a control that sets nothing of
// Accessible has none, though a screen reader would meet it. Such a control
// takes its name from its text (a text field from its placeholder): one with
// neither is as nameless as any in the tree.
QVariant attachedAccessible(QQuickItem* item, const char* property) {
  QQmlContext* context = qmlContext(item);
  if (!context) return {};
  return QQmlProperty(item, QStringLiteral("Accessible.") + QLatin1String(property), context).read();
}

bool isPressedOrTyped(const QQuickItem* item) {
  for (const char* kind : {"QQuickAbstractButton", "QQuickTextInput", "QQuickTextEdit", "QQuickSlider",
                           "QQuickRangeSlider", "QQuickSpinBox", "QQuickComboBox", "QQuickDial"})
    if (item->inherits(kind)) return true;
  return false;
}

void collectUnnamedItems(QQuickItem* item, const QString& screen, QStringList& out) {
  if (!item || !item->isVisible() || !item->isEnabled() || item->opacity() <= 0) return;
  if (attachedAccessible(item, "ignored").toBool()) return;
  if (isPressedOrTyped(item) && !(item->inherits("QQuickTextInput") && item->property("readOnly").toBool()) &&
      !(item->inherits("QQuickTextEdit") && item->property("readOnly").toBool())) {
    QString name = attachedAccessible(item, "name").toString().trimmed();
    if (name.isEmpty()) name = impliedName(item);
    if (name.isEmpty()) out << QStringLiteral("%1: %2 (no text, no accessible name)").arg(screen, pathOf(item));
    if (!item->inherits("QQuickTextInput") && !item->inherits("QQuickTextEdit")) return;  // a control's insides are its own
  }
  for (QQuickItem* child : item->childItems()) collectUnnamedItems(child, screen, out);
}

// The shown control a screen reader finds by this name.
QAccessibleInterface* controlNamed(QAccessibleInterface* node, const QString& name, int depth = 0) {
  if (!node || depth > 200 || node->state().invisible) return nullptr;
  if (isControl(node->role()) && node->text(QAccessible::Name) == name) return node;
  for (int i = 0; i < node->childCount(); ++i)
    if (QAccessibleInterface* found = controlNamed(node->child(i), name, depth + 1)) return found;
  return nullptr;
}

// The shown item of this objectName, by the item tree (a delegate is no QObject child of its view).
QQuickItem* itemNamed(QQuickItem* item, const QString& name) {
  if (!item || !item->isVisible()) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = itemNamed(child, name)) return found;
  return nullptr;
}

// Past every entrance; a busy indicator may turn on, so time is moved, not run out.
void settle() {
  AnimationClock clock;
  clock.advance(1200);
}
}  // namespace

class TestAccessibleNames;
// Puts a screen in its state and walks it.
using Show = std::function<void(TestAccessibleNames&)>;

class TestAccessibleNames : public QObject {
  Q_OBJECT

  // The main window over the test's world: the session engine it follows, over fakes of the desktop.
  MainWindowWorld world_;
  QStringList nameless_;
  std::unique_ptr<OnboardingFlowWindow> onboarding_;

  void walk(QWindow* window, const QString& screen) {
    QVERIFY(window);
    world_.clock->runPending();
    settle();
    world_.clock->runPending();
    collectUnnamed(QAccessible::queryAccessibleInterface(window), screen, nameless_);
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) collectUnnamedItems(quick->contentItem(), screen, nameless_);
    nameless_.removeDuplicates();
  }

  // ---- the main window
  QQuickWindow* openMain() {
    world_.open();
    if (!WindowWait::exposed(world_.main->window())) return nullptr;
    world_.clock->runPending();
    return world_.main->window();
  }
  KelvoAppNavigationModel& navigation() { return world_.main->navigationModel(); }
  // The Home page's model, once the page is made.
  KelvoFocusViewModel* home() {
    const auto find = [this] { return world_.main->window()->contentItem()->findChild<KelvoFocusViewModel*>(); };
    (void)QTest::qWaitFor([&] { return find() != nullptr; });
    return find();
  }
  static void ensurePreset() {
    if (!SessionStore::shared().sessions().isEmpty()) return;
    FocusSessionPreset p;
    p.id = QUuid::createUuid();
    p.name = QStringLiteral("Deep Work");
    p.blockedDomains = {QStringLiteral("news.example")};
    p.blockedAppBundleIDs = {QStringLiteral("org.gnome.Chess.desktop")};
    p.blockedAppNames = {QStringLiteral("Chess")};
    p.icon = QStringLiteral("target");
    p.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    QCOMPARE(SessionStore::shared().createSessionResult(p), SessionStore::MutationResult::success);
  }
  void startSession() {
    if (world_.engine->manager->currentState() == FocusSessionManager::State::idle) {
      QVERIFY(world_.engine->startQuick(1500));
      (void)world_.engine->manager->addBlockedWebsiteDuringSession(QStringLiteral("news.example"));
    }
  }
  ActiveSessionViewModel* session() {
    KelvoFocusViewModel* model = home();
    if (!model || !QTest::qWaitFor([model] { return model->isSessionRunning(); })) return nullptr;
    return model->activeSession();
  }

 private slots:
  void initTestCase() {
    world_.setUp();
  }
  void cleanupTestCase() {
    world_.tearDown();
  }
  void init() { nameless_.clear(); }
  void cleanup() {
    if (!world_.tour->phase().isInactive()) world_.tour->skip();
    // The next row starts from Home as a user finds it, not with this row's editor open.
    if (KelvoFocusViewModel* model = world_.main ? world_.main->window()->contentItem()->findChild<KelvoFocusViewModel*>() : nullptr)
      model->cancelNewPresetCreation();
    world_.close();
    onboarding_.reset();
  }

  // ---- finding a control as a screen reader does
  // "#name" is an item's objectName, anything else a control's accessible name.
  QQuickItem* control(const QString& key) {
    QWindow* window = onboarding_ ? onboarding_->window() : world_.main ? world_.main->window() : nullptr;
    auto* quick = qobject_cast<QQuickWindow*>(window);
    if (!quick) return nullptr;
    if (key.startsWith(QLatin1Char('#'))) return itemNamed(quick->contentItem(), key.mid(1));
    QAccessibleInterface* found = controlNamed(QAccessible::queryAccessibleInterface(window), key);
    return found ? qobject_cast<QQuickItem*>(found->object()) : nullptr;
  }
  QAccessible::State stateOf(const QString& key) {
    QQuickItem* item = control(key);
    QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return node ? node->state() : QAccessible::State{};
  }

  void everyControlHasAName_data() {
    QTest::addColumn<Show>("show");
    using T = TestAccessibleNames;
    const auto mainWindow = [](Show into) {
      return Show([into](T& t) {
        QQuickWindow* window = t.openMain();
        QVERIFY(window);
        into(t);
        if (QTest::currentTestFailed()) return;
        t.walk(window, QString::fromLatin1(QTest::currentDataTag()));
      });
    };
    // Home before any preset is made: the empty state.
    QTest::newRow("Home, no presets") << mainWindow([](T& t) { QVERIFY(t.home()); });
    QTest::newRow("Home, presets") << mainWindow([](T& t) {
      ensurePreset();
      QVERIFY(t.home());
    });
    QTest::newRow("Home, preset editor") << mainWindow([](T& t) {
      ensurePreset();
      t.home()->openPresetEditorForNew();
    });
    QTest::newRow("Home, duration pop-over") << mainWindow([](T& t) {
      ensurePreset();
      t.home()->setShowDurationPicker(true);
    });
    QTest::newRow("Home, duration dialog") << mainWindow([](T& t) {
      ensurePreset();
      t.home()->presentExternalPresetStart(SessionStore::shared().sessions().first());
    });
    QTest::newRow("Home, app chooser") << mainWindow([](T& t) {
      ensurePreset();
      t.home()->openPresetEditorForNew();
      t.home()->openAddApps();
    });
    QTest::newRow("Home, website dialog") << mainWindow([](T& t) {
      ensurePreset();
      t.home()->openPresetEditorForNew();
      t.home()->openAddWebsite();
    });
    QTest::newRow("Schedule") << mainWindow([](T& t) {
      ensurePreset();
      t.navigation().showSchedule();
    });
    QTest::newRow("Statistics") << mainWindow([](T& t) { t.navigation().showAnalytics(); });
    for (const auto& [name, route] : {std::pair{"general", KelvoSettingsRoute::general},
                                      std::pair{"shortcuts", KelvoSettingsRoute::shortcuts},
                                      std::pair{"sound", KelvoSettingsRoute::sound},
                                      std::pair{"access", KelvoSettingsRoute::access},
                                      std::pair{"account", KelvoSettingsRoute::account},
                                      std::pair{"support", KelvoSettingsRoute::support}})
      QTest::addRow("Settings, %s", name) << mainWindow([route = route](T& t) { t.navigation().showSettings(route); });
    QTest::newRow("sign-in card") << Show([](T& t) {
      QQuickWindow* window = t.openMain();
      QVERIFY(window);
      OnboardingFlowScreen signIn({KelvoOnboardingPresentationMode::authOnly, KelvoOnboardingAccountSetup::accountless,
                                   KelvoSignInPrompt{QStringLiteral("ann@example.com")}, QStringLiteral("Kelvo")},
                                  KelvoOnboardingAccount{}, *t.world_.clock);
      t.navigation().presentAuthentication(&signIn);
      t.walk(window, QStringLiteral("sign-in card, email"));
      signIn.flow().goTo(KelvoOnboardingFlowStep::signInCode);
      t.walk(window, QStringLiteral("sign-in card, code"));
      t.navigation().dismissAuthentication();
    });
    QTest::newRow("tour") << Show([](T& t) {
      ensurePreset();
      QQuickWindow* window = t.openMain();
      QVERIFY(window && t.home());
      t.world_.tour->start(TourMode::replay, {});
      for (int shown = 0; shown < t.world_.tour->steps().size() && !t.world_.tour->phase().isInactive(); ++shown) {
        QVERIFY(QTest::qWaitFor([&t] { return t.world_.tour->phase().isShowing(); }));
        t.walk(window, QStringLiteral("tour, step %1").arg(t.world_.tour->phase().stepIndex + 1));
        t.world_.tour->next();
      }
    });
    // Last of the main window's rows: the session runs on from here.
    QTest::newRow("session") << mainWindow([](T& t) {
      t.startSession();
      QVERIFY(t.session());
    });
    QTest::newRow("session, apps pop-over") << mainWindow([](T& t) {
      t.startSession();
      ActiveSessionViewModel* running = t.session();
      QVERIFY(running);
      running->appsPopover()->setOpen(true);
    });
    QTest::newRow("session, websites pop-over") << mainWindow([](T& t) {
      t.startSession();
      ActiveSessionViewModel* running = t.session();
      QVERIFY(running);
      running->websitesPopover()->setPresented(true);
    });

    for (const auto& [name, step] :
         {std::pair{"welcome", KelvoOnboardingFlowStep::welcome}, std::pair{"email", KelvoOnboardingFlowStep::email},
          std::pair{"login password", KelvoOnboardingFlowStep::loginPassword},
          std::pair{"password", KelvoOnboardingFlowStep::password}, std::pair{"otp", KelvoOnboardingFlowStep::otp},
          std::pair{"sign-in code", KelvoOnboardingFlowStep::signInCode},
          std::pair{"reset code", KelvoOnboardingFlowStep::resetOTP},
          std::pair{"reset password", KelvoOnboardingFlowStep::resetPassword},
          std::pair{"permissions", KelvoOnboardingFlowStep::permissions},
          std::pair{"preferences", KelvoOnboardingFlowStep::preferences},
          std::pair{"intro", KelvoOnboardingFlowStep::intro}, std::pair{"video", KelvoOnboardingFlowStep::video}})
      QTest::addRow("onboarding, %s", name) << Show([step = step](T& t) {
        OnboardingFlowWindow window(QStringLiteral("Kelvo"), KelvoOnboardingAccount{}, *t.world_.clock,
                                    OnboardingSystemLive::make());
        window.showCentered();
        QVERIFY(WindowWait::exposed(window.window()));
        if (step != KelvoOnboardingFlowStep::welcome) window.flowScreen().flow().goTo(step);
        QCOMPARE(window.flowScreen().flow().step(), step);
        t.walk(window.window(), QString::fromLatin1(QTest::currentDataTag()));
      });

    QTest::newRow("What's New") << Show([](T& t) {
      KelvoWhatsNewWindowController whatsNew(KelvoWhatsNew::currentEdition(), [] {}, *t.world_.clock);
      whatsNew.present(nullptr);
      QVERIFY(WindowWait::exposed(whatsNew.window()));
      KelvoWhatsNewPager& pager = whatsNew.pager();
      for (int i = 0; i < pager.count(); ++i) {
        pager.select(i);
        t.walk(whatsNew.window(), QStringLiteral("What's New, slide %1").arg(i + 1));
      }
    });
  }
  // A press (or toggle) through the accessibility action interface does what a
  // click does, once: the signal a click sends comes once, and the screen shows
  // the click's effect; a disabled control does nothing.
  void pressActsAsAClick_data() {
    using T = TestAccessibleNames;
    using State = std::function<QVariant(T&)>;
    QTest::addColumn<Show>("show");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("acts");
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const QByteArray clicked = "clicked()";
    const auto mainWindow = [](Show into) {
      return Show([into](T& t) {
        QVERIFY(t.openMain());
        into(t);
      });
    };
    const auto onboardingAt = [](KelvoOnboardingFlowStep step) {
      return Show([step](T& t) {
        t.onboarding_ = std::make_unique<OnboardingFlowWindow>(QStringLiteral("Kelvo"), KelvoOnboardingAccount{},
                                                               *t.world_.clock, OnboardingSystemLive::make());
        t.onboarding_->showCentered();
        QVERIFY(WindowWait::exposed(t.onboarding_->window()));
        t.onboarding_->flowScreen().flow().goTo(step);
        QCOMPARE(t.onboarding_->flowScreen().flow().step(), step);
      });
    };
    const State onboardingStep = [](T& t) { return QVariant::fromValue(int(t.onboarding_->flowScreen().flow().step())); };
    const State checked = [](T& t) { return QVariant(bool(t.stateOf(QStringLiteral("Monday")).checked)); };

    QTest::newRow("Home, duration button (secondary button)")
        << mainWindow([](T& t) {
             ensurePreset();
             QVERIFY(t.home());
           })
        << QStringLiteral("#durationMenu") << press << clicked
        << State([](T& t) { return QVariant(t.home()->showDurationPicker()); }) << true;
    const State analytics = [](T& t) {
      QQuickItem* toggle = t.control(QStringLiteral("Share product analytics"));
      return toggle ? toggle->property("isOn") : QVariant();
    };
    QTest::newRow("Settings, switch toggled")
        << mainWindow([](T& t) { t.navigation().showSettings(KelvoSettingsRoute::general); })
        << QStringLiteral("Share product analytics") << toggle << clicked << analytics << true;
    QTest::newRow("Settings, switch pressed")
        << mainWindow([](T& t) { t.navigation().showSettings(KelvoSettingsRoute::general); })
        << QStringLiteral("Share product analytics") << press << clicked << analytics << true;
    QTest::newRow("Schedule, weekday button")
        << mainWindow([](T& t) {
             ensurePreset();
             t.navigation().showSchedule();
           })
        << QStringLiteral("Monday") << press << clicked << checked << true;
    QTest::newRow("onboarding, Continue") << onboardingAt(KelvoOnboardingFlowStep::permissions)
                                          << QStringLiteral("#permissionsContinueButton") << press << clicked
                                          << onboardingStep << true;
    QTest::newRow("onboarding, disabled Continue")
        << onboardingAt(KelvoOnboardingFlowStep::email) << QStringLiteral("#primaryAction") << press << clicked
        << onboardingStep << false;
    QTest::newRow("session, apps pop-over Add app") << mainWindow([](T& t) {
      t.startSession();
      ActiveSessionViewModel* running = t.session();
      QVERIFY(running);
      running->appsPopover()->setOpen(true);
    }) << QStringLiteral("#addApp") << press << clicked
                                                    << State([](T& t) {
                                                         return QVariant(t.session()->appsPopover()->isPicking());
                                                       })
                                                    << true;
    QTest::newRow("Statistics, range segment")
        << mainWindow([](T& t) { t.navigation().showAnalytics(); }) << QStringLiteral("#rangeSegment1") << press
        << QByteArray("chosen(int)") << State([](T& t) {
             return QVariant(bool(t.stateOf(QStringLiteral("#rangeSegment1")).selected));
           })
        << true;
  }
  void pressActsAsAClick() {
    QFETCH(Show, show);
    QFETCH(QString, key);
    QFETCH(QString, action);
    QFETCH(QByteArray, signal);
    using State = std::function<QVariant(TestAccessibleNames&)>;
    QFETCH(State, state);
    QFETCH(bool, acts);
    // A row that starts a session ends it: the names walk after these rows starts from an idle Home.
    const bool wasIdle = world_.engine->manager->currentState() == FocusSessionManager::State::idle;
    const auto endSession = qScopeGuard([this, wasIdle] {
      if (wasIdle && world_.engine->manager->currentState() != FocusSessionManager::State::idle) {
        world_.engine->manager->stopSession();
        world_.clock->runPending();
      }
    });
    show(*this);
    if (QTest::currentTestFailed()) return;
    world_.clock->runPending();
    settle();

    QQuickItem* item = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (item = control(key)) != nullptr; }));
    QCOMPARE(item->isEnabled(), acts);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
    if (!acts) {
      // A disabled control says so, and offers a screen reader nothing to press.
      QVERIFY(node && node->state().disabled);
      QVERIFY(!node->actionInterface() || node->actionInterface()->actionNames().isEmpty());
      return;
    }
    QVERIFY(node && node->actionInterface());
    // Offered once: a screen reader lists (and reads) each action it is given.
    const QStringList actions = node->actionInterface()->actionNames();
    QVERIFY2(actions.count(action) == 1, qPrintable(actions.join(", ")));
    // The signal a click sends, on the control or the item above it that owns it.
    QQuickItem* sender = item;
    while (sender && sender->metaObject()->indexOfSignal(signal.constData()) < 0) sender = sender->parentItem();
    QVERIFY2(sender, signal.constData());
    QSignalSpy sent(sender, QByteArray(QByteArray::number(QSIGNAL_CODE) + signal).constData());

    const QVariant before = state(*this);
    QVERIFY(before.isValid());
    node->actionInterface()->doAction(action);
    world_.clock->runPending();
    settle();
    if (acts) {
      QTRY_VERIFY2(state(*this) != before, qPrintable(state(*this).toString()));
      QCOMPARE(sent.count(), 1);
    } else {
      QCOMPARE(state(*this), before);
      QCOMPARE(sent.count(), 0);
    }
  }

  // A control whose word alone ("Allow", "Active") would not say whose is read
  // with what it belongs to, and still shows its word.
  void controlsSayWhose_data() {
    using T = TestAccessibleNames;
    QTest::addColumn<Show>("show");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shows");  // the control's text, or its badge's word
    const auto mainWindow = [](Show into) {
      return Show([into](T& t) {
        QVERIFY(t.openMain());
        into(t);
      });
    };
    // Accessibility not granted, with no settings page here to grant it: the row's capsule says so.
    const Show access = mainWindow([](T& t) {
      static_cast<FakeAccessibility&>(Accessibility::shared()).trusted = false;
      t.navigation().showSettings(KelvoSettingsRoute::access);
    });
    QTest::newRow("Schedule, a preset's switch") << mainWindow([](T& t) {
      ensurePreset();
      t.navigation().showSchedule();
    }) << "#activeSwitch" << "Deep Work schedule active" << "";
    QTest::newRow("Settings, Access, Accessibility's status")
        << access << "#accessibilityRowStatusWord" << "Accessibility: Unavailable" << "Unavailable";
  }
  void controlsSayWhose() {
    QFETCH(Show, show);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, shows);
    const auto granted = qScopeGuard([] { static_cast<FakeAccessibility&>(Accessibility::shared()).trusted = true; });
    show(*this);
    if (QTest::currentTestFailed()) return;
    world_.clock->runPending();
    settle();
    QQuickItem* item = nullptr;
    QVERIFY2(QTest::qWaitFor([&] { return (item = control(key)) != nullptr; }), qPrintable(key));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
    QVERIFY(node);
    QCOMPARE(node->text(QAccessible::Name), name);
    QCOMPARE(item->property("text").toString(), shows);
  }

  void everyControlHasAName() {
    QFETCH(Show, show);
    show(*this);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(nameless_.isEmpty(), qPrintable(QStringLiteral("controls without a name:\n  ") + nameless_.join("\n  ")));
  }
};

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
