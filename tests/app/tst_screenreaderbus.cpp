// The program's windows as a screen reader meets them: on a throw-away X
// desktop with the accessibility bus of at-spi2-core, told a screen reader
// runs, so Qt's own bridge puts every window on the bus; a separate client
// (python3-pyatspi, as Orca reads) reads and works them from outside.
// Each main screen, the start error and the onboarding pitch: every text that
// says something is an element a screen reader can read, every control it
// can press has a name and its actions, and switches and toggles arrive with
// the role and checked state they show.
// The test starts itself again on that desktop; skipped, with the reason,
// when Xvfb, openbox, at-spi2-core or python3-pyatspi is missing.
#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

#include "app/onboarding/OnboardingFlowWindow.h"
#include "enforcement/BlockFeedbackHUD.h"
#include "app/onboarding/OnboardingSystemLive.h"
#include "account/KelvoAccountStorage.h"
#include "account/KelvoSupabaseService.h"
#include "app/shell/MainWindowController.h"
#include "platform/Accessibility.h"
#include "platform/Calendar.h"
#include "platform/KeyHold.h"
#include "platform/Keychain.h"
#include "platform/LoginItem.h"
#include "platform/PlatformWording.h"
#include "platform/linux/ScreenReaderKeys.h"
#include "session/FocusScheduleRule.h"
#include "platform/fake/FakeAccessibility.h"
#include "platform/fake/ManualClock.h"
#include "ui/main/KelvoArrivalKeys.h"
#include "platform/fake/FakeBrowserInstallations.h"
#include "platform/fake/FakeBrowserScriptHost.h"
#include "platform/fake/InMemoryKeychain.h"
#include "session/SessionFeedbackRouter.h"
#include "session/ScheduleStore.h"
#include "schedule/PresetScheduleManager.h"
#include "schedule/screen/SchedulePresetRow.h"
#include "platform/SettingsPlaces.h"
#include "session/SessionStore.h"
#include "support/AnimationClock.h"
#include "support/FocusHistoryYear.h"
#include "support/BuiltPaths.h"
#include "support/OrcaListener.h"
#include "support/ScreenReaderBus.h"
#include "support/SessionFixture.h"
#include "support/WindowWait.h"
#include "ui/home/KelvoFocusViewModel.h"
#include "ui/presets/KelvoAddWebsiteModel.h"
#include "ui/presets/KelvoAppPicker.h"
#include "ui/presets/PresetsTabModel.h"
#include "ui/kit/DurationChoice.h"
#include "ui/kit/KelvoAccessibleReach.h"
#include "ui/kit/KelvoInertLayer.h"
#include "ui/kit/KelvoModal.h"
#include "hotkeys/HotkeyManager.h"
#include "ui/settings/SettingsSupportModel.h"
#include "ui/settings/SettingsViewModel.h"
#include "ui/session/ActiveSessionViewModel.h"
#include "ui/session/SessionAppsPopoverModel.h"
#include "ui/session/BlockedWebsitesPopoverModel.h"
#include "ui/stats/KelvoAnalyticsViewModel.h"
#include "ui/tour/FirstRunTourController.h"
#include "ui/tour/TourMenuBarPanel.h"
#include "ui/whatsnew/KelvoWhatsNewWindowController.h"
#include "web/PermissionsManager.h"
#include "ShellFixture.h"
#include "SpokenWalk.h"
#include "WalkStates.h"

#include "app/statusitem/StatusMenu.h"
#include "app/statusitem/StatusMenuRows.h"
#include "menubar/MenuFixture.h"
#include "sounds/NatureSoundCache.h"
#include "sounds/NatureSoundManager.h"
#include "support/NatureSoundFakes.h"
#include "support/MissingPart.h"
#include "support/XKeycodes.h"

#include "app/shell/AppDelegate.h"
#include "platform/linux/WidgetAlerts.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCursor>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidgetAction>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xtest.h>

namespace {
const char* kChild = "KELVO_SCREEN_READER_BUS_CHILD";
const char* kMissing = "KELVO_SCREEN_READER_BUS_MISSING";
// Test functions a run leaves out, by name, comma-separated.
const char* kExcept = "KELVO_SCREEN_READER_BUS_EXCEPT";
constexpr int kTimeoutMs = ScreenReaderBus::kTimeoutMs;

// One element as the bus gives it.
struct Element {
  QString path, role, name, description;
  QStringList states, actions;
  QVariant value;
  QString text;  // a spin button's or a field's
  int index = -1;  // where its parent counts it
  QString line;  // a field's at its caret
  bool has(const char* state) const { return states.contains(QLatin1String(state)); }
  QString said() const { return QStringLiteral("%1 \"%2\" (%3)").arg(role, name, path); }
};

QString flat(QString text) { return text.simplified(); }

// The attached Accessible object, only when QML made one: asking through
// QQmlProperty would make one, and with it an element the bus would show.
QObject* accessibleOf(const QQuickItem* item) {
  for (QObject* child : item->children())
    if (child->inherits("QQuickAccessibleAttached")) return child;
  return nullptr;
}

// Shown to the eye: visible, not transparent, and inside the window and
// every clipping item above it (scrolled out of sight is not shown).
bool isShown(const QQuickItem* item) {
  if (!item->isVisible() || item->width() <= 0 || item->height() <= 0 || !item->window()) return false;
  const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  if (!rect.intersects(QRectF(QPointF(0, 0), item->window()->size()))) return false;
  for (const QQuickItem* up = item; up; up = up->parentItem()) {
    if (up->opacity() <= 0.01) return false;
    if (up != item && up->clip() && !rect.intersects(up->mapRectToScene(QRectF(0, 0, up->width(), up->height()))))
      return false;
  }
  return true;
}

// The texts shown that a view did not mark as decoration (ignored).
void collectTexts(QQuickItem* item, QList<QQuickItem*>& out) {
  if (!item->isVisible() || item->opacity() <= 0.01) return;
  // Out of reach on purpose: under a modal card, or an inert layer.
  if (KelvoModal::covers(item) || KelvoInertLayer::isInert(item)) return;
  // An ignored item is out of the tree, not its children; the kit's drawn
  // text (glyphs an element around says) is no element on purpose.
  const QObject* a = accessibleOf(item);
  const bool drawnOnly = (a && a->property("ignored").toBool()) ||
                         QByteArray(item->metaObject()->className()).startsWith("KelvoDrawnText");
  if (item->inherits("QQuickText") && !drawnOnly && isShown(item) &&
      !flat(item->property("text").toString()).isEmpty())
    out << item;
  for (QQuickItem* child : item->childItems()) collectTexts(child, out);
}

// The text fields shown that take typing.
void collectFields(QQuickItem* item, QList<QQuickItem*>& out) {
  if (!item->isVisible() || item->opacity() <= 0.01) return;
  if (KelvoModal::covers(item) || KelvoInertLayer::isInert(item)) return;
  if ((item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) && item->isEnabled() &&
      !item->property("readOnly").toBool() && isShown(item))
    out << item;
  for (QQuickItem* child : item->childItems()) collectFields(child, out);
}

// The QML file that made the item.
QString sourceOf(const QQuickItem* item) {
  const QQmlContext* context = qmlContext(item);
  return context ? context->baseUrl().fileName() : QString();
}

QString pathOf(const QQuickItem* item) {
  QStringList parts;
  for (const QQuickItem* up = item; up; up = up->parentItem()) {
    const QString type = QString::fromLatin1(up->metaObject()->className()).section(QLatin1String("_QML"), 0, 0);
    if (!up->objectName().isEmpty()) parts.prepend(up->objectName());
    else if (up == item) parts.prepend(type);
  }
  const QString source = sourceOf(item);
  return parts.join(QLatin1Char('/')) + (source.isEmpty() ? QString() : QStringLiteral(", ") + source);
}

bool isPressable(const QString& role) {
  static const QStringList roles{QStringLiteral("push button"), QStringLiteral("toggle button"),
                                 QStringLiteral("check box"),   QStringLiteral("radio button"),
                                 QStringLiteral("link"),        QStringLiteral("page tab"),
                                 QStringLiteral("menu item"),   QStringLiteral("check menu item")};
  return roles.contains(role);
}

void settle() {
  AnimationClock clock;
  clock.advance(1200);
}

// The first item shown of that name, or of a type whose name starts so.
QQuickItem* namedItem(QQuickItem* root, const QString& name, bool byType = false) {
  if (!root) return nullptr;
  const QString type = QString::fromLatin1(root->metaObject()->className());
  if (root->isVisible() && (byType ? type.startsWith(name) : root->objectName() == name)) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = namedItem(child, name, byType)) return found;
  return nullptr;
}

// ---- the tray menu

// The tray menu as the program makes and pops it up: the live menu over a
// world of the test's own (two open apps, one blocked website), its sounds
// played by the real sound manager from files already in its cache, into a
// silent output.
struct BusTray {
  QTemporaryDir dir;
  QNetworkAccessManager network;
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  FakeNatureSoundDecoder decoder;
  FakeNatureSoundOutput output;
  NatureSoundCache cache;
  NatureSoundManager sounds;
  MenuWorld world;
  std::unique_ptr<StatusMenu> menu;

  // `adjust` changes the services before the menu is made.
  BusTray(ManualClock& clock, bool session, const std::function<void(MenuServices&)>& adjust = {})
      : decoder([&clock](std::function<void()> fn) { clock.post(std::move(fn)); }),
        // Nothing listens on port 1: a download would fail at once.
        cache(dir.path(), QUrl(QStringLiteral("http://127.0.0.1:1/")), network, decoder, clock),
        sounds({defaults, center, clock, cache, output, [] {}, [](double) { return 0.0; }, [](const QString&) {}}) {
    for (const NatureSound& sound : sounds.visibleSounds()) {
      QFile file(cache.cachedPath(sound));
      if (file.open(QIODevice::WriteOnly)) file.resize(NatureSoundCache::kMinimumFileSize);
    }
    decoder.pcm = makePcm(2.0);
    world.running = {MenuApp{QStringLiteral("mail.desktop"), QStringLiteral("Mail")},
                     MenuApp{QStringLiteral("chess.desktop"), QStringLiteral("Chess")}};
    world.domains = {QStringLiteral("news.example")};
    if (session) {
      world.state = MenuServices::State::active;
      world.total = world.remaining = 1500;
      world.blockedApps = {{QStringLiteral("chess.desktop"), QStringLiteral("Chess")}};
    }
    MenuServices services = world.services();
    StatusMenu::bindSounds(services, sounds);
    if (adjust) adjust(services);
    menu = std::make_unique<StatusMenu>(std::make_unique<MenuBuilder>(services, center, clock, QStringLiteral("Kelvo")));
    menu->builder().rebuildMenu();
  }
  ~BusTray() {
    for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i) QApplication::activePopupWidget()->close();
    menu.reset();
  }

  // Pops the menu up as the tray's click does. The pointer rests in the
  // screen's corner, where no menu opens: a menu shown under it would follow
  // it as well as the keys, whenever the desktop's events came in.
  QMenu* open() {
    const QPoint corner(0, 0);
    QCursor::setPos(corner);
    if (!QTest::qWaitFor([&] { return QCursor::pos() == corner; }, kTimeoutMs)) return nullptr;
    menu->popup(QPoint(120, 80));
    return WindowWait::exposed(&menu->menu()) ? &menu->menu() : nullptr;
  }
  // The keys a user presses: to what holds them in the pop-up on top. With a
  // screen reader on, a key it may take waits for its answer over the bus
  // (ScreenReaderKeys): a key is pressed once what it does (`done`) holds.
  static bool key(Qt::Key k, const std::function<bool()>& done) {
    QTest::keyClick(static_cast<QWidget*>(nullptr), k);
    return QTest::qWaitFor(done, kTimeoutMs);
  }
  // The submenu titled so, opened with Down and Right.
  static QMenu* openSubmenu(QMenu& menu, const QString& title) {
    QAction* action = nullptr;
    for (QAction* a : menu.actions())
      if (a->menu() && a->text().startsWith(title)) action = a;
    if (!action) return nullptr;
    for (int i = 0; i <= menu.actions().size() && menu.activeAction() != action; ++i) {
      QAction* before = menu.activeAction();
      if (!key(Qt::Key_Down, [&] { return menu.activeAction() != before; })) return nullptr;
    }
    if (menu.activeAction() != action) return nullptr;
    return key(Qt::Key_Right, [action] { return action->menu()->isVisible(); }) ? action->menu() : nullptr;
  }
};

// What a menu item says to a screen reader, as the menu shows it.
QString shownName(QAction* action) {
  if (MenuRowView* row = StatusMenuRowAction::rowOf(action)) return row->menuTitle();
  return QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// The controls a mouse presses or types into inside a row.
QList<QWidget*> rowControls(QWidget* row) {
  QList<QWidget*> found;
  for (QWidget* w : row->findChildren<QWidget*>())
    if (w->isVisibleTo(row) && w->isEnabled() &&
        (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QLineEdit*>(w)))
      found << w;
  return found;
}
}  // namespace

class TestScreenReaderBus;
using Show = std::function<QQuickWindow*(TestScreenReaderBus&)>;

class TestScreenReaderBus : public QObject {
  Q_OBJECT

 public:
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  InMemoryUserDefaults tourDefaults_;
  NotificationCenter tourCenter_;
  std::unique_ptr<FirstRunTourController> tour_;
  std::unique_ptr<Fixture> engine_;
  std::unique_ptr<ShellFixture> shell_;
  std::unique_ptr<MainWindowController> main_;
  std::unique_ptr<OnboardingFlowWindow> onboarding_;
  std::unique_ptr<TourMenuBarPanel> tourPanel_;
  std::unique_ptr<KelvoWhatsNewWindowController> whatsNew_;
  // The main window may end the sign-in screen itself once the card is dismissed.
  QPointer<OnboardingFlowScreen> signIn_;
  // Only the browsers a row installs, with the consent it sets.
  std::shared_ptr<FakeBrowserInstallations> browsers_ = std::make_shared<FakeBrowserInstallations>();
  std::shared_ptr<FakeBrowserScriptHost> scriptHost_ = std::make_shared<FakeBrowserScriptHost>();

  // ---- the bus, from outside
  QByteArray probe(const QStringList& args, bool* ok) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(ScreenReaderBus::python(), QStringList{BuiltPaths::resolve(KELVO_ATSPI_PROBE)} + args);
    // The program answers the client's every read from this loop, each as it
    // comes: a polling wait would hold each of a dump's thousands of reads
    // for its own tick.
    *ok = ScreenReaderBus::waitForFinished(p, kTimeoutMs) && p.exitStatus() == QProcess::NormalExit &&
          p.exitCode() == 0;
    if (!*ok) qWarning().noquote() << "probe" << args << "failed:" << p.readAllStandardError();
    return p.readAllStandardOutput();
  }
  QList<Element> readBus() {
    bool ok = false;
    const QByteArray out = probe({QStringLiteral("dump"), QString::number(QCoreApplication::applicationPid())}, &ok);
    QList<Element> elements;
    for (const QByteArray& line : out.split('\n')) {
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      if (o.isEmpty()) continue;
      Element e{o.value("path").toString(), o.value("role").toString(), o.value("name").toString(),
                o.value("description").toString(), o.value("states").toVariant().toStringList(),
                o.value("actions").toVariant().toStringList(), o.value("value").toVariant(),
                o.value("text").toString()};
      e.line = o.value("line").toString();
      elements << e;
    }
    return elements;
  }
  bool busDo(const Element& e, const QString& action) {
    bool ok = false;
    probe({QStringLiteral("do"), QString::number(QCoreApplication::applicationPid()), e.path, action}, &ok);
    return ok;
  }
  bool busSet(const Element& e, double value) {
    bool ok = false;
    probe({QStringLiteral("set"), QString::number(QCoreApplication::applicationPid()), e.path, QString::number(value)},
          &ok);
    return ok;
  }
  // The shown control of that name (a label may say the same).
  static const Element* shownControl(const QList<Element>& elements, const QString& name) {
    for (const Element& e : elements)
      if (e.has("showing") && e.name == name && e.role != QLatin1String("label")) return &e;
    return nullptr;
  }

  // ---- what a screen reader misses on a window
  QStringList faultsOf(QQuickWindow* window, const QList<Element>& elements) {
    QStringList faults;
    // A text is read as the element it is, or as part of the name or
    // description of the element it belongs to, as that element is on the bus.
    const auto onBus = [&](const QString& name, const QString& description) {
      return std::any_of(elements.begin(), elements.end(), [&](const Element& e) {
        return e.has("showing") && flat(e.name) == name && flat(e.description) == description;
      });
    };
    QList<QQuickItem*> texts;
    collectTexts(window->contentItem(), texts);
    for (QQuickItem* text : texts) {
      const QString shown = flat(text->property("text").toString());
      bool read = false;
      for (QQuickItem* up = text; up && !read; up = up->parentItem()) {
        if (!accessibleOf(up)) continue;
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(up);
        if (!element) continue;
        const QString name = flat(element->text(QAccessible::Name));
        const QString description = flat(element->text(QAccessible::Description));
        read = (name.contains(shown) || description.contains(shown)) && onBus(name, description);
      }
      if (!read) faults << QStringLiteral("text \"%1\" is no element (%2)").arg(shown, pathOf(text));
    }
    // A field that takes typing says so: without the editable state a screen
    // reader calls it read-only text.
    QList<QQuickItem*> fields;
    collectFields(window->contentItem(), fields);
    for (QQuickItem* field : fields) {
      QAccessibleInterface* element = QAccessible::queryAccessibleInterface(field);
      const QString name = element ? flat(element->text(QAccessible::Name)) : QString();
      const bool editable = std::any_of(elements.begin(), elements.end(), [&](const Element& e) {
        return e.has("showing") && flat(e.name) == name && e.has("editable");
      });
      if (!editable) faults << QStringLiteral("field \"%1\" is not editable text (%2)").arg(name, pathOf(field));
    }
    for (const Element& e : elements) {
      if (!e.has("showing")) continue;
      if (isPressable(e.role) && e.has("enabled")) {
        if (e.name.trimmed().isEmpty()) faults << QStringLiteral("%1 has no name").arg(e.said());
        if (e.actions.isEmpty()) faults << QStringLiteral("%1 offers no action").arg(e.said());
        // A glyph ("+", "−") read out says nothing of what the control does.
        static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]"));
        if (!e.name.trimmed().isEmpty() && !e.name.contains(word))
          faults << QStringLiteral("%1 is named by a glyph").arg(e.said());
      }
      if ((e.role == QLatin1String("heading") || e.role == QLatin1String("dialog")) && e.name.trimmed().isEmpty())
        faults << QStringLiteral("%1 has no name").arg(e.said());
      // A screen reader says the role after the name: "Settings dialog dialog".
      if (!e.role.isEmpty() && flat(e.name).endsWith(QLatin1Char(' ') + e.role, Qt::CaseInsensitive))
        faults << QStringLiteral("%1 says its role twice").arg(e.said());
      // ... and the state after the role: "check box checked. Checked.", in
      // the screen reader's words or the control's own ("Not accepted").
      static const QStringList stateWords{QStringLiteral("checked"),  QStringLiteral("unchecked"),
                                          QStringLiteral("selected"), QStringLiteral("pressed"),
                                          QStringLiteral("on"),       QStringLiteral("off"),
                                          QStringLiteral("accepted"), QStringLiteral("ticked"),
                                          QStringLiteral("chosen")};
      if (QString state = flat(e.description).toLower();
          stateWords.contains(state.startsWith(QLatin1String("not ")) ? state.mid(4) : state))
        faults << QStringLiteral("%1 says its state twice (description \"%2\")").arg(e.said(), e.description);
      // An element inside one of the same name is read twice.
      if (const int slash = int(e.path.lastIndexOf(QLatin1Char('/'))); slash > 0 && !flat(e.name).isEmpty())
        for (const Element& up : elements)
          if (up.path == e.path.left(slash) && up.has("showing") && flat(up.name) == flat(e.name) &&
              up.role != QLatin1String("frame") && up.role != QLatin1String("window"))
            faults << QStringLiteral("%1 is inside %2 of the same name: read twice").arg(e.said(), up.said());
      // A screen reader lists each action it can do; one listed twice is read twice.
      // (Qt's own scroll bar connects its Increase and Decrease handlers on top
      // of those its role gives: not ours to mend, and left out here.)
      for (const QString& action : QSet<QString>(e.actions.begin(), e.actions.end()))
        if (e.actions.count(action) > 1 && e.role != QLatin1String("scroll bar"))
          faults << QStringLiteral("%1 offers %2 twice").arg(e.said(), action);
    }
    // A field a user types into is editable text: else a screen reader says "read only text".
    QList<QQuickItem*> pending{window->contentItem()};
    while (!pending.isEmpty()) {
      QQuickItem* item = pending.takeFirst();
      if (!item->isVisible() || KelvoModal::covers(item) || KelvoInertLayer::isInert(item)) continue;
      pending += item->childItems();
      if (!item->inherits("QQuickTextInput") || item->property("readOnly").toBool() || !item->isEnabled() ||
          !isShown(item))
        continue;
      QAccessibleInterface* own = QAccessible::queryAccessibleInterface(item);
      const QString name = own ? own->text(QAccessible::Name) : QString();
      for (const Element& e : elements)
        if (e.has("showing") && e.name == name && (e.role == QLatin1String("text") || e.role == QLatin1String("password text")) &&
            !e.has("editable"))
          faults << QStringLiteral("%1 is read as read only text (%2)").arg(e.said(), pathOf(item));
    }
    faults << focusFaults(window, elements);
    return faults;
  }
  // Only the control that has the keys says it is focused.
  static QStringList focusFaults(QQuickWindow* window, const QList<Element>& elements) {
    QStringList focused;
    for (const Element& e : elements)
      if (e.has("focused") && e.has("showing")) focused << e.said();
    if (focused.size() > 1) return {QStringLiteral("%1 elements say they are focused: %2").arg(focused.size()).arg(focused.join(", "))};
    QQuickItem* keys = window->activeFocusItem();
    QAccessibleInterface* element = keys ? QAccessible::queryAccessibleInterface(keys) : nullptr;
    if (focused.size() == 1 && (!element || !focused.first().contains(QLatin1Char('"') + element->text(QAccessible::Name) + QLatin1Char('"'))))
      return {QStringLiteral("%1 says it is focused, the keys are at %2").arg(focused.first(), keys ? pathOf(keys) : QStringLiteral("nothing"))};
    return {};
  }

  // ---- the screens
  QQuickWindow* openMain() {
    shell_ = std::make_unique<ShellFixture>();
    main_ = std::make_unique<MainWindowController>(MainWindowController::Dependencies{
        engine_->manager.get(), nullptr, shell_->defaults, shell_->center, shell_->tour,
        [] { return QList<QRect>{QRect(0, 0, 1280, 800)}; }, QStringLiteral("Kelvo")});
    main_->window()->resize(1100, 760);
    main_->showWindow();
    if (!WindowWait::exposed(main_->window())) return nullptr;
    clock_->runPending();
    return main_->window();
  }
  KelvoAppNavigationModel& navigation() { return main_->navigationModel(); }
  KelvoFocusViewModel* home() {
    const auto find = [this] { return main_->window()->contentItem()->findChild<KelvoFocusViewModel*>(); };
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
  // A preset a schedule left by an earlier row does not control: "How long?"
  // opens for it instead of "Can't start session".
  // With the length chosen back at 90 minutes: an earlier row may have chosen another.
  static void unscheduledPreset() {
    ensurePreset();
    ScheduleStore::shared().deleteRules(SessionStore::shared().sessions().first().id);
    SessionStore::shared().setSelectedLaunchDurationSeconds(90 * 60);
  }
  ActiveSessionViewModel* startSession() {
    const bool starting = engine_->manager->currentState() == FocusSessionManager::State::idle;
    if (starting && !engine_->startQuick(1500)) return nullptr;
    KelvoFocusViewModel* model = home();
    if (!model || !QTest::qWaitFor([model] { return model->isSessionRunning(); })) return nullptr;
    // Its start is said a moment later: said before the row goes on, not into its next step.
    if (starting) (void)QTest::qWaitFor([this] {
      QQuickItem* said = namedItem(main_->window()->contentItem(), QStringLiteral("sessionStartSaid"));
      const QObject* element = said ? accessibleOf(said) : nullptr;
      return element && !element->property("name").toString().isEmpty();
    }, 2000);
    return model->activeSession();
  }
  // Whether the pop-up showing that model has come in (its opening transition over).
  bool popupOpened(QObject* model) const {
    const QObjectList objects = main_->window()->findChildren<QObject*>() +
                                main_->window()->contentItem()->findChildren<QObject*>();
    return std::any_of(objects.cbegin(), objects.cend(), [model](QObject* o) {
      return o->inherits("QQuickPopup") && o->property("model").value<QObject*>() == model &&
             o->property("opened").toBool();
    });
  }
  // The first object of that class in the window.
  static QObject* objectIn(QQuickWindow* window, const char* className) {
    const QObjectList objects = window->findChildren<QObject*>() + window->contentItem()->findChildren<QObject*>();
    for (QObject* o : objects)
      if (o->inherits(className)) return o;
    return nullptr;
  }
  // Calls a method of the first object of that class in the window.
  static bool call(QQuickWindow* window, const char* className, const char* method) {
    const QObjectList objects = window->findChildren<QObject*>() + window->contentItem()->findChildren<QObject*>();
    for (QObject* o : objects)
      if (o->inherits(className)) return QMetaObject::invokeMethod(o, method);
    return false;
  }
  QQuickWindow* openOnboarding(KelvoOnboardingFlowStep step) {
    onboarding_ = std::make_unique<OnboardingFlowWindow>(QStringLiteral("Kelvo"), KelvoOnboardingAccount{}, *clock_,
                                                         OnboardingSystemLive::make());
    // As the program has it: the steps follow the browsers' probes.
    OnboardingSystemLive::follow(onboarding_->flowScreen().flow());
    onboarding_->showCentered();
    if (!WindowWait::exposed(onboarding_->window())) return nullptr;
    if (step != KelvoOnboardingFlowStep::welcome) onboarding_->flowScreen().flow().goTo(step);
    return qobject_cast<QQuickWindow*>(onboarding_->window());
  }
  // The tour on its first step, or on the step under the tray icon.
  bool tourAt(bool trayStep) {
    return tourUntil([trayStep](const TourPhase& phase) {
      return !trayStep || phase.target == TourTargetID::menuBarIcon;
    });
  }
  // The tour started and led on until a step it shows is the one wanted. A
  // step resolves its target as the windows settle, so this waits on time,
  // not on a count of tries, which a loaded machine can use up first. A tour
  // started before the page reported its targets finds none and ends: it is
  // started again.
  bool tourUntil(const std::function<bool(const TourPhase&)>& wanted) {
    if (QTest::qWaitFor([&] {
          if (tour_->phase().isInactive()) tour_->start(TourMode::replay, {});
          clock_->runPending();
          settle();
          if (tour_->phase().isResolving()) clock_->advance(0.5);
          if (!tour_->phase().isShowing()) return false;
          if (wanted(tour_->phase())) return true;
          tour_->next();
          return false;
        }, kTimeoutMs))
      return true;
    qWarning() << "the tour did not reach its step; it is on step" << tour_->phase().stepIndex
               << (tour_->phase().isShowing() ? "showing" : tour_->phase().isResolving() ? "resolving" : "inactive");
    return false;
  }
  // The tray step's card has the keys: it asks the window manager for them,
  // which answers in its own time (later on a loaded machine).
  bool trayCardHasKeys() {
    if (QTest::qWaitFor([this] {
          clock_->runPending();
          settle();
          return tourPanelWindow() && QGuiApplication::focusWindow() == tourPanelWindow();
        }, kTimeoutMs))
      return true;
    qWarning() << "the tray card has not the keys; the focus is on" << QGuiApplication::focusWindow();
    return false;
  }
  static QQuickWindow* tourPanelWindow() {
    for (QWindow* w : QGuiApplication::topLevelWindows())
      if (auto* quick = qobject_cast<QQuickWindow*>(w);
          quick && quick->isVisible() && quick->contentItem()->findChild<QQuickItem*>(QStringLiteral("tourPanelCard")))
        return quick;
    return nullptr;
  }
  // The sign-in card over the main window, its account service as it is
  // without its configuration.
  void presentUnconfiguredSignIn() {
    KelvoOnboardingAccount account = WalkStates::StandInAccount::of(std::make_shared<WalkStates::StandInAccount>());
    account.requestEmailOTP = [](const QString&) {
      return AccountFuture<Done>::finished(KelvoSupabaseError::of(KelvoSupabaseError::Case::missingConfiguration));
    };
    signIn_ = new OnboardingFlowScreen(
        OnboardingFlowScreen::Options{KelvoOnboardingPresentationMode::authOnly,
                                      KelvoOnboardingAccountSetup::accountless, std::nullopt, QStringLiteral("Kelvo")},
        account, *clock_, OnboardingSystemLive::make());
    navigation().presentAuthentication(signIn_);
  }
  // The main window as the program's shell shows it: its sign-in card comes
  // on a Sign In of the settings and goes as the shell ends it.
  std::unique_ptr<AppDelegate> delegate_;
  ObserverToken signInAsked_;
  QQuickWindow* openMainThroughShell() {
    shell_ = std::make_unique<ShellFixture>();
    shell_->completeOnboarding();
    ShellServices s = shell_->services();
    s.makeMainWindowController = [this] {
      return std::make_unique<MainWindowController>(MainWindowController::Dependencies{
          engine_->manager.get(), nullptr, shell_->defaults, shell_->center, shell_->tour,
          [] { return QList<QRect>{QRect(0, 0, 1280, 800)}; }, QStringLiteral("Kelvo")});
    };
    s.makeSignInScreen = [this](const std::optional<KelvoSignInPrompt>&) -> std::unique_ptr<OnboardingScreen> {
      KelvoOnboardingAccount account = WalkStates::StandInAccount::of(std::make_shared<WalkStates::StandInAccount>());
      auto screen = std::make_unique<OnboardingFlowScreen>(
          OnboardingFlowScreen::Options{KelvoOnboardingPresentationMode::authOnly,
                                        KelvoOnboardingAccountSetup::accountless, std::nullopt, QStringLiteral("Kelvo")},
          account, *clock_, OnboardingSystemLive::make());
      signIn_ = screen.get();
      return screen;
    };
    s.activate = [](QWindow* w) { w->requestActivate(); };
    delegate_ = std::make_unique<AppDelegate>(AppDelegate::Dependencies{
        shell_->defaults, shell_->center, shell_->clock, shell_->tour,
        [](const QString&) -> std::optional<QString> { return std::nullopt; }, s, QStringLiteral("Kelvo"),
        engine_->manager.get(), &shell_->alerts});
    // As the program's launch observes it.
    signInAsked_ = NotificationCenter::defaultCenter().addObserver(
        Notifications::kelvoAuthenticationRequested, [this](const Notification&) {
          if (delegate_) delegate_->showAuthentication(std::nullopt);
        });
    delegate_->showMainWindow();
    MainWindowController* main = delegate_->mainWindowController();
    if (!main) return nullptr;
    main->window()->resize(1100, 760);
    if (!WindowWait::exposed(main->window())) return nullptr;
    clock_->runPending();
    return main->window();
  }

  // Two browsers to allow, one allowed, one unsupported; trust given; the
  // login item refuses, so the preferences step shows its error box.
  static KelvoOnboardingSystem laterStepsSystem() {
    BrowserPermissionSnapshotState snapshot;
    for (const QString name : {"Chrome", "Brave"})
      snapshot.supportedBrowsers << BrowserPermissionSnapshot{
          {name, "id." + name.toLower(), name, AutomationBrowser::Family::chromium},
          AutomationPermissionStatus::notDetermined()};
    snapshot.unsupportedBrowsers << UnsupportedWebsiteBrowser{"Firefox", "id.firefox", "Not supported yet."};
    snapshot.hasLoaded = true;
    KelvoOnboardingSystem system;
    system.isAccessibilityTrusted = [] { return true; };
    system.browserSnapshot = [snapshot] { return snapshot; };
    system.browserRowState = [](const BrowserPermissionSnapshot& b) {
      return b.browser.bundleID == "id.brave" ? BrowserAccessRowState::allowed : BrowserAccessRowState::allow;
    };
    system.setOpenAtLogin = [](bool on) { return on ? QStringLiteral("refused") : QString(); };
    system.printLine = [](const QString&) {};
    return system;
  }
  QQuickWindow* shown(QQuickWindow* window) {
    if (!window) return nullptr;
    clock_->runPending();
    settle();
    clock_->runPending();
    return window;
  }


  // ---- the tray menu over the bus

  // A pop-up menu is no child of its application on the bus: a screen
  // reader meets it by the focus events of its items, and reads it from
  // there. The follower is the probe doing that, asked line by line.
  std::unique_ptr<QProcess> follower_;
  bool follow() {
    follower_ = std::make_unique<QProcess>();
    follower_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    follower_->start(ScreenReaderBus::python(), {BuiltPaths::resolve(KELVO_ATSPI_PROBE), QStringLiteral("follow"),
                                                 QString::number(QCoreApplication::applicationPid())});
    return followerLine() && follower_->readLine().trimmed() == "LISTENING";
  }
  // Waits for the follower's next line, answering its reads meanwhile.
  bool followerLine() { return ScreenReaderBus::waitForLine(*follower_, kTimeoutMs); }
  QList<QByteArray> ask(const QByteArray& line, bool* ok) {
    QList<QByteArray> out;
    *ok = false;
    if (!follower_ || follower_->state() != QProcess::Running) return out;
    follower_->write(line + '\n');
    for (;;) {
      if (!followerLine()) return out;
      const QByteArray answer = follower_->readLine().trimmed();
      if (answer == "END") {
        *ok = true;
        return out;
      }
      if (answer.startsWith("ERR")) {
        qWarning().noquote() << "follower:" << answer;
        return out;
      }
      out << answer;
    }
  }
  // The open menus as the bus gives them, from the topmost one that has had
  // the focus. The menu on top highlights its current item (or its first)
  // again, as Down and Up would, and the read waits until that focus has
  // reached the follower: the menus that show it are on the bus by then.
  QList<Element> readMenus() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return {};
    if (QAction* current = menu->activeAction(); current && current->isVisible() && current->isEnabled())
      menu->setActiveAction(current);
    else
      highlightFirst(*menu);
    QAction* current = menu->activeAction();
    QAccessibleInterface* own = QAccessible::queryAccessibleInterface(menu);
    QAccessibleInterface* item = current && own ? own->child(int(menu->actions().indexOf(current))) : nullptr;
    if (!item) return {};
    bool ok = false;

    const QList<QByteArray> lines = ask("dump " + item->text(QAccessible::Name).toUtf8(), &ok);
    return ok ? parseElements(lines) : QList<Element>{};
  }
  bool menuDo(const Element& e, const QString& action) {
    bool ok = false;
    ask("do " + e.path.toUtf8() + ' ' + action.toUtf8(), &ok);
    return ok;
  }
  static QList<Element> parseElements(const QList<QByteArray>& lines) {
    QList<Element> elements;
    for (const QByteArray& line : lines) {
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      if (o.isEmpty()) continue;
      Element e{o.value("path").toString(), o.value("role").toString(), o.value("name").toString(),
                o.value("description").toString(), o.value("states").toVariant().toStringList(),
                o.value("actions").toVariant().toStringList(), o.value("value").toVariant()};
      e.index = o.value("index").toInt(-1);
      elements << e;
    }
    return elements;
  }
  // The menu's element: the shown menu whose items read as its own.
  static QString childPath(const QString& path, int i) {
    return (path.isEmpty() ? QString() : path + QLatin1Char('/')) + QString::number(i);
  }
  static QString busMenu(const QList<Element>& elements, QMenu& menu, bool* found = nullptr) {
    QHash<QString, const Element*> at;
    for (const Element& e : elements) at.insert(e.path, &e);
    QString best;
    int bestScore = 0;
    for (const Element& e : elements) {
      if (!e.has("showing") || !e.role.contains(QLatin1String("menu")) || e.role.contains(QLatin1String("item")))
        continue;
      int score = 0;
      for (int i = 0; i < menu.actions().size(); ++i)
        if (const Element* c = at.value(childPath(e.path, i));
            c && !menu.actions()[i]->isSeparator() && flat(c->name) == flat(shownName(menu.actions()[i])))
          ++score;
      if (score > bestScore) best = e.path, bestScore = score;
    }
    if (found) *found = bestScore > 0;
    return best;
  }
  // The element of a menu's action, as the bus gives it now.
  const Element* busItem(const QList<Element>& elements, QMenu& menu, QAction* action) {
    bool found = false;
    const QString path = busMenu(elements, menu, &found);
    const QString want = !found ? QString() : childPath(path, int(menu.actions().indexOf(action)));
    for (const Element& e : elements)
      if (!want.isEmpty() && e.path == want) return &e;
    return nullptr;
  }
  // The focus on the menu's first item that takes it, as Down gives it.
  static void highlightFirst(QMenu& menu) {
    for (QAction* a : menu.actions())
      if (a->isVisible() && a->isEnabled() && !a->isSeparator()) {
        menu.setActiveAction(a);
        return;
      }
  }
  static QAction* actionNamed(QMenu& menu, const QString& name) {
    for (QAction* a : menu.actions())
      if (shownName(a) == name) return a;
    return nullptr;
  }

  // What a screen reader misses in one open menu: every item an element
  // named as shown, enabled and checked as shown, a row's texts read and
  // its controls named and pressable under its item.
  QStringList trayFaults(QMenu& menu, const QList<Element>& elements, const QString& where) {
    QStringList faults;
    bool found = false;
    const QString path = busMenu(elements, menu, &found);
    if (!found) return {where + QStringLiteral(": the menu is not on the bus")};
    QHash<QString, const Element*> at;
    for (const Element& e : elements) at.insert(e.path, &e);
    const auto under = [&](const QString& root) {
      QList<const Element*> out;
      for (const Element& e : elements)
        if ((e.path == root || e.path.startsWith(root + QLatin1Char('/')) || root.isEmpty()) && e.has("showing")) out << &e;
      return out;
    };
    for (int i = 0; i < menu.actions().size(); ++i) {
      QAction* action = menu.actions()[i];
      if (!action->isVisible() || action->isSeparator()) continue;
      const QString shown = shownName(action);
      const Element* e = at.value(childPath(path, i));
      const QString label = QStringLiteral("%1 › \"%2\"").arg(where, shown);
      if (!e) {
        faults << label + QStringLiteral(" is no element");
        continue;
      }
      // Orca takes a focus its menu does not count among its items for one
      // gone, and says nothing.
      if (e->index != i) faults << QStringLiteral("%1: its menu counts it at %2").arg(label).arg(e->index);
      if (flat(e->name).isEmpty()) faults << QStringLiteral("%1: %2 has no name").arg(label, e->said());
      else if (flat(e->name) != flat(shown)) faults << QStringLiteral("%1 reads as %2").arg(label, e->said());
      if (e->has("enabled") != action->isEnabled())
        faults << QStringLiteral("%1 is %2 on the bus").arg(label, action->isEnabled() ? "disabled" : "enabled");
      MenuRowView* row = StatusMenuRowAction::rowOf(action);
      // A row that shows itself chosen (a ticked app, the sound playing) says so.
      const std::optional<bool> chosen = row ? row->menuChecked() : std::nullopt;
      if (chosen || action->isCheckable()) {
        const bool on = chosen ? *chosen : action->isChecked();
        if (e->has("checked") != on) faults << QStringLiteral("%1 is %2 on the bus").arg(label, on ? "not checked" : "checked");
      }
      if (action->isEnabled() && !action->menu() && e->actions.isEmpty())
        faults << QStringLiteral("%1 offers no action").arg(label);
      // An item that opens a submenu says so, or it reads as one that acts.
      if (action->menu() && !flat(e->description).contains(QLatin1String("submenu")))
        faults << QStringLiteral("%1 does not say it opens a menu").arg(label);
      if (!row) continue;
      // A row that sets an amount reads it as its value.
      if (const auto amount = row->menuAmount();
          amount && (!e->value.isValid() || e->value.isNull() || qAbs(e->value.toDouble() - amount->value) > 0.5))
        faults << QStringLiteral("%1 reads no value (%2 shown)").arg(label).arg(amount->value);
      const QList<const Element*> inside = under(e->path);
      const auto reads = [&](const QString& text) {
        return std::any_of(inside.begin(), inside.end(), [&](const Element* x) {
          return flat(x->name).contains(text) || flat(x->description).contains(text);
        });
      };
      for (QLabel* text : row->findChildren<QLabel*>()) {
        const QString t = flat(text->text());
        // An elided title: the item's name has it whole.
        if (!text->isVisibleTo(row) || t.isEmpty() || t.contains(QChar(0x2026))) continue;
        if (!reads(t)) faults << QStringLiteral("%1: its text \"%2\" is not read").arg(label, t);
      }
      for (QWidget* control : rowControls(row)) {
        QAccessibleInterface* own = QAccessible::queryAccessibleInterface(control);
        const QString name = own ? flat(own->text(QAccessible::Name)) : QString();
        const auto it = std::find_if(inside.begin(), inside.end(), [&](const Element* x) {
          return x != e && !name.isEmpty() && flat(x->name) == name;
        });
        if (it == inside.end()) {
          faults << QStringLiteral("%1: its %2 \"%3\" is out of a screen reader's reach")
                        .arg(label, QString::fromLatin1(control->metaObject()->className()), name);
        } else if ((*it)->actions.isEmpty()) {
          faults << QStringLiteral("%1: %2 offers no action").arg(label, (*it)->said());
        }
      }
    }
    return faults;
  }

  // ---- what a screen reader hears: the events it speaks from

  // One event as the bus gave it, with its element as it was then.
  struct Heard {
    QString event, role, name, description, data, text;
    QStringList states;
    int detail1 = 0;
    QList<QJsonObject> ancestors;  // {role, name, description}, nearest first
    QVariant value;
    bool has(const char* state) const { return states.contains(QLatin1String(state)); }
    QString said() const {
      return QStringLiteral("%1 from %2 \"%3\" (%4)").arg(event, role, name, data.isEmpty() ? QString::number(detail1) : data);
    }
  };
  std::unique_ptr<QProcess> listener_;
  QList<Heard> heard_;
  // Listens from now on: a screen reader on the bus, as Orca registers.
  bool listen() {
    heard_.clear();
    listener_ = std::make_unique<QProcess>();
    listener_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    listener_->start(ScreenReaderBus::python(), {BuiltPaths::resolve(KELVO_ATSPI_PROBE), QStringLiteral("listen"),
                                                 QString::number(QCoreApplication::applicationPid())});
    return QTest::qWaitFor([this] { return listener_->canReadLine() || listener_->state() == QProcess::NotRunning; },
                           kTimeoutMs) &&
           listener_->readLine().trimmed() == "LISTENING";
  }
  void stopListening() {
    if (!listener_) return;
    listener_->kill();
    listener_->waitForFinished(kTimeoutMs);
    listener_.reset();
  }
  void takeHeard() {
    while (listener_ && listener_->canReadLine()) {
      const QJsonObject o = QJsonDocument::fromJson(listener_->readLine()).object();
      if (o.isEmpty()) continue;
      Heard h{o.value("event").toString(), o.value("role").toString(), o.value("name").toString(),
              o.value("description").toString(), o.value("data").toVariant().toString(),
              o.value("text").toString(), o.value("states").toVariant().toStringList(), o.value("detail1").toInt(), {}};
      for (const QJsonValue& a : o.value("ancestors").toArray()) h.ancestors << a.toObject();
      h.value = o.value("value").toVariant();
      heard_ << h;
    }
  }
  // Waits, as the events come, for one that `match` takes among those heard
  // since `from`; what was heard stays in heard_.
  std::optional<Heard> hear(const std::function<bool(const Heard&)>& match, qsizetype from = 0) {
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(listener_.get(), &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
    connect(listener_.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    limit.start(kTimeoutMs);
    // What the keys set off may wait on the program's clock, as QTRY would poll.
    QTimer tick;
    connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start(50);
    for (;;) {
      clock_->runPending();
      takeHeard();
      for (qsizetype i = from; i < heard_.size(); ++i)
        if (match(heard_[i])) return heard_[i];
      if (!limit.isActive() || !listener_ || listener_->state() != QProcess::Running) return std::nullopt;
      loop.exec();
    }
  }
  QString heardSoFar(qsizetype from = 0) {
    takeHeard();
    QStringList out;
    for (qsizetype i = from; i < heard_.size(); ++i) out << heard_[i].said();
    if (!listener_ || listener_->state() != QProcess::Running) out << QStringLiteral("(the listener had stopped)");
    return out.join(QStringLiteral("\n  "));
  }
  // A key as a user presses it, to the window that has the keys.
  static void press(QQuickWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window, key, modifiers);
  }

  // ---- what Orca says

  // Debian's Orca, started by the first row that listens to it.
  std::unique_ptr<OrcaListener> orca_;
  // Starts Orca for the rows that listen to it, once: empty, or why it cannot
  // run (`missing`: what this machine lacks) or did not start.
  QString startOrca(bool* missing) {
    if (orca_) return {};
    if (const QString lacks = OrcaListener::missing(); !lacks.isEmpty()) {
      *missing = true;
      return lacks;
    }
    orca_ = std::make_unique<OrcaListener>();
    QString why;
    if (!orca_->start(BuiltPaths::resolve(KELVO_ORCA_LISTEN), QProcessEnvironment::systemEnvironment(), kSpeechMs, &why))
      return why.isEmpty() ? QStringLiteral("Orca did not start") : why;
    return {};
  }
  // How long Orca may take to say what a step makes it say: a loaded
  // machine's Orca is slow, and a step waits only as long as it takes.
  static constexpr int kSpeechMs = 20000;
  // How long a row waits at its end for Orca to take what it still has queued.
  static constexpr int kCatchUpMs = 5000;

  // A step a user takes, what Orca must say after it (each phrase inside one
  // of its utterances) and what it must not have said by then.
  struct OrcaStep {
    QString step;
    std::function<bool(TestScreenReaderBus&)> act;
    QStringList says;
    QStringList never = {};  // a phrase starting "^" only at an utterance's start
    QStringList once = {};  // of `says`, those Orca must not say again
  };
  // A new preset's website dialog opened over Home.
  static OrcaStep websiteDialogOpens(QStringList never = {}) {
    return {"the website dialog opens", [](TestScreenReaderBus& t) {
              ensurePreset();
              if (!t.activated(t.openMain()) || !t.home()) return false;
              t.home()->openPresetEditorForNew();
              t.home()->openAddWebsite();
              return true;
            }, {"Website"}, std::move(never)};
  }

  // The keys go where they go on a desktop: to the window that has the focus.
  // A main window that came forward again (the window manager may hand it the
  // focus anew at any step here) holds typed keys until a pause on the
  // program's clock, which only the test moves: the user's keys come after one.
  static void pauseIfHeld(QWindow* window) {
    auto* quick = qobject_cast<QQuickWindow*>(window);
    QQuickItem* guard = quick ? namedItem(quick->contentItem(), QStringLiteral("arrivalKeys")) : nullptr;
    if (guard && guard->property("isHolding").toBool())
      static_cast<ManualClock&>(Clock::shared()).advance(KelvoArrivalKeys::kQuietSeconds + 0.1);
  }
  static bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWindow* window = QGuiApplication::focusWindow();
    if (!window) return false;
    pauseIfHeld(window);
    QTest::keyClick(window, key, modifiers);
    return true;
  }
  static bool type(const QString& text) {
    QWindow* window = QGuiApplication::focusWindow();
    if (!window) return false;
    pauseIfHeld(window);
    for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
    return true;
  }
  // Shows the window as the desktop does, with the focus in it.
  QQuickWindow* activated(QQuickWindow* window) {
    if (!window) return nullptr;
    window->requestActivate();
    if (WindowWait::active(window)) return shown(window);
    qWarning() << "the window never took the keys:" << window->title() << "; they are in" << QGuiApplication::focusWindow();
    return nullptr;
  }
  // The keys rest on an element with a name, not on a bare container.
  static bool focusNamed(QQuickWindow* window) {
    QQuickItem* focused = window ? window->activeFocusItem() : nullptr;
    QAccessibleInterface* element = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
    return element && !element->text(QAccessible::Name).trimmed().isEmpty();
  }
  // The keys moved onto the shown item of that name, as Tab would bring them.
  static bool focusOn(QQuickWindow* window, const char* name) {
    QQuickItem* item = window ? namedItem(window->contentItem(), QString::fromLatin1(name)) : nullptr;
    if (!item) return false;
    item->forceActiveFocus(Qt::TabFocusReason);
    return item->hasActiveFocus();
  }
  // The keys in the shown field of that accessible name.
  static bool focusOnField(QQuickWindow* window, const QString& name) {
    QList<QQuickItem*> fields;
    if (window) collectFields(window->contentItem(), fields);
    for (QQuickItem* field : fields)
      if (QObject* a = accessibleOf(field); a && a->property("name").toString() == name) {
        field->forceActiveFocus(Qt::TabFocusReason);
        return field->hasActiveFocus();
      }
    return false;
  }
  // Orca has worked through what came before (its log still for a second, at
  // most kSpeechMs): on a loaded machine it is far behind a setup's events,
  // and what it says next is then the next key's.
  void orcaCaughtUp() {
    if (!orca_) return;
    QElapsedTimer still;
    still.start();
    QString last = orca_->tail(3);
    (void)QTest::qWaitFor([&] {
      clock_->runPending();
      if (const QString now = orca_->tail(3); now != last) {
        last = now;
        still.restart();
      }
      return still.elapsed() >= 1000;
    }, kSpeechMs);
  }
  // The name a screen reader gives the element the keys rest on in the window.
  static QString focusedName(QQuickWindow* window) {
    QQuickItem* element = window && window->isActive() ? SpokenWalk::elementOf(window->activeFocusItem()) : nullptr;
    QAccessibleInterface* node = element ? QAccessible::queryAccessibleInterface(element) : nullptr;
    return node ? KeyboardWalk::nameOf(node).trimmed() : QString();
  }
  // The keys come to rest, in the window that has the focus, on an element a
  // screen reader names: not on none, nor on an ignored or unnamed one.
  static bool keysOnNamedElement() {
    const auto named = [] {
      auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
      QQuickItem* element = window ? SpokenWalk::elementOf(window->activeFocusItem()) : nullptr;
      if (!element || SpokenWalk::isIgnored(element) || KelvoAccessibleReach::isOutOfReach(element)) return false;
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(element);
      return node && !KeyboardWalk::nameOf(node).trimmed().isEmpty();
    };
    if (QTest::qWaitFor(named, 3000)) return true;
    auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
    QQuickItem* keys = window ? window->activeFocusItem() : nullptr;
    qWarning().noquote() << "the keys rest on" << (keys ? pathOf(keys) : QStringLiteral("nothing"));
    return false;
  }
  static bool addSchedule() {
    ensurePreset();
    const QUuid id = SessionStore::shared().sessions().first().id;
    ScheduleStore::shared().deleteRules(id);
    FocusScheduleRule rule;
    rule.id = QUuid::createUuid();
    rule.presetID = id;
    rule.weekdays = FocusScheduleRule::defaultWeekdays();
    rule.startMinuteOfDay = 9 * 60;
    rule.endMinuteOfDay = 17 * 60;
    rule.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    return ScheduleStore::shared().upsertRuleResult(rule).kind == ScheduleStore::MutationResult::Kind::success;
  }

  void closeTray() {
    for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i) QApplication::activePopupWidget()->close();
    QCoreApplication::processEvents();
  }
  // The tray menu of a row that works it from the keys.
  std::unique_ptr<BusTray> tray_;
  // The tray menu opened, and its submenu of that title by Down and Right.
  QMenu* openTraySubmenu(const QString& title, const std::function<void(MenuServices&)>& adjust = {}) {
    tray_ = std::make_unique<BusTray>(*clock_, false, adjust);
    QMenu* root = tray_->open();
    return root ? BusTray::openSubmenu(*root, title) : nullptr;
  }
  // Down in the menu on top until the item of that name has the keys.
  static bool downTo(const QString& name) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    for (int i = 0; menu && i <= menu->actions().size(); ++i) {
      if (menu->activeAction() && shownName(menu->activeAction()) == name) return true;
      QAction* before = menu->activeAction();
      if (!BusTray::key(Qt::Key_Down, [&] { return menu->activeAction() != before; })) return false;
    }
    return false;
  }
  // The permissions step with one browser whose extension is added from its
  // folder: its row shows the folder and "Copy".
  QQuickWindow* openOnboardingExtensionFolder() {
    BrowserPermissionSnapshotState snapshot;
    snapshot.supportedBrowsers << BrowserPermissionSnapshot{
        {"Chromium", "org.chromium.Chromium", "Chromium", AutomationBrowser::Family::chromium},
        AutomationPermissionStatus::notDetermined()};
    snapshot.hasLoaded = true;
    KelvoOnboardingSystem system = OnboardingSystemLive::make();
    system.isAccessibilityTrusted = [] { return true; };
    system.browserSnapshot = [snapshot] { return snapshot; };
    system.browserRowState = [](const BrowserPermissionSnapshot&) { return BrowserAccessRowState::working; };
    system.extensionGuidance = [](const QString&) {
      return BrowserExtensionGuidance{false, QStringLiteral("/usr/share/kelvo/browser-extension"), std::nullopt};
    };
    onboarding_ = std::make_unique<OnboardingFlowWindow>(QStringLiteral("Kelvo"), KelvoOnboardingAccount{}, *clock_,
                                                         std::move(system));
    onboarding_->showCentered();
    if (!WindowWait::exposed(onboarding_->window())) return nullptr;
    onboarding_->flowScreen().flow().goTo(KelvoOnboardingFlowStep::permissions);
    auto* window = qobject_cast<QQuickWindow*>(onboarding_->window());
    const bool shows = QTest::qWaitFor([&] {
      shown(window);
      QQuickItem* copy = namedItem(window->contentItem(), QStringLiteral("copyExtensionFolder"));
      return copy && isShown(copy);
    }, kTimeoutMs);
    return shows ? window : nullptr;
  }

  // ---- what a user hears after an action: the rows of outcomes said in place

  // A login item the desktop refuses to change.
  struct RefusingLoginItem : LoginItem {
    Status status() const override { return Status::notRegistered; }
    bool hasEntry() const override { return false; }
    QString registerItem() override { return QStringLiteral("refused"); }
    QString unregisterItem() override { return QStringLiteral("refused"); }
  };
  // A support service that answers when the test says so.
  struct HeldSupport : WalkStates::StandInSupport {
    AccountFuture<SupportMessageWireResponse> pending;
    AccountFuture<SupportMessageWireResponse> sendSupportMessage(const KelvoSupportMessageWireRequest& r) override {
      sent << r;
      pending = {};
      return pending;
    }
  };
  // The settings' support page over `service`, its message written, the
  // reply address the account's: Send is ready.
  SettingsSupportModel* supportPageWith(KelvoSupportServing* service) {
    QQuickWindow* w = activated(openMain());
    if (!w) return nullptr;
    navigation().showSettings(KelvoSettingsRoute::support);
    shown(w);
    QQuickItem* screen = namedItem(w->contentItem(), QStringLiteral("SettingsTabView"), true);
    if (!screen) return nullptr;
    SettingsServices services = liveSettingsServices();
    services.support.service = service;
    auto* model = new SettingsViewModel(std::move(services), screen);
    screen->setProperty("viewModel", QVariant::fromValue(model));
    QMetaObject::invokeMethod(screen, "ensureModel");
    model->screenShown();
    shown(w);
    model->support()->setMessage(QStringLiteral("The timer stopped before the end of my session."));
    shown(w);
    return model->support();
  }
  // The shortcut recorder of the first row, opened as a screen reader's press opens it.
  bool openShortcutRecorder(int row = 0) {
    HotkeyManager::shared().resetToDefaults();
    QQuickWindow* w = activated(openMain());
    if (!w) return false;
    navigation().showSettings(KelvoSettingsRoute::shortcuts);
    shown(w);
    QQuickItem* label = namedItem(w->contentItem(), QStringLiteral("shortcutLabel_%1").arg(row));
    QAccessibleInterface* element = label ? QAccessible::queryAccessibleInterface(label) : nullptr;
    if (!element || !element->actionInterface()) return false;
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return QTest::qWaitFor([&] {
      shown(w);
      QQuickItem* capture = namedItem(w->contentItem(), QStringLiteral("shortcutCapture"));
      return capture && capture->hasActiveFocus();
    }, kTimeoutMs);
  }
  std::shared_ptr<LoginItem> keptLoginItem_;

  // The program's schedule engine over the window's session engine, in the
  // shared one's place, with Deep Work scheduled all day, every day: its
  // start, refused for want of Accessibility, is tried at once.
  struct Schedules {
    InMemoryUserDefaults marks;
    FocusSessionManagerScheduledEngine sessions;
    SessionStorePresetSource presets{[]() -> SessionStore& { return SessionStore::shared(); }};
    PresetScheduleManager engine;
    explicit Schedules(TestScreenReaderBus& t)
        : sessions([&t]() -> FocusSessionManager& { return *t.engine_->manager; }),
          engine(PresetScheduleManager::Dependencies{marks, PresetScheduleManager::kDefaultSlotMarksStorageKey,
                                                     ScheduleStore::shared(), sessions, presets, *t.clock_,
                                                     NotificationCenter::defaultCenter()}) {
      PresetScheduleManager::setShared(&engine);
    }
    ~Schedules() { PresetScheduleManager::setShared(nullptr); }
  };
  std::unique_ptr<Schedules> schedules_;
  // With a session of the user's running, the same schedule's slot is skipped.
  bool scheduleRefused(bool manualSessionRuns = false) {
    ensurePreset();
    const QUuid id = SessionStore::shared().sessions().first().id;
    ScheduleStore::shared().deleteRules(id);
    FocusScheduleRule rule;
    rule.id = QUuid::createUuid();
    rule.presetID = id;
    rule.weekdays = {1, 2, 3, 4, 5, 6, 7};
    rule.startMinuteOfDay = 0;
    rule.endMinuteOfDay = 1440;
    rule.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    if (ScheduleStore::shared().upsertRuleResult(rule).kind != ScheduleStore::MutationResult::Kind::success)
      return false;
    engine_->permissions->trusted = manualSessionRuns;
    schedules_ = std::make_unique<Schedules>(*this);
    schedules_->engine.start();
    clock_->runPending();
    if (manualSessionRuns) return schedules_->engine.isSlotSkippedForManualSession(rule.id, clock_->now());
    const auto failure = schedules_->engine.lastAutomaticStartFailure();
    return failure && failure->ruleID == rule.id &&
           engine_->manager->currentState() == FocusSessionManager::State::idle;
  }
  static QString refusalReason() {
    return SchedulePresetRowRules::explanation(FocusSessionManager::StartFailure::accessibilityPermission,
                                               SettingsPlaces::meaning(SettingsPlaces::Place::accessibility));
  }

  // The first Tab in a window that opens with the keys on no control: Orca,
  // its focus on the window, hears the control the Tab lands on.
  void firstTabOrcaRows() {
    using T = TestScreenReaderBus;
    QTest::newRow("the first Tab in the main window") << QList<OrcaStep>{
        // The Tab comes once Orca has worked through the opening. (Orca does
        // not always name this window as it opens: a row's new "Kelvo" frame at
        // the place of the last row's, where Orca last stood, is the same
        // window to it.)
        {"Home opens with no preset, Tab", [](T& t) {
           for (const FocusSessionPreset& p : SessionStore::shared().sessions()) SessionStore::shared().deleteSession(p.id);
           if (!t.activated(t.openMain()) || !t.home()) return false;
           t.orcaCaughtUp();
           return press(Qt::Key_Tab);
         }, {"Create a preset"}},
    };
    // Settings opens on its first control, said with the dialog's name, and
    // not with the page's sentences read out as the dialog's text.
    QTest::newRow("Settings opens") << QList<OrcaStep>{
        {"Settings opens", [](T& t) {
           ensurePreset();
           QQuickWindow* w = t.activated(t.openMain());
           if (!w) return false;
           t.navigation().showSettings(KelvoSettingsRoute::general);
           t.shown(w);
           return true;
         }, {"Settings dialog"}, {"A one-minute walk", "Keep the", "Share product analytics"}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"General"}, {"A one-minute walk"}},
    };
  }

  // The browser connection sheet from the keys, as a user of a screen reader
  // goes: it opens with its list closed, is named by its heading, its list
  // opened and closed is said each way, and Done takes it away (the program
  // still runs, back in the website dialog).
  void connectionSheetOrcaRows() {
    using T = TestScreenReaderBus;
    const auto picker = [](T& t) -> QQuickItem* {
      return t.main_ ? namedItem(qobject_cast<QQuickWindow*>(t.main_->window())->contentItem(),
                                 QStringLiteral("browserPicker"))
                     : nullptr;
    };
    const auto listOpen = [picker](T& t) {
      QQuickItem* box = picker(t);
      QObject* list = box ? box->property("popup").value<QObject*>() : nullptr;
      return list && list->property("visible").toBool();
    };
    QTest::newRow("the connection sheet, its list opened and closed, Done") << QList<OrcaStep>{
        websiteDialogOpens(),
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"Connect browser history"}},
        {"Space", [picker, listOpen](T& t) {
           return press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    settle();
                    QQuickItem* box = picker(t);
                    return box && box->hasActiveFocus();
                  }, kTimeoutMs) && !listOpen(t);
         }, {"Browser history", "Browser"}},
        {"Space opens the list", [listOpen](T& t) {
           return press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    settle();
                    return listOpen(t);
                  }, kTimeoutMs);
         }, {"Browser"}},
        {"Escape closes it", [listOpen](T& t) {
           return press(Qt::Key_Escape) && QTest::qWaitFor([&] {
                    settle();
                    return !listOpen(t);
                  }, kTimeoutMs);
         }, {"Browser combo box"}},
        {"Shift+Tab", [](T&) { return press(Qt::Key_Tab, Qt::ShiftModifier); }, {"Done"}},
        {"Space on Done", [picker](T& t) {
           return press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    settle();
                    return !picker(t);
                  }, kTimeoutMs);
         }, {"Connect browser history"}},
    };
    // A session that ends by itself is said where the keys are.
    QTest::newRow("a session ends, the keys on Pause") << QList<OrcaStep>{
        {"a session, the keys on Pause", [](T& t) {
           ensurePreset();
           return t.activated(t.openMain()) && t.startSession() && focusOn(t.main_->window(), "pauseResume");
         }, {"Pause"}},
        {"the session ends", [](T& t) {
           t.engine_->manager->stopSession();
           return QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return !t.home()->isSessionRunning();
                  }, kTimeoutMs);
         }, {"Focus session ended."}},
    };
    // The sheet goes with the session's pop-over when the session ends under
    // it, not by Done: its list, once shown, must not take the program down.
    QTest::newRow("the connection sheet in a session, its list shown, the session ends") << QList<OrcaStep>{
        {"the websites pop-over's sheet opens", [picker](T& t) {
           ensurePreset();
           ActiveSessionViewModel* running = t.activated(t.openMain()) ? t.startSession() : nullptr;
           if (!running) return false;
           BlockedWebsitesPopoverModel* popover = running->websitesPopover();
           popover->setPresented(true);
           popover->setShowsBrowserHistorySheet(true);
           return QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    settle();
                    QQuickItem* box = picker(t);
                    return box && box->hasActiveFocus();
                  }, kTimeoutMs);
         }, {"Browser"}},
        {"Space opens the list", [listOpen](T& t) {
           return press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    settle();
                    return listOpen(t);
                  }, kTimeoutMs);
         }, {"Browser"}},
        {"Escape closes it", [listOpen](T& t) {
           return press(Qt::Key_Escape) && QTest::qWaitFor([&] {
                    settle();
                    return !listOpen(t);
                  }, kTimeoutMs);
         }, {"Browser combo box"}},
        {"the session ends", [picker](T& t) {
           t.engine_->manager->stopSession();
           return QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    settle();
                    return !picker(t);
                  }, kTimeoutMs) && keysOnNamedElement();
         }, {"Focus session ended."}},
    };
  }

  // Orca at each outcome a user must hear: a confirmation that opens where
  // the keys were, a length changed on the readout that has the keys, a
  // refusal or result shown in place, and Analytics' goals.
  // What's New, the tour and onboarding's links, from the keys: each new
  // slide or step said as it comes, and a link's Return doing what it says.
  void guidanceOrcaRows() {
    using T = TestScreenReaderBus;
    const auto& slides = KelvoWhatsNew::currentEdition().items;
    // As after an update: over Home, the keys on Next, then slide 1's words;
    // back on slide 1, Tab and Shift+Tab say where the keys stay.
    QTest::newRow("What's New after an update") << QList<OrcaStep>{
        {"it opens over Home", [](T& t) {
           ensurePreset();
           if (!t.activated(t.openMain()) || !t.home()) return false;
           t.whatsNew_ = std::make_unique<KelvoWhatsNewWindowController>(KelvoWhatsNew::currentEdition(), [] {}, *t.clock_);
           t.whatsNew_->present(t.main_->window());
           return t.activated(t.whatsNew_->window()) != nullptr;
         }, {"What's new", "Next", "1 of", slides.value(0).title}},
        {"Return to slide 2", [](T& t) {
           return press(Qt::Key_Return) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return t.whatsNew_->pager().index() == 1;
                  }, kTimeoutMs);
         }, {"2 of", slides.value(1).title}},
        {"Shift+Tab to Back, Space", [](T& t) {
           return press(Qt::Key_Backtab) && press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return t.whatsNew_->pager().index() == 0;
                  }, kTimeoutMs) && keysOnNamedElement();
         }, {"1 of", slides.value(0).title}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"Next"}},
        {"Shift+Tab", [](T&) { return press(Qt::Key_Backtab); }, {"Next"}},
    };
    // The tour's first step on the create button: Next makes a preset, and
    // the second step is said with the keys on its card, where Return goes on.
    const QList<TourStep> steps = TourStep::firstRun();
    QTest::newRow("the tour's first two steps") << QList<OrcaStep>{
        {"the tour starts, no preset yet", [](T& t) {
           for (const FocusSessionPreset& p : SessionStore::shared().sessions()) SessionStore::shared().deleteSession(p.id);
           if (!t.activated(t.openMain()) || !t.home()) return false;
           if (!t.tourUntil([](const TourPhase& phase) { return phase.target == TourTargetID::createPreset; })) return false;
           return focusOn(t.main_->window(), "tourNext") && keysOnNamedElement();
         }, {steps.value(0).copy.title, "Next"}},
        {"Return", [](T& t) {
           return press(Qt::Key_Return) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    settle();
                    if (t.tour_->phase().isResolving()) t.clock_->advance(0.5);
                    return t.tour_->phase().isShowing() && t.tour_->phase().target == TourTargetID::presetRules;
                  }, kTimeoutMs) && keysOnNamedElement();
         }, {steps.value(1).copy.title}, {"Preset name"}},
        {"Return again", [](T& t) {
           return press(Qt::Key_Return) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    settle();
                    if (t.tour_->phase().isResolving()) t.clock_->advance(0.5);
                    return t.tour_->phase().isInactive() ||
                           (t.tour_->phase().isShowing() && t.tour_->phase().target != TourTargetID::presetRules);
                  }, kTimeoutMs);
         }, {"Next"}, {steps.value(1).copy.title}},
    };
    // A link button's Return does what it says, not the step's default action.
    QTest::newRow("onboarding's link buttons by Return") << QList<OrcaStep>{
        {"the welcome step opens, the keys on the sign-in link", [](T& t) {
           QQuickWindow* w = t.activated(t.openOnboarding(KelvoOnboardingFlowStep::welcome));
           return w && focusOn(w, "signInLink");
         }, {"Already have an account? Sign in"}},
        {"Return", [](T& t) {
           return press(Qt::Key_Return) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return t.onboarding_->flowScreen().flow().step() == KelvoOnboardingFlowStep::email;
                  }, kTimeoutMs);
         }, {"Email"}, {"Set up permissions"}},
        {"the log-in step, the keys on Use a different email", [](T& t) {
           KelvoOnboardingFlowView& flow = t.onboarding_->flowScreen().flow();
           flow.setEmail(QStringLiteral("ann@example.com"));
           flow.goTo(KelvoOnboardingFlowStep::loginPassword);
           t.shown(qobject_cast<QQuickWindow*>(t.onboarding_->window()));
           return focusOn(qobject_cast<QQuickWindow*>(t.onboarding_->window()), "differentEmailLink");
         }, {"Use a different email"}},
        {"Return", [](T& t) {
           return press(Qt::Key_Return) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return t.onboarding_->flowScreen().flow().step() == KelvoOnboardingFlowStep::email;
                  }, kTimeoutMs);
         }, {"Email"}, {"Log in"}},
    };
  }

  void outcomeOrcaRows() {
    using T = TestScreenReaderBus;
    const auto presetId = [] { return SessionStore::shared().sessions().first().id.toString(QUuid::WithoutBraces); };
    // From the keys, as a user asks it: the delete button that had them is
    // under the confirmation once it opens.
    QTest::newRow("a delete confirmation from the keys") << QList<OrcaStep>{
        {"Home opens, the keys on a preset's delete", [presetId](T& t) {
           ensurePreset();
           if (!t.activated(t.openMain()) || !t.home()) return false;
           t.home()->focusByKey(QStringLiteral("presetDelete:") + presetId());
           t.clock_->runPending();
           return focusOn(t.main_->window(), "deleteButton") || true;
         }, {"Delete Deep Work"}},
        {"Space", [](T& t) {
           return press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return t.home()->presetList()->property("isDeleteConfirmationShown").toBool();
                  }, kTimeoutMs);
         }, {QStringLiteral("Delete \u201cDeep Work\u201d?"), PresetsTabModel::deleteConfirmMessage(), "Cancel"}, {},
         {QStringLiteral("Delete \u201cDeep Work\u201d?"), PresetsTabModel::deleteConfirmMessage()}},
        {"Escape", [](T& t) {
           return press(Qt::Key_Escape) && QTest::qWaitFor([&] {
                    t.clock_->advance(0.1);  // the card's exit
                    t.shown(t.main_->window());
                    return !t.home()->presetList()->property("isDeleteConfirmationShown").toBool();
                  }, kTimeoutMs);
         }, {"Delete Deep Work"}},
    };
    // Home's duration pop-over from the keys: it opens on the readout, which
    // says the length, and Up's new length is said.
    QTest::newRow("Home's duration pop-over") << QList<OrcaStep>{
        {"Home opens, the keys on the duration", [](T& t) {
           unscheduledPreset();
           if (!t.activated(t.openMain()) || !t.home()) return false;
           t.home()->focusByKey(QStringLiteral("durationMenu"));
           t.clock_->runPending();
           return true;
         }, {"Set session duration"}},
        {"Space", [](T& t) {
           return press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return t.home()->showDurationPicker();
                  }, kTimeoutMs);
         }, {"Duration", QStringLiteral("Duration, ") + DurationChoice::label(90 * 60)}},
        {"Up", [](T&) { return press(Qt::Key_Up); }, {QStringLiteral("Duration, ") + DurationChoice::label(95 * 60)}},
    };
    QTest::newRow("How long?'s readout") << QList<OrcaStep>{
        {"How long? opens, the keys on the readout", [](T& t) {
           unscheduledPreset();
           if (!t.activated(t.openMain()) || !t.home()) return false;
           t.home()->presentExternalPresetStart(SessionStore::shared().sessions().first());
           t.shown(t.main_->window());
           return focusOn(t.main_->window(), "durationReadout");
         }, {QStringLiteral("Duration, ") + DurationChoice::label(90 * 60)}},
        {"Down", [](T&) { return press(Qt::Key_Down); }, {QStringLiteral("Duration, ") + DurationChoice::label(85 * 60)}},
    };
    // "How long?" asked by the status menu while the keys are in the sidebar:
    // cancelled, the keys land on Home's Start Focus, which is said.
    QTest::newRow("How long? cancelled") << QList<OrcaStep>{
        {"Home opens, the keys in the sidebar", [](T& t) {
           unscheduledPreset();
           if (!t.activated(t.openMain()) || !t.home()) return false;
           t.home()->focusByKey(QString());  // no Home control has had them
           return press(Qt::Key_F6);
         }, {"Home"}},
        {"the status menu asks to start Deep Work", [](T& t) {
           NotificationCenter::defaultCenter().post(Notifications::appStartPresetRequested,
                                                    QVariant::fromValue(SessionStore::shared().sessions().first().id));
           return QTest::qWaitFor([&] {
             t.clock_->runPending();
             t.shown(t.main_->window());
             return t.home()->showDurationModal();
           }, kTimeoutMs);
         }, {"Session duration dialog"}},
        {"Escape", [](T& t) {
           return press(Qt::Key_Escape) && QTest::qWaitFor([&] {
                    t.clock_->advance(0.1);  // the card's exit
                    t.shown(t.main_->window());
                    return !t.home()->showDurationModal();
                  }, kTimeoutMs) && (QTest::qWaitFor([&] { return focusNamed(t.main_->window()); }, 2000) || true);
         }, {"Start Focus"}},
    };
    // The session's websites pop-over from the keys: each Tab says the control
    // alone, not the window and the pop-over again.
    QTest::newRow("Tab in the websites pop-over") << QList<OrcaStep>{
        {"a session starts", [](T& t) {
           ensurePreset();
           return t.activated(t.openMain()) && t.startSession();
         }, {"Quick Focus. Active"}},
        {"the pop-over opens on its field", [](T& t) {
           ActiveSessionViewModel* running = t.home()->activeSession();
           running->websitesPopover()->setPresented(true);
           t.shown(t.main_->window());
           return focusOn(t.main_->window(), "websiteEntry");
         }, {"Website"}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"Done"}, {"frame", "dialog"}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"Browser history profiles"}, {"frame", "dialog"}},
        {"Shift+Tab", [](T&) { return press(Qt::Key_Backtab); }, {"Done"}, {"frame", "dialog"}},
        {"Shift+Tab", [](T&) { return press(Qt::Key_Backtab); }, {"Website"}, {"frame", "dialog"}},
        // After a website added, where its result was said.
        {"a website typed and Return", [](T&) { return type(QStringLiteral("c.example")) && press(Qt::Key_Return); },
         {"c.example added"}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"Done"}, {"frame", "dialog"}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"Browser history profiles"}, {"frame", "dialog"}},
        {"Shift+Tab", [](T&) { return press(Qt::Key_Backtab); }, {"Done"}, {"frame", "dialog"}},
        {"Shift+Tab", [](T&) { return press(Qt::Key_Backtab); }, {"Website"}, {"frame", "dialog"}},
    };
    // Opened, a website removed and closed again, all from the keys: Escape
    // after the remove closes the pop-over, and the keys are back on its segment.
    QTest::newRow("Escape after a website removed") << QList<OrcaStep>{
        {"a session with two websites, the keys on its websites", [](T& t) {
           ensurePreset();
           ActiveSessionViewModel* running = t.activated(t.openMain()) ? t.startSession() : nullptr;
           if (!running) return false;
           BlockedWebsitesPopoverModel* popover = running->websitesPopover();
           popover->setPresented(true);
           for (const char* site : {"a.example", "b.example"}) {
             popover->startEntering();
             popover->setDraft(QString::fromLatin1(site));
             popover->submitCurrentWebsite();
           }
           popover->setPresented(false);
           running->setFocusTarget(ActiveSessionViewModel::FocusTarget::activeWebsiteScope);
           return !popover->isPresented() && QTest::qWaitFor([&] {
                    t.shown(t.main_->window());
                    QQuickItem* segment = namedItem(t.main_->window()->contentItem(), QStringLiteral("websitesSegment"));
                    return segment && segment->hasActiveFocus();
                  }, kTimeoutMs);
         }, {"Blocked websites, 2"}},
        // Opened again, it says itself once, and not its last result again.
        // Its keys work once it has come in, as a user hears it.
        {"Space", [](T& t) {
           BlockedWebsitesPopoverModel* popover = t.home()->activeSession()->websitesPopover();
           return press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return popover->isPresented() && popover->focusedTarget() == QLatin1String("field") &&
                           t.popupOpened(popover);
                  }, kTimeoutMs);
         }, {"Blocked websites dialog", "Website"}, {"added"}, {"Blocked websites dialog"}},
        {"Escape, Escape: out of the entry", [](T& t) {
           BlockedWebsitesPopoverModel* popover = t.home()->activeSession()->websitesPopover();
           const bool out = press(Qt::Key_Escape) && press(Qt::Key_Escape) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return !popover->isEntering() && popover->focusedTarget() == QLatin1String("addWebsite");
                  }, kTimeoutMs);
           if (!out)
             qWarning() << "the pop-over stayed: presented" << popover->isPresented() << "entering" << popover->isEntering()
                        << "keys" << popover->keyboardNavigationIsActive() << "focused" << popover->focusedTarget()
                        << "on" << t.main_->window()->activeFocusItem();
           return out;
         }, {"Add website"}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"Browser history profiles"}, {"frame", "dialog"}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"Remove a.example from blocked websites"}, {"frame", "dialog"}},
        {"Space", [](T& t) {
           BlockedWebsitesPopoverModel* popover = t.home()->activeSession()->websitesPopover();
           return press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return !popover->blockedDomains().contains(QStringLiteral("a.example"));
                  }, kTimeoutMs);
         }, {"Remove b.example from blocked websites"}, {"frame"}},
        {"Shift+Tab", [](T&) { return press(Qt::Key_Backtab); }, {"Browser history profiles"}, {"frame", "dialog"}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"Remove b.example from blocked websites"}, {"frame", "dialog"}},
        {"Escape", [](T& t) {
           BlockedWebsitesPopoverModel* popover = t.home()->activeSession()->websitesPopover();
           return press(Qt::Key_Escape) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    t.shown(t.main_->window());
                    QQuickItem* segment = namedItem(t.main_->window()->contentItem(), QStringLiteral("websitesSegment"));
                    return !popover->isPresented() && segment && segment->hasActiveFocus();
                  }, kTimeoutMs);
         }, {"Blocked websites, 1"}},
    };
    // A session that starts without Home's Start Focus is said: the status
    // menu's Quick Focus, over the program's window, and a schedule's.
    QTest::newRow("Quick Focus started from the tray") << QList<OrcaStep>{
        {"Home shown, Quick Focus opened by the keys", [](T& t) {
           unscheduledPreset();
           if (!t.activated(t.openMain()) || !t.home()) return false;
           FocusSessionManager* engine = t.engine_->manager.get();
           return t.openTraySubmenu(QStringLiteral("Quick Focus"), [engine](MenuServices& s) {
             s.startQuickFocusSession = [engine](const QList<QPair<QString, QString>>& apps, qint64 seconds) {
               StatusMenu::startQuickFocus(*engine, apps, seconds);
             };
           }) != nullptr;
         }, {"Chess"}},
        {"Chess ticked, Start Focus pressed", [](T& t) {
           const bool ticked = BusTray::key(Qt::Key_Space, [&] {
             return t.tray_->menu->builder().quickFocusSelectedBundleIDs().contains(QStringLiteral("chess.desktop"));
           });
           const bool reached = ticked && downTo(QStringLiteral("Start Focus"));
           if (!reached) qWarning() << "ticked" << ticked << "reached" << reached;
           return reached && BusTray::key(Qt::Key_Return, [&] {
                    t.clock_->runPending();
                    return t.home()->isSessionRunning();
                  });
         }, {"Quick Focus. Active"}},
    };
    QTest::newRow("a scheduled session starting") << QList<OrcaStep>{
        {"Home opens", [](T& t) {
           unscheduledPreset();
           return t.activated(t.openMain()) && t.home();
         }, {"Kelvo"}},
        {"the schedule starts Deep Work", [](T& t) {
           const FocusSessionPreset preset = SessionStore::shared().sessions().first();
           return t.engine_->manager->startSessionFromPreset(preset, 3600, false,
                                                            FocusSessionManager::SessionStartOrigin::schedule(QUuid::createUuid())) &&
                  QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return t.home()->isSessionRunning();
                  }, kTimeoutMs);
         }, {"Deep Work. Active", "remaining"}},
    };
    // A schedule's start away from Home is said where the user is; with the
    // window closed nothing is said, and reopening the window says where the
    // keys are (on the session's Pause).
    const auto scheduleStartsDeepWork = [](T& t) {
      const FocusSessionPreset preset = SessionStore::shared().sessions().first();
      FocusSessionManager& engine = *t.engine_->manager;
      return engine.startSessionFromPreset(preset, 3600, false,
                                           FocusSessionManager::SessionStartOrigin::schedule(QUuid::createUuid())) &&
             QTest::qWaitFor([&] {
               t.clock_->runPending();
               return engine.currentState() == FocusSessionManager::State::active;
             }, kTimeoutMs);
    };
    for (const char* page : {"Analytics", "Schedule"})
      QTest::addRow("a scheduled start on %s", page) << QList<OrcaStep>{
          {"Home opens", [](T& t) {
             unscheduledPreset();
             return t.activated(t.openMain()) && t.home();
           }, {"Kelvo"}},
          {QStringLiteral("%1 shown, the schedule starts Deep Work").arg(QLatin1String(page)),
           [page = QString::fromLatin1(page), scheduleStartsDeepWork](T& t) {
             if (page == QLatin1String("Analytics")) t.navigation().showAnalytics();
             else t.navigation().showSchedule();
             t.shown(t.main_->window());
             t.orcaCaughtUp();
             return scheduleStartsDeepWork(t);
           }, {"Deep Work. Active", "remaining"}},
      };
    QTest::newRow("a scheduled start with the window closed") << QList<OrcaStep>{
        {"Home opens", [](T& t) {
           unscheduledPreset();
           return t.activated(t.openMain()) && t.home();
         }, {"Kelvo"}},
        {"the window closed, the schedule starts Deep Work, the window opened again",
         [scheduleStartsDeepWork](T& t) {
           t.main_->window()->hide();
           if (!QTest::qWaitFor([&] { return !t.main_->window()->isVisible(); }, kTimeoutMs)) return false;
           const qsizetype closed = t.orca_->mark();
           if (!scheduleStartsDeepWork(t)) return false;
           t.orcaCaughtUp();
           if (const QStringList said = t.orca_->saidSince(closed); !said.isEmpty()) {
             qWarning().noquote() << "said for the closed window:" << said.join(QStringLiteral(" | "));
             return false;
           }
           // Brought forward by no key of the user's in it: the keys rest on the
           // clock, which acts on nothing, and it says the time left.
           t.main_->showWindow();
           return t.activated(t.main_->window()) && keysOnNamedElement();
         }, {"left"}, {"Deep Work. Active", "Pause push button"}, {"left"}},
    };
    // A scheduled start the engine refuses is said where the user is, with its
    // reason, once (the engine renews the refusal at every evaluation); with
    // the window closed nothing is said.
    const QString scheduleRefusal = QStringLiteral("Deep Work schedule didn't start. ") + refusalReason();
    QTest::newRow("a refused scheduled start on Analytics") << QList<OrcaStep>{
        {"Home opens", [](T& t) {
           unscheduledPreset();
           return t.activated(t.openMain()) && t.home();
         }, {"Kelvo"}},
        {"Analytics shown, the schedule's start of Deep Work is refused", [](T& t) {
           t.navigation().showAnalytics();
           t.shown(t.main_->window());
           t.orcaCaughtUp();
           if (!t.scheduleRefused()) return false;
           // Tried again a quarter of a minute later, and refused again.
           t.clock_->advance(PresetScheduleManager::kEvaluationInterval + 1);
           t.clock_->runPending();
           return true;
         }, {scheduleRefusal}, {}, {"schedule didn't start"}},
    };
    QTest::newRow("a scheduled start skipped for the user's session") << QList<OrcaStep>{
        {"a session of the user's runs", [](T& t) {
           unscheduledPreset();
           return t.activated(t.openMain()) && t.startSession();
         }, {"Pause"}},
        {"Analytics shown, the schedule's slot for Deep Work comes", [](T& t) {
           t.navigation().showAnalytics();
           t.shown(t.main_->window());
           t.orcaCaughtUp();
           return t.scheduleRefused(true);
         }, {"Deep Work schedule skipped", "a manual session was running"}},
    };
    QTest::newRow("a refused scheduled start with the window closed") << QList<OrcaStep>{
        {"Home opens", [](T& t) {
           unscheduledPreset();
           return t.activated(t.openMain()) && t.home();
         }, {"Kelvo"}},
        {"the window closed, the schedule's start of Deep Work refused, the window opened again from the tray", [](T& t) {
           t.main_->window()->hide();
           if (!QTest::qWaitFor([&] { return !t.main_->window()->isVisible(); }, kTimeoutMs)) return false;
           const qsizetype closed = t.orca_->mark();
           if (!t.scheduleRefused()) return false;
           t.orcaCaughtUp();
           if (const QStringList said = t.orca_->saidSince(closed); !said.isEmpty()) {
             qWarning().noquote() << "said for the closed window:" << said.join(QStringLiteral(" | "));
             return false;
           }
           // As the tray's Open does: the program brings its window forward.
           KeyHold::shared().programMoves();
           t.main_->showWindow();
           return t.activated(t.main_->window()) != nullptr;
         }, {"Home"}, {"schedule didn't start"}},
    };
    // On the Schedule tab the refused schedule's row shows why; Tab reaches it
    // from the row's last control before it.
    QTest::newRow("a refused scheduled start's reason by Tab") << QList<OrcaStep>{
        {"Schedule opens, the schedule's start refused, the keys on the row's end handle", [](T& t) {
           unscheduledPreset();
           if (!t.activated(t.openMain())) return false;
           t.navigation().showSchedule();
           QQuickWindow* w = t.shown(t.main_->window());
           if (!t.scheduleRefused()) return false;
           QQuickItem* line = nullptr;
           if (!QTest::qWaitFor([&] {
                 t.clock_->runPending();
                 line = namedItem(w->contentItem(), QStringLiteral("failureLine"));
                 return line && line->isVisible();
               }, kTimeoutMs))
             return false;
           return focusOn(w, "endThumb");
         }, {"End time"}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {refusalReason()}},
    };
    // The recorder with a combination bound to another action: refused in
    // the recorder and said, never run; a press without Ctrl or Alt refused
    // twice is said twice; the keys come back to the row's keys, said with
    // the new combination once, and the result (here, the test's desktop
    // without global keys, the registration's refusal).
    QTest::newRow("the recorder, a combination bound elsewhere") << QList<OrcaStep>{
        {"the Pause / Resume recorder opens", [](T& t) {
           if (!t.openShortcutRecorder(1)) return false;
           return HotkeyManager::shared().updateBinding(HotkeyManager::Action::startSession,
                                                        {40, HotkeyManager::kCommand | HotkeyManager::kOption});
         }, {"Record Pause / Resume shortcut"}},
        {"K", [](T&) { return press(Qt::Key_K); }, {HotkeyManager::kNeedsModifierMessage}},
        {"Shift+K", [](T&) { return press(Qt::Key_K, Qt::ShiftModifier); }, {HotkeyManager::kNeedsModifierMessage}},
        {"Ctrl+Alt+K, Start Session's", [](T& t) {
           return press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier) &&
                  t.engine_->manager->currentState() == FocusSessionManager::State::idle;
         }, {"That shortcut is already assigned to Start Session.", "Change Pause / Resume shortcut"}, {},
         {"already assigned"}},
        {"the recorder again, Ctrl+Alt+J", [](T& t) {
           QQuickWindow* w = t.main_->window();
           QQuickItem* label = namedItem(w->contentItem(), QStringLiteral("shortcutLabel_1"));
           QAccessibleInterface* element = label ? QAccessible::queryAccessibleInterface(label) : nullptr;
           if (!element || !element->actionInterface()) return false;
           element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
           if (!QTest::qWaitFor([&] {
                 QQuickItem* capture = namedItem(w->contentItem(), QStringLiteral("shortcutCapture"));
                 return capture && capture->hasActiveFocus();
               }, kTimeoutMs))
             return false;
           t.orcaCaughtUp();
           return press(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
         }, {"Change Pause / Resume shortcut", "Ctrl Alt J", HotkeyManager::kHandlerFailedMessage}, {},
         {"Ctrl Alt J"}},
    };
    // The recorder's refusal, then the Shortcuts page's status line.
    QTest::newRow("the shortcut recorder") << QList<OrcaStep>{
        {"the recorder opens", [](T& t) { return t.openShortcutRecorder(); }, {"Record Start Session shortcut"}},
        {"K alone", [](T&) { return press(Qt::Key_K); }, {HotkeyManager::kNeedsModifierMessage}, {},
         {HotkeyManager::kNeedsModifierMessage}},
        {"Ctrl+Shift+P, Pause's", [](T&) { return press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier); },
         {"That shortcut is already assigned to Pause / Resume."}, {},
         {"That shortcut is already assigned to Pause / Resume."}},
    };
    // The recorder in the program's own window, its main menu keys on: a
    // menu's combination, with Shift or not, is the recorder's, recorded and
    // said there; it neither quits, goes full screen nor closes the window.
    const auto recorderTakes = [](Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& said) {
      return QList<OrcaStep>{
          {"the Stop Session recorder opens", [](T& t) {
             QQuickWindow* w = t.activated(t.openMainThroughShell());
             if (!w) return false;
             t.delegate_->configureMainMenu();
             HotkeyManager::shared().resetToDefaults();
             t.delegate_->mainWindowController()->navigationModel().showSettings(KelvoSettingsRoute::shortcuts);
             t.shown(w);
             QQuickItem* label = namedItem(w->contentItem(), QStringLiteral("shortcutLabel_2"));
             QAccessibleInterface* element = label ? QAccessible::queryAccessibleInterface(label) : nullptr;
             if (!element || !element->actionInterface()) return false;
             element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
             return QTest::qWaitFor([&] {
               t.shown(w);
               QQuickItem* capture = namedItem(w->contentItem(), QStringLiteral("shortcutCapture"));
               return capture && capture->hasActiveFocus();
             }, kTimeoutMs);
           }, {"Record Stop Session shortcut"}},
          {said, [key, modifiers](T& t) {
             QWindow* w = t.delegate_->mainWindowController()->window();
             return press(key, modifiers) && t.shell_->quits == 0 && w->isVisible() &&
                    w->windowStates() == Qt::WindowNoState;
           }, {"Change Stop Session shortcut", said}, {}, {said}},
      };
    };
    QTest::newRow("the recorder takes Ctrl+Shift+Q, not Quit")
        << recorderTakes(Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("Ctrl Shift Q"));
    QTest::newRow("the recorder takes Ctrl+F, not Full Screen")
        << recorderTakes(Qt::Key_F, Qt::ControlModifier, QStringLiteral("Ctrl F"));
    QTest::newRow("the recorder takes Ctrl+W, not Close Window")
        << recorderTakes(Qt::Key_W, Qt::ControlModifier, QStringLiteral("Ctrl W"));
    QTest::newRow("Open at Login refused") << QList<OrcaStep>{
        {"General opens, the keys on Open at Login", [](T& t) {
           t.keptLoginItem_ = std::make_shared<RefusingLoginItem>();
           LoginItem::setShared(t.keptLoginItem_);
           QQuickWindow* w = t.activated(t.openMain());
           if (!w) return false;
           t.navigation().showSettings(KelvoSettingsRoute::general);
           t.shown(w);
           QQuickItem* row = namedItem(w->contentItem(), QStringLiteral("openAtLoginRow"));
           QQuickItem* toggle = row ? namedItem(row, QStringLiteral("KelvoSettingsToggle"), true) : nullptr;
           if (!toggle) return false;
           toggle->forceActiveFocus(Qt::TabFocusReason);
           return toggle->hasActiveFocus();
         }, {"Open Kelvo at login"}},
        {"Space", [](T&) { return press(Qt::Key_Space); }, {"Could not enable Open at Login."}, {},
         {"Could not enable Open at Login."}},
    };
    // Onboarding's "Get started" with a login item that refuses: why the step
    // did not go on is said, the keys still on the button.
    QTest::newRow("onboarding's Get started, Open at Login refused") << QList<OrcaStep>{
        {"the preferences step opens", [](T& t) {
           t.onboarding_ = std::make_unique<OnboardingFlowWindow>(QStringLiteral("Kelvo"), KelvoOnboardingAccount{},
                                                                  *t.clock_, laterStepsSystem());
           t.onboarding_->showCentered();
           if (!t.activated(qobject_cast<QQuickWindow*>(t.onboarding_->window()))) return false;
           t.onboarding_->flowScreen().flow().goTo(KelvoOnboardingFlowStep::preferences);
           return true;
         }, {"Open Kelvo at Login", "Finish setup"}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"Share product analytics"}},
        {"Tab again", [](T&) { return press(Qt::Key_Tab); }, {"Get started"}},
        {"Get started pressed", [](T&) { return press(Qt::Key_Space); }, {"Could not enable Open at Login."}, {},
         {"Could not enable Open at Login."}},
    };
    // Support's send, from the keys on Send to the answer, and a reply address refused as the keys leave it.
    static HeldSupport held;
    const QString sent = QStringLiteral("Sent. We'll reply to ann@example.com.");
    QTest::newRow("Support, a message sent") << QList<OrcaStep>{
        {"the form ready, the keys on Send", [](T& t) {
           return t.supportPageWith(&held) && focusOn(t.main_->window(), "supportSendButton");
         }, {"Send"}},
        // While the service has it the page says so, the keys waiting on the page's row.
        {"Space", [](T& t) {
           t.orcaCaughtUp();
           return press(Qt::Key_Space) && QTest::qWaitFor([&] { return !held.sent.isEmpty(); }, kTimeoutMs) &&
                  t.keysOnNamedElement();
         }, {QStringLiteral("Sending\u2026")}, {}, {QStringLiteral("Sending\u2026")}},
        {"the service takes it", [](T&) {
           held.pending.finish(SupportMessageWireResponse{true});
           return true;
         }, {sent}, {}, {sent}},
    };
    const KelvoSupabaseError refusal = KelvoSupabaseError::of(KelvoSupabaseError::Case::missingConfiguration);
    QTest::newRow("Support, a send failed") << QList<OrcaStep>{
        {"the form ready, the keys on Send", [](T& t) {
           held.sent.clear();
           return t.supportPageWith(&held) && focusOn(t.main_->window(), "supportSendButton");
         }, {"Send"}},
        {"Space, and the service refuses", [refusal](T&) {
           if (!press(Qt::Key_Space) || !QTest::qWaitFor([&] { return !held.sent.isEmpty(); }, kTimeoutMs)) return false;
           held.pending.finish(refusal);
           return true;
         }, {KelvoSupport::failureMessage(refusal)}, {}, {KelvoSupport::failureMessage(refusal)}},
    };
    QTest::newRow("Support, a reply address refused") << QList<OrcaStep>{
        {"the keys in the reply address", [](T& t) {
           return t.supportPageWith(&held) && focusOn(t.main_->window(), "supportReplyField");
         }, {"Reply to"}},
        {"an address typed, Tab", [](T& t) {
           QQuickItem* field = namedItem(t.main_->window()->contentItem(), QStringLiteral("supportReplyField"));
           if (!field) return false;
           field->setProperty("text", QString());
           return type(QStringLiteral("ann@")) && press(Qt::Key_Tab);
         }, {"Enter a valid email address."}, {}, {"Enter a valid email address."}},
    };
    // The Topic picker from the keys: named by its label, its topic said after it, no text of its own.
    QTest::newRow("Support's Topic picker") << QList<OrcaStep>{
        {"the form ready, the keys on Topic", [](T& t) {
           return t.supportPageWith(&held) && focusOn(t.main_->window(), "supportTopicPicker");
         }, {"Topic combo box", "Question"}, {"editable", "text"}},
    };
    // Settings closed from the keys: they come back to a control of the page under it, which is said.
    QTest::newRow("Settings closed") << QList<OrcaStep>{
        {"Settings opens over Home", [](T& t) {
           ensurePreset();
           if (!t.activated(t.openMain()) || !t.home()) return false;
           t.navigation().showSettings(KelvoSettingsRoute::general);
           t.shown(t.main_->window());
           return keysOnNamedElement();
         }, {"Settings dialog"}},
        {"Escape", [](T& t) {
           return press(Qt::Key_Escape) && QTest::qWaitFor([&] {
                    t.shown(t.main_->window());
                    return t.navigation().tab() != KelvoAppNavigationModel::settings;
                  }, kTimeoutMs) && keysOnNamedElement();
         }, {"button"}},
    };
    // Reset to Defaults from the keys: what it did is said.
    QTest::newRow("Shortcuts reset to their defaults") << QList<OrcaStep>{
        {"Shortcuts opens, the keys on Reset to Defaults", [](T& t) {
           HotkeyManager::shared().resetToDefaults();
           if (!t.activated(t.openMain())) return false;
           t.navigation().showSettings(KelvoSettingsRoute::shortcuts);
           t.shown(t.main_->window());
           return focusOn(t.main_->window(), "resetShortcutsButton");
         }, {"Reset to Defaults"}},
        {"Space", [](T&) { return press(Qt::Key_Space) && keysOnNamedElement(); },
         {"All shortcuts were reset to their defaults."}, {}, {"All shortcuts were reset to their defaults."}},
    };
    // The tray menu's changes under the keys: Orca says nothing of a change
    // to the menu item it is on, so the item is said again, whole.
    QTest::newRow("the tray's Quick Focus tick") << QList<OrcaStep>{
        {"Quick Focus opened by the keys", [](T& t) { return t.openTraySubmenu(QStringLiteral("Quick Focus")) != nullptr; },
         {"Chess", "not checked"}, {"Chess checked"}},
        {"Space ticks it", [](T& t) {
           return BusTray::key(Qt::Key_Space, [&] {
             return t.tray_->menu->builder().quickFocusSelectedBundleIDs().contains(QStringLiteral("chess.desktop"));
           });
         }, {"Chess checked"}, {"not checked"}},
        {"Space unticks it", [](T& t) {
           return BusTray::key(Qt::Key_Space, [&] {
             return !t.tray_->menu->builder().quickFocusSelectedBundleIDs().contains(QStringLiteral("chess.desktop"));
           });
         }, {"Chess", "not checked"}, {"Chess checked"}},
    };
    // Quick Focus's websites from the keys: a website added is said, and one
    // removed says which; the keys stay in the submenu.
    const auto quickFocusDomains = [](T& t) { return t.tray_->world.domains; };
    QTest::newRow("the tray's Quick Focus websites") << QList<OrcaStep>{
        {"Quick Focus opened by the keys, Down to its website field", [](T& t) {
           return t.openTraySubmenu(QStringLiteral("Quick Focus")) != nullptr && downTo(QStringLiteral("Website"));
         }, {"Website"}},
        {"a website typed and Return", [quickFocusDomains](T& t) {
           QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("example.com"));
           return BusTray::key(Qt::Key_Return, [&] { return quickFocusDomains(t).contains(QStringLiteral("example.com")); });
         }, {"example.com added"}},
        {"Down to news.example, Space", [quickFocusDomains](T& t) {
           t.orcaCaughtUp();
           return downTo(QStringLiteral("news.example")) &&
                  BusTray::key(Qt::Key_Space, [&] { return !quickFocusDomains(t).contains(QStringLiteral("news.example")); });
         }, {"news.example removed"}},
    };
    // Out of a submenu by Escape or Left: the keys are back on its item in the menu above, which is said.
    for (const auto& [name, key] : {std::pair{"Escape", Qt::Key_Escape}, std::pair{"Left", Qt::Key_Left}}) {
      QTest::addRow("out of the tray's submenu by %s", name) << QList<OrcaStep>{
          {"Quick Focus opened by the keys", [](T& t) { return t.openTraySubmenu(QStringLiteral("Quick Focus")) != nullptr; },
           {"Chess"}},
          {name, [key](T& t) {
             auto* quick = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             return BusTray::key(key, [&] { return quick && !quick->isVisible(); }) &&
                    QApplication::activePopupWidget() == &t.tray_->menu->menu();
           }, {"Quick Focus"}},
      };
    }
    QTest::newRow("the tray's volume") << QList<OrcaStep>{
        {"Background Sounds opened by the keys", [](T& t) {
           return t.openTraySubmenu(QStringLiteral("Background Sounds")) != nullptr;
         }, {"Background sounds volume", "55 percent"}},
        {"Left", [](T& t) {
           return BusTray::key(Qt::Key_Left, [&] { return qAbs(t.tray_->sounds.volume() * 100 - 50) < 0.1; });
         }, {"50 percent"}},
        {"Right", [](T& t) {
           return BusTray::key(Qt::Key_Right, [&] { return qAbs(t.tray_->sounds.volume() * 100 - 55) < 0.1; });
         }, {"55 percent"}},
    };
    // A schedule turned off from the keys: its row's status and the count
    // under the title change in place, and are said where the keys stay.
    QTest::newRow("a schedule turned off") << QList<OrcaStep>{
        {"Schedule opens, the keys on the switch", [](T& t) {
           if (!addSchedule() || !t.activated(t.openMain())) return false;
           t.navigation().showSchedule();
           t.shown(t.main_->window());
           return focusOn(t.main_->window(), "activeSwitch");
         }, {"Deep Work schedule active"}},
        {"Space", [](T&) { return press(Qt::Key_Space); }, {"Inactive, No active schedules"}},
    };
    // Analytics' weekly goal from the keys: each press says the new goal; at
    // its bound the stepper is disabled and the keys go to the other one.
    QTest::newRow("Analytics' weekly goal") << QList<OrcaStep>{
        {"Analytics opens, the keys on Increase weekly goal", [](T& t) {
           if (!t.analyticsWithWeeklyGoal(38)) return false;
           QQuickItem* row = namedItem(t.main_->window()->contentItem(), QStringLiteral("weeklyGoalRow"));
           QQuickItem* plus = row ? namedItem(row, QStringLiteral("increaseButton")) : nullptr;
           if (!plus) return false;
           plus->forceActiveFocus(Qt::TabFocusReason);
           return plus->hasActiveFocus();
         }, {"Increase weekly goal", "Weekly goal, 38h"}},
        {"Space", [](T&) { return press(Qt::Key_Space); }, {"Weekly goal, 39h", "of 39h"}},
        {"Space to the bound", [](T&) { return press(Qt::Key_Space); }, {"Decrease weekly goal", "Weekly goal, 40h"}},
    };
  }
  // Analytics shown over a recorded history, the weekly goal at `hours`.
  KelvoAnalyticsViewModel* analyticsWithWeeklyGoal(int hours) {
    static bool recorded = false;
    if (!std::exchange(recorded, true)) FocusHistoryYear::record(FocusHistoryManager::shared(), clock_->now(), 21);
    QQuickWindow* w = activated(openMain());
    if (!w) return nullptr;
    navigation().showAnalytics();
    shown(w);
    auto* figures = qobject_cast<KelvoAnalyticsViewModel*>(objectIn(w, "KelvoAnalyticsViewModel"));
    if (!figures) return nullptr;
    figures->adjustWeeklyGoal(hours - figures->weeklyGoalHours());
    shown(w);
    return figures->weeklyGoalHours() == hours ? figures : nullptr;
  }

 private slots:
  void initTestCase() {
    if (qEnvironmentVariableIsSet(kMissing)) KELVO_MISSING(qEnvironmentVariable(kMissing));
    Clock::setShared(clock_);
    UserDefaults::setStandard(std::make_shared<InMemoryUserDefaults>());
    Keychain::setShared(std::make_shared<InMemoryKeychain>());
    Accessibility::setShared(std::make_shared<FakeAccessibility>());
    FirstRunTourController::Collaborators c;
    c.steps = TourStep::firstRun();
    c.defaults = &tourDefaults_;
    tourPanel_ = TourMenuBarPanel::live();
    c.menuBarIconFrame = [] { return std::optional<QRectF>(QRectF(1180, 0, 22, 22)); };
    c.menuBarPresenter = tourPanel_.get();
    c.clock = clock_.get();
    c.track = [](const AnalyticsEvent&) {};
    c.center = &tourCenter_;
    c.isMainWindow = [this](QWindow* w) { return main_ && w == main_->window(); };
    tour_ = std::make_unique<FirstRunTourController>(std::move(c));
    FirstRunTourController::setShared(tour_.get());
    BrowserInstallations::setShared(browsers_);
    BrowserScriptHost::setShared(scriptHost_);
    engine_ = std::make_unique<Fixture>();
    // Qt's bridge turns on as it finds the bus's screen reader.
    QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(), "no screen reader seen on the accessibility bus", kTimeoutMs);
  }
  void cleanupTestCase() {
    orca_.reset();
    main_.reset();
    onboarding_.reset();
    FirstRunTourController::setShared(nullptr);
    tour_.reset();
    tourPanel_.reset();
    engine_.reset();
    Accessibility::setShared(nullptr);
  }
  // Debian's Orca itself, over this desktop's bus, at each step of a
  // user's tasks: it must say what the step shows, and not what it must not.
  void orcaSpeaks_data() {
    QTest::addColumn<QList<OrcaStep>>("steps");
    using T = TestScreenReaderBus;
    const auto welcome = [](T& t) { return t.activated(t.openOnboarding(KelvoOnboardingFlowStep::welcome)); };
    QTest::newRow("onboarding") << QList<OrcaStep>{
        {"the welcome step opens", welcome, {"Welcome to Kelvo"}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"Let's go", "button"}},
        {"Let's go pressed", [](T&) { return press(Qt::Key_Space); }, {"Continue", "button"}},
        {"Continue pressed", [](T&) { return press(Qt::Key_Space); }, {"Open Kelvo at Login", "check box"}},
    };
    QTest::newRow("onboarding, signing in") << QList<OrcaStep>{
        {"the e-mail step opens", [](T& t) { return t.activated(t.openOnboarding(KelvoOnboardingFlowStep::email)); },
         {"Email"}, {"read only"}},
    };
    // A field says what it holds as it takes the keys.
    QTest::newRow("a field's value") << QList<OrcaStep>{
        {"the e-mail step opens", [](T& t) { return t.activated(t.openOnboarding(KelvoOnboardingFlowStep::email)); },
         {"Email"}},
        {"an e-mail typed, then Tab", [](T&) { return type(QStringLiteral("a@b.co")) && press(Qt::Key_Tab); },
         {"link"}},
        {"Shift+Tab back to it", [](T&) { return press(Qt::Key_Backtab, Qt::ShiftModifier); },
         {"Email text", "a@b.co"}},
    };
    // A typed password is never said: not a character the caret passes, not
    // the selection (Orca says how many mask characters are selected).
    QTest::newRow("a password") << QList<OrcaStep>{
        {"the log-in step opens", [](T& t) {
           QQuickWindow* w = t.activated(t.openOnboarding(KelvoOnboardingFlowStep::loginPassword));
           return w && QTest::qWaitFor([&] { return focusOnField(w, QStringLiteral("Password")); }, kTimeoutMs);
         }, {"Password", "password text", "Log in to Kelvo"}},
        {"a password typed, Home, Right, Right, Shift+End", [](T&) {
           return type(QStringLiteral("hunter2")) && press(Qt::Key_Home) && press(Qt::Key_Right) &&
                  press(Qt::Key_Right) && press(Qt::Key_End, Qt::ShiftModifier);
         }, {"selected"}, {"hunter", "unter", "nter", "^h", "^u", "^n"}},
    };
    QTest::newRow("making a preset") << QList<OrcaStep>{
        {"Home opens", [](T& t) {
           ensurePreset();
           return t.activated(t.openMain()) && t.home();
         }, {"Kelvo"}},
        // As "Create preset" does when pressed.
        {"Create preset", [](T& t) {
           t.home()->openPresetEditorForNew();
           return true;
         }, {"Preset name"}, {"read only"}},
    };
    QTest::newRow("a website error") << QList<OrcaStep>{
        websiteDialogOpens({"read only", "dialog dialog"}),
        {"a wrong website added", [](T&) { return type(QStringLiteral("not a site")) && press(Qt::Key_Return); },
         {"Enter a valid website, such as example.com."}},
    };
    QTest::newRow("a websites pop-over error") << QList<OrcaStep>{
        {"the session's websites pop-over opens to add one", [](T& t) {
           ensurePreset();
           ActiveSessionViewModel* running = t.activated(t.openMain()) ? t.startSession() : nullptr;
           if (!running) return false;
           running->websitesPopover()->setPresented(true);
           running->websitesPopover()->startEntering();
           // One website already blocked in this session.
           running->websitesPopover()->setDraft(QStringLiteral("news.example"));
           running->websitesPopover()->submitCurrentWebsite();
           return running->websitesPopover()->message().isEmpty();
         }, {"Website"}, {"read only"}},
        {"a blocked website added", [](T&) { return type(QStringLiteral("news.example")) && press(Qt::Key_Return); },
         {"news.example is already blocked."}},
    };
    QTest::newRow("a sign-in error") << QList<OrcaStep>{
        {"the sign-in card opens", [](T& t) {
           if (!t.activated(t.openMain())) return false;
           t.presentUnconfiguredSignIn();
           t.shown(t.main_->window());
           return focusOn(t.main_->window(), "input");
         }, {"Email"}, {"read only"}},
        {"an e-mail sent", [](T&) { return type(QStringLiteral("ann@example.com")) && press(Qt::Key_Return); },
         {"Sign-in is not configured."}},
    };
    // The sign-in card from Support's Sign In: its title said with its field;
    // typing says no empty notification; Escape takes the keys back to Sign In,
    // and the Account page, shown by the program, says its lines once.
    QTest::newRow("the sign-in card from Support") << QList<OrcaStep>{
        {"Support settings open, the keys on Sign In", [](T& t) {
           QQuickWindow* w = t.activated(t.openMainThroughShell());
           if (!w) return false;
           t.delegate_->mainWindowController()->navigationModel().showSettings(KelvoSettingsRoute::support);
           t.shown(w);
           return QTest::qWaitFor([&] { return focusOn(w, "supportSignIn"); }, kTimeoutMs);
         }, {"Sign In"}},
        {"Space", [](T& t) {
           return press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    QQuickWindow* w = t.delegate_->mainWindowController()->window();
                    QQuickItem* keys = w->activeFocusItem();
                    return keys && keys->objectName() == QLatin1String("input");
                  }, kTimeoutMs);
         }, {"Sign in to Kelvo", "Email"}},
        {"an e-mail begun, then Tab", [](T&) { return type(QStringLiteral("ann@")) && press(Qt::Key_Tab); },
         {"Terms"}, {"notification."}},
        // Closed, the card leaves for the Account page, which is said once.
        {"Escape", [](T& t) {
           KelvoAppNavigationModel& navigation = t.delegate_->mainWindowController()->navigationModel();
           return press(Qt::Key_Escape) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return !navigation.authenticationViewController() &&
                           navigation.settingsRoute() == KelvoSettingsRoute::account;
                  }, kTimeoutMs);
         }, {"Account & access"}, {}, {"Account & access"}},
    };
    // The card's next step: its title said once, as the keys go to its field.
    QTest::newRow("the sign-in card's code step") << QList<OrcaStep>{
        {"the sign-in card opened from Support's Sign In", [](T& t) {
           QQuickWindow* w = t.activated(t.openMainThroughShell());
           if (!w) return false;
           t.delegate_->mainWindowController()->navigationModel().showSettings(KelvoSettingsRoute::support);
           t.shown(w);
           if (!QTest::qWaitFor([&] { return focusOn(w, "supportSignIn"); }, kTimeoutMs)) return false;
           return press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    QQuickItem* keys = w->activeFocusItem();
                    return keys && keys->objectName() == QLatin1String("input");
                  }, kTimeoutMs);
         }, {"Sign in to Kelvo", "Email"}},
        {"an e-mail typed, Return", [](T& t) {
           return type(QStringLiteral("ann@example.com")) && press(Qt::Key_Return) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return t.signIn_ && t.signIn_->flow().step() == KelvoOnboardingFlowStep::signInCode;
                  }, kTimeoutMs);
         // The hint that shows while the address is not yet whole has gone by
         // the time Orca comes to it: said with its words, never bare.
         }, {"Check your email"}, {"^notification."}, {"Check your email"}},
    };
    // An app taken away: the program comes forward over it, and the block
    // toast (a window that never takes the keys) says why as it shows.
    QTest::newRow("an app taken away") << QList<OrcaStep>{
        {"a session runs and a block toast shows", [](T& t) {
           ensurePreset();
           if (!t.activated(t.openMain()) || !t.startSession()) return false;
           BlockFeedbackHUDController::Environment env = BlockFeedbackHUDController::liveEnvironment();
           env.isSuppressed = [] { return false; };
           env.prefersDark = [] { return false; };  // not the desktop's settings portal
           // One for the process, as the program's: its fades outlive the row.
           static BlockFeedbackHUDController* hud = new BlockFeedbackHUDController(*t.clock_, env);
           hud->show(BlockFeedbackPresentation{QStringLiteral("Chromium Web Browser is blocked \u00b7 52:28 left"),
                                               std::nullopt});
           return true;
         }, {"Chromium Web Browser is blocked"}, {}, {"Chromium Web Browser is blocked"}},
    };
    QTest::newRow("a delete confirmation") << QList<OrcaStep>{
        {"Home opens", [](T& t) {
           ensurePreset();
           return t.activated(t.openMain()) && t.home();
         }, {"Kelvo"}},
        {"Delete asked", [](T& t) {
           const QString id = SessionStore::shared().sessions().first().id.toString(QUuid::WithoutBraces);
           return QMetaObject::invokeMethod(t.home()->presetList(), "requestDelete", Q_ARG(QString, id));
         }, {QStringLiteral("Delete \u201cDeep Work\u201d?"), PresetsTabModel::deleteConfirmMessage(), "Cancel"}, {},
         {QStringLiteral("Delete \u201cDeep Work\u201d?"), PresetsTabModel::deleteConfirmMessage()}},
    };
    // A confirmation of Home's: its question and message said once each, with the button that has the keys.
    const QString resetMessage =
        QStringLiteral("Kelvo will preserve quarantined recovery data and create a new empty preset store.");
    QTest::newRow("a reset confirmation") << QList<OrcaStep>{
        {"Home opens", [](T& t) {
           ensurePreset();
           return t.activated(t.openMain()) && t.home();
         }, {"Kelvo"}},
        {"the reset asked", [](T& t) {
           t.home()->setShowStorageResetConfirmation(true);
           return true;
         }, {"Reset unreadable preset storage?", resetMessage, "Cancel"}, {},
         {"Reset unreadable preset storage?", resetMessage}},
    };
    // A page picked from the sidebar by the keys, which stay on its row: the page is said.
    const auto spaceOpens = [](KelvoAppNavigationModel::Tab tab) {
      return [tab](T& t) {
        return press(Qt::Key_Space) && QTest::qWaitFor([&] {
                 t.clock_->runPending();
                 return t.navigation().tab() == tab;
               }, kTimeoutMs);
      };
    };
    QTest::newRow("the sidebar") << QList<OrcaStep>{
        {"Home opens", [](T& t) {
           ensurePreset();
           return t.activated(t.openMain()) && t.home();
         }, {"Kelvo"}},
        {"F6", [](T&) { return press(Qt::Key_F6); }, {"Home"}},
        {"Down", [](T&) { return press(Qt::Key_Down); }, {"Schedule"}},
        {"Space", spaceOpens(KelvoAppNavigationModel::schedule), {"Schedule"}},
        {"Down to Analytics", [](T&) { return press(Qt::Key_Down); }, {"Analytics"}},
        {"Space on Analytics", spaceOpens(KelvoAppNavigationModel::analytics), {"notification Analytics"}},
        {"Up Up to Home", [](T&) { return press(Qt::Key_Up) && press(Qt::Key_Up); }, {"Home"}},
        {"Space on Home", spaceOpens(KelvoAppNavigationModel::focus), {"notification Home"}},
    };
    // Choose apps from the keys: Apply or Escape leaves them, and what Orca
    // says, on the control that opened it, not on a bare panel, nor on the
    // chooser's notification said again as the chooser goes.
    const auto chooser = [](T& t) {
      return qobject_cast<KelvoAddAppsModel*>(objectIn(t.main_->window(), "KelvoAddAppsModel"));
    };
    const QList<OrcaStep> chooserTicked{
        {"a new preset, the keys on Add app", [](T& t) {
           ensurePreset();
           if (!t.activated(t.openMain()) || !t.home()) return false;
           t.home()->openPresetEditorForNew();
           t.shown(t.main_->window());
           t.home()->focusByKey(QStringLiteral("addBlockedApp"));
           t.clock_->runPending();
           return true;
         }, {"Add app"}},
        {"Space", [chooser](T& t) {
           return press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    KelvoAddAppsModel* picker = chooser(t);
                    return picker && !picker->isLoading() && !picker->visibleApps().isEmpty();
                  }, kTimeoutMs);
         }, {"Choose apps"}},
        {"an app ticked by Space", [chooser](T& t) {
           KelvoAddAppsModel* picker = chooser(t);
           picker->setFocusedTarget(QStringLiteral("row:") + picker->visibleApps().first().bundleID);
           return press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return picker->canApply();
                  }, kTimeoutMs);
         }, {"selected push button", "notification 1 app selected"}},
    };
    const auto chooserLeft = [chooser](Qt::Key key, const QString& target) {
      return [chooser, key, target](T& t) {
        if (!target.isEmpty()) chooser(t)->setFocusedTarget(target);
        return press(key) && QTest::qWaitFor([&] {
                 t.clock_->advance(0.1);  // the card's exit
                 return !t.home()->showAddApps();
               }, kTimeoutMs);
      };
    };
    QTest::newRow("Choose apps applied")
        << chooserTicked + QList<OrcaStep>{{"Return on Apply", chooserLeft(Qt::Key_Return, QStringLiteral("apply")),
                                            {"Add app"}, {"panel", "notification"}}};
    QTest::newRow("Choose apps cancelled")
        << chooserTicked + QList<OrcaStep>{{"Escape", chooserLeft(Qt::Key_Escape, {}),
                                            {"Add app"}, {"panel", "notification"}}};
    // Each press waits until the session did what it asks: Orca's silence is then Orca's.
    const auto pressed = [](T& t, FocusSessionManager::State state) {
      return press(Qt::Key_Space) && QTest::qWaitFor([&] {
               t.clock_->runPending();
               return t.engine_->manager->currentState() == state;
             }, kTimeoutMs);
    };
    QTest::newRow("a session") << QList<OrcaStep>{
        {"a session starts", [](T& t) {
           ensurePreset();
           return t.activated(t.openMain()) && t.startSession() && focusOn(t.main_->window(), "pauseResume");
         }, {"Pause", "button"}},
        {"Pause pressed", [pressed](T& t) { return pressed(t, FocusSessionManager::State::paused); }, {"Resume"}},
        {"Resume pressed", [pressed](T& t) { return pressed(t, FocusSessionManager::State::active); }, {"Pause"}},
        {"Tab to End", [](T&) { return press(Qt::Key_Tab); }, {"End session", "button"}},
        // The keys go on to Home's start, which says where they are.
        {"End session pressed", [pressed](T& t) { return pressed(t, FocusSessionManager::State::idle); },
         {"Start Focus", "button"}},
    };
    // The handles' times as the program writes them in this locale.
    const QString nine = FocusScheduleRule::timeLabel(9 * 60, Calendar::current());
    const QString halfPast = FocusScheduleRule::timeLabel(9 * 60 + 30, Calendar::current());
    QTest::newRow("the schedule handles") << QList<OrcaStep>{
        {"Schedule opens on the start handle", [](T& t) {
           if (!addSchedule() || !t.activated(t.openMain())) return false;
           t.navigation().showSchedule();
           t.shown(t.main_->window());
           return focusOn(t.main_->window(), "startThumb");
         }, {"Start time", nine}, {"540"}},
        {"Right", [](T&) { return press(Qt::Key_Right); }, {halfPast}, {"570"}},
    };
    QTest::newRow("the tour's tray step") << QList<OrcaStep>{
        {"the tour reaches the tray", [](T& t) {
           ensurePreset();
           return t.activated(t.openMain()) && t.home() && t.tourAt(true);
         }, {PlatformWording::adapt(QStringLiteral("Kelvo lives in the menu bar")),
             "Start a preset, pause or end a session from here, even with this window closed."}},
        {"Return", [](T&) { return press(Qt::Key_Return); }, {"Let sessions start on their own"}},
    };
    // "How long?" as the status menu or a shortcut asks it: the keys open on
    // the chosen length, which says so, and the next says it is not.
    QTest::newRow("Home's duration dialog") << QList<OrcaStep>{
        {"How long? opens", [](T& t) {
           unscheduledPreset();
           if (!t.activated(t.openMain()) || !t.home()) return false;
           t.home()->presentExternalPresetStart(SessionStore::shared().sessions().first());
           return true;
         }, {"Session duration", "90 min", "selected"}, {"not selected"}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"2 h", "not selected"}},
        // The arrows step the length where the keys stay on a chip: each new one is said.
        {"Up", [](T&) { return press(Qt::Key_Up); }, {DurationChoice::label(95 * 60)}},
        {"Down", [](T&) { return press(Qt::Key_Down); }, {DurationChoice::label(90 * 60)}},
        // (Space choosing it is left to the bus check: Orca says a radio
        // button's new state only after a Space it has read itself, and this
        // desktop's keys reach it without their key symbol.)
    };
    QTest::newRow("Show password becomes Hide password") << QList<OrcaStep>{
        {"the password step opens on the eye", [](T& t) {
           QQuickWindow* w = t.activated(t.openOnboarding(KelvoOnboardingFlowStep::password));
           return w && focusOn(w, "eyeButton");
         }, {"Show password"}},
        {"Space", [](T&) { return press(Qt::Key_Space); }, {"Hide password"}},
    };
    QTest::newRow("onboarding's Copy becomes Copied") << QList<OrcaStep>{
        {"the permissions step opens", [](T& t) { return t.activated(t.openOnboardingExtensionFolder()) != nullptr; },
         {"Welcome to Kelvo"}},
        {"the keys on Copy", [](T& t) { return focusOn(t.shown(qobject_cast<QQuickWindow*>(t.onboarding_->window())), "copyExtensionFolder"); },
         {"Copy the folder of Chromium's extension"}},
        {"Space", [](T&) { return press(Qt::Key_Space); }, {"Copied the folder of Chromium's extension"}},
    };
    // The tray menu's sounds from the keys: each says its name, the one
    // playing that it is checked. (Orca says no "not checked" of a menu item,
    // and nothing of a change to the one it is on: the bus checks hear those.)
    const QString first = NatureSoundCatalog::all().value(0).title;
    const QString second = NatureSoundCatalog::all().value(1).title;
    QTest::newRow("the tray's background sounds") << QList<OrcaStep>{
        {"Background Sounds opened by the keys", [](T& t) {
           return t.openTraySubmenu(QStringLiteral("Background Sounds")) != nullptr;
         }, {"Background sounds volume"}},
        {"Down to the first sound", [first](T&) { return downTo(first); }, {first}, {"checked"}},
        {"Space plays it, Down to the next", [first, second](T& t) {
           return BusTray::key(Qt::Key_Space, [&] {
                    t.clock_->runPending();
                    return t.tray_->sounds.isPlaying() && t.tray_->sounds.selectedSound().title == first;
                  }) && downTo(second);
         }, {second}, {"checked"}},
        {"Up to the one playing", [first](T&) {
           auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
           QAction* before = menu ? menu->activeAction() : nullptr;
           return menu && BusTray::key(Qt::Key_Up, [&] { return menu->activeAction() != before; }) &&
                  shownName(menu->activeAction()) == first;
         }, {first + QStringLiteral(" checked")}},
    };
    // Quick Focus's lengths from the keys: each says its name, the chosen
    // one (25 minutes, as nothing else is stored) that it is checked.
    QTest::newRow("the tray's Quick Focus lengths") << QList<OrcaStep>{
        {"Quick Focus › Duration opened by the keys", [](T& t) {
           QMenu* quick = t.openTraySubmenu(QStringLiteral("Quick Focus"));
           return quick && BusTray::openSubmenu(*quick, QStringLiteral("Duration"));
         }, {"15 minutes"}, {"checked"}},
        {"Down to the chosen one", [](T&) { return downTo(QStringLiteral("25 minutes")); }, {"25 minutes checked"}},
        {"Down to the next", [](T&) { return downTo(QStringLiteral("45 minutes")); }, {"45 minutes"}, {"checked"}},
    };
    // Quick Focus's apps from the keys (Chess first, by name): each says its
    // name, and whether it is ticked.
    QTest::newRow("the tray's Quick Focus apps") << QList<OrcaStep>{
        {"Quick Focus opened by the keys", [](T& t) { return t.openTraySubmenu(QStringLiteral("Quick Focus")) != nullptr; },
         {"Chess", "not checked"}, {"Chess checked"}},
        {"Space ticks it, Down to the next", [](T& t) {
           return BusTray::key(Qt::Key_Space, [&] {
                    return t.tray_->menu->builder().quickFocusSelectedBundleIDs().contains(QStringLiteral("chess.desktop"));
                  }) && downTo(QStringLiteral("Mail"));
         }, {"Mail", "not checked"}, {"Mail checked"}},
        {"Up to the one ticked", [](T&) {
           auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
           QAction* before = menu ? menu->activeAction() : nullptr;
           return menu && BusTray::key(Qt::Key_Up, [&] { return menu->activeAction() != before; }) &&
                  shownName(menu->activeAction()) == QLatin1String("Chess");
         }, {"Chess checked"}},
    };
  }
  void orcaSpeaks() {
    QFETCH(QList<OrcaStep>, steps);
    bool missing = false;
    if (const QString why = startOrca(&missing); !why.isEmpty()) {
      if (missing) KELVO_MISSING(why);
      QFAIL(qPrintable(why));
    }
    QVERIFY2(orca_->isRunning(), qPrintable(QStringLiteral("Orca has ended:\n") + orca_->tail()));
    // Every step is taken, and each wrong one reported: one silence does not hide the next.
    // What Orca said is printed only for a row that failed, so that a failure leads the output.
    QStringList faults, heardSteps;
    const qsizetype rowStart = orca_->mark();
    for (const OrcaStep& step : steps) {
      const qsizetype from = orca_->mark();
      QVERIFY2(step.act(*this), qPrintable(QStringLiteral("the step \"%1\" could not be taken").arg(step.step)));
      QVERIFY2(!step.says.isEmpty(), "a step says what Orca must say");
      const bool heard = orca_->waitToSay(step.says, from, kSpeechMs, [this] { clock_->runPending(); });
      const QStringList said = orca_->saidSince(from);
      QStringList wrong;
      for (const QString& phrase : step.never)
        for (const QString& utterance : said)
          if (phrase.startsWith(QLatin1Char('^')) ? utterance.startsWith(phrase.mid(1)) : utterance.contains(phrase))
            wrong << QStringLiteral("\"%1\" in \"%2\"").arg(phrase, utterance);
      for (const QString& phrase : step.once) {
        qsizetype times = 0;
        for (const QString& utterance : said) times += utterance.count(phrase);
        if (times > 1) wrong << QStringLiteral("\"%1\" said %2 times").arg(phrase).arg(times);
      }
      const QString report = QStringLiteral("at \"%1\" Orca said: [%2]")
                                 .arg(step.step, said.isEmpty() ? QStringLiteral("nothing") : said.join(QStringLiteral(" | ")));
      heardSteps << report;
      if (!heard) faults << report + QStringLiteral("; missing: ") + orca_->missingOf(step.says, from).join(QStringLiteral(", "));
      if (!wrong.isEmpty()) faults << report + QStringLiteral("; wrong: ") + wrong.join(QStringLiteral(", "));
    }
    // What the row left Orca to say is said while its windows are there; then
    // a notification spoken without words anywhere in it is a fault (one read
    // after its element had gone, or shown with nothing to say).
    orca_->waitToCatchUp(kCatchUpMs, [this] { clock_->runPending(); });
    for (const QString& utterance : orca_->saidSince(rowStart))
      if (utterance.startsWith(QLatin1String("notification.")))
        faults << QStringLiteral("a notification without words: \"%1\"").arg(utterance);
    for (const QString& fault : faults) qWarning().noquote() << "FAULT" << fault;
    if (!faults.isEmpty())
      for (const QString& line : heardSteps) qInfo().noquote() << line;
    QVERIFY2(faults.isEmpty(), "Orca said nothing or the wrong thing where the FAULT lines say");
  }

  // The names a screen reader finds in a window's tree.
  static QSet<QString> namesIn(QAccessibleInterface* node, int depth = 0) {
    QSet<QString> names;
    if (!node || !node->isValid() || depth > 200) return names;
    if (const QString name = node->text(QAccessible::Name); !name.isEmpty()) names << name;
    for (int i = 0; i < node->childCount(); ++i) names += namesIn(node->child(i), depth + 1);
    return names;
  }
  // A page the sidebar opens is built in one go, and only its name is news:
  // Orca is told of no item of it as it is made (no child added, no name
  // bound). Orca reads every event it gets from the program, and a page's
  // hundreds kept it a second and more behind the keys.
  void orcaIsToldNothingOfAPageBeingMade_data() {
    QTest::addColumn<QString>("page");
    QTest::newRow("Schedule") << "Schedule";
    QTest::newRow("Analytics") << "Analytics";
  }
  void orcaIsToldNothingOfAPageBeingMade() {
    QFETCH(QString, page);
    bool missing = false;
    if (const QString why = startOrca(&missing); !why.isEmpty()) {
      if (missing) KELVO_MISSING(why);
      QFAIL(qPrintable(why));
    }
    ensurePreset();
    QVERIFY(activated(openMain()) && home());
    settle();
    orca_->waitToCatchUp(kCatchUpMs, [this] { clock_->runPending(); });
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(main_->window());
    const QSet<QString> before = namesIn(window);
    const qsizetype said = orca_->mark();
    const qint64 logged = orca_->logMark();
    QVERIFY(QMetaObject::invokeMethod(&navigation(), qPrintable(QStringLiteral("show") + page)));
    QVERIFY2(orca_->waitToSay({QStringLiteral("notification ") + page}, said, kSpeechMs, [this] { clock_->runPending(); }),
             qPrintable(orca_->saidSince(said).join(QStringLiteral(" | "))));
    settle();
    orca_->waitToCatchUp(kCatchUpMs, [this] { clock_->runPending(); });
    // The page's own: names it shows that the window did not before.
    const QSet<QString> ofThePage = namesIn(window) - before;
    QVERIFY(!ofThePage.isEmpty());
    // Orca's log names each event it gets: "object:property-change:accessible-name for [push button | Use] in ...".
    static const QRegularExpression made(QStringLiteral(
        "EVENT MANAGER: (object:children-changed:add|object:property-change:accessible-name) for \\[[^|\\]]*\\| ([^\\]]*)\\] in "));
    QStringList news;
    for (const QString& line : orca_->logSince(logged))
      if (const QRegularExpressionMatch m = made.match(line); m.hasMatch() && ofThePage.contains(m.captured(2)))
        news << line.mid(line.indexOf(QLatin1String("EVENT MANAGER: ")) + 15);
    QVERIFY2(news.isEmpty(), qPrintable(QStringLiteral("Orca was told %1 times of the page being made:\n  ").arg(news.size()) +
                                        news.mid(0, 12).join(QStringLiteral("\n  "))));
  }

  // The keyboard walk judges what a screen reader says after each key from
  // the program's own accessibility events (SpokenWalk.h). On a sample of its
  // states Orca says what that judges said: silence where it judges silence,
  // each part of what it judges said, and no word of another element besides
  // (a neighbour's name or description read into the row).
  void orcaHearsWhatTheWalkJudges_data() {
    QTest::addColumn<std::function<QQuickWindow*(TestScreenReaderBus&)>>("open");
    QTest::addColumn<QStringList>("keys");
    using T = TestScreenReaderBus;
    QTest::newRow("Home") << std::function<QQuickWindow*(T&)>([](T& t) {
      unscheduledPreset();
      return t.activated(t.openMain()) && t.home() ? t.main_->window() : nullptr;
    }) << QStringList{"Tab", "Tab", "Tab", "Tab", "Shift+Tab", "F6", "Down", "Up", "Escape"};
    QTest::newRow("a session") << std::function<QQuickWindow*(T&)>([](T& t) -> QQuickWindow* {
      ensurePreset();
      // Running as the window opens: the keys meet it, with no start to say.
      if (!t.engine_->startQuick(1500)) return nullptr;
      return t.activated(t.openMain()) && t.startSession() && focusOn(t.main_->window(), "pauseResume") ? t.main_->window()
                                                                                                        : nullptr;
    }) << QStringList{"Tab", "Shift+Tab", "Space", "Space"};
    QTest::newRow("onboarding") << std::function<QQuickWindow*(T&)>([](T& t) {
      return t.activated(t.openOnboarding(KelvoOnboardingFlowStep::welcome));
    }) << QStringList{"Tab", "Space", "Tab", "Tab", "Shift+Tab"};
  }
  void orcaHearsWhatTheWalkJudges() {
    QFETCH(std::function<QQuickWindow*(TestScreenReaderBus&)>, open);
    QFETCH(QStringList, keys);
    bool missing = false;
    if (const QString why = startOrca(&missing); !why.isEmpty()) {
      if (missing) KELVO_MISSING(why);
      QFAIL(qPrintable(why));
    }
    QVERIFY2(orca_->isRunning(), qPrintable(QStringLiteral("Orca has ended:\n") + orca_->tail()));
    SpokenWalk::Check walk;
    // The window comes forward while the state opens: what Orca says from there is the opening's.
    const qsizetype opened = orca_->mark();
    QQuickWindow* window = open(*this);
    QVERIFY2(window, "the state did not open");
    // What Orca says of the opening is not a key's: it has said where the
    // keys rest (on a loaded machine long after the opening) and gone quiet.
    if (const QString resting = focusedName(window); !resting.isEmpty())
      (void)orca_->waitToSay({resting}, opened, kSpeechMs, [this] { clock_->runPending(); });
    orcaCaughtUp();
    // Orca names a window once as it comes forward: if it did so at the
    // opening, the first key into it does not name it again.
    bool windowNamed = false;
    for (const QString& line : orca_->saidSince(opened))
      if (!window->title().isEmpty() && (line == window->title() || line.startsWith(window->title() + QLatin1Char(' '))))
        windowNamed = true;
    walk.screen = QString::fromLatin1(QTest::currentDataTag());
    // Words Orca adds of its own: roles, states and counts.
    static const QStringList orcaOwn = SpokenWalk::wordsOf(QStringLiteral(
        "push button toggle button check box radio button menu item page tab list item combo box spin button "
        "editable text entry dialog frame panel slider heading level link notification alert not checked pressed "
        "selected unavailable grayed expanded collapsed read only required of leaving table row column scroll bar "
        "percent tool bar section group label image icon blank window application separator pane layered "
        "status bar has popup submenu menu list tab item"));
    QStringList faults, heardKeys;
    for (const QString& name : keys) {
      const QKeyCombination key = QKeySequence::fromString(name)[0];
      const qsizetype from = orca_->mark();
      const int delivered = walk.keysDelivered;
      // Shift+Tab as the walk presses it.
      QVERIFY(press(key == QKeyCombination(Qt::ShiftModifier, Qt::Key_Tab) ? Qt::Key_Backtab : key.key(),
                    key.keyboardModifiers()));
      // A key the screen reader may take waits for the bus's answer (ScreenReaderKeys).
      (void)QTest::qWaitFor([&] { return walk.keysDelivered > delivered; }, 3000);
      shown(window);
      walk.settled();
      const QStringList judged = walk.lastSaid;
      QStringList parts;
      for (const QString& utterance : judged)
        for (const QString& part : utterance.split(QStringLiteral(". "), Qt::SkipEmptyParts))
          if (!SpokenWalk::wordsOf(part).isEmpty() && part != QStringLiteral("(a role alone)") &&
              !(windowNamed && part == window->title()))
            parts << part;
      bool agrees = true;
      if (judged.isEmpty())
        agrees = !orca_->waitToSay({QStringLiteral("\x01")}, from, 2000, [this] { clock_->runPending(); }) &&
                 orca_->saidSince(from).isEmpty();
      else if (!parts.isEmpty())
        agrees = orca_->waitToSay(parts, from, kSpeechMs, [this] { clock_->runPending(); });
      else
        agrees = QTest::qWaitFor([&] {
          clock_->runPending();
          return !orca_->saidSince(from).isEmpty();
        }, kSpeechMs);
      // What Orca says on top, given time to say it.
      (void)orca_->waitToSay({QStringLiteral("\x01")}, from, 500, [this] { clock_->runPending(); });
      const QStringList said = orca_->saidSince(from);
      QSet<QString> expected(orcaOwn.cbegin(), orcaOwn.cend());
      for (const QString& w : SpokenWalk::wordsOf(judged.join(QLatin1Char(' ')))) expected.insert(w);
      QStringList extra;
      for (const QString& w : SpokenWalk::wordsOf(said.join(QLatin1Char(' '))))
        if (!expected.contains(w) && !extra.contains(w)) extra << w;
      const QString report = QStringLiteral("%1: the walk judges [%2], Orca said [%3]")
                                 .arg(name, judged.join(QStringLiteral(" | ")), said.join(QStringLiteral(" | ")));
      heardKeys << report;
      if (!agrees) faults << report;
      else if (!extra.isEmpty()) faults << report + QStringLiteral("; words of no element the keys reached: ") + extra.join(' ');
    }
    for (const QString& fault : faults) qWarning().noquote() << "FAULT" << fault;
    if (!faults.isEmpty())
      for (const QString& line : heardKeys) qInfo().noquote() << line;
    QVERIFY2(faults.isEmpty(), "Orca and the walk's judgement differ where the FAULT lines say");
  }

  // By hand (not in CI, it measures): with Orca running, how long keys take
  // to reach the program, typed as a keyboard types them (through the X
  // server, with their key symbols) and as QTest sends them (no symbol), and
  // how long the program held each key before delivering it.
  void keysReachTheProgramWithOrcaRunning() {
    bool missing = false;
    if (const QString why = startOrca(&missing); !why.isEmpty()) {
      if (missing) KELVO_MISSING(why);
      QFAIL(qPrintable(why));
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QVERIFY2(x11, "not on X11");
    xcb_connection_t* c = x11->connection();
    const auto keycode = [c](xcb_keysym_t sym) { return keycodeOf(c, sym); };
    const xcb_keycode_t tab = keycode(0xff09);
    QVERIFY(tab);
    ensurePreset();
    QQuickWindow* window = activated(openMain());
    QVERIFY(window && home());
    // A key reaches the window twice: as the system sent it, and again as a
    // copy, at once or once the bus has answered (ScreenReaderKeys). The
    // copy's wait is how long the program held the key.
    struct Keys : QObject {
      QElapsedTimer clock;
      qint64 since = -1;
      QList<qint64> waits;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || !o->isWindowType()) return false;
        if (e->spontaneous()) since = clock.elapsed();
        else if (since >= 0) waits << clock.elapsed() - std::exchange(since, -1);
        return false;
      }
    } keys;
    keys.clock.start();
    const auto measure = [&](const char* how, const std::function<void()>& send) {
      QList<qint64> lags;
      keys.waits.clear();
      for (int i = 0; i < 12; ++i) {
        qApp->installEventFilter(&keys);  // first, ahead of any filter that holds or copies keys
        QQuickItem* before = window->activeFocusItem();
        QElapsedTimer lag;
        lag.start();
        send();
        if (!QTest::qWaitFor([&] { return window->activeFocusItem() != before; }, 5000)) lags << -1;
        else lags << lag.elapsed();
      }
      std::sort(lags.begin(), lags.end());
      std::sort(keys.waits.begin(), keys.waits.end());
      qInfo().noquote() << how << "lag ms, sorted:" << lags << "median" << lags.at(lags.size() / 2)
                        << "| held in the program before delivery, ms:" << keys.waits;
      return lags;
    };
    const QList<qint64> typed = measure("keys with key symbols (XTest)", [&] {
      xcb_test_fake_input(c, XCB_KEY_PRESS, tab, 0, XCB_NONE, 0, 0, 0);
      xcb_test_fake_input(c, XCB_KEY_RELEASE, tab, 0, XCB_NONE, 0, 0, 0);
      xcb_flush(c);
    });
    measure("keys without key symbols (QTest)", [&] { QTest::keyClick(window, Qt::Key_Tab); });
    qApp->removeEventFilter(&keys);
    QVERIFY2(!typed.contains(-1), "a typed Tab did not reach the program");

    // Orca's own commands stay Orca's: learn mode (Insert+H) takes every key
    // until Escape, and none of them reaches the program.
    const xcb_keycode_t insert = keycode(0xff63), h = keycode(0x68), escape = keycode(0xff1b);
    QVERIFY(insert && h && escape);
    const auto stroke = [c](std::initializer_list<std::pair<xcb_keycode_t, bool>> keys) {
      for (const auto& [code, down] : keys)
        xcb_test_fake_input(c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, 0, XCB_NONE, 0, 0, 0);
      xcb_flush(c);
    };
    qsizetype from = orca_->mark();
    stroke({{insert, true}, {h, true}, {h, false}, {insert, false}});
    QVERIFY2(orca_->waitToSay({QStringLiteral("learn mode")}, from, kTimeoutMs), qPrintable(orca_->tail()));
    QQuickItem* before = window->activeFocusItem();
    from = orca_->mark();
    stroke({{tab, true}, {tab, false}});
    QVERIFY2(orca_->waitToSay({QString()}, from, kTimeoutMs), "Orca said nothing of Tab in learn mode");
    QCOMPARE(window->activeFocusItem(), before);
    from = orca_->mark();
    stroke({{escape, true}, {escape, false}});
    QVERIFY2(orca_->waitToSay({QStringLiteral("xiting learn mode")}, from, kTimeoutMs), qPrintable(orca_->tail()));
    QCOMPARE(window->activeFocusItem(), before);
    // Out of it, the next key reaches the program again.
    stroke({{tab, true}, {tab, false}});
    QVERIFY(QTest::qWaitFor([&] { return window->activeFocusItem() != before; }, kTimeoutMs));
  }

  // ---- what follows an action: named pop-overs, keys that land somewhere
  // named, names and roles that say what a control is, results said where
  // they show, and new steps said as they come. Orca's own words, as in
  // orcaSpeaks; each row starts from a world of its own.
  void orcaHearsOutcomes_data() {
    QTest::addColumn<QList<OrcaStep>>("steps");
    using T = TestScreenReaderBus;
    // A running session's websites pop-over from the keys, with two websites
    // added through it (its own results said), entering a third.
    const auto websitesOpen = [](T& t) {
      ensurePreset();
      ActiveSessionViewModel* running = t.activated(t.openMain()) ? t.startSession() : nullptr;
      if (!running) return false;
      BlockedWebsitesPopoverModel* popover = running->websitesPopover();
      popover->setPresented(true);
      for (const char* site : {"a.example", "b.example"}) {
        popover->startEntering();
        popover->setDraft(QString::fromLatin1(site));
        popover->submitCurrentWebsite();
      }
      t.shown(t.main_->window());
      return popover->blockedDomains().size() >= 2 && focusOn(t.main_->window(), "websiteEntry");
    };
    QTest::newRow("a website removed from the keys") << QList<OrcaStep>{
        {"the pop-over opens on its field", websitesOpen, {"Website"}},
        {"the keys on the first remove", [](T& t) {
           ActiveSessionViewModel* running = t.home()->activeSession();
           running->websitesPopover()->setFocusedTarget(
               BlockedWebsitesPopoverModel::removeBlockedTarget(running->websitesPopover()->blockedDomains().first()));
           return true;
         }, {"Remove a.example from blocked websites"}},
        {"Space", [](T& t) {
           BlockedWebsitesPopoverModel* popover = t.home()->activeSession()->websitesPopover();
           return press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return !popover->blockedDomains().contains(QStringLiteral("a.example"));
                  }, kTimeoutMs);
         }, {"Remove b.example from blocked websites"}},
    };
    QTest::newRow("the session's apps pop-over") << QList<OrcaStep>{
        {"it opens", [](T& t) {
           ensurePreset();
           ActiveSessionViewModel* running = t.activated(t.openMain()) ? t.startSession() : nullptr;
           if (!running) return false;
           running->appsPopover()->setOpen(true);
           return true;
         }, {"Blocked apps"}},
    };
    // The sidebar from the keys: the row of the page shown says it is the
    // current page; the program's name says it opens the status menu.
    QTest::newRow("the sidebar's current page and menu") << QList<OrcaStep>{
        {"Home opens, with the status menu offered", [](T& t) {
           ensurePreset();
           if (!t.activated(t.openMain()) || !t.home()) return false;
           t.navigation().setStatusMenuPresenter([](const QPoint&) {});
           return true;
         }, {"Kelvo"}},
        {"F6", [](T&) { return press(Qt::Key_F6); }, {"Home", "Current page"}},
        {"Down", [](T&) { return press(Qt::Key_Down); }, {"Schedule"}, {"Current page"}},
        {"Down, Down", [](T&) { return press(Qt::Key_Down) && press(Qt::Key_Down); }, {"Opens the status menu"}},
    };
    // Home chosen from the sidebar: the first F6 takes the keys to the page.
    QTest::newRow("F6 after choosing Home") << QList<OrcaStep>{
        {"Schedule opens, the keys on its row", [](T& t) {
           ensurePreset();
           if (!t.activated(t.openMain()) || !t.home()) return false;
           t.navigation().showSchedule();
           t.shown(t.main_->window());
           return press(Qt::Key_F6);
         }, {"Schedule"}},
        {"Up, Space", [](T& t) {
           return press(Qt::Key_Up) && press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return t.navigation().tab() == KelvoAppNavigationModel::focus;
                  }, kTimeoutMs);
         }, {"Home push button", "notification Home"}},
        {"F6", [](T& t) {
           t.shown(t.main_->window());
           return press(Qt::Key_F6);
         }, {"button"}, {"Home", "Schedule"}},
    };
    // Results said where they show.
    QTest::newRow("a website added in the session's pop-over") << QList<OrcaStep>{
        {"the pop-over opens on its field", [](T& t) {
           ensurePreset();
           ActiveSessionViewModel* running = t.activated(t.openMain()) ? t.startSession() : nullptr;
           if (!running) return false;
           running->websitesPopover()->setPresented(true);
           t.shown(t.main_->window());
           return focusOn(t.main_->window(), "websiteEntry");
         }, {"Website"}},
        {"a website typed and Return", [](T&) { return type(QStringLiteral("c.example")) && press(Qt::Key_Return); },
         {"c.example added"}},
    };
    QTest::newRow("a website added in the website dialog") << QList<OrcaStep>{
        websiteDialogOpens(),
        {"a website typed and Return", [](T&) { return type(QStringLiteral("d.example")) && press(Qt::Key_Return); },
         {"Added this time: d.example"}},
    };
    QTest::newRow("5 minutes more") << QList<OrcaStep>{
        {"How long? opens, the keys on 5 minutes more", [](T& t) {
           unscheduledPreset();
           if (!t.activated(t.openMain()) || !t.home()) return false;
           t.home()->presentExternalPresetStart(SessionStore::shared().sessions().first());
           t.shown(t.main_->window());
           return focusOn(t.main_->window(), "durationStepUp");
         }, {"5 minutes more"}},
        {"Space", [](T&) { return press(Qt::Key_Space); }, {"1 h 35 m"}},
    };
    // New steps said as they come. What's New opens with the keys on Next;
    // slide 2 is said without slide 1's words.
    const auto& slides = KelvoWhatsNew::currentEdition().items;
    const QString slideOne = slides.value(0).detail;
    QTest::newRow("What's New") << QList<OrcaStep>{
        {"it opens", [](T& t) {
           t.whatsNew_ = std::make_unique<KelvoWhatsNewWindowController>(KelvoWhatsNew::currentEdition(), [] {}, *t.clock_);
           t.whatsNew_->present(nullptr);
           return t.activated(t.whatsNew_->window()) != nullptr;
         }, {"What's new", "Next"}},
        {"Return to slide 2", [](T& t) {
           return press(Qt::Key_Return) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return t.whatsNew_->pager().index() == 1;
                  }, kTimeoutMs);
         }, {"2 of", slides.value(1).title, "Back"}, {slideOne}},
        {"Return to slide 3", [](T& t) {
           return press(Qt::Key_Return) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return t.whatsNew_->pager().index() == 2;
                  }, kTimeoutMs) && keysOnNamedElement();
         }, {"3 of", slides.value(2).title, slides.value(2).detail}, {slideOne, slides.value(1).detail}},
        {"Shift+Tab to Back", [](T&) { return press(Qt::Key_Backtab) && keysOnNamedElement(); }, {"Back"}},
        {"Space on Back", [](T& t) {
           return press(Qt::Key_Space) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    return t.whatsNew_->pager().index() == 1;
                  }, kTimeoutMs) && keysOnNamedElement();
         }, {"2 of", slides.value(1).title, "Next"}, {slideOne, slides.value(2).detail}},
    };
    // Closed over Home: the keys come back to a control of the main window, which is said.
    QTest::newRow("What's New closed over Home") << QList<OrcaStep>{
        {"it opens over Home", [](T& t) {
           ensurePreset();
           if (!t.activated(t.openMain()) || !t.home()) return false;
           t.whatsNew_ = std::make_unique<KelvoWhatsNewWindowController>(KelvoWhatsNew::currentEdition(), [] {}, *t.clock_);
           t.whatsNew_->present(t.main_->window());
           return t.activated(t.whatsNew_->window()) != nullptr;
         }, {"What's new", "Next"}},
        {"Escape", [](T& t) {
           return press(Qt::Key_Escape) && WindowWait::active(t.main_->window()) && keysOnNamedElement();
         }, {"Kelvo", "button"}},
    };
    QTest::newRow("onboarding's new steps") << QList<OrcaStep>{
        {"the welcome step opens", [](T& t) { return t.activated(t.openOnboarding(KelvoOnboardingFlowStep::welcome)); },
         {"Welcome to Kelvo"}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"Let's go"}},
        {"Let's go pressed", [](T&) { return press(Qt::Key_Space); }, {"Continue", "Set up permissions"}},
        {"Continue pressed", [](T&) { return press(Qt::Key_Space); }, {"Open Kelvo at Login", "Finish setup"}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"Share product analytics"}},
        {"Tab again", [](T&) { return press(Qt::Key_Tab); }, {"Get started"}},
        // The intro's title is a picture: its words are said as it comes.
        {"Get started pressed", [](T&) { return press(Qt::Key_Space); }, {"Skip intro", "Stay focused on what matters"}},
    };
    // The log-in step's password shown, then the e-mail step in its place on the same page.
    QTest::newRow("onboarding's account steps") << QList<OrcaStep>{
        {"the log-in step opens", [](T& t) { return t.activated(t.openOnboarding(KelvoOnboardingFlowStep::loginPassword)); },
         {"Log in to Kelvo"}},
        {"a password typed, then Tab", [](T&) { return type(QStringLiteral("correct horse")) && press(Qt::Key_Tab); },
         {"Show password"}},
        {"Show password pressed", [](T&) { return press(Qt::Key_Space); }, {"Hide password", "correct horse"}},
        {"Tab", [](T&) { return press(Qt::Key_Tab); }, {"Log in"}},
        {"Tab again", [](T&) { return press(Qt::Key_Tab); }, {"Forgot password"}},
        {"Tab once more", [](T&) { return press(Qt::Key_Tab); }, {"Use a different email"}},
        {"Use a different email pressed", [](T&) { return press(Qt::Key_Space); }, {"Email", "What's your email?"}},
    };
    // The tour's step under the tray icon: its panel is a window with a name.
    // (A window named as it comes forward may be said with its dialogs,
    // "Kelvo frame 1 unfocused dialog", before the keys' place in it.)
    QTest::newRow("the tour's tray step window") << QList<OrcaStep>{
        {"the tour reaches the tray", [](T& t) {
           ensurePreset();
           return t.activated(t.openMain()) && t.home() && t.tourAt(true);
         }, {"Kelvo lives in the"}, {"^frame", "^ frame"}},
        {"Return", [](T&) { return press(Qt::Key_Return); }, {"Let sessions start on their own"}, {"^frame", "^ frame"}},
    };
    // Escape on the tray step's card ends the tour: the keys come back to the
    // main window's page and its control is said, not the card that left.
    QTest::newRow("the tour ends from its tray card") << QList<OrcaStep>{
        {"the tour reaches the tray", [](T& t) {
           ensurePreset();
           return t.activated(t.openMain()) && t.home() && t.tourAt(true) && t.trayCardHasKeys();
         }, {"Kelvo lives in the", "Next push button"}},
        {"Escape", [](T& t) {
           return press(Qt::Key_Escape) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    settle();
                    return t.tour_->phase().isInactive() && QGuiApplication::focusWindow() == t.main_->window();
                  }, kTimeoutMs) && keysOnNamedElement();
         }, {"Edit"}, {"Next"}},
    };
    // Next on the main window's card gives the keys to the tray step's card,
    // in a window of its own: Orca says that window, the card and its Next
    // (the window named for the program, so the card's name is said once).
    QTest::newRow("the tour's card goes on to its tray card") << QList<OrcaStep>{
        {"the tour one step before the tray", [](T& t) {
           ensurePreset();
           if (!t.activated(t.openMain()) || !t.home()) return false;
           const QList<TourStep> steps = TourStep::firstRun();
           return t.tourUntil([&](const TourPhase& phase) {
                    const int next = phase.stepIndex + 1;
                    return next < steps.size() && steps.at(next).id == TourStep::ID::menuBar;
                  }) && keysOnNamedElement();
         }, {"Pick a length and start", "Back"}},
        {"Return", [](T& t) { return press(Qt::Key_Return) && t.trayCardHasKeys() && keysOnNamedElement(); },
         {"Kelvo lives in the", "Next push button"}, {"Product tour frame"}, {"Product tour"}},
    };
    // The tour's card from the keys: Next and Back leave the keys on the new
    // step's card, and each new step's heading is said.
    const auto stepPressed = [](T& t, Qt::Key key, TourTargetID target) {
      return press(key) && QTest::qWaitFor([&] {
               t.clock_->runPending();
               settle();
               if (t.tour_->phase().isResolving()) t.clock_->advance(0.5);
               return t.tour_->phase().isShowing() && t.tour_->phase().target == target;
             }, kTimeoutMs) && keysOnNamedElement();
    };
    // With no preset yet the tour starts at the tray, its steps' cards in
    // a window of their own; Done gives the keys back to the main window.
    QTest::newRow("the tour from the keys, no preset yet") << QList<OrcaStep>{
        {"the tour starts", [](T& t) {
           for (const FocusSessionPreset& p : SessionStore::shared().sessions()) SessionStore::shared().deleteSession(p.id);
           if (!t.activated(t.openMain()) || !t.home() || !t.tourAt(false)) return false;
           if (t.tour_->phase().target != TourTargetID::menuBarIcon) {
             qWarning() << "the tour starts on step" << t.tour_->phase().stepIndex;
             return false;
           }
           return t.trayCardHasKeys() && keysOnNamedElement();
         }, {"Kelvo lives in the", "Next push button"}},
        {"Return", [stepPressed](T& t) { return stepPressed(t, Qt::Key_Return, TourTargetID::scheduleTab); },
         {"Let sessions start on their own"}},
        {"Return again", [stepPressed](T& t) { return stepPressed(t, Qt::Key_Return, TourTargetID::settingsTab); },
         {"Account, help and this tour"}},
        {"Return on Done", [](T& t) {
           return press(Qt::Key_Return) && QTest::qWaitFor([&] {
                    t.clock_->runPending();
                    settle();
                    return t.tour_->phase().isInactive();
                  }, kTimeoutMs) && keysOnNamedElement();
         }, {"button"}},
    };
    outcomeOrcaRows();
    guidanceOrcaRows();
    connectionSheetOrcaRows();
    firstTabOrcaRows();
  }
  void orcaHearsOutcomes() { orcaSpeaks(); }

  // A picker holds no text of its own: its shown choice is its description,
  // not an unnamed text inside it, which makes Orca call it an editable combo box.
  void pickersHoldNoTextOfTheirOwn_data() {
    QTest::addColumn<Show>("show");
    QTest::addColumn<QString>("picker");
    using T = TestScreenReaderBus;
    QTest::newRow("connection sheet, Browser") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->openPresetEditorForNew();
      t.home()->openAddWebsite();
      settle();
      QObject* model = objectIn(w, "KelvoAddWebsiteModel");
      return model && model->setProperty("showsBrowserHistorySheet", true) ? w : nullptr;
    }) << "Browser";
    QTest::newRow("Support, Topic") << Show([](T& t) -> QQuickWindow* {
      static HeldSupport held;
      return t.supportPageWith(&held) ? t.main_->window() : nullptr;
    }) << "Topic";
  }
  void pickersHoldNoTextOfTheirOwn() {
    QFETCH(Show, show);
    QFETCH(QString, picker);
    QQuickWindow* window = shown(show(*this));
    QVERIFY(window);
    const QList<Element> elements = readBus();
    const Element* button = nullptr;
    QStringList named;
    for (const Element& e : elements)
      if (e.name == picker) {
        named << e.said() + QLatin1Char(' ') + e.states.join(QLatin1Char(' '));
        if (e.has("showing") && (e.role == QLatin1String("push button") || e.role == QLatin1String("combo box")))
          button = &e;
      }
    QVERIFY2(button, qPrintable(named.join(QStringLiteral("; "))));
    QStringList inside;
    for (const Element& e : elements)
      if (e.path.startsWith(button->path + QLatin1Char('/')) && e.has("showing")) inside << e.said();
    QVERIFY2(inside.isEmpty(), qPrintable(inside.join(QStringLiteral(", "))));
  }

  void cleanup() {
    stopListening();
    if (delegate_) {
      signInAsked_.reset();
      delegate_.reset();
    }
    if (schedules_) {
      schedules_.reset();
      engine_->permissions->trusted = true;
      ScheduleStore::shared().deleteRules(SessionStore::shared().sessions().first().id);
    }
    if (keptLoginItem_) {
      LoginItem::setShared(nullptr);
      keptLoginItem_.reset();
    }
    tray_.reset();
    if (follower_) {
      follower_->closeWriteChannel();
      if (!follower_->waitForFinished(kTimeoutMs)) follower_->kill();
      follower_.reset();
    }
    if (engine_ && engine_->manager->currentState() != FocusSessionManager::State::idle) {
      engine_->manager->stopSession();
      clock_->runPending();
    }
    if (KelvoFocusViewModel* model = main_ ? main_->window()->contentItem()->findChild<KelvoFocusViewModel*>() : nullptr)
      model->cancelNewPresetCreation();
    if (!tour_->phase().isInactive()) {
      tour_->skip();
      // The tray card fades out and is ordered out on the test's clock: left
      // alone, the faded card comes back each time the program is active
      // again, and a later row's first key hears it.
      clock_->advance(0.5);
    }
    if (main_ && signIn_) main_->navigationModel().dismissAuthentication();
    delete signIn_.data();
    whatsNew_.reset();
    browsers_->locations.clear();
    browsers_->automatable.clear();
    main_.reset();
    shell_.reset();
    onboarding_.reset();
  }

  // Every informative text is read, every control named and pressable.
  void everyScreenReads_data() {
    QTest::addColumn<Show>("show");
    using T = TestScreenReaderBus;
    QTest::newRow("onboarding, welcome") << Show([](T& t) -> QQuickWindow* {
      t.onboarding_ = std::make_unique<OnboardingFlowWindow>(QStringLiteral("Kelvo"), KelvoOnboardingAccount{},
                                                             *t.clock_, OnboardingSystemLive::make());
      t.onboarding_->showCentered();
      if (!WindowWait::exposed(t.onboarding_->window())) return nullptr;
      return qobject_cast<QQuickWindow*>(t.onboarding_->window());
    });
    for (const auto& [name, step] :
         {std::pair{"e-mail", KelvoOnboardingFlowStep::email}, std::pair{"password", KelvoOnboardingFlowStep::password},
          std::pair{"code", KelvoOnboardingFlowStep::otp}, std::pair{"preferences", KelvoOnboardingFlowStep::preferences},
          std::pair{"intro", KelvoOnboardingFlowStep::intro}})
      QTest::addRow("onboarding, %s", name) << Show([step = step](T& t) { return t.openOnboarding(step); });
    QTest::newRow("onboarding, permissions, browsers") << Show([](T& t) -> QQuickWindow* {
      // One browser whose extension answers, one not set up yet.
      t.browsers_->install(QStringLiteral("org.chromium.Chromium"));
      t.browsers_->install(QStringLiteral("com.google.Chrome"));
      t.scriptHost_->setConsentStatus(QStringLiteral("org.chromium.Chromium"), 0);
      t.scriptHost_->setConsentStatus(QStringLiteral("com.google.Chrome"), -1744);
      QQuickWindow* w = t.openOnboarding(KelvoOnboardingFlowStep::permissions);
      QObject& flow = t.onboarding_->flowScreen().flow();
      // The step asks for the browsers as it shows; they are probed on a thread of their own.
      const bool listed = QTest::qWaitFor([&] {
        t.clock_->runPending();
        return flow.property("browserRows").toList().size() == 2 &&
               !PermissionsManager::shared().isBrowserPermissionSnapshotRefreshing();
      }, 20000);
      return listed ? w : nullptr;
    });
    QTest::newRow("sign-in card") << Show([](T& t) -> QQuickWindow* {
      QQuickWindow* w = t.openMain();
      if (!w) return nullptr;
      t.signIn_ = new OnboardingFlowScreen(
          OnboardingFlowScreen::Options{KelvoOnboardingPresentationMode::authOnly,
                                        KelvoOnboardingAccountSetup::accountless, std::nullopt, QStringLiteral("Kelvo")},
          KelvoOnboardingAccount{}, *t.clock_, OnboardingSystemLive::make());
      t.navigation().presentAuthentication(t.signIn_);
      return w;
    });
    // The card past its e-mail step, and refused: the error under its field is read.
    using Answer = WalkStates::StandInAccount::Answer;
    for (const auto& [name, answer] : {std::pair{"sign-in card, code", Answer::accepts},
                                       std::pair{"sign-in card, refused", Answer::refuses}})
      QTest::newRow(name) << Show([answer = answer](T& t) -> QQuickWindow* {
        QQuickWindow* w = t.openMain();
        if (!w) return nullptr;
        auto account = std::make_shared<WalkStates::StandInAccount>();
        account->answer = answer;
        t.signIn_ = new OnboardingFlowScreen(
            OnboardingFlowScreen::Options{KelvoOnboardingPresentationMode::authOnly,
                                          KelvoOnboardingAccountSetup::accountless, std::nullopt, QStringLiteral("Kelvo")},
            WalkStates::StandInAccount::of(account), *t.clock_, OnboardingSystemLive::make());
        t.navigation().presentAuthentication(t.signIn_);
        KelvoOnboardingFlowView& flow = t.signIn_->flow();
        flow.setEmail(QStringLiteral("ann@example.com"));
        flow.primaryAuthAction();
        t.clock_->runPending();
        const bool there = answer == Answer::accepts ? flow.property("step").toInt() == KelvoOnboardingFlowView::SignInCode
                                                     : flow.property("authMessageIsError").toBool();
        return there ? w : nullptr;
      });
    // An error under the dark form's fields.
    QTest::newRow("onboarding, log in, refused") << Show([](T& t) -> QQuickWindow* {
      auto account = std::make_shared<WalkStates::StandInAccount>();
      account->answer = Answer::refuses;
      t.onboarding_ = std::make_unique<OnboardingFlowWindow>(QStringLiteral("Kelvo"), WalkStates::StandInAccount::of(account),
                                                             *t.clock_, OnboardingSystemLive::make());
      t.onboarding_->showCentered();
      if (!WindowWait::exposed(t.onboarding_->window())) return nullptr;
      KelvoOnboardingFlowView& flow = t.onboarding_->flowScreen().flow();
      flow.setEmail(QStringLiteral("ann@example.com"));
      flow.goTo(KelvoOnboardingFlowStep::loginPassword);
      flow.setProperty("loginPassword", QStringLiteral("correct horse"));
      flow.primaryAuthAction();
      t.clock_->runPending();
      return flow.property("authMessageIsError").toBool() ? qobject_cast<QQuickWindow*>(t.onboarding_->window()) : nullptr;
    });
    QTest::newRow("tour, a step's card") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      return w && t.home() && t.tourAt(false) ? w : nullptr;
    });
    QTest::newRow("tour, tray panel") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      return w && t.home() && t.tourAt(true) ? tourPanelWindow() : nullptr;
    });
    QTest::newRow("What's New") << Show([](T& t) -> QQuickWindow* {
      t.whatsNew_ = std::make_unique<KelvoWhatsNewWindowController>(KelvoWhatsNew::currentEdition(), [] {}, *t.clock_);
      t.whatsNew_->present(nullptr);
      return WindowWait::exposed(t.whatsNew_->window()) ? t.whatsNew_->window() : nullptr;
    });
    // The later steps, with browsers to list and a login item that refuses.
    using S = KelvoOnboardingFlowStep;
    for (const auto& [name, step] : {std::pair{"e-mail", S::email}, std::pair{"password", S::password},
                                     std::pair{"code", S::signInCode}, std::pair{"permissions", S::permissions},
                                     std::pair{"preferences", S::preferences}})
      QTest::addRow("onboarding, later steps, %s", name) << Show([step = step](T& t) -> QQuickWindow* {
        t.onboarding_ = std::make_unique<OnboardingFlowWindow>(QStringLiteral("Kelvo"), KelvoOnboardingAccount{},
                                                               *t.clock_, laterStepsSystem());
        t.onboarding_->showCentered();
        if (!WindowWait::exposed(t.onboarding_->window())) return nullptr;
        KelvoOnboardingFlowView& flow = t.onboarding_->flowScreen().flow();
        flow.goTo(step);
        if (step == S::preferences) flow.completePreferences();
        return qobject_cast<QQuickWindow*>(t.onboarding_->window());
      });
    QTest::newRow("Home") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      return w && t.home() ? w : nullptr;
    });
    QTest::newRow("Home, preset editor") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->openPresetEditorForNew();
      return w;
    });
    // The connection sheet's browser list, opened as a screen reader's press opens it.
    QTest::newRow("Home, website dialog, connection sheet, browsers") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->openPresetEditorForNew();
      t.home()->openAddWebsite();
      settle();
      QObjectList objects = w->findChildren<QObject*>() + w->contentItem()->findChildren<QObject*>();
      const auto sheetModel = std::find_if(objects.cbegin(), objects.cend(),
                                           [](QObject* o) { return o->inherits("KelvoAddWebsiteModel"); });
      if (sheetModel == objects.cend() || !(*sheetModel)->setProperty("showsBrowserHistorySheet", true)) return nullptr;
      settle();
      QQuickItem* picker = namedItem(w->contentItem(), QStringLiteral("browserPicker"));
      QAccessibleInterface* element = picker ? QAccessible::queryAccessibleInterface(picker) : nullptr;
      if (!element || !element->actionInterface()) return nullptr;
      element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      settle();
      QObject* popup = picker->property("popup").value<QObject*>();
      return popup && popup->property("opened").toBool() ? w : nullptr;
    });
    QTest::newRow("Schedule") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (w) t.navigation().showSchedule();
      return w;
    });
    QTest::newRow("Statistics") << Show([](T& t) -> QQuickWindow* {
      QQuickWindow* w = t.openMain();
      if (w) t.navigation().showAnalytics();
      return w;
    });
    for (const auto& [name, route] : {std::pair{"general", KelvoSettingsRoute::general},
                                      std::pair{"access", KelvoSettingsRoute::access},
                                      std::pair{"sound", KelvoSettingsRoute::sound},
                                      std::pair{"shortcuts", KelvoSettingsRoute::shortcuts},
                                      std::pair{"account", KelvoSettingsRoute::account},
                                      std::pair{"support", KelvoSettingsRoute::support}})
      QTest::addRow("Settings, %s", name) << Show([route = route](T& t) -> QQuickWindow* {
        QQuickWindow* w = t.openMain();
        if (w) t.navigation().showSettings(route);
        return w;
      });
    QTest::newRow("session, apps pop-over") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      ActiveSessionViewModel* running = w ? t.startSession() : nullptr;
      if (!running) return nullptr;
      running->appsPopover()->setOpen(true);
      return w;
    });
    QTest::newRow("Home, duration popover") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->setShowDurationPicker(true);
      return w;
    });
    QTest::newRow("Home, How long?") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->presentExternalPresetStart(SessionStore::shared().sessions().first());
      return w;
    });
    QTest::newRow("session, running") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      return w && t.startSession() ? w : nullptr;
    });
    QTest::newRow("session, websites pop-over") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      ActiveSessionViewModel* running = w ? t.startSession() : nullptr;
      if (!running) return nullptr;
      running->websitesPopover()->setPresented(true);
      return w;
    });
    QTest::newRow("Can't start session") << Show([](T& t) -> QQuickWindow* {
      QQuickWindow* w = t.openMain();
      if (!w) return nullptr;
      SessionFeedbackRouter::shared().pendingStartErrorMessage = QStringLiteral("Kelvo could not start blocking.");
      return call(w, "KelvoRootViewModel", "presentPendingStartError") ? w : nullptr;
    });
    // The card past its e-mail step, its code sent; the code typed and sent,
    // the backend then answers as the row says: the wait and the refusal are read.
    using Answer = WalkStates::StandInAccount::Answer;
    for (const auto& [name, answer] : {std::pair{"busy", Answer::never}, std::pair{"refused", Answer::refuses}})
      QTest::addRow("sign-in card, code, %s", name) << Show([answer = answer](T& t) -> QQuickWindow* {
        QQuickWindow* w = t.openMain();
        if (!w) return nullptr;
        auto account = std::make_shared<WalkStates::StandInAccount>();
        t.signIn_ = new OnboardingFlowScreen(
            OnboardingFlowScreen::Options{KelvoOnboardingPresentationMode::authOnly,
                                          KelvoOnboardingAccountSetup::accountless, std::nullopt, QStringLiteral("Kelvo")},
            WalkStates::StandInAccount::of(account), *t.clock_, OnboardingSystemLive::make());
        t.navigation().presentAuthentication(t.signIn_);
        settle();
        KelvoOnboardingFlowView& flow = t.signIn_->flow();
        flow.setEmail(QStringLiteral("ann@example.com"));
        flow.primaryAuthAction();
        settle();
        if (flow.step() != KelvoOnboardingFlowStep::signInCode) return nullptr;
        account->answer = answer;
        flow.setOtpCode(QStringLiteral("123456"));
        flow.primaryAuthAction();
        settle();
        const bool there = answer == Answer::never ? flow.isAuthRequestInFlight()
                                                   : flow.property("authMessageIsError").toBool();
        return there ? w : nullptr;
      });
    QTest::newRow("Settings, shortcuts, bindings set") << Show([](T& t) -> QQuickWindow* {
      HotkeyManager::shared().resetToDefaults();
      QQuickWindow* w = t.openMain();
      if (!w) return nullptr;
      t.navigation().showSettings(KelvoSettingsRoute::shortcuts);
      settle();
      return namedItem(w->contentItem(), QStringLiteral("shortcutDisable_0")) ? w : nullptr;
    });
    // Recording, after a key it cannot take: the sheet says why.
    QTest::newRow("Settings, shortcut recorder, refused key") << Show([](T& t) -> QQuickWindow* {
      QQuickWindow* w = t.openMain();
      if (!w) return nullptr;
      t.navigation().showSettings(KelvoSettingsRoute::shortcuts);
      settle();
      QQuickItem* label = namedItem(w->contentItem(), QStringLiteral("shortcutLabel_0"));
      QAccessibleInterface* element = label ? QAccessible::queryAccessibleInterface(label) : nullptr;
      if (!element || !element->actionInterface()) return nullptr;
      element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      settle();
      if (!QTest::qWaitFor([w] { return namedItem(w->contentItem(), QStringLiteral("shortcutRecorderSheet")); }, 5000))
        return nullptr;
      QTest::keyClick(w, Qt::Key_K);
      settle();
      QQuickItem* why = namedItem(w->contentItem(), QStringLiteral("shortcutValidationMessage"));
      return why && !why->property("text").toString().isEmpty() ? w : nullptr;
    });
    // Before any row signs in: the keyring refused to give the saved sign-in back.
    QTest::newRow("Settings, account, unreadable sign-in") << Show([](T& t) -> QQuickWindow* {
      KelvoSupabaseService& account = KelvoSupabaseService::shared();
      auto* keychain = dynamic_cast<InMemoryKeychain*>(&Keychain::shared());
      if (!keychain || account.isAuthenticated()) return nullptr;
      if (!account.storedSignInReadFailure()) {
        keychain->failCopy = KeychainStatus::interactionNotAllowed;
        bool restored = false;
        account.restoreSession([&restored](bool) { restored = true; });
        (void)QTest::qWaitFor([&restored] { return restored; }, 5000);
        keychain->failCopy.reset();
      }
      QQuickWindow* w = t.openMain();
      if (!w) return nullptr;
      t.navigation().showSettings(KelvoSettingsRoute::account);
      settle();
      return namedItem(w->contentItem(), QStringLiteral("readFailureCard")) ? w : nullptr;
    });
    QTest::newRow("Home, no presets") << Show([](T& t) -> QQuickWindow* {
      for (const FocusSessionPreset& p : SessionStore::Presets(SessionStore::shared().sessions()))
        SessionStore::shared().deleteSession(p.id);
      QQuickWindow* w = t.openMain();
      return w && t.home() ? w : nullptr;
    });
    QTest::newRow("Home, saved preset with unsaved changes") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      KelvoFocusViewModel* home = w ? t.home() : nullptr;
      if (!home) return nullptr;
      const FocusSessionPreset preset = SessionStore::shared().sessions().first();
      home->selectPresetByID(preset.id.toString(QUuid::WithoutBraces));
      home->beginEditingPreset();
      home->removeWebsite(preset.blockedDomains.value(0));
      return w;
    });
    QTest::newRow("Home, new preset, save refused") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      KelvoFocusViewModel* home = w ? t.home() : nullptr;
      if (!home) return nullptr;
      home->openPresetEditorForNew();
      home->savePresetDraft();
      return w;
    });
    QTest::newRow("Home, Preset Limit Reached") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->setShowPresetLimitAlert(true);
      return w;
    });
    QTest::newRow("session, warnings and a blocked app") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      ActiveSessionViewModel* running = w ? t.startSession() : nullptr;
      if (!running) return nullptr;
      running->setEnforcementNotice(FocusEnforcementNotice::blocked(QStringLiteral("discord"), QStringLiteral("Discord")));
      // A browser that refuses is named only while a website is blocked.
      if (t.engine_->manager->addBlockedWebsiteDuringSession(QStringLiteral("news.example")).kind !=
          FocusSessionManager::SessionWebsiteAddResult::Kind::added)
        return nullptr;
      t.engine_->web->status = SessionWebsiteProtection{SessionWebsiteProtection::Kind::unavailable,
                                                        QStringLiteral("Chromium"),
                                                        QStringLiteral("Chromium doesn't let Kelvo read its tabs."),
                                                        QStringLiteral("org.chromium.Chromium")};
      t.engine_->manager->handleWebsiteProtectionStatus(t.engine_->web->status);
      return w;
    });
    QTest::newRow("session, apps pop-over picker") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      ActiveSessionViewModel* running = w ? t.startSession() : nullptr;
      if (!running) return nullptr;
      running->appsPopover()->setOpen(true);
      running->appsPopover()->startPicking();
      return w;
    });
    QTest::newRow("session, websites pop-over, a suggestion highlighted") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      ActiveSessionViewModel* running = w ? t.startSession() : nullptr;
      if (!running) return nullptr;
      running->websitesPopover()->setPresented(true);
      running->websitesPopover()->startEntering();
      running->websitesPopover()->focusSuggestion(0);
      return w;
    });
    QTest::newRow("Home, scheduled preset") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      const QUuid id = SessionStore::shared().sessions().first().id;
      ScheduleStore::shared().deleteRules(id);
      FocusScheduleRule rule;
      rule.id = QUuid::createUuid();
      rule.presetID = id;
      rule.weekdays = FocusScheduleRule::defaultWeekdays();
      rule.startMinuteOfDay = 9 * 60;
      rule.endMinuteOfDay = 17 * 60;
      rule.createdAt = t.clock_->now();
      if (ScheduleStore::shared().upsertRuleResult(rule).kind != ScheduleStore::MutationResult::Kind::success)
        return nullptr;
      QQuickWindow* w = t.openMain();
      return w && t.home() ? w : nullptr;
    });
    QTest::newRow("Home, delete-preset confirmation") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      const QString id = SessionStore::shared().sessions().first().id.toString(QUuid::WithoutBraces);
      return QMetaObject::invokeMethod(t.home()->presetList(), "requestDelete", Q_ARG(QString, id)) ? w : nullptr;
    });
    QTest::newRow("session, paused") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.startSession()) return nullptr;
      t.engine_->manager->pauseSession();
      return w;
    });
    QTest::newRow("session, websites pop-over, a website refused") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      ActiveSessionViewModel* running = w ? t.startSession() : nullptr;
      if (!running) return nullptr;
      running->websitesPopover()->setPresented(true);
      running->websitesPopover()->startEntering();
      running->websitesPopover()->setDraft(QStringLiteral("not a website"));
      running->websitesPopover()->submitCurrentWebsite();
      return running->websitesPopover()->message().isEmpty() ? nullptr : w;
    });
    QTest::newRow("session, websites pop-over, entry closed") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      ActiveSessionViewModel* running = w ? t.startSession() : nullptr;
      if (!running) return nullptr;
      running->websitesPopover()->setPresented(true);
      running->websitesPopover()->cancelEntering();
      return w;
    });
    QTest::newRow("Home, storage reset confirmation") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->setShowStorageResetConfirmation(true);
      return w;
    });
    // States with data in them: every text they show must reach the bus too.
    QTest::newRow("Statistics, history") << Show([](T& t) -> QQuickWindow* {
      static bool recorded = false;
      if (!std::exchange(recorded, true)) FocusHistoryYear::record(FocusHistoryManager::shared(), t.clock_->now(), 21);
      QQuickWindow* w = t.openMain();
      if (w) t.navigation().showAnalytics();
      return w;
    });
    QTest::newRow("Home, apps dialog, two apps selected") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->openPresetEditorForNew();
      t.home()->openAddApps();
      settle();
      auto* picker = qobject_cast<KelvoAddAppsModel*>(objectIn(w, "KelvoAddAppsModel"));
      if (!picker || !QTest::qWaitFor([picker] { return !picker->isLoading(); }, kTimeoutMs)) return nullptr;
      const QList<InstalledApp> apps = picker->visibleApps();
      if (apps.size() < 2) return nullptr;
      picker->toggleOrdinaryApp(apps[0].bundleID);
      picker->toggleOrdinaryApp(apps[1].bundleID);
      return picker->selectionSummary().isEmpty() ? nullptr : w;
    });
    QTest::newRow("Home, apps dialog, nothing matches") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->openPresetEditorForNew();
      t.home()->openAddApps();
      settle();
      auto* picker = qobject_cast<KelvoAddAppsModel*>(objectIn(w, "KelvoAddAppsModel"));
      if (!picker || !QTest::qWaitFor([picker] { return !picker->isLoading(); }, kTimeoutMs)) return nullptr;
      picker->setQuery(QStringLiteral("no app is called this"));
      return picker->emptyMessage().isEmpty() ? nullptr : w;
    });
    QTest::newRow("Home, website dialog, a website added and one refused") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->openPresetEditorForNew();
      t.home()->openAddWebsite();
      settle();
      auto* dialog = qobject_cast<KelvoAddWebsiteModel*>(objectIn(w, "KelvoAddWebsiteModel"));
      if (!dialog) return nullptr;
      dialog->setDraft(QStringLiteral("example.org"));
      if (!dialog->addCurrentWebsite()) return nullptr;
      dialog->setDraft(QStringLiteral("not a website"));
      dialog->addCurrentWebsite();
      return dialog->validationMessage().isEmpty() ? nullptr : w;
    });
    // Signed in from here on (the account service keeps its session): last.
    QTest::newRow("Settings, support, signed in") << Show([](T& t) -> QQuickWindow* {
      KelvoSupabaseService& account = KelvoSupabaseService::shared();
      if (!account.isAuthenticated()) {
        KelvoSystemSessionKeychain keychain(Keychain::shared());
        KelvoSupabaseSessionStore store(keychain, UserDefaults::standard());
        const KelvoSupabaseUser user{QStringLiteral("user-1"), QStringLiteral("ann@example.com"), std::nullopt};
        if (store.save({QStringLiteral("access"), QStringLiteral("refresh"), t.clock_->now().toUTC().addDays(30), user,
                        std::nullopt}))
          return nullptr;
        account.restoreSession([](bool) {});
        if (!QTest::qWaitFor([&account] { return account.isAuthenticated(); }, 5000)) return nullptr;
      }
      QQuickWindow* w = t.openMain();
      if (w) t.navigation().showSettings(KelvoSettingsRoute::support);
      return w;
    });
    // This build has no backend to reach: the send fails, with the mail to fall back on.
    QTest::newRow("Settings, support, a send failed") << Show([](T& t) -> QQuickWindow* {
      if (!KelvoSupabaseService::shared().isAuthenticated()) return nullptr;  // the row above signed in
      QQuickWindow* w = t.openMain();
      if (!w) return nullptr;
      t.navigation().showSettings(KelvoSettingsRoute::support);
      settle();
      QQuickItem* screen = namedItem(w->contentItem(), QStringLiteral("SettingsTabView"), true);
      auto* settings = screen ? screen->property("viewModel").value<SettingsViewModel*>() : nullptr;
      if (!settings) return nullptr;
      SettingsSupportModel* support = settings->support();
      support->setMessage(QStringLiteral("The timer stopped before the end of my session."));
      support->send();
      if (!QTest::qWaitFor([support] { return support->isFailure(); }, 10000)) return nullptr;
      settle();
      return namedItem(w->contentItem(), QStringLiteral("supportMailLink")) ? w : nullptr;
    });
    // The live settings with a support backend that takes the message: "Sent." is read.
    QTest::newRow("Settings, support, a message sent") << Show([](T& t) -> QQuickWindow* {
      QQuickWindow* w = t.openMain();
      if (!w) return nullptr;
      t.navigation().showSettings(KelvoSettingsRoute::support);
      settle();
      QQuickItem* screen = namedItem(w->contentItem(), QStringLiteral("SettingsTabView"), true);
      if (!screen) return nullptr;
      static WalkStates::StandInSupport standIn;
      SettingsServices services = liveSettingsServices();
      services.support.service = &standIn;
      auto* model = new SettingsViewModel(std::move(services), screen);
      screen->setProperty("viewModel", QVariant::fromValue(model));
      QMetaObject::invokeMethod(screen, "ensureModel");
      model->screenShown();
      settle();
      model->support()->setMessage(QStringLiteral("The timer stopped before the end of my session."));
      model->support()->send();
      settle();
      return model->support()->isSent() && namedItem(w->contentItem(), QStringLiteral("supportSentLine")) ? w : nullptr;
    });
    // The topic's list, opened as a screen reader's press opens it.
    QTest::newRow("Settings, support, topics") << Show([](T& t) -> QQuickWindow* {
      if (!KelvoSupabaseService::shared().isAuthenticated()) return nullptr;
      QQuickWindow* w = t.openMain();
      if (!w) return nullptr;
      t.navigation().showSettings(KelvoSettingsRoute::support);
      settle();
      QQuickItem* picker = namedItem(w->contentItem(), QStringLiteral("supportTopicPicker"));
      QAccessibleInterface* element = picker ? QAccessible::queryAccessibleInterface(picker) : nullptr;
      if (!element || !element->actionInterface()) return nullptr;
      element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      settle();
      QObject* popup = picker->property("popup").value<QObject*>();
      return popup && popup->property("opened").toBool() ? w : nullptr;
    });
  }
  void everyScreenReads() {
    QFETCH(Show, show);
    QQuickWindow* window = shown(show(*this));
    QVERIFY(window);
    const QList<Element> elements = readBus();
    QVERIFY2(!elements.isEmpty(), "the program is not on the accessibility bus");
    const QStringList faults = faultsOf(window, elements);
    for (const QString& fault : faults) qWarning().noquote() << "FAULT" << QTest::currentDataTag() << fault;
    QVERIFY2(faults.isEmpty(), "a screen reader misses what the FAULT lines say");
  }

  // A disabled link of the sign-in card says why, as its tooltip does to the
  // mouse; once it can be used it says nothing more.
  void aDisabledLinkSaysWhy() {
    QQuickWindow* window = openMain();
    QVERIFY(window);
    signIn_ = new OnboardingFlowScreen(
        OnboardingFlowScreen::Options{KelvoOnboardingPresentationMode::authOnly,
                                      KelvoOnboardingAccountSetup::accountless, std::nullopt, QStringLiteral("Kelvo")},
        KelvoOnboardingAccount{}, *clock_, OnboardingSystemLive::make());
    navigation().presentAuthentication(signIn_);
    QVERIFY(shown(window));
    const QString name = QStringLiteral("Use password instead");
    QList<Element> elements = readBus();
    const Element* link = shownControl(elements, name);
    QVERIFY2(link, "the link is not on the bus");
    QVERIFY(!link->has("enabled"));
    QCOMPARE(flat(link->description), QStringLiteral("Enter your email first"));
    signIn_->flow().setProperty("email", QStringLiteral("ann@example.com"));
    QVERIFY(shown(window));
    elements = readBus();
    link = shownControl(elements, name);
    QVERIFY(link && link->has("enabled"));
    QCOMPARE(flat(link->description), QString());
  }

  // The terms box arrives as a check box, checked as shown, also when the
  // step comes back with the terms already accepted; a screen reader's toggle
  // changes it and the bus says so, once: its state is not said again in
  // its description.
  void termsBoxArrivesAsShown_data() {
    QTest::addColumn<bool>("accepted");
    QTest::newRow("not accepted") << false;
    QTest::newRow("accepted before the step shows") << true;
  }
  void termsBoxArrivesAsShown() {
    QFETCH(bool, accepted);
    onboarding_ = std::make_unique<OnboardingFlowWindow>(QStringLiteral("Kelvo"), KelvoOnboardingAccount{}, *clock_,
                                                         OnboardingSystemLive::make());
    KelvoOnboardingFlowView& flow = onboarding_->flowScreen().flow();
    flow.setAcceptedTerms(accepted);
    onboarding_->showCentered();
    QVERIFY(WindowWait::exposed(onboarding_->window()));
    flow.goTo(KelvoOnboardingFlowStep::password);
    QVERIFY(shown(qobject_cast<QQuickWindow*>(onboarding_->window())));
    const QString name = QStringLiteral("Accept Kelvo's terms");
    const auto read = [&](bool on) {
      const QList<Element> elements = readBus();
      const Element* box = shownControl(elements, name);
      if (!box) return QStringLiteral("the box is not on the bus");
      if (box->role != QLatin1String("check box")) return box->said() + QStringLiteral(" is no check box");
      if (box->has("checked") != on) return box->said() + (on ? QStringLiteral(" is not checked") : QStringLiteral(" is checked"));
      if (!flat(box->description).isEmpty())
        return box->said() + QStringLiteral(" says its state again: \"") + box->description + QLatin1Char('"');
      return QString();
    };
    QString fault = read(accepted);
    QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("as shown: ") + fault));
    const QList<Element> elements = readBus();
    const Element* box = shownControl(elements, name);
    QVERIFY(box);
    QVERIFY(busDo(*box, box->actions.contains(QStringLiteral("Toggle")) ? QStringLiteral("Toggle") : QStringLiteral("Press")));
    QTRY_COMPARE_WITH_TIMEOUT(flow.acceptedTerms(), !accepted, kTimeoutMs);
    QVERIFY(shown(qobject_cast<QQuickWindow*>(onboarding_->window())));
    fault = read(!accepted);
    QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("after the toggle: ") + fault));
  }

  // The sidebar's row that is not there yet is a button a screen reader
  // reads as unavailable, with its badge, and offers no press that does nothing.
  void sidebarRowComingSoonIsUnavailable() {
    QQuickWindow* window = openMain();
    QVERIFY(shown(window));
    const QList<Element> elements = readBus();
    QList<const Element*> rows;
    for (const Element& e : elements)
      if (e.has("showing") && e.name == QLatin1String("AI time tracker")) rows << &e;
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->role, QStringLiteral("push button"));
    QCOMPARE(rows.first()->description, QStringLiteral("Soon"));
    QVERIFY2(!rows.first()->has("enabled") && !rows.first()->has("sensitive"), qPrintable(rows.first()->states.join(' ')));
    // The rows that are there stay pressable; the row of the page shown is the selected one.
    const Element* schedule = shownControl(elements, QStringLiteral("Schedule"));
    QVERIFY(schedule && schedule->has("enabled") && schedule->actions.contains(QStringLiteral("Press")));
    const Element* home = shownControl(elements, QStringLiteral("Home"));
    QVERIFY2(home && home->has("selected"), home ? qPrintable(home->states.join(' ')) : "no Home row");
    QVERIFY2(!schedule->has("selected"), qPrintable(schedule->states.join(' ')));
  }

  // Home's alerts arrive as a dialog named by their title that says their
  // message, with the keys (and the focus a screen reader reads) on the button
  // Return answers: never the destructive one.
  void homeAlertsOpenOnTheirDefaultButton_data() {
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("button");
    QTest::newRow("Preset Limit Reached") << false << "Preset Limit Reached" << "You can create up to 10 presets." << "OK";
    QTest::newRow("reset confirmation") << true << "Reset unreadable preset storage?"
                                        << "Kelvo will preserve quarantined recovery data and create a new empty preset store."
                                        << "Cancel";
  }
  void homeAlertsOpenOnTheirDefaultButton() {
    QFETCH(bool, reset);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QString, button);
    ensurePreset();
    QQuickWindow* window = openMain();
    QVERIFY(window && home());
    if (reset) home()->setShowStorageResetConfirmation(true);
    else home()->setShowPresetLimitAlert(true);
    QVERIFY(shown(window));
    const QList<Element> elements = readBus();
    const bool named = std::any_of(elements.begin(), elements.end(), [&](const Element& e) {
      return e.role == QLatin1String("dialog") && e.has("showing") && e.name == title && flat(e.description) == message;
    });
    QVERIFY2(named, "no dialog named by the alert's title that says its message");
    QStringList focused;
    for (const Element& e : elements)
      if (e.has("focused") && e.has("showing")) focused << e.said();
    QCOMPARE(focused.size(), 1);
    const Element* keys = shownControl(elements, button);
    QVERIFY(keys && keys->has("focused"));
    QVERIFY(focusFaults(window, elements).isEmpty());
  }

  // A screen reader's press that brings a new page or step leaves the keys,
  // and the focus it reads, on a control of what is now shown: the control
  // that had them went with the page before.
  void aPressLeavesTheFocusOnTheNewPage_data() {
    QTest::addColumn<Show>("show");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shows");  // the objectName of what the press brings, round the keys
    using T = TestScreenReaderBus;
    const auto onboardingAt = [](KelvoOnboardingFlowStep step) {
      return Show([step](T& t) -> QQuickWindow* {
        t.onboarding_ = std::make_unique<OnboardingFlowWindow>(QStringLiteral("Kelvo"), KelvoOnboardingAccount{},
                                                               *t.clock_, OnboardingSystemLive::make());
        t.onboarding_->showCentered();
        if (!WindowWait::exposed(t.onboarding_->window())) return nullptr;
        t.onboarding_->flowScreen().flow().goTo(step);
        return qobject_cast<QQuickWindow*>(t.onboarding_->window());
      });
    };
    QTest::newRow("onboarding, Let's go") << onboardingAt(KelvoOnboardingFlowStep::welcome) << "Let's go"
                                          << "stepContent";
    QTest::newRow("onboarding, Continue") << onboardingAt(KelvoOnboardingFlowStep::permissions) << "Continue"
                                          << "stepContent";
    for (const char* row : {"Schedule", "Analytics", "Home"})
      QTest::addRow("sidebar, %s", row) << Show([row = QString::fromLatin1(row)](T& t) -> QQuickWindow* {
        ensurePreset();
        QQuickWindow* w = t.openMain();
        // Home's row is pressed from Schedule.
        if (w && row == QLatin1String("Home")) t.navigation().showSchedule();
        return w;
      }) << QString::fromLatin1(row) << "contentPage";
  }
  void aPressLeavesTheFocusOnTheNewPage() {
    QFETCH(Show, show);
    QFETCH(QString, control);
    QFETCH(QString, shows);
    QQuickWindow* window = shown(show(*this));
    QVERIFY(window);
    const QList<Element> before = readBus();
    const Element* pressed = shownControl(before, control);
    QVERIFY2(pressed, qPrintable(control));
    QQuickItem* page = nullptr;
    const auto shownPage = [&]() -> QQuickItem* {
      // The last made of that name: the one coming in.
      QList<QQuickItem*> pending{window->contentItem()}, found;
      while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == shows) found << item;
        pending += item->childItems();
      }
      return found.value(found.size() - 1);
    };
    QQuickItem* old = shownPage();
    QVERIFY(busDo(*pressed, QStringLiteral("Press")));
    QTRY_VERIFY_WITH_TIMEOUT((page = shownPage()) && (shows == QLatin1String("stepContent") || page != old), kTimeoutMs);
    clock_->runPending();
    settle();
    clock_->runPending();
    QTRY_VERIFY_WITH_TIMEOUT(window->activeFocusItem(), kTimeoutMs);
    QQuickItem* keys = window->activeFocusItem();
    bool inside = false;
    for (QQuickItem* up = keys; up && !inside; up = up->parentItem()) inside = up == page;
    // A control (Home's own order gives the keys to controls Tab alone does not reach).
    QAccessibleInterface* held = QAccessible::queryAccessibleInterface(keys);
    QVERIFY2(inside && keys != page && keys->isVisible() && held && held->actionInterface() &&
                 !held->actionInterface()->actionNames().isEmpty(),
             qPrintable(pathOf(keys)));
    const QList<Element> after = readBus();
    const qsizetype focused = std::count_if(after.begin(), after.end(), [](const Element& e) {
      return e.has("focused") && e.has("showing");
    });
    QCOMPARE(focused, qsizetype(1));
    const QStringList faults = focusFaults(window, after);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
  }

  // Switches, check boxes and the duration chips (radio buttons, one of a
  // set) arrive as what they are, checked as shown; the day chips as
  // buttons, selected as shown. A screen reader's toggle (or
  // press) changes them, and the bus says so.
  void togglesArriveChecked_data() {
    QTest::addColumn<Show>("show");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("on");
    QTest::addColumn<QByteArray>("state");  // what the bus says while on
    using T = TestScreenReaderBus;
    QTest::newRow("Settings switch") << Show([](T& t) -> QQuickWindow* {
      QQuickWindow* w = t.openMain();
      if (w) t.navigation().showSettings(KelvoSettingsRoute::general);
      return w;
    }) << QByteArray("KelvoSettingsToggle") << QByteArray("isOn") << QByteArray("checked");
    QTest::newRow("Schedule day chip") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (w) t.navigation().showSchedule();
      return w;
    }) << QByteArray("QQuickButton") << QByteArray("selected") << QByteArray("checked");
    QTest::newRow("onboarding preference box") << Show([](T& t) {
      return t.openOnboarding(KelvoOnboardingFlowStep::preferences);
    }) << QByteArray("KelvoOnboardingPreferenceCheckbox") << QByteArray("isOn") << QByteArray("checked");
    QTest::newRow("app chooser box") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->openPresetEditorForNew();
      t.home()->openAddApps();
      return w;
    }) << QByteArray("KelvoAppPickerRow") << QByteArray("isSelected") << QByteArray("selected");
    QTest::newRow("duration chip") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->setShowDurationPicker(true);
      return w;
    }) << QByteArray("DurationChip") << QByteArray("isOn") << QByteArray("checked");
  }
  void togglesArriveChecked() {
    QFETCH(Show, show);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, on);
    QFETCH(QByteArray, state);
    const bool selects = state == "selected";
    QQuickWindow* window = shown(show(*this));
    QVERIFY(window);
    // The shown controls of that kind that have the state, in the item tree
    // as it is now (a toggle may remake a row's delegates).
    const auto shownToggles = [&] {
      QList<QQuickItem*> toggles;
      QList<QQuickItem*> pending{window->contentItem()};
      while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (!item->isVisible() || KelvoModal::covers(item)) continue;
        pending += item->childItems();
        // A QML type's class is named after it ("KelvoSettingsToggle_QMLTYPE_12").
        if (QByteArray(item->metaObject()->className()).startsWith(type) && item->property(on).isValid() &&
            isShown(item))
          toggles << item;
      }
      return toggles;
    };
    const auto nameOf = [](QQuickItem* item) {
      QAccessibleInterface* element = QAccessible::queryAccessibleInterface(item);
      return element ? element->text(QAccessible::Name) : QString();
    };
    const QList<QQuickItem*> toggles = shownToggles();
    QVERIFY(!toggles.isEmpty());
    QStringList faults;
    const auto check = [&](QQuickItem* toggle, const QList<Element>& elements, const QString& when) {
      const QString name = nameOf(toggle);
      const Element* e = shownControl(elements, name);
      // Another control may say the same (the launch bar's length, as a chip's).
      static const QStringList checkRoles{QStringLiteral("check box"), QStringLiteral("toggle button"),
                                          QStringLiteral("switch"), QStringLiteral("radio button")};
      for (const Element& other : elements)
        if (other.has("showing") && other.name == name && (selects ? other.has("selectable") : checkRoles.contains(other.role)))
          e = &other;
      if (!e) {
        faults << QStringLiteral("%1: \"%2\" is not on the bus").arg(when, name);
        return e;
      }
      if (selects ? e->role != QLatin1String("push button") || !e->has("selectable") || e->has("checkable")
                  : !checkRoles.contains(e->role))
        faults << QStringLiteral("%1: %2 is no %3").arg(when, e->said(), selects ? "selectable button" : "check box");
      if (e->has(state.constData()) != toggle->property(on).toBool())
        faults << QStringLiteral("%1: %2 is %3 on the bus, %4 on screen")
                      .arg(when, e->said(), e->has(state.constData()) ? state : "not " + state,
                           toggle->property(on).toBool() ? "on" : "off");
      return e;
    };
    const QList<Element> before = readBus();
    for (QQuickItem* toggle : toggles) check(toggle, before, QStringLiteral("as shown"));
    // The first one toggled by the screen reader (found again by its place:
    // its name may say its state); of a set where one is always on, the
    // first one off.
    qsizetype at = 0;
    if (type == "DurationChip")
      while (at + 1 < toggles.size() && toggles[at]->property(on).toBool()) ++at;
    const bool was = toggles[at]->property(on).toBool();
    const auto named = [&]() -> QQuickItem* { return shownToggles().value(at); };
    if (const Element* e = check(toggles[at], before, QStringLiteral("before the toggle"))) {
      const QString action = e->actions.contains(QStringLiteral("Toggle")) ? QStringLiteral("Toggle") : QStringLiteral("Press");
      const QString described = flat(e->description);
      QVERIFY(busDo(*e, action));
      clock_->runPending();
      QTRY_VERIFY_WITH_TIMEOUT(named() && named()->property(on).toBool() != was, kTimeoutMs);
      const QList<Element> after = readBus();
      // A description that follows the state says it a second time.
      if (const Element* now = check(named(), after, QStringLiteral("after the toggle"));
          now && flat(now->description) != described)
        faults << QStringLiteral("%1 says its state twice: its description went from \"%2\" to \"%3\"")
                      .arg(now->said(), described, flat(now->description));
    }
    for (const QString& fault : faults) qWarning().noquote() << "FAULT" << QTest::currentDataTag() << fault;
    QVERIFY2(faults.isEmpty(), "a screen reader misses what the FAULT lines say");
  }

  // The tray menu and its submenus, idle and in a session, read over the
  // bus: every row an element with the name, state and actions it shows.
  void trayMenuReads_data() {
    QTest::addColumn<bool>("session");
    QTest::addColumn<QStringList>("submenus");
    QTest::newRow("idle") << false
                          << QStringList{"Background Sounds", "Quick Focus", "Quick Focus/Duration", "Start Preset"};
    QTest::newRow("in a session") << true
                                  << QStringList{"Background Sounds", "Block Installed App", "Remove from Blocked Apps",
                                                 "Block Website"};
  }
  void trayMenuReads() {
    QFETCH(bool, session);
    QFETCH(QStringList, submenus);
    BusTray tray(*clock_, session);
    QVERIFY2(follow(), "the screen reader's probe does not follow the focus");
    QStringList faults;
    QMenu* root = tray.open();
    QVERIFY(root);
    // Opened as a click opens it, the menu is heard: the focus is on an item.
    if (QAction* current = root->activeAction(); !current) {
      faults << QStringLiteral("the menu opens with no item highlighted: a screen reader says nothing");
    } else {
      bool heard = false;
      ask("dump " + shownName(current).toUtf8(), &heard);
      if (!heard) faults << QStringLiteral("the menu opens, and the focus never reaches \"%1\"").arg(shownName(current));
    }
    // Down reaches every row, the ones that only tell as well.
    QSet<QAction*> reached{root->activeAction()};
    for (int i = 0; i < root->actions().size(); ++i) {
      QAction* before = root->activeAction();
      if (!BusTray::key(Qt::Key_Down, [&] { return root->activeAction() != before; })) break;
      reached << root->activeAction();
    }
    for (QAction* a : root->actions())
      if (a->isVisible() && !a->isSeparator() && !shownName(a).isEmpty() && !reached.contains(a))
        faults << QStringLiteral("the menu › \"%1\" is skipped by the arrows").arg(shownName(a));
    // The first item highlighted, as a screen reader's user does first.
    highlightFirst(*root);
    faults << trayFaults(*root, readMenus(), QStringLiteral("the menu"));
    for (const QString& path : submenus) {
      closeTray();
      QMenu* menu = tray.open();
      for (const QString& title : path.split(QLatin1Char('/')))
        menu = menu ? BusTray::openSubmenu(*menu, title) : nullptr;
      if (!menu) {
        faults << path + QStringLiteral(" is not opened by Down and Right");
        continue;
      }
      highlightFirst(*menu);
      faults << trayFaults(*menu, readMenus(), path);
    }
    for (const QString& fault : faults) qWarning().noquote() << "FAULT" << QTest::currentDataTag() << fault;
    QVERIFY2(faults.isEmpty(), "a screen reader misses what the FAULT lines say");
  }

  // Each kind of row pressed by a screen reader over the bus does what the
  // mouse does, and the bus then says so.
  void trayRowsWorkOverTheBus() {
    BusTray tray(*clock_, false);
    QVERIFY2(follow(), "the screen reader's probe does not follow the focus");
    QStringList faults;
    const auto fault = [&](const QString& text) { faults << text; };

    // Background Sounds: a sound row's press plays it, the volume row steps
    // the volume and its press stops the sound.
    QMenu* sounds = tray.open() ? BusTray::openSubmenu(tray.menu->menu(), QStringLiteral("Background Sounds")) : nullptr;
    QVERIFY(sounds);
    const NatureSound sound = tray.sounds.visibleSounds().first();
    QAction* row = actionNamed(*sounds, sound.title);
    QVERIFY(row);
    QList<Element> bus = readMenus();
    const Element* item = busItem(bus, *sounds, row);
    QVERIFY2(item, "the sound row is not on the bus");
    QVERIFY(menuDo(*item, QStringLiteral("Press")));
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
      clock_->runPending();
      return tray.sounds.isPlaying() && tray.sounds.selectedSoundID() == sound.id;
    }()), kTimeoutMs);
    bus = readMenus();
    faults << trayFaults(*sounds, bus, QStringLiteral("Background Sounds, playing"));
    faults << trayFaults(tray.menu->menu(), bus, QStringLiteral("the menu, playing"));
    // The item says what plays, as it draws it.
    const QString playing = QStringLiteral("Background Sounds: ") + sound.title;
    if (const Element* e = busItem(bus, tray.menu->menu(), sounds->menuAction()); !e || e->name != playing)
      fault(QStringLiteral("the Background Sounds item reads %1, not \"%2\"").arg(e ? e->said() : QStringLiteral("nothing"), playing));
    QAction* volume = sounds->actions().value(0);
    QVERIFY(StatusMenuRowAction::rowOf(volume));
    const float before = tray.sounds.volume();
    item = busItem(bus, *sounds, volume);
    QVERIFY2(item, "the volume row is not on the bus");
    QVERIFY(menuDo(*item, QStringLiteral("Increase")));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(tray.sounds.volume() - (before + 0.05f)) < 0.001f, kTimeoutMs);
    bus = readMenus();
    // The slider under it reads the new volume.
    item = busItem(bus, *sounds, volume);
    QVERIFY(item);
    bool sliderRead = false;
    for (const Element& e : bus)
      if (e.path.startsWith(item->path + QLatin1Char('/')) && e.role == QLatin1String("slider"))
        sliderRead = qAbs(e.value.toDouble() - (before + 0.05) * 100) < 0.1;
    if (!sliderRead) fault(QStringLiteral("the volume slider does not read the new volume"));
    QVERIFY(menuDo(*item, QStringLiteral("Decrease")));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(tray.sounds.volume() - before) < 0.001f, kTimeoutMs);
    QVERIFY(menuDo(*item, QStringLiteral("Press")));
    QTRY_VERIFY_WITH_TIMEOUT(!tray.sounds.isPlaying(), kTimeoutMs);

    // Quick Focus: Remove on a website row removes it (and "Start Focus",
    // with nothing left to block, is off); a press on an app row ticks it
    // and turns "Start Focus" on; the check box's own toggle ticks it too.
    closeTray();
    QMenu* quick = tray.open() ? BusTray::openSubmenu(tray.menu->menu(), QStringLiteral("Quick Focus")) : nullptr;
    QVERIFY(quick);
    bus = readMenus();
    item = busItem(bus, *quick, actionNamed(*quick, QStringLiteral("news.example")));
    QVERIFY2(item, "the website row is not on the bus");
    const QString removeName = QStringLiteral("Remove news.example");
    const Element* remove = nullptr;
    for (const Element& e : bus)
      if (e.path.startsWith(item->path + QLatin1Char('/')) && e.name == removeName) remove = &e;
    if (!remove) fault(QStringLiteral("\"%1\" is not on the bus").arg(removeName));
    QVERIFY(menuDo(remove ? *remove : *item, QStringLiteral("Press")));
    QTRY_VERIFY_WITH_TIMEOUT(!tray.world.domains.contains(QStringLiteral("news.example")), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!actionNamed(*quick, QStringLiteral("news.example")), kTimeoutMs);
    QAction* start = actionNamed(*quick, QStringLiteral("Start Focus"));
    QVERIFY(start && !start->isEnabled());
    bus = readMenus();
    faults << trayFaults(*quick, bus, QStringLiteral("Quick Focus, no website"));
    item = busItem(bus, *quick, actionNamed(*quick, QStringLiteral("Mail")));
    QVERIFY2(item, "the Mail row is not on the bus");
    QVERIFY(menuDo(*item, item->actions.contains(QStringLiteral("Toggle")) ? QStringLiteral("Toggle") : QStringLiteral("Press")));
    QTRY_VERIFY_WITH_TIMEOUT(tray.menu->builder().quickFocusSelectedBundleIDs().contains(QStringLiteral("mail.desktop")),
                             kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), kTimeoutMs);
    item = busItem(bus, *quick, actionNamed(*quick, QStringLiteral("Chess")));
    QVERIFY(item);
    const Element* box = nullptr;
    for (const Element& e : bus)
      if (e.path.startsWith(item->path + QLatin1Char('/')) && e.role == QLatin1String("check box")) box = &e;
    if (!box) fault(QStringLiteral("the Chess row's check box is not on the bus"));
    else QVERIFY(menuDo(*box, box->actions.contains(QStringLiteral("Toggle")) ? QStringLiteral("Toggle") : QStringLiteral("Press")));
    QTRY_VERIFY_WITH_TIMEOUT(tray.menu->builder().quickFocusSelectedBundleIDs().contains(QStringLiteral("chess.desktop")),
                             kTimeoutMs);
    faults << trayFaults(*quick, readMenus(), QStringLiteral("Quick Focus, two apps ticked"));

    // A website the entry refuses: its message is read.
    QAction* entry = actionNamed(*quick, QStringLiteral("Website"));
    QVERIFY(entry);
    auto* field = StatusMenuRowAction::rowOf(entry)->findChild<QLineEdit*>();
    QVERIFY(field);
    bus = readMenus();
    item = busItem(bus, *quick, entry);
    QVERIFY2(item, "the website entry is not on the bus");
    QVERIFY(menuDo(*item, QStringLiteral("SetFocus")));
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), kTimeoutMs);
    // The keys come back from the screen reader's bus one by one.
    const QString typed = QStringLiteral("not a website");
    QTest::keyClicks(field, typed);
    QTRY_COMPARE_WITH_TIMEOUT(field->text(), typed, kTimeoutMs);
    QTest::keyClick(field, Qt::Key_Return);
    auto* entryRow = qobject_cast<TextInputRowView*>(StatusMenuRowAction::rowOf(entry));
    QVERIFY(entryRow);
    QTRY_VERIFY_WITH_TIMEOUT(!entryRow->errorLine()->text().isEmpty(), kTimeoutMs);
    QCOMPARE(field->text(), typed);
    bus = readMenus();
    faults << trayFaults(*quick, bus, QStringLiteral("Quick Focus, a refused website"));
    // The field keeps the keys, and so the screen reader: it says why.
    const QString why = entryRow->errorLine()->toolTip();
    item = busItem(bus, *quick, entry);
    const bool fieldSays = item && std::any_of(bus.cbegin(), bus.cend(), [&](const Element& e) {
      return e.path.startsWith(item->path + QLatin1Char('/')) && e.name == QLatin1String("Website") &&
             flat(e.description) == flat(why);
    });
    if (!fieldSays) fault(QStringLiteral("the website field does not say \"%1\"").arg(why));

    for (const QString& f : faults) qWarning().noquote() << "FAULT" << f;
    QVERIFY2(faults.isEmpty(), "a screen reader misses what the FAULT lines say");
  }

  // A background sound reached by the keys is heard by its name, and Space
  // playing it is heard as its new state, on the item that has the keys.
  void traySoundsSayTheirState() {
    QMenu* sounds = openTraySubmenu(QStringLiteral("Background Sounds"));
    QVERIFY(sounds);
    const QString first = tray_->sounds.visibleSounds().value(0).title;
    QVERIFY(listen());
    QVERIFY(downTo(first));
    // The row and then its menu item take the focus: a screen reader stays on
    // the menu item (in a menu it follows menu items only).
    const QString item = QStringLiteral("menu item");
    const auto focused = [&](const Heard& h) {
      return h.event == QLatin1String("object:state-changed:focused") && h.detail1 == 1 && h.name == first &&
             h.role == item;
    };
    QVERIFY2(hear(focused), qPrintable(QStringLiteral("the keys never reached the sound on the bus; heard:\n  ") + heardSoFar()));
    const qsizetype from = heard_.size();
    QVERIFY(BusTray::key(Qt::Key_Space, [&] {
      clock_->runPending();
      return tray_->sounds.isPlaying();
    }));
    // From that element: a screen reader speaks the changes of that one only.
    const auto spoken = [&](const Heard& h) {
      return h.event == QLatin1String("object:state-changed:checked") && h.detail1 == 1 && h.name == first &&
             h.role == item && h.has("focused");
    };
    QVERIFY2(hear(spoken, from), qPrintable(QStringLiteral("the sound playing is not heard on the item with the keys; heard:\n  ") +
                                            heardSoFar(from)));
  }

  // Left and Right on the tray's volume row step the volume, and the new
  // volume is heard from the element that has the focus.
  void trayVolumeStepsAreHeard() {
    QMenu* sounds = openTraySubmenu(QStringLiteral("Background Sounds"));
    QVERIFY(sounds);
    QAction* volume = sounds->actions().value(0);
    QVERIFY(StatusMenuRowAction::rowOf(volume));
    QCOMPARE(sounds->activeAction(), volume);
    QVERIFY(listen());
    QStringList faults;
    for (const auto& [key, percent] : {std::pair{Qt::Key_Right, 60}, std::pair{Qt::Key_Left, 55}}) {
      const qsizetype from = heard_.size();
      QVERIFY(BusTray::key(key, [&] { return qAbs(tray_->sounds.volume() * 100 - percent) < 0.1; }));
      const auto spoken = [percent = percent](const Heard& h) {
        return (h.event.startsWith(QLatin1String("object:value-changed")) ||
                h.event == QLatin1String("object:property-change:accessible-value")) &&
               h.has("focused") && qAbs(h.value.toDouble() - percent) < 0.5;
      };
      if (!hear(spoken, from))
        faults << QStringLiteral("the volume at %1 is not heard from the focus; heard:\n  %2").arg(percent).arg(heardSoFar(from));
    }
    for (const QString& f : faults) qWarning().noquote() << "FAULT" << f;
    QVERIFY2(faults.isEmpty(), "a screen reader misses what the FAULT lines say");
  }

  // What a screen reader says of a choice's state: a check box's or a radio
  // button's always, a menu item's only when it is checkable (else it says
  // "checked" of the one ticked and nothing of the others).
  static bool saysItsState(const QString& role, const QStringList& states) {
    static const QStringList choices{QStringLiteral("check box"), QStringLiteral("radio button"),
                                     QStringLiteral("check menu item"), QStringLiteral("radio menu item")};
    return choices.contains(role) || states.contains(QStringLiteral("checkable"));
  }

  // Quick Focus's apps, ticked or not, say so as the keys reach them, and
  // Space's tick or untick is heard on the item that has the keys; its
  // lengths are menu items, the chosen one checked.
  void quickFocusChoicesSayTheirState() {
    BusTray tray(*clock_, false);
    QVERIFY2(follow(), "the screen reader's probe does not follow the focus");
    QStringList faults;
    QMenu* quick = tray.open() ? BusTray::openSubmenu(tray.menu->menu(), QStringLiteral("Quick Focus")) : nullptr;
    QVERIFY(quick);
    QAction* mail = actionNamed(*quick, QStringLiteral("Mail"));
    QVERIFY(mail);
    QVERIFY(listen());
    // Down to Mail, as a user goes.
    for (int i = 0; i < quick->actions().size() && quick->activeAction() != mail; ++i) {
      QAction* before = quick->activeAction();
      QVERIFY(BusTray::key(Qt::Key_Down, [&] { return quick->activeAction() != before; }));
    }
    QCOMPARE(quick->activeAction(), mail);
    const std::optional<Heard> reached = hear([](const Heard& h) {
      return h.event == QLatin1String("object:state-changed:focused") && h.detail1 == 1 && h.name == QLatin1String("Mail");
    });
    QVERIFY2(reached, qPrintable(QStringLiteral("the keys never reached Mail on the bus; heard:\n  ") + heardSoFar()));
    if (!saysItsState(reached->role, reached->states))
      faults << QStringLiteral("Mail, not ticked, says no state: %1 %2").arg(reached->said(), reached->states.join(QLatin1Char(',')));
    const QString id = QStringLiteral("mail.desktop");
    for (const bool on : {true, false}) {
      const qsizetype from = heard_.size();
      QVERIFY(BusTray::key(Qt::Key_Space, [&] {
        return tray.menu->builder().quickFocusSelectedBundleIDs().contains(id) == on;
      }));
      const auto spoken = [on](const Heard& h) {
        return h.event == QLatin1String("object:state-changed:checked") && h.detail1 == int(on) &&
               h.name == QLatin1String("Mail") && h.has("focused");
      };
      if (!hear(spoken, from))
        faults << QStringLiteral("Mail %1 by Space is not heard on the item with the keys; heard:\n  %2")
                      .arg(on ? "ticked" : "unticked", heardSoFar(from));
    }
    stopListening();

    closeTray();
    QMenu* durations = tray.open() ? BusTray::openSubmenu(tray.menu->menu(), QStringLiteral("Quick Focus")) : nullptr;
    durations = durations ? BusTray::openSubmenu(*durations, QStringLiteral("Duration")) : nullptr;
    QVERIFY(durations);
    const QList<Element> bus = readMenus();
    int choices = 0;
    for (QAction* a : durations->actions()) {
      if (!a->isEnabled() || a->isSeparator() || StatusMenuRowAction::rowOf(a)) continue;
      ++choices;
      const Element* e = busItem(bus, *durations, a);
      // A menu item, checked on the chosen one: what Orca reads in a menu
      // (it drops an item of another role, which its menu does not count).
      if (!e) faults << QStringLiteral("Duration › \"%1\" is not on the bus").arg(shownName(a));
      else if (e->role != QLatin1String("menu item") || e->index != durations->actions().indexOf(a) ||
               e->has("checked") != a->isChecked())
        faults << QStringLiteral("Duration › %1 is no menu item %2checked at %3 (%4, at %5)")
                      .arg(e->said(), a->isChecked() ? "" : "un")
                      .arg(durations->actions().indexOf(a))
                      .arg(e->states.join(QLatin1Char(',')))
                      .arg(e->index);
    }
    QVERIFY(choices >= 2);
    for (const QString& f : faults) qWarning().noquote() << "FAULT" << f;
    QVERIFY2(faults.isEmpty(), "a screen reader misses what the FAULT lines say");
  }

  // "End your focus session and quit?" as the program asks it during a
  // session: its question and message read, its buttons named, and "Stay"
  // pressed over the bus keeps the session.
  void quitAlertReadsAndAnswers() {
    QVERIFY(engine_->startQuick(1500));
    shell_ = std::make_unique<ShellFixture>();
    WidgetAlerts alerts;
    AppDelegate delegate(AppDelegate::Dependencies{
        shell_->defaults, shell_->center, shell_->clock, shell_->tour,
        [](const QString&) -> std::optional<QString> { return std::nullopt; }, shell_->services(),
        QStringLiteral("Kelvo"), engine_->manager.get(), &alerts});
    const QString question = QStringLiteral("End your focus session and quit?");
    const QString message = QStringLiteral("25 minutes left in this session. Quitting Kelvo ends it and turns blocking off.");
    QStringList faults;
    bool answered = false;
    int tries = 0;
    std::function<void()> answer;
    answer = [&] {
      QMessageBox* box = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
      if (!box || !WindowWait::exposed(box)) {
        if (++tries < 400) QTimer::singleShot(10, qApp, answer);
        return;
      }
      const QList<Element> elements = readBus();
      const Element* dialog = nullptr;
      for (const Element& e : elements)
        if (e.has("showing") && (e.role == QLatin1String("dialog") || e.role == QLatin1String("alert")) &&
            std::any_of(elements.begin(), elements.end(), [&](const Element& x) {
              return x.path.startsWith(e.path + QLatin1Char('/')) && x.name == QLatin1String("Stay");
            }))
          dialog = &e;
      if (!dialog) {
        faults << QStringLiteral("the alert is not on the bus");
      } else {
        if (flat(dialog->name).isEmpty()) faults << QStringLiteral("%1 has no name").arg(dialog->said());
        for (const QString& text : {question, message}) {
          const bool read = std::any_of(elements.begin(), elements.end(), [&](const Element& x) {
            return (x.path == dialog->path || x.path.startsWith(dialog->path + QLatin1Char('/'))) &&
                   (flat(x.name).contains(text) || flat(x.description).contains(text));
          });
          if (!read) faults << QStringLiteral("\"%1\" is not read").arg(text);
        }
        for (const Element& e : elements)
          if (e.path.startsWith(dialog->path + QLatin1Char('/')) && e.role == QLatin1String("push button") &&
              e.has("showing") && (e.name.isEmpty() || e.actions.isEmpty()))
            faults << QStringLiteral("%1 is unnamed or offers no action").arg(e.said());
        if (const Element* stay = shownControl(elements, QStringLiteral("Stay")); stay && busDo(*stay, QStringLiteral("Press")))
          answered = true;
        else
          faults << QStringLiteral("\"Stay\" is not pressed over the bus");
      }
      // Whatever happened, the alert does not outlive the test.
      QTimer::singleShot(kTimeoutMs, box, [box] { box->done(QMessageBox::Cancel); });
    };
    QTimer::singleShot(0, qApp, answer);
    const bool quits = delegate.confirmQuitDuringSession();
    QVERIFY2(tries < 400, "the alert never showed");
    for (const QString& fault : faults) qWarning().noquote() << "FAULT" << fault;
    QVERIFY2(faults.isEmpty(), "a screen reader misses what the FAULT lines say");
    QVERIFY(answered);
    QVERIFY2(!quits, "\"Stay\" pressed over the bus quits");
  }

  // ---- what a screen reader says as the user works

  // The field a screen reader finds, by its name: editable text, not "read
  // only text", as every field of the program is.
  void fieldsAreEditableText_data() {
    QTest::addColumn<Show>("show");
    QTest::addColumn<QString>("field");
    using T = TestScreenReaderBus;
    QTest::newRow("preset name") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->openPresetEditorForNew();
      return w;
    }) << "Preset name";
    QTest::newRow("app search") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->openPresetEditorForNew();
      t.home()->openAddApps();
      return w;
    }) << "Search installed apps";
    QTest::newRow("website dialog") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->openPresetEditorForNew();
      t.home()->openAddWebsite();
      return w;
    }) << "Website";
    QTest::newRow("websites pop-over") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      ActiveSessionViewModel* running = w ? t.startSession() : nullptr;
      if (!running) return nullptr;
      running->websitesPopover()->setPresented(true);
      running->websitesPopover()->startEntering();
      return w;
    }) << "Website";
    QTest::newRow("onboarding, e-mail") << Show([](T& t) { return t.openOnboarding(KelvoOnboardingFlowStep::email); })
                                        << "Email";
  }
  void fieldsAreEditableText() {
    QFETCH(Show, show);
    QFETCH(QString, field);
    QQuickWindow* window = shown(show(*this));
    QVERIFY(window);
    const QList<Element> elements = readBus();
    const Element* e = nullptr;
    for (const Element& x : elements)
      if (x.has("showing") && x.name == field && x.role != QLatin1String("label") &&
          (!e || x.role.contains(QLatin1String("text"))))
        e = &x;
    QVERIFY2(e, qPrintable(field + QStringLiteral(" is not on the bus")));
    QVERIFY2(e->role == QLatin1String("text") || e->role == QLatin1String("password text") ||
                 e->role == QLatin1String("entry"),
             qPrintable(e->said()));
    QVERIFY2(e->has("editable") && !e->has("read-only"),
             qPrintable(e->said() + QStringLiteral(" is read only text: ") + e->states.join(' ')));
  }

  // A field gives a screen reader what it shows: its text, and its line at
  // the caret (what Orca speaks as it takes the focus); a password field is
  // a password text whose text is one mask character for each typed one, so
  // no character of the password can be read or spoken.
  void fieldsGiveWhatTheyShow_data() {
    QTest::addColumn<Show>("show");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("secret");
    using T = TestScreenReaderBus;
    using S = KelvoOnboardingFlowStep;
    const auto onboarding = [](S step) { return Show([step](T& t) { return t.openOnboarding(step); }); };
    const auto card = [](S step) {
      return Show([step](T& t) -> QQuickWindow* {
        QQuickWindow* w = t.openMain();
        if (!w) return nullptr;
        t.presentUnconfiguredSignIn();
        if (step != S::email) t.signIn_->flow().goTo(step);
        return w;
      });
    };
    QTest::newRow("onboarding, e-mail") << onboarding(S::email) << "Email" << "a@b.co" << false;
    QTest::newRow("onboarding, log-in password") << onboarding(S::loginPassword) << "Password" << "hunter2" << true;
    QTest::newRow("onboarding, new account's password") << onboarding(S::password) << "Password" << "hunter2" << true;
    QTest::newRow("onboarding, new password") << onboarding(S::resetPassword) << "New password" << "hunter2" << true;
    QTest::newRow("sign-in card, e-mail") << card(S::email) << "Email" << "a@b.co" << false;
    QTest::newRow("sign-in card, password") << card(S::loginPassword) << "Password" << "hunter2" << true;
    QTest::newRow("sign-in card, new password") << card(S::resetPassword) << "New password" << "hunter2" << true;
    QTest::newRow("preset name") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->openPresetEditorForNew();
      return w;
    }) << "Preset name" << "Deep work" << false;
  }
  void fieldsGiveWhatTheyShow() {
    QFETCH(Show, show);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, secret);
    QQuickWindow* window = shown(show(*this));
    QVERIFY(window);
    // The field of that name shown, with the keys, as a user types into it.
    QQuickItem* input = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT([&] {
      clock_->runPending();
      QList<QQuickItem*> fields;
      collectFields(window->contentItem(), fields);
      for (QQuickItem* f : fields)
        if (QObject* a = accessibleOf(f); a && a->property("name").toString() == field) input = f;
      return input != nullptr;
    }(), kTimeoutMs);
    input->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), kTimeoutMs);
    for (const QChar c : typed) QTest::keyClick(window, c.toLatin1());
    QTRY_COMPARE_WITH_TIMEOUT(input->property("text").toString(), typed, kTimeoutMs);
    const QList<Element> elements = readBus();
    const Element* e = nullptr;
    for (const Element& x : elements)
      if (x.has("showing") && x.has("focused") && x.name == field) e = &x;
    QVERIFY2(e, qPrintable(field + QStringLiteral(" is not on the bus with the keys")));
    if (!secret) {
      QCOMPARE(e->role, QStringLiteral("text"));
      QCOMPARE(e->text, typed);
      QCOMPARE(e->line, typed);
      return;
    }
    QCOMPARE(e->role, QStringLiteral("password text"));
    QCOMPARE(e->text.size(), typed.size());
    QCOMPARE(e->line, e->text);
    QVERIFY2(!typed.contains(e->text.at(0)) && e->text == QString(typed.size(), e->text.at(0)),
             qPrintable(e->said() + QStringLiteral(" gives the password as ") + e->text));
  }

  // A refused entry is heard where the keys are: the field says why as its
  // description, and takes the focus anew with it (a screen reader speaks no
  // description change from this Qt), again for the same refusal twice; a
  // message under a form is a notification, spoken as it shows.
  void refusalsAreHeard_data() {
    QTest::addColumn<Show>("show");
    QTest::addColumn<QString>("field");  // the objectName of the field the keys type into
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("heard");
    QTest::addColumn<bool>("notification");
    using T = TestScreenReaderBus;
    QTest::newRow("website dialog, not a website") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->openPresetEditorForNew();
      t.home()->openAddWebsite();
      return w;
    }) << "websiteEntry" << "not a website" << "Website error: Enter a valid website, such as example.com." << false;
    QTest::newRow("websites pop-over, already blocked") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      ActiveSessionViewModel* running = w ? t.startSession() : nullptr;
      if (!running) return nullptr;
      running->websitesPopover()->setPresented(true);
      running->websitesPopover()->startEntering();
      running->websitesPopover()->setDraft(QStringLiteral("news.example"));
      running->websitesPopover()->submitCurrentWebsite();
      return w;
    }) << "websiteEntry" << "news.example" << "Website error: news.example is already blocked." << false;
    QTest::newRow("sign-in card, not configured") << Show([](T& t) -> QQuickWindow* {
      QQuickWindow* w = t.openMain();
      if (!w) return nullptr;
      t.presentUnconfiguredSignIn();
      return w;
    }) << "input" << "ann@example.com" << "Sign-in is not configured." << true;
  }
  void refusalsAreHeard() {
    QFETCH(Show, show);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, heard);
    QFETCH(bool, notification);
    QQuickWindow* window = shown(show(*this));
    QVERIFY(window);
    QQuickItem* input = namedItem(window->contentItem(), field);
    QVERIFY2(input, qPrintable(field));
    input->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), kTimeoutMs);
    for (const QChar c : typed) QTest::keyClick(window, c.toLatin1());
    QTRY_COMPARE_WITH_TIMEOUT(input->property("text").toString(), typed, kTimeoutMs);
    QVERIFY(listen());
    const auto spoken = [&](const Heard& h) {
      if (notification)
        return h.event == QLatin1String("object:state-changed:showing") && h.detail1 == 1 &&
               h.role == QLatin1String("notification") && flat(h.name) == heard;
      return h.event == QLatin1String("object:state-changed:focused") && h.detail1 == 1 &&
             flat(h.description) == heard;
    };
    // Each refusal once, as Return asks again.
    for (int time = 1; time <= (notification ? 1 : 2); ++time) {
      const qsizetype from = heard_.size();
      press(window, Qt::Key_Return);
      clock_->runPending();
      QVERIFY2(hear(spoken, from),
               qPrintable(QStringLiteral("refusal %1 not heard; heard:\n  %2").arg(time).arg(heardSoFar(from))));
      takeHeard();
      const qsizetype times = std::count_if(heard_.cbegin() + from, heard_.cend(), spoken);
      QVERIFY2(times == 1, qPrintable(QStringLiteral("heard %1 times:\n  %2").arg(times).arg(heardSoFar(from))));
    }
  }

  // What the control that has the keys becomes is heard: its new name (the
  // control takes the focus anew with it: a screen reader speaks no name
  // change from this Qt), or its new checked state.
  void changesOfTheFocusedControlAreHeard_data() {
    QTest::addColumn<Show>("show");
    QTest::addColumn<QString>("control");  // objectName
    QTest::addColumn<QString>("heard");    // the new name, or "checked"/"not checked"
    using T = TestScreenReaderBus;
    QTest::newRow("Pause becomes Resume") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      return w && t.startSession() ? w : nullptr;
    }) << "pauseResume" << "Resume";
    QTest::newRow("Resume becomes Pause") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.startSession()) return nullptr;
      t.engine_->manager->pauseSession();
      return w;
    }) << "pauseResume" << "Pause";
    QTest::newRow("Show password becomes Hide password") << Show([](T& t) {
      return t.openOnboarding(KelvoOnboardingFlowStep::password);
    }) << "eyeButton" << "Hide password";
    QTest::newRow("onboarding, Copy becomes Copied") << Show([](T& t) { return t.openOnboardingExtensionFolder(); })
                                                     << "copyExtensionFolder" << "Copied the folder of Chromium's extension";
    // Space on a length of "How long?": the chip the keys are on is now the chosen one.
    QTest::newRow("a duration chip chosen") << Show([](T& t) -> QQuickWindow* {
      unscheduledPreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->presentExternalPresetStart(SessionStore::shared().sessions().first());
      return w;
    }) << "durationChip15" << "checked";
  }
  void changesOfTheFocusedControlAreHeard() {
    QFETCH(Show, show);
    QFETCH(QString, control);
    QFETCH(QString, heard);
    QQuickWindow* window = shown(show(*this));
    QVERIFY(window);
    QQuickItem* item = namedItem(window->contentItem(), control);
    QVERIFY2(item, qPrintable(control));
    QVERIFY(listen());
    const bool hadKeys = item->hasActiveFocus();
    item->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY2(hadKeys || hear([](const Heard& h) {
      return h.event == QLatin1String("object:state-changed:focused") && h.detail1 == 1;
    }), qPrintable(QStringLiteral("the focus never reached the bus; heard:\n  ") + heardSoFar()));
    const qsizetype from = heard_.size();
    press(window, Qt::Key_Space);
    clock_->runPending();
    const bool checks = heard == QLatin1String("checked") || heard == QLatin1String("not checked");
    const auto spoken = [&](const Heard& h) {
      if (!h.has("focused")) return false;
      if (checks)
        return h.event == QLatin1String("object:state-changed:checked") && h.detail1 == (heard == QLatin1String("checked")) &&
               saysItsState(h.role, h.states);
      return h.event == QLatin1String("object:state-changed:focused") && h.detail1 == 1 && flat(h.name) == heard;
    };
    QVERIFY2(hear(spoken, from), qPrintable(QStringLiteral("\"%1\" not heard; heard:\n  %2").arg(heard, heardSoFar(from))));
  }

  // A dialog opens with the keys on a control inside, the dialogs round it
  // named (a screen reader says them as the focus enters), the alert's
  // message said with its name.
  void dialogsOpenNamedOnAControl_data() {
    QTest::addColumn<Show>("show");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("message");  // empty: any
    QTest::addColumn<QString>("control");  // the name of what has the keys, or "checked": the chosen one; empty: any
    using T = TestScreenReaderBus;
    // Opened, the keys are on the readout, which says the length.
    QTest::newRow("Home, duration pop-over") << Show([](T& t) -> QQuickWindow* {
      unscheduledPreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->setShowDurationPicker(true);
      return w;
    }) << "Duration" << "" << QStringLiteral("Duration, ") + DurationChoice::label(90 * 60);
    QTest::newRow("session, websites pop-over") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      ActiveSessionViewModel* running = w ? t.startSession() : nullptr;
      if (!running) return nullptr;
      running->websitesPopover()->setPresented(true);
      return w;
    }) << "Blocked websites" << "" << "";
    // On the length already chosen, which says so.
    QTest::newRow("Home, How long?") << Show([](T& t) -> QQuickWindow* {
      ensurePreset();
      QQuickWindow* w = t.openMain();
      if (!w || !t.home()) return nullptr;
      t.home()->presentExternalPresetStart(SessionStore::shared().sessions().first());
      return w;
    }) << "Session duration" << "" << "checked";
  }
  void dialogsOpenNamedOnAControl() {
    QFETCH(Show, show);
    QFETCH(QString, dialog);
    QFETCH(QString, message);
    QFETCH(QString, control);
    QVERIFY(listen());
    QQuickWindow* window = shown(show(*this));
    QVERIFY(window);
    const auto inside = [&](const Heard& h) {
      return std::any_of(h.ancestors.begin(), h.ancestors.end(), [&](const QJsonObject& a) {
        return a.value("role").toString() == QLatin1String("dialog") && a.value("name").toString() == dialog;
      });
    };
    const std::optional<Heard> focus = hear([&](const Heard& h) {
      return h.event == QLatin1String("object:state-changed:focused") && h.detail1 == 1 && inside(h);
    });
    QVERIFY2(focus, qPrintable(QStringLiteral("no control of the dialog took the keys; heard:\n  ") + heardSoFar()));
    QVERIFY2(window->activeFocusItem() && window->activeFocusItem()->hasActiveFocus(), "the keys are nowhere");
    if (control == QLatin1String("checked")) QVERIFY2(focus->has("checked"), qPrintable(focus->said()));
    else if (!control.isEmpty()) QCOMPARE(focus->name, control);
    QVERIFY2(!focus->name.isEmpty(), qPrintable(focus->said()));
    for (const QJsonObject& a : focus->ancestors) {
      if (a.value("role").toString() != QLatin1String("dialog")) continue;
      QVERIFY2(!a.value("name").toString().isEmpty(), "an unnamed dialog round the focus");
      if (!message.isEmpty() && a.value("name").toString() == dialog)
        QCOMPARE(flat(a.value("description").toString()), message);
    }
  }


  // Analytics read as a screen reader meets it: each recent session and app
  // one element that says its whole line, each bar of the chart its hour and
  // time; a goal stepper at its bound disabled on the bus; End, Page Up and
  // Page Down scroll from the keys.
  void analyticsReadsFromTheKeys() {
    KelvoAnalyticsViewModel* figures = analyticsWithWeeklyGoal(40);
    QVERIFY(figures);
    QQuickWindow* window = main_->window();
    // This month: the recorded history's sessions fill the list past the window.
    figures->setRange(int(KelvoAnalyticsView::Range::month));
    window->resize(1100, 520);  // shorter than the screen's column
    shown(window);
    QQuickItem* weekly = namedItem(window->contentItem(), QStringLiteral("weeklyGoalRow"));
    QVERIFY(weekly);
    QQuickItem* minus = namedItem(weekly, QStringLiteral("decreaseButton"));
    QVERIFY(minus);
    minus->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(minus->hasActiveFocus());
    QList<QQuickItem*> rows;
    const auto collect = [](const auto& self, QQuickItem* item, const char* type, QList<QQuickItem*>& into) -> void {
      if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(type)) && item->isVisible())
        into << item;
      for (QQuickItem* child : item->childItems()) self(self, child, type, into);
    };
    collect(collect, window->contentItem(), "SessionRowView", rows);
    QVERIFY2(rows.size() >= 2, "the history shows too few recent sessions");
    QQuickItem* last = rows.last();
    QVERIFY2(!isShown(last), "the last recent session shows without scrolling: the window is too tall to tell");

    const QList<Element> elements = readBus();
    QStringList faults;
    const auto element = [&](const QString& name) {
      return std::any_of(elements.begin(), elements.end(), [&](const Element& e) { return flat(e.name) == name; });
    };
    for (QQuickItem* row : rows) {
      const QVariantMap session = row->property("session").toMap();
      const QString line = QStringList{session.value("title").toString(), session.value("detailText").toString(),
                                       session.value("durationText").toString(), session.value("badgeText").toString()}
                               .join(QStringLiteral(", "));
      if (!element(flat(line))) faults << QStringLiteral("no element reads the session \"%1\"").arg(line);
    }
    QList<QQuickItem*> bars;
    collect(collect, window->contentItem(), "BarView", bars);
    QVERIFY(!bars.isEmpty());
    for (QQuickItem* bar : bars) {
      const QString spoken = bar->property("spokenLabel").toString();
      const QString time = bar->property("tooltip").toString();
      if (spoken.isEmpty() || !element(spoken + QStringLiteral(", ") + time))
        faults << QStringLiteral("no element reads the bar \"%1\" of %2").arg(spoken, time);
    }
    const Element* plus = shownControl(elements, QStringLiteral("Increase weekly goal"));
    if (!plus) faults << QStringLiteral("Increase weekly goal is no element");
    else if (plus->has("enabled") || !plus->actions.isEmpty())
      faults << QStringLiteral("Increase weekly goal at 40h is enabled on the bus (%1)").arg(plus->states.join(u' '));
    const Element* less = shownControl(elements, QStringLiteral("Decrease weekly goal"));
    // The goal and the progress toward it, as the row shows them.
    QQuickItem* progress = namedItem(weekly, QStringLiteral("goalProgressText"));
    const QString goalSaid = QStringLiteral("Weekly goal, 40h, ") + (progress ? progress->property("text").toString() : QString());
    if (!less || flat(less->description) != goalSaid)
      faults << QStringLiteral("Decrease weekly goal does not say the goal: %1").arg(less ? less->description : QString());
    for (const QString& fault : faults) qWarning().noquote() << "FAULT" << fault;
    QVERIFY2(faults.isEmpty(), "Analytics reads wrong where the FAULT lines say");

    // The keys scroll: End to the last session, Page Up back, Page Down again.
    press(window, Qt::Key_End);
    QTRY_VERIFY2_WITH_TIMEOUT(isShown(last), "End did not scroll to the last recent session", kTimeoutMs);
    QVERIFY(minus->hasActiveFocus());
    press(window, Qt::Key_PageUp);
    press(window, Qt::Key_PageUp);
    press(window, Qt::Key_PageUp);
    QTRY_VERIFY2_WITH_TIMEOUT(!isShown(last), "Page Up did not scroll back", kTimeoutMs);
    press(window, Qt::Key_PageDown);
    press(window, Qt::Key_PageDown);
    press(window, Qt::Key_PageDown);
    QTRY_VERIFY2_WITH_TIMEOUT(isShown(last), "Page Down did not scroll to the end", kTimeoutMs);
  }

  // A handle of a schedule's time range says its time, as shown: a spin
  // button whose text is the time (a screen reader speaks a slider's
  // number), its number the minute; the arrows' new time is heard.
  void scheduleHandlesSpeakTheTime() {
    ensurePreset();
    const QUuid id = SessionStore::shared().sessions().first().id;
    ScheduleStore::shared().deleteRules(id);
    FocusScheduleRule rule;
    rule.id = QUuid::createUuid();
    rule.presetID = id;
    rule.weekdays = FocusScheduleRule::defaultWeekdays();
    rule.startMinuteOfDay = 9 * 60;
    rule.endMinuteOfDay = 17 * 60;
    rule.createdAt = clock_->now();
    QCOMPARE(ScheduleStore::shared().upsertRuleResult(rule).kind, ScheduleStore::MutationResult::Kind::success);
    QQuickWindow* window = openMain();
    QVERIFY(window);
    navigation().showSchedule();
    QVERIFY(shown(window));
    const QList<Element> elements = readBus();
    for (const auto& [name, time, minute] : {std::tuple{"Start time", "09:00", 540}, std::tuple{"End time", "17:00", 1020}}) {
      const Element* handle = shownControl(elements, QString::fromLatin1(name));
      QVERIFY2(handle, name);
      QCOMPARE(handle->role, QStringLiteral("spin button"));
      QCOMPARE(flat(handle->text), QString::fromLatin1(time));
      QCOMPARE(handle->value.toInt(), minute);
    }
    QQuickItem* start = namedItem(window->contentItem(), QStringLiteral("startThumb"));
    QVERIFY(start);
    QVERIFY(listen());
    start->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(hear([](const Heard& h) {
      return h.event == QLatin1String("object:state-changed:focused") && h.detail1 == 1 && h.name == QLatin1String("Start time");
    }));
    const qsizetype from = heard_.size();
    press(window, Qt::Key_Right);
    clock_->runPending();
    QVERIFY2(hear([](const Heard& h) {
      return (h.event.startsWith(QLatin1String("object:value-changed")) ||
              h.event == QLatin1String("object:property-change:accessible-value")) && h.has("focused") &&
             h.role == QLatin1String("spin button") && flat(h.text) == QLatin1String("09:30");
    }, from), qPrintable(QStringLiteral("09:30 not heard; heard:\n  ") + heardSoFar(from)));
  }

  // A page switch is a few dozen events on the bus: Orca works through its
  // queue only once no event comes, so the new page's name waits behind
  // every one of them. The page going and the page coming each raise their
  // elements' shows and hides; glyphs, ticks and labels drawn for an element
  // that says them raise none. (Analytics over this history, to Home and
  // back to Analytics: 21 and 221 events heard once, 21 and 108 now; the
  // hides of the page going are not among them, as its elements are gone
  // before they can be read.)
  void aPageSwitchIsAFewEventsOnTheBus() {
    QVERIFY(analyticsWithWeeklyGoal(38));
    QQuickWindow* window = main_->window();
    // Until the bus has been quiet a while (it carries no mark of the last event).
    const auto eventsUntilQuiet = [&] {
      const qsizetype from = heard_.size();
      QElapsedTimer sinceLast;
      sinceLast.start();
      for (qsizetype seen = from; sinceLast.elapsed() < 1500;) {
        QTest::qWait(50);
        clock_->runPending();
        takeHeard();
        if (heard_.size() != seen) {
          seen = heard_.size();
          sinceLast.restart();
        }
      }
      return heard_.size() - from;
    };
    QVERIFY(listen());
    eventsUntilQuiet();
    QStringList counts;
    for (auto show : {&KelvoAppNavigationModel::showFocus, &KelvoAppNavigationModel::showAnalytics}) {
      const qsizetype from = heard_.size();
      (navigation().*show)();
      shown(window);
      const qsizetype events = eventsUntilQuiet();
      counts << QString::number(events);
      QMap<QString, int> kinds;
      for (qsizetype i = from; i < heard_.size(); ++i) kinds[heard_[i].event + QLatin1Char(' ') + heard_[i].role] += 1;
      QStringList lines;
      for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) lines << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
      // Room above what a switch raises now (108), well below the 221 that
      // held the page's name back.
      QVERIFY2(events <= 160, qPrintable(QStringLiteral("%1 events:\n  ").arg(events) + lines.join(QStringLiteral("\n  "))));
    }
    qInfo().noquote() << "events of a page switch:" << counts.join(QStringLiteral(", "));
    stopListening();
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet(kChild)) {
    QApplication app(argc, argv);
    // As the program does at its start: keys go on without waiting on the bus.
    ScreenReaderKeys::install();
    TestScreenReaderBus test;
    QStringList args = app.arguments();
    // A run of every test function but those named: ctest runs the long
    // ones as tests of their own, side by side with the rest.
    if (const QString except = qEnvironmentVariable(kExcept); !except.isEmpty() && args.size() == 1) {
      const QStringList left = except.split(QLatin1Char(','));
      const QMetaObject& meta = TestScreenReaderBus::staticMetaObject;
      for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        const QString name = QString::fromLatin1(method.name());
        if (method.methodType() != QMetaMethod::Slot || method.parameterCount() != 0 || name.endsWith(QLatin1String("_data")) ||
            name.startsWith(QLatin1String("init")) || name.startsWith(QLatin1String("cleanup")) || left.contains(name))
          continue;
        args << name;
      }
    }
    return QTest::qExec(&test, args);
  }
  // This process sets up the desktop and its buses, and runs the test again on them.
  QCoreApplication app(argc, argv);
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  ScreenReaderBus bus;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (const QString missing = ScreenReaderBus::missing(); !missing.isEmpty()) {
    env.insert(QString::fromLatin1(kMissing), QStringLiteral("the screen reader's desktop: ") + missing);
  } else {
    QString why;
    if (!bus.start(&why)) {
      std::fprintf(stderr, "the screen reader's desktop did not start: %s\n", qPrintable(why));
      return 1;
    }
    env = bus.environment();
    // Animations move only when the test moves their clock (support/AnimationClock.h).
    env.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("basic"));
  }
  env.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
  if (!child.waitForStarted(kTimeoutMs) || !child.waitForFinished(-1)) return 1;
  return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

#include "tst_screenreaderbus.moc"
