// Loads the settings screen offscreen over fake services, as the main window
// shows it, and looks at it as a user: every page draws, a click on a sidebar
// row and the arrow keys change the page, Escape closes the dialog once, the
// switch acts on a click. KELVO_GRAB_DIR=<folder> keeps the grabs.
#include "SettingsFixture.h"
#include "support/AnimationClock.h"
#include "support/AnimationTiming.h"
#include "support/TextSizes.h"
#include "ui/kit/KelvoMotion.h"
#include "support/DesktopEntryHome.h"
#include "support/PropertyTrace.h"
#include "support/ScreenGrabs.h"
#include "support/ScreenReaderTexts.h"
#include "support/SoftShadow.h"
#include "support/TestSupport.h"
#include "support/ReduceMotion.h"
#include "support/WindowWait.h"
#include "ui/kit/KelvoQml.h"
#include "ui/main/KelvoMainScreens.h"
#include "ui/session/AppIconProvider.h"
#include "ui/settings/SettingsViewModel.h"
#include "platform/AccessibilityAnnouncement.h"
#include "platform/DesktopAppearance.h"
#include "platform/fake/NotificationRecorder.h"
#include "platform/linux/freedesktop/DBusUserNotificationCenter.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using ScreenGrabs::centreOf;
using ScreenGrabs::coloursIn;

namespace {

// Longer than any of the screen's animations, the card's entrance included.
constexpr int kAnimationsEndMs = 600;

struct Screen {
  Fixture f;
  std::unique_ptr<SettingsViewModel> model;
  std::unique_ptr<QQuickView> view;
  int closes = 0;

  Screen() {
    f.snapshot.supportedBrowsers = {{browser("com.google.Chrome", "Google Chrome"), {}},
                                    {browser("com.brave.Browser", "Brave"), {}},
                                    {browser("net.example.Lynxish", "Lynxish"), {}}};
    f.rowStates.insert("com.google.Chrome", BrowserAccessRowState::allowed);
    f.rowStates.insert("com.brave.Browser", BrowserAccessRowState::working);
    f.snapshot.unsupportedBrowsers = {{"Firefox", "org.mozilla.firefox", {}}};
    f.snapshot.hasLoaded = true;
    f.account.storedSignInReadFailureStatus = -26275;
    f.soundFailure = SettingsSoundFailure{"calm-river-potholes", "Calm River", "The download stopped. Try again."};
    f.setNotificationSettings(UNState::denied);
    model = std::make_unique<SettingsViewModel>(f.services());
    view = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view->engine());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setColor(QColor(0x80, 0x80, 0x80));
  }

  bool load(QSize size = QSize(860, 570)) {
    view->setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(model.get())},
                                {QStringLiteral("navigationModel"), QVariant::fromValue(&f.navigation)},
                                {QStringLiteral("isModal"), true}});
    view->resize(size);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Settings/SettingsTabView.qml")));
    if (view->status() != QQuickView::Ready) {
      qWarning() << view->errors();
      return false;
    }
    // The main window hands in a function; a counter stands in for it here.
    QObject::connect(model.get(), &SettingsViewModel::closeRequested, view.get(), [this] { ++closes; });
    view->rootObject()->setProperty("closeAction", view->engine()->evaluate(QStringLiteral("(function() {})")).toVariant());
    view->show();
    f.answerAll();
    return WindowWait::exposed(view.get());
  }

  QQuickItem* item(const QString& name) const {
    QList<QQuickItem*> pending{view->rootObject()};
    while (!pending.isEmpty()) {
      QQuickItem* current = pending.takeFirst();
      if (current->objectName() == name && current->isVisible()) return current;
      pending += current->childItems();
    }
    return nullptr;
  }

  // A row's hover and a switch's knob end before the picture. A browser whose
  // check is pending keeps its spinner turning, so the clock moves a fixed time.
  QImage grab(const QString& name) const {
    AnimationClock clock;
    clock.advance(kAnimationsEndMs);
    return ScreenGrabs::grab(*view, QStringLiteral("settings-") + name);
  }
};

}  // namespace

class SettingsScreenTest : public QObject {
  Q_OBJECT

 private slots:
  // A binding or type error in the screen's files fails the test.
  void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("Kelvo/(Settings|Main)/.*\\.qml"))); }

  void everyPageDrawsAndRowsNavigate_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("largest card") << QSize(860, 570);
    // The card in the smallest main window (820 by 700, less 32 each way).
    QTest::newRow("smallest card") << QSize(788, 570);
  }
  void everyPageDrawsAndRowsNavigate() {
    QFETCH(QSize, size);
    Screen s;
    QVERIFY(s.load(size));
    QVERIFY(s.item("settingsCloseButton"));
    for (const auto& nav : SettingsViewModel::navItemTable()) {
      QQuickItem* row = s.item(QStringLiteral("navRow_") + nav.label);
      QVERIFY2(row, qPrintable(nav.label));
      QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(row));
      QCOMPARE(s.f.navigation.settingsRoute(), nav.id);
      s.f.answerAll();
      const QImage image = s.grab(nav.label.toLower() + QString::number(size.width()));
      QQuickItem* page = s.item("settingsPageArea");
      QVERIFY(page);
      QVERIFY2(coloursIn(image, page) > 3, qPrintable(nav.label));
      QVERIFY(coloursIn(image, s.item("settingsSidebar")) > 3);
    }
  }

  // While the settings store cannot write, every page says that changes are
  // not kept above its rows, and stops once they are.
  void changesNotKeptBanner() {
    Screen s;
    s.f.platform.defaults->setSavingChanges(false);
    QVERIFY(s.load());
    QQuickItem* banner = s.item("changesNotKeptBanner");
    QVERIFY(banner);
    QVERIFY(coloursIn(s.grab("changes-not-kept"), banner) > 3);
    s.f.platform.defaults->setSavingChanges(true);
    QTRY_VERIFY(!s.item("changesNotKeptBanner"));
  }

  void arrowKeysMoveWithoutWrapping() {
    Screen s;
    QVERIFY(s.load());
    QQuickItem* general = s.item("navRow_General");
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(general));
    QTest::keyClick(s.view.get(), Qt::Key_Up);
    QCOMPARE(s.f.navigation.settingsRoute(), KelvoSettingsRoute::general);
    QTest::keyClick(s.view.get(), Qt::Key_Down);
    QTest::keyClick(s.view.get(), Qt::Key_Right);
    QCOMPARE(s.f.navigation.settingsRoute(), KelvoSettingsRoute::sound);
    QCOMPARE(s.model->focusedNavRoute(), std::optional(KelvoSettingsRoute::sound));
  }

  // The focus mark is where the keyboard is. Tab from the card walks the
  // sidebar's rows, the mark going with it, and once Tab leaves the rows none
  // stays marked; Shift+Tab comes back to the last one. A route set by the
  // program takes the keyboard to its row, and none takes it off the rows.
  void theFocusMarkIsWhereTheKeyboardIs() {
    Screen s;
    QVERIFY(s.load());
    QList<QQuickItem*> rows;
    for (const auto& nav : SettingsViewModel::navItemTable()) rows << s.item(QStringLiteral("navRow_") + nav.label);
    QVERIFY(!rows.contains(nullptr));
    const auto marked = [&rows] {
      QStringList names;
      for (QQuickItem* row : rows) {
        auto* mark = row->findChild<QQuickItem*>(QStringLiteral("focusMark"));
        if (mark && mark->isVisible()) names << row->objectName();
      }
      return names;
    };
    const auto holder = [&s] {
      QQuickItem* item = s.view->activeFocusItem();
      return item ? item->objectName() : QString();
    };
    // The walk starts from the card, which holds the keyboard when it is shown
    // (on a real display, once its window is active).
    s.view->requestActivate();
    QVERIFY(WindowWait::active(s.view.get()));
    s.item("settingsScreenCard")->forceActiveFocus();
    QTRY_COMPARE(holder(), QStringLiteral("settingsScreenCard"));
    QCOMPARE(marked(), QStringList());
    for (QQuickItem* row : rows) {
      QTest::keyClick(s.view.get(), Qt::Key_Tab);
      QCOMPARE(holder(), row->objectName());
      QCOMPARE(marked(), QStringList{row->objectName()});
    }
    QTest::keyClick(s.view.get(), Qt::Key_Tab);
    QVERIFY(!rows.contains(s.view->activeFocusItem()));
    QCOMPARE(marked(), QStringList());
    QTest::keyClick(s.view.get(), Qt::Key_Backtab);
    QCOMPARE(holder(), rows.last()->objectName());
    QCOMPARE(marked(), QStringList{rows.last()->objectName()});

    s.model->setProperty("focusedNavRoute", int(KelvoSettingsRoute::account));
    QCOMPARE(holder(), QStringLiteral("navRow_Account"));
    QCOMPARE(marked(), QStringList{QStringLiteral("navRow_Account")});
    s.model->setProperty("focusedNavRoute", -1);
    QVERIFY(!rows.contains(s.view->activeFocusItem()));
    QCOMPARE(marked(), QStringList());
    // The page shown did not change on the way.
    QCOMPARE(s.f.navigation.settingsRoute(), KelvoSettingsRoute::general);
  }

  // Each sidebar row is one element for a screen reader: its icon and label
  // are not met again as elements of their own. The element keeps its name,
  // its state and its press, which opens the page. The state is one a screen
  // reader speaks from the role (a radio button's checked state: "selected"),
  // never said again in a description.
  void sidebarRowIsOneElement() {
    Screen s;
    QVERIFY(s.load());
    ScreenReaderTexts::exposeAsWithAScreenReader(s.item(QStringLiteral("settingsSidebar")));
    for (const auto& nav : SettingsViewModel::navItemTable()) {
      QQuickItem* row = s.item(QStringLiteral("navRow_") + nav.label);
      QVERIFY2(row, qPrintable(nav.label));
      QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
      QVERIFY(element);
      QStringList inside;
      for (int i = 0; i < element->childCount(); ++i)
        if (QAccessibleInterface* child = element->child(i))
          inside << QStringLiteral("%1 \"%2\"").arg(int(child->role())).arg(child->text(QAccessible::Name));
      QVERIFY2(inside.isEmpty(), qPrintable(nav.label + QStringLiteral(": ") + inside.join(QStringLiteral(", "))));
      QCOMPARE(element->text(QAccessible::Name), nav.label);
      QCOMPARE(element->role(), QAccessible::RadioButton);
      const bool selected = s.f.navigation.settingsRoute() == nav.id;
      QVERIFY(element->state().checkable);
      QCOMPARE(element->state().checked, selected);
      QCOMPARE(element->state().selected, selected);
      QCOMPARE(element->text(QAccessible::Description), QString());
    }
    // Pressed or toggled by a screen reader, a row opens its page.
    for (const auto& [row, action, route] :
         {std::tuple{"navRow_Sound", QAccessibleActionInterface::pressAction(), KelvoSettingsRoute::sound},
          std::tuple{"navRow_General", QAccessibleActionInterface::toggleAction(), KelvoSettingsRoute::general}}) {
      QAccessibleInterface* element = QAccessible::queryAccessibleInterface(s.item(QLatin1String(row)));
      QVERIFY2(element->actionInterface()->actionNames().contains(action), row);
      element->actionInterface()->doAction(action);
      QCOMPARE(s.f.navigation.settingsRoute(), route);
      QTRY_VERIFY2(element->state().checked, row);
    }
  }

  // The Account page has nothing the keys reach: picked from the sidebar with
  // the keys, its lines are said after the row, and said again when the
  // account changes under it.
  void accountPageIsSaidFromTheKeys_data() {
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<QString>("heard");
    QTest::newRow("signed out") << false << "Account & access. Not signed in.";
    QTest::newRow("the saved sign-in unreadable")
        << true
        << "Kelvo couldn't read your saved sign-in on this computer (error -26275). Sign in again to continue. "
           "Account & access. Not signed in.";
  }
  void accountPageIsSaidFromTheKeys() {
    QFETCH(bool, unreadable);
    QFETCH(QString, heard);
    QStringList told;
    AccessibilityAnnouncement::setSink([&told](QAccessibleEvent& event) {
      QAccessibleInterface* element = event.accessibleInterface();
      if (event.type() == QAccessible::ObjectShow && element) told << element->text(QAccessible::Name);
    });
    const auto stopListening = qScopeGuard([] { AccessibilityAnnouncement::setSink({}); });
    Screen s;
    if (!unreadable) s.f.account.storedSignInReadFailureStatus.reset();
    s.model = std::make_unique<SettingsViewModel>(s.f.services());
    QVERIFY(s.load());
    s.view->requestActivate();
    QVERIFY(WindowWait::active(s.view.get()));
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("navRow_Access")));
    told.clear();
    QTest::keyClick(s.view.get(), Qt::Key_Down);
    QCOMPARE(s.f.navigation.settingsRoute(), KelvoSettingsRoute::account);
    QCOMPARE(s.view->activeFocusItem(), s.item("navRow_Account"));
    QTRY_COMPARE(told, QStringList{heard});
    // Signed in while the page shows: the new line is said, once.
    s.f.account.isAuthenticated = true;
    s.f.account.email = QStringLiteral("ann@example.com");
    s.model->accountDidChange();
    QTRY_COMPARE(told.size(), 2);
    QCOMPARE(told.last(), QStringLiteral("Account & access. Signed in as ann@example.com."));
    s.model->accountDidChange();
    QCoreApplication::processEvents();
    QCOMPARE(told.size(), 2);
  }

  // Tab from the card reaches a page's buttons and switches: the one with the
  // keys shows the ring, and no other does; one further down the page scrolls
  // into view. Space and a screen reader's press then do what a click does.
  void pageControlsRingWhereTheKeysAre_data() {
    QTest::addColumn<int>("route");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("effect");
    QTest::newRow("button") << int(KelvoSettingsRoute::general) << "Open Website" << "checkForUpdates";
    QTest::newRow("switch") << int(KelvoSettingsRoute::sound) << "Night Forest River"
                            << "setSound:night-forest-river-1:0";
    QTest::newRow("switch below the fold") << int(KelvoSettingsRoute::sound) << "Wide Lakeside Wind"
                                           << "setSound:lakeside-wind-2:1";
    QTest::newRow("button past the message box") << int(KelvoSettingsRoute::support) << "Open Help"
                                 << "open:https://kelvo.app/help";
  }
  void pageControlsRingWhereTheKeysAre() {
    QFETCH(int, route);
    QFETCH(QString, name);
    QFETCH(QString, effect);
    Screen s;
    QVERIFY(s.load());
    s.f.navigation.showSettings(KelvoSettingsRoute::Route(route));
    s.f.answerAll();
    s.view->requestActivate();
    QVERIFY(WindowWait::active(s.view.get()));
    s.item("settingsScreenCard")->forceActiveFocus();
    QTRY_VERIFY(s.view->activeFocusItem() == s.item("settingsScreenCard"));
    const auto nameOf = [](QQuickItem* item) {
      QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
      const QString name = node ? node->text(QAccessible::Name) : QString();
      // A button without a name of its own is read by its text.
      return name.isEmpty() && item ? item->property("text").toString() : name;
    };
    const auto shownRings = [&s] {
      QList<QQuickItem*> rings, pending{s.view->contentItem()};
      while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (!item->isVisible()) continue;
        if (QLatin1String(item->metaObject()->className()).startsWith(QLatin1String("KelvoFocusRing"))) rings << item;
        pending += item->childItems();
      }
      return rings;
    };
    QQuickItem* focused = nullptr;
    for (int tabs = 0; tabs < 40 && !focused; ++tabs) {
      QTest::keyClick(s.view.get(), Qt::Key_Tab);
      QQuickItem* now = s.view->activeFocusItem();
      if (nameOf(now) == name) focused = now;
    }
    QVERIFY2(focused, qPrintable(name));
    // The ring is the focused control's own, and the only one shown.
    QCOMPARE(shownRings().size(), 1);
    QCOMPARE(shownRings().first()->parentItem(), focused);
    const QRectF page = ScreenGrabs::sceneRect(s.item("settingsPageArea"));
    QTRY_VERIFY(page.contains(ScreenGrabs::sceneRect(focused)));

    const auto done = [&s] {
      QStringList list = s.f.calls;
      for (const QUrl& url : s.f.opened) list << QStringLiteral("open:") + url.toString();
      return list;
    };
    QStringList before = done();
    QTest::keyClick(s.view.get(), Qt::Key_Space);
    QCOMPARE(done().mid(before.size()), QStringList{effect});
    before = done();
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(focused);
    QVERIFY(node && node->actionInterface());
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(done().mid(before.size()), QStringList{effect});
    // The keys stayed; the ring with them.
    QCOMPARE(s.view->activeFocusItem(), focused);
    QCOMPARE(shownRings(), QList<QQuickItem*>{shownRings().value(0)});
    QCOMPARE(shownRings().value(0)->parentItem(), focused);
  }

  void escapeClosesOnce() {
    Screen s;
    QVERIFY(s.load());
    QTest::keyClick(s.view.get(), Qt::Key_Escape);
    QTest::keyClick(s.view.get(), Qt::Key_Escape);
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("settingsCloseButton")));
    QCOMPARE(s.closes, 1);
  }

  void openAtLoginSwitchActsOnClick() {
    Screen s;
    QVERIFY(s.load());
    QVERIFY(!s.f.loginItem.hasEntry());
    QQuickItem* row = s.item("openAtLoginRow");
    QVERIFY(row);
    // The switch sits against the row's trailing edge, 16 in.
    const QPointF knob = row->mapToScene(QPointF(row->width() - 16 - 17, row->height() / 2));
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, knob.toPoint());
    QVERIFY(s.f.loginItem.hasEntry());
    QVERIFY(s.model->launchAtLoginEnabled());
    s.grab("general-on");
  }

  // A switch's knob slides and its track changes colour under the switch's
  // spring, with reduced motion too.
  void switchKeepsItsSpring_data() {
    ReduceMotion::addRows();
  }
  void switchKeepsItsSpring() {
    QFETCH(bool, reduceMotion);
    const ReduceMotion::Held motion(reduceMotion);
    Screen s;
    QVERIFY(s.load());
    QQuickItem* toggle = nullptr;
    QList<QQuickItem*> pending{s.item("openAtLoginRow")};
    while (!pending.isEmpty() && !toggle) {
      QQuickItem* item = pending.takeFirst();
      if (item && item->metaObject()->indexOfProperty("springMs") >= 0) toggle = item;
      if (item) pending += item->childItems();
    }
    QVERIFY(toggle && !toggle->property("isOn").toBool());
    QQuickItem* track = toggle->property("background").value<QQuickItem*>();
    QQuickItem* content = toggle->property("contentItem").value<QQuickItem*>();
    QVERIFY(track && content && content->childItems().size() == 2);
    QQuickItem* knob = content->childItems().last();
    const qreal knobOff = knob->x();
    const QColor off = track->property("color").value<QColor>();
    PropertyTrace slide(knob, "x");

    AnimationClock clock;  // the spring's frames come from the test
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(toggle));
    QVERIFY(toggle->property("isOn").toBool());
    clock.advance(AnimationClock::kFrameMs);
    const QColor between = track->property("color").value<QColor>();
    clock.advance(kAnimationsEndMs);  // a fixed time: a pending browser check's spinner turns on
    QCOMPARE(knob->x(), knobOff + 14);
    QVERIFY(slide.passedBetween(knobOff, knobOff + 14));
    const QColor on = track->property("color").value<QColor>();
    QVERIFY(on != off);
    QVERIFY2(between != off && between != on, qPrintable(between.name(QColor::HexArgb)));
  }

  // A switch's knob casts a soft shadow (black at 0.12, blurred by 2, a point
  // down) that goes with it as it slides.
  void switchKnobCastsASoftShadow() {
    Screen s;
    QVERIFY(s.load());
    QQuickItem* toggle = nullptr;
    QList<QQuickItem*> pending{s.item("openAtLoginRow")};
    while (!pending.isEmpty() && !toggle) {
      QQuickItem* item = pending.takeFirst();
      if (item && item->metaObject()->indexOfProperty("springMs") >= 0) toggle = item;
      if (item) pending += item->childItems();
    }
    QVERIFY(toggle);
    QQuickItem* content = toggle->property("contentItem").value<QQuickItem*>();
    QVERIFY(content && content->childItems().size() == 2);
    QQuickItem* shadow = content->childItems().first();
    QQuickItem* knob = content->childItems().last();
    const SoftShadow::Look look{0.12, 2, QPointF(0, 1)};
    QVERIFY2(SoftShadow::differences(shadow, knob, look).isEmpty(), qPrintable(SoftShadow::differences(shadow, knob, look)));
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(toggle));
    QVERIFY(AnimationClock::settle());
    QVERIFY2(SoftShadow::differences(shadow, knob, look).isEmpty(), qPrintable(SoftShadow::differences(shadow, knob, look)));
  }

  // The notifications row over the live notification center, with no notification
  // server: its "Open Settings" starts the desktop's notification settings program.
  // The close button's circle and its shrink both ease out over 0.12 s.
  void closeButtonEasesOut_data() {
    QTest::addColumn<QString>("part");
    QTest::newRow("hover highlight") << "closeButtonHighlight";
    QTest::newRow("press shrink") << "closeButtonFace";
  }
  void closeButtonEasesOut() {
    QFETCH(QString, part);
    Screen s;
    QVERIFY(s.load());
    QQuickItem* button = s.item("settingsCloseButton");
    QVERIFY(button);
    QQuickItem* moving = nullptr;
    QList<QQuickItem*> pending{button};
    while (!pending.isEmpty() && !moving) {
      QQuickItem* item = pending.takeFirst();
      if (item->objectName() == part) moving = item;
      pending += item->childItems();
    }
    QVERIFY(moving);
    const bool press = part == QLatin1String("closeButtonFace");
    const std::function<double()> value = [moving, press] { return press ? moving->scale() : moving->opacity(); };
    AnimationClock clock;
    QTest::mouseMove(s.view.get(), QPoint(400, 300));
    QTest::mouseMove(s.view.get(), centreOf(button));
    if (press) {
      clock.advance(1000);
      QTest::mousePress(s.view.get(), Qt::LeftButton, {}, centreOf(button));
    }
    const auto path = AnimationTiming::follow(clock, value);
    if (press) QTest::mouseRelease(s.view.get(), Qt::LeftButton, {}, QPoint(400, 300));
    const QString timing = AnimationTiming::differences(path, 120, KelvoMotion::easeOut());
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
  }

  // A permission's status capsule is in the system's caption font (10 pt,
  // regular), inset 4 above and below and 10 at the sides.
  void permissionCapsuleReadsInTheCaptionFont() {
    Screen s;
    QVERIFY(s.load());
    s.f.navigation.showSettings(KelvoSettingsRoute::access);
    s.f.answerAll();
    QTRY_VERIFY(s.item("notificationsRow"));
    QQuickItem* word = TextSizes::textItem(s.item("notificationsRow"), QStringLiteral("Blocked"));
    QVERIFY(word);
    QVERIFY2(qAbs(TextSizes::pixels(word) - 10) < 0.01, qPrintable(QString::number(TextSizes::pixels(word))));
    QCOMPARE(word->property("font").value<QFont>().weight(), QFont::Normal);
    QQuickItem* capsule = word->parentItem();
    QCOMPARE(capsule->width(), word->implicitWidth() + 20);
    QCOMPARE(capsule->height(), word->implicitHeight() + 8);
  }

  // A key cap holds its key's name with 2 pt at each side, at least 24 square.
  void keyCapsHugTheirKeys() {
    Screen s;
    s.f.hotkeys.resetToDefaults();
    QVERIFY(s.load());
    s.f.navigation.showSettings(KelvoSettingsRoute::shortcuts);
    QTRY_VERIFY(s.item("shortcutLabel_0"));
    // Repeated caps are items of the row, not its QObject children.
    QList<QQuickItem*> caps;
    QList<QQuickItem*> pending{s.item("shortcutLabel_0")};
    while (!pending.isEmpty()) {
      QQuickItem* text = pending.takeFirst();
      pending += text->childItems();
      if (text->inherits("QQuickText") && text->isVisible() && text->parentItem() &&
          text->parentItem()->property("radius").toDouble() == 6)
        caps << text;
    }
    QVERIFY(caps.size() >= 2);
    bool aWideName = false;
    for (QQuickItem* name : caps) {
      aWideName |= name->implicitWidth() + 4 > 24;
      QCOMPARE(name->parentItem()->width(), std::max(24.0, name->implicitWidth() + 4));
      QCOMPARE(name->parentItem()->height(), 24.0);
    }
    QVERIFY2(aWideName, "no key name wider than a cap's least width");
  }

  // A combination whose caps need more than the label's 190 widens its
  // column: every cap stays whole and the row's texts, the error's wrapped
  // lines among them, keep clear of it.
  void aLongCombinationKeepsClearOfItsRowsTexts() {
    Screen s;
    s.f.hotKeys.forcedResult = GlobalHotKeys::Result::taken;
    using H = HotkeyManager;
    s.f.hotkeys.updateBinding(H::Action::startSession, {121, H::kShift | H::kControl | H::kOption | H::kCommand});
    QVERIFY(s.load());
    s.f.navigation.showSettings(KelvoSettingsRoute::shortcuts);
    QTRY_VERIFY(s.item("shortcutLabel_0"));
    QVERIFY(AnimationClock::settle());
    s.grab(QStringLiteral("shortcuts-long-combination"));
    QQuickItem* label = s.item("shortcutLabel_0");
    QCOMPARE(label->property("keyCaps").toStringList().join(u'+'), QStringLiteral("Super+Ctrl+Alt+Shift+PgDown"));
    QVERIFY2(label->width() > 190, qPrintable(QString::number(label->width())));
    const QRectF keys = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
    QQuickItem* row = s.item("shortcutRow_0");
    const QRectF rowAt = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
    QVERIFY(rowAt.contains(keys));
    int texts = 0;
    QList<QQuickItem*> pending{row};
    while (!pending.isEmpty()) {
      QQuickItem* item = pending.takeFirst();
      pending += item->childItems();
      if (!item->inherits("QQuickText") || !item->isVisible()) continue;
      const QRectF at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
      if (label->isAncestorOf(item)) {
        QVERIFY2(keys.contains(at), qPrintable(item->property("text").toString() + " is cut off"));
        continue;
      }
      ++texts;
      QVERIFY2(at.right() <= keys.left() - 28, qPrintable(QStringLiteral("\"%1\" reaches %2 into the keys")
                                                               .arg(item->property("text").toString()).arg(at.right() - keys.left())));
    }
    QCOMPARE(texts, 3);  // the title, the subtitle and the error
  }

  void notificationsOpenSettingsStartsTheDesktopsProgram() {
    QTemporaryDir bin;
    const QString started = bin.filePath(QStringLiteral("started"));
    QFile script(bin.filePath(QStringLiteral("gnome-control-center")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(started).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });

    // The live center, over a server that answers that notifications are turned off.
    struct NotificationsOff : DBusUserNotificationCenter {
      using DBusUserNotificationCenter::DBusUserNotificationCenter;
      void getNotificationSettings(std::function<void(Settings)> done) override {
        Settings settings;
        settings.authorizationStatus = AuthorizationState::denied;
        done(settings);
      }
    } live(QDBusConnection::connectToBus(QStringLiteral("unix:path=") + bin.filePath(QStringLiteral("no-bus")),
                                         QStringLiteral("settings-no-bus")));
    TestSupport::FakePlatform platform;
    NotificationManager manager(*platform.defaults, live, *platform.clock);
    Screen s;
    SettingsServices services = s.f.services();
    services.notifications = &manager;
    s.model = std::make_unique<SettingsViewModel>(services);
    QVERIFY(s.load());
    s.f.navigation.showSettings(KelvoSettingsRoute::access);
    QTRY_VERIFY_WITH_TIMEOUT(s.item("notificationsRowAction"), 5000);
    QCOMPARE(s.item("notificationsRowAction")->property("text").toString(), QStringLiteral("Open Settings"));
    s.grab("access-notifications");
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("notificationsRowAction")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 5000);
    QFile log(started);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll().trimmed(), QByteArray("notifications"));
  }

  void soundSwitchesReachTheManager() {
    Screen s;
    QVERIFY(s.load());
    s.f.navigation.showSettings(KelvoSettingsRoute::sound);
    QTRY_VERIFY(s.item("soundToggle_night-forest-river-2"));
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("soundToggle_night-forest-river-2")));
    // The manager publishes the change: the rows stay, the page does not move.
    QQuickItem* toggle = s.item("soundToggle_night-forest-river-2");
    QQuickItem* area = s.item("settingsPageArea");
    area->setProperty("contentY", 200);
    s.f.enabledSounds.insert(QStringLiteral("night-forest-river-2"));
    s.model->soundsDidChange();
    QCOMPARE(s.item("soundToggle_night-forest-river-2"), toggle);
    QVERIFY(toggle->property("isOn").toBool());
    QCOMPARE(area->property("contentY").toDouble(), 200.0);
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("soundToggle_night-forest-river-1")));
    QCOMPARE(s.f.calls.filter(QStringLiteral("setSound")),
             (QStringList{"setSound:night-forest-river-2:1", "setSound:night-forest-river-1:0"}));
  }

  // "Try Again" from the keys; once the retry works its row goes, and the
  // keys stay in the list on the last sound's switch, where Tab goes on.
  void soundRetryKeepsTheKeys() {
    Screen s;
    QVERIFY(s.load());
    s.f.navigation.showSettings(KelvoSettingsRoute::sound);
    QTRY_VERIFY(s.item("soundRetryButton"));
    QQuickItem* retry = s.item("soundRetryButton");
    s.view->requestActivate();
    QVERIFY(WindowWait::active(s.view.get()));
    retry->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(retry->hasActiveFocus());
    QTest::keyClick(s.view.get(), Qt::Key_Space);
    QVERIFY(s.f.calls.contains(QStringLiteral("retrySound")));
    s.f.soundFailure.reset();
    s.model->soundsDidChange();
    QTRY_VERIFY(!s.item("soundRetryButton"));
    QQuickItem* last = s.item("soundToggle_" + s.model->backgroundSounds().last().toMap().value("id").toString());
    QVERIFY(last);
    QTRY_VERIFY(last->hasActiveFocus());
  }

  // The Shortcuts page with one key the desktop refused, then the recorder:
  // a refused press shows why and keeps the sheet, Escape closes only the
  // sheet, and a good press is stored and reported.
  void shortcutsPageAndRecorder() {
    Screen s;
    s.f.hotKeys.heldElsewhere = {{35, 0x300}};
    s.f.hotkeys.resetToDefaults();
    QVERIFY(s.f.hotkeys.updateBinding(HotkeyManager::Action::openWindow, {121, HotkeyManager::kCommand}));
    QVERIFY(s.load());
    s.f.navigation.showSettings(KelvoSettingsRoute::shortcuts);
    QTRY_VERIFY(s.item("shortcutLabel_0"));
    QVERIFY(s.item("shortcutDisable_0"));
    QImage image = s.grab("shortcuts");
    QVERIFY(coloursIn(image, s.item("shortcutsCard")) > 3);

    // Disable "Stop Session": its row offers "Add shortcut" and no disable button.
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("shortcutDisable_2")));
    QTRY_VERIFY(!s.item("shortcutDisable_2"));
    QVERIFY(s.f.hotkeys.binding(HotkeyManager::Action::stopSession).isEmpty());

    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("shortcutLabel_2")));
    QTRY_VERIFY(s.item("shortcutRecorderSheet"));
    QCOMPARE(s.model->shortcuts()->recorderTitle(), QStringLiteral("Change Stop Session Shortcut"));
    QTRY_VERIFY(s.item("shortcutCapture") && s.item("shortcutCapture")->hasActiveFocus());
    s.grab("recorder");
    QTest::keyClick(s.view.get(), Qt::Key_K, Qt::ShiftModifier);
    QTRY_VERIFY(s.item("shortcutValidationMessage"));
    s.grab("recorder-message");
    QTest::keyClick(s.view.get(), Qt::Key_Escape, Qt::ControlModifier);
    QTRY_VERIFY(!s.item("shortcutRecorderSheet"));
    QCOMPARE(s.closes, 0);
    QVERIFY(s.f.hotkeys.binding(HotkeyManager::Action::stopSession).isEmpty());

    // Escape that misses the capture box still ends only the recording.
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("shortcutLabel_2")));
    QTRY_VERIFY(s.item("shortcutRecorderSheet"));
    s.view->rootObject()->forceActiveFocus();
    QTest::keyClick(s.view.get(), Qt::Key_Escape);
    QTRY_VERIFY(!s.item("shortcutRecorderSheet"));
    QCOMPARE(s.closes, 0);

    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("shortcutLabel_2")));
    QTRY_VERIFY(s.item("shortcutCapture") && s.item("shortcutCapture")->hasActiveFocus());
    QTest::keyClick(s.view.get(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    QTRY_VERIFY(!s.item("shortcutRecorderSheet"));
    QCOMPARE(s.f.hotkeys.binding(HotkeyManager::Action::stopSession), (HotkeyManager::ShortcutBinding{40, 0x180000}));
    QCOMPARE(s.item("shortcutStatusLine")->property("text").toString(), QStringLiteral("Stop Session set to Ctrl+Alt+K."));
    s.grab("shortcuts-after");
  }

  // While the recorder records, the program's own shortcuts are let go: a
  // combination bound to another action reaches the recorder and is refused
  // there rather than run, and a press already on its way does nothing;
  // closed, the recorder gives them back. A refused press is said each time,
  // the second one with the same words too.
  void theRecorderKeepsTheProgramsOwnShortcutsFromFiring() {
    Screen s;
    s.f.hotkeys.resetToDefaults();
    QCOMPARE(s.f.hotKeys.registered.size(), 4);
    int opened = 0;
    const ObserverToken observer = s.f.platform.center.addObserver(Notifications::appOpenMainWindowRequested,
                                                                   [&opened](const Notification&) { ++opened; });
    QStringList shown;
    AccessibilityAnnouncement::setSink([&shown](QAccessibleEvent& event) {
      if (event.type() == QAccessible::ObjectShow) shown << event.object()->objectName();
    });
    const auto noSink = qScopeGuard([] { AccessibilityAnnouncement::setSink({}); });
    QVERIFY(s.load());
    s.f.navigation.showSettings(KelvoSettingsRoute::shortcuts);
    QTRY_VERIFY(s.item("shortcutLabel_1"));
    const HotkeyManager::ShortcutBinding pause = s.f.hotkeys.binding(HotkeyManager::Action::pauseResume);

    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("shortcutLabel_1")));
    QTRY_VERIFY(s.item("shortcutCapture") && s.item("shortcutCapture")->hasActiveFocus());
    QVERIFY(s.f.hotKeys.registered.isEmpty());
    s.f.hotKeys.pressID(HotkeyManager::hotKeyID(HotkeyManager::Action::openWindow));
    QCOMPARE(opened, 0);

    QTest::keyClick(s.view.get(), Qt::Key_K);
    QTRY_VERIFY(s.item("shortcutValidationMessage"));
    QCoreApplication::processEvents();  // the line's own "said as it shows"
    const qsizetype saidOnce = shown.count(QStringLiteral("shortcutValidationMessage"));
    QTest::keyClick(s.view.get(), Qt::Key_K, Qt::ShiftModifier);
    QTRY_COMPARE(shown.count(QStringLiteral("shortcutValidationMessage")), saidOnce + 1);

    // Start Session's own combination.
    QTest::keyClick(s.view.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(!s.item("shortcutRecorderSheet"));
    QCOMPARE(s.item("shortcutStatusLine")->property("text").toString(),
             QStringLiteral("That shortcut is already assigned to Start Session."));
    QCOMPARE(s.f.hotkeys.binding(HotkeyManager::Action::pauseResume), pause);
    QCOMPARE(s.f.hotKeys.registered.size(), 4);
    s.f.hotKeys.pressID(HotkeyManager::hotKeyID(HotkeyManager::Action::openWindow));
    QCOMPARE(opened, 1);
  }

  // A recording left behind ends as Cancel does: when its window hides, is
  // closed, or another window takes the keys, the sheet goes, the binding
  // stays, and every shortcut is taken again at once and works.
  void aRecordingLeftBehindGivesTheShortcutsBack_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("the window hides") << "hide";
    QTest::newRow("the window is closed") << "close";
    QTest::newRow("another window takes the keys") << "elsewhere";
  }
  void aRecordingLeftBehindGivesTheShortcutsBack() {
    QFETCH(QString, how);
    Screen s;
    s.f.hotkeys.resetToDefaults();
    int opened = 0;
    const ObserverToken observer = s.f.platform.center.addObserver(Notifications::appOpenMainWindowRequested,
                                                                   [&opened](const Notification&) { ++opened; });
    QVERIFY(s.load());
    s.view->requestActivate();
    QVERIFY(WindowWait::active(s.view.get()));
    s.f.navigation.showSettings(KelvoSettingsRoute::shortcuts);
    QTRY_VERIFY(s.item("shortcutLabel_1"));
    const HotkeyManager::ShortcutBinding pause = s.f.hotkeys.binding(HotkeyManager::Action::pauseResume);
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("shortcutLabel_1")));
    QTRY_VERIFY(s.item("shortcutCapture") && s.item("shortcutCapture")->hasActiveFocus());
    QVERIFY(s.f.hotkeys.isRecording());
    QVERIFY(s.f.hotKeys.registered.isEmpty());

    QWindow other;
    if (how == QLatin1String("hide")) {
      s.view->hide();
    } else if (how == QLatin1String("close")) {
      s.view->close();
    } else {
      other.resize(200, 100);
      other.show();
      other.requestActivate();
      QVERIFY(WindowWait::active(&other));
    }
    QTRY_VERIFY(!s.model->shortcuts()->isRecording());
    QVERIFY(!s.f.hotkeys.isRecording());
    QCOMPARE(s.f.hotKeys.registered.size(), 4);
    QCOMPARE(s.f.hotkeys.binding(HotkeyManager::Action::pauseResume), pause);
    QVERIFY(s.model->shortcuts()->statusMessage() == std::nullopt);
    s.f.hotKeys.pressID(HotkeyManager::hotKeyID(HotkeyManager::Action::openWindow));
    QCOMPARE(opened, 1);
    if (how == QLatin1String("elsewhere")) QTRY_VERIFY(!s.item("shortcutRecorderSheet"));
  }

  // From the keyboard alone: Tab reaches each row's keys and its disable
  // button, a ring shows on the one that has the keys, and Space or Return
  // presses it (the keys open the recorder; the button clears them).
  void shortcutRowsWorkFromTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("return") << int(Qt::Key_Return);
  }
  void shortcutRowsWorkFromTheKeyboard() {
    QFETCH(int, key);
    Screen s;
    s.f.hotkeys.resetToDefaults();
    QVERIFY(s.load());
    s.f.navigation.showSettings(KelvoSettingsRoute::shortcuts);
    QTRY_VERIFY(s.item("shortcutLabel_1") && s.item("shortcutDisable_1"));
    s.view->requestActivate();
    QVERIFY(WindowWait::active(s.view.get()));
    s.item("settingsScreenCard")->forceActiveFocus();
    const auto ringed = [](QQuickItem* control) {
      for (QQuickItem* child : control->childItems())
        if (child->objectName() == QLatin1String("keyboardFocusRing")) return child->isVisible();
      return false;
    };
    const auto tabTo = [&](QQuickItem* control) {
      for (int i = 0; i < 20 && !control->hasActiveFocus(); ++i) QTest::keyClick(s.view.get(), Qt::Key_Tab);
      return control->hasActiveFocus();
    };

    QQuickItem* label = s.item("shortcutLabel_1");
    QVERIFY(tabTo(label));
    QVERIFY(ringed(label));
    QTest::keyClick(s.view.get(), Qt::Key(key));
    QTRY_VERIFY(s.item("shortcutRecorderSheet"));
    QCOMPARE(s.model->shortcuts()->recorderTitle(), QStringLiteral("Change Pause / Resume Shortcut"));
    QTRY_VERIFY(s.item("shortcutCapture") && s.item("shortcutCapture")->hasActiveFocus());
    QTest::keyClick(s.view.get(), Qt::Key_Escape);
    QTRY_VERIFY(!s.item("shortcutRecorderSheet"));
    QVERIFY(!s.f.hotkeys.binding(HotkeyManager::Action::pauseResume).isEmpty());
    // Closed, the recorder gives the keys (and the ring) back to the row that opened it.
    QTRY_VERIFY(label->hasActiveFocus());
    QVERIFY(ringed(label));

    QQuickItem* disable = s.item("shortcutDisable_1");
    QVERIFY(tabTo(disable));
    QVERIFY(ringed(disable));
    QVERIFY(!ringed(label));
    QTest::keyClick(s.view.get(), Qt::Key(key));
    QTRY_VERIFY(s.f.hotkeys.binding(HotkeyManager::Action::pauseResume).isEmpty());
    // The button went with the shortcut: the keys stay in its row, on its
    // keys (now "Add shortcut"), with the ring, and Tab goes on from there.
    QTRY_VERIFY(!s.item("shortcutDisable_1"));
    label = s.item("shortcutLabel_1");
    QTRY_VERIFY(label->hasActiveFocus());
    QVERIFY(ringed(label));
    QTest::keyClick(s.view.get(), Qt::Key_Tab);
    QVERIFY(s.item("shortcutLabel_2")->hasActiveFocus());
  }

  // The recorder sheet is a card of its own: the page and sidebar under it
  // are out of a screen reader's reach, Tab stays with the capture box (and
  // counts as a press there), which shows the focus ring, and the sheet's
  // Cancel works for a screen reader.
  void recorderSheetStandsAloneForKeysAndScreenReaders() {
    Screen s;
    s.f.hotkeys.resetToDefaults();
    QVERIFY(s.load());
    s.f.navigation.showSettings(KelvoSettingsRoute::shortcuts);
    s.view->requestActivate();
    QVERIFY(WindowWait::active(s.view.get()));
    QTRY_VERIFY(s.item("shortcutLabel_0"));
    const std::function<void(QAccessibleInterface*, QHash<QString, QAccessibleInterface*>&)> collect =
        [&collect](QAccessibleInterface* node, QHash<QString, QAccessibleInterface*>& out) {
          if (!node || !node->isValid() || node->state().invisible) return;
          QString name = node->text(QAccessible::Name);
          // A button without a name of its own is read by its text.
          if (name.isEmpty() && node->object() && !node->object()->inherits("QQuickText"))
            name = node->object()->property("text").toString();
          if (!name.isEmpty()) out.insert(name, node);
          for (int i = 0; i < node->childCount(); ++i) collect(node->child(i), out);
        };
    const auto listed = [&] {
      QHash<QString, QAccessibleInterface*> nodes;
      collect(QAccessible::queryAccessibleInterface(s.view.get()), nodes);
      return nodes;
    };
    QVERIFY(listed().contains(QStringLiteral("Reset to Defaults")));

    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("shortcutLabel_0")));
    QTRY_VERIFY(s.item("shortcutCapture") && s.item("shortcutCapture")->hasActiveFocus());
    QQuickItem* capture = s.item("shortcutCapture");
    const auto nodes = listed();
    for (const QString& behind : {QStringLiteral("General"), QStringLiteral("Sound"), QStringLiteral("Reset to Defaults"),
                                  QStringLiteral("Change Pause / Resume shortcut"), QStringLiteral("Close Settings")})
      QVERIFY2(!nodes.contains(behind), qPrintable(behind));
    QVERIFY(nodes.contains(QStringLiteral("Record Start Session shortcut")));
    QVERIFY(nodes.contains(QStringLiteral("Cancel")));

    // Tab and Shift+Tab are keys like any other to the box: the keys stay, the ring with them.
    for (const auto modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
      QTest::keyClick(s.view.get(), Qt::Key_Tab, modifiers);
      QCOMPARE(s.view->activeFocusItem(), capture);
      QTRY_VERIFY(s.item("shortcutValidationMessage"));
      QQuickItem* ring = s.item("shortcutCaptureRing");
      QVERIFY(ring);
      QVERIFY(ScreenGrabs::sceneRect(ring).contains(ScreenGrabs::sceneRect(capture)));
    }

    QAccessibleInterface* cancel = listed().value(QStringLiteral("Cancel"));
    QVERIFY(cancel && cancel->actionInterface());
    cancel->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(!s.item("shortcutRecorderSheet"));
    QVERIFY(listed().contains(QStringLiteral("Reset to Defaults")));
    QCOMPARE(s.closes, 0);
  }

  // A shortcut reads in the desktop's own words wherever it is shown: the
  // recorder's hint, the status line and the row's key caps.
  void recordedShortcutReadsAsTheDesktopWritesIt() {
    Screen s;
    s.f.hotkeys.resetToDefaults();
    s.f.hotkeys.updateBinding(HotkeyManager::Action::startSession, {});
    QVERIFY(s.load());
    s.f.navigation.showSettings(KelvoSettingsRoute::shortcuts);
    QTRY_VERIFY(s.item("shortcutLabel_0"));
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("shortcutLabel_0")));
    QTRY_VERIFY(s.item("shortcutCapture") && s.item("shortcutCapture")->hasActiveFocus());
    QTest::keyClick(s.view.get(), Qt::Key_F);
    QTRY_VERIFY(s.item("shortcutValidationMessage"));
    QCOMPARE(s.item("shortcutValidationMessage")->property("text").toString(),
             QStringLiteral("Use Ctrl, Super, or Alt with the key. Shift only works together with them."));
    QTest::keyClick(s.view.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(!s.item("shortcutRecorderSheet"));
    // Stored as ever: the F key with Command and Shift.
    QCOMPARE(s.f.hotkeys.binding(HotkeyManager::Action::startSession), (HotkeyManager::ShortcutBinding{3, 0x120000}));
    QCOMPARE(s.item("shortcutStatusLine")->property("text").toString(),
             QStringLiteral("Start Session set to Ctrl+Shift+F."));
    QTRY_COMPARE(s.item("shortcutLabel_0")->property("keyCaps").toStringList().join(u'+'),
                 QStringLiteral("Ctrl+Shift+F"));
    s.grab("shortcut-ctrl-shift-f");
  }

  // Signed out: the sign-in card. Signed in: the form; a failed send shows
  // the sentence and the mail link.
  void supportPage() {
    Screen s;
    s.f.support.user.reset();
    s.f.support.email.reset();
    QVERIFY(s.load());
    s.f.navigation.showSettings(KelvoSettingsRoute::support);
    QTRY_VERIFY(s.item("supportSignedOutCard"));
    QVERIFY(!s.item("supportComposeCard"));
    s.grab("support-signed-out");
    NotificationRecorder prompts(s.f.platform.center, {Notifications::kelvoAuthenticationRequested});
    s.model->support()->signIn();
    QCOMPARE(prompts.count(Notifications::kelvoAuthenticationRequested), 1);
    QVERIFY(!prompts.received.value(0).object.isValid());

    s.f.support.user = QStringLiteral("user-1");
    s.f.support.email = QStringLiteral("ada@example.com");
    s.model->accountDidChange();
    QTRY_VERIFY(s.item("supportComposeCard"));
    QCOMPARE(s.item("supportReplyField")->property("text").toString(), QStringLiteral("ada@example.com"));
    QVERIFY(!s.item("supportSendButton")->isEnabled());
    s.item("supportMessageArea")->forceActiveFocus();
    QTest::keyClick(s.view.get(), Qt::Key_H);
    QTest::keyClick(s.view.get(), Qt::Key_I);
    QCOMPARE(s.model->support()->message(), QStringLiteral("hi"));
    QTRY_VERIFY(s.item("supportSendButton")->isEnabled());
    s.grab("support-compose");
    QTest::keyClick(s.view.get(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(s.f.support.requests.size(), 1);
    s.f.support.answer(KelvoSupabaseError::Case::invalidResponse);
    QTRY_VERIFY(s.item("supportMailLink"));
    QCOMPARE(s.item("supportFailureLine")->property("text").toString(),
             QStringLiteral("Kelvo could not send your message. Try again."));
    s.item("settingsPageArea")->setProperty("contentY", 150);
    s.grab("support-failure");
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("supportMailLink")));
    QCOMPARE(s.f.opened.size(), 1);
    QCOMPARE(s.f.opened[0].scheme(), QStringLiteral("mailto"));

    // An invalid address shows its error once the field loses the focus.
    s.item("settingsPageArea")->setProperty("contentY", 0);
    s.item("supportReplyField")->forceActiveFocus();
    QTest::keyClick(s.view.get(), Qt::Key_A, Qt::ControlModifier);
    for (const char c : {'a', 'd', 'a', '@'}) QTest::keyClick(s.view.get(), c);
    QVERIFY(!s.item("supportReplyError"));
    s.item("supportMessageArea")->forceActiveFocus();
    QTRY_VERIFY(s.item("supportReplyError"));
    s.grab("support-reply-error");
  }

  // After a failed send, "Email us instead" is a stop of the page's Tab ring
  // with its ring, opened by Space or Return, and a screen reader's link of
  // that name that its press opens.
  void theMailFallbackFromTheKeys_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Space") << "Space";
    QTest::newRow("Return") << "Return";
    QTest::newRow("press") << QAccessibleActionInterface::pressAction();
  }
  void theMailFallbackFromTheKeys() {
    QFETCH(QString, how);
    Screen s;
    QVERIFY(s.load());
    s.view->requestActivate();
    QVERIFY(WindowWait::active(s.view.get()));
    s.f.navigation.showSettings(KelvoSettingsRoute::support);
    QTRY_VERIFY(s.item("supportComposeCard"));
    s.item("supportMessageArea")->forceActiveFocus();
    QTest::keyClick(s.view.get(), Qt::Key_H);
    QTest::keyClick(s.view.get(), Qt::Key_I);
    QTRY_VERIFY(s.item("supportSendButton")->isEnabled());
    QTest::keyClick(s.view.get(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(s.f.support.requests.size(), 1);
    s.f.support.answer(KelvoSupabaseError::Case::invalidResponse);
    QQuickItem* link = nullptr;
    QTRY_VERIFY((link = s.item("supportMailLink")));
    const bool byKey = how == QLatin1String("Space") || how == QLatin1String("Return");
    if (byKey) {
      // On from the message: the page's controls, then the link.
      QQuickItem* ring = nullptr;
      for (int i = 0; i < 40 && s.view->activeFocusItem() != link; ++i) QTest::keyClick(s.view.get(), Qt::Key_Tab);
      QCOMPARE(s.view->activeFocusItem(), link);
      for (QQuickItem* child : link->childItems())
        if (QByteArray(child->metaObject()->className()).startsWith("KelvoFocusRing")) ring = child;
      QVERIFY(ring && ring->isVisible());
      s.grab("support-failure-mail-link-focused");
      QTest::keyClick(s.view.get(), how == QLatin1String("Space") ? Qt::Key_Space : Qt::Key_Return);
    } else {
      QAccessibleInterface* element = QAccessible::queryAccessibleInterface(link);
      QVERIFY(element && element->actionInterface());
      QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Email us instead"));
      QCOMPARE(element->role(), QAccessible::Link);
      element->actionInterface()->doAction(how);
    }
    QCOMPARE(s.f.opened.size(), 1);
    QCOMPARE(s.f.opened[0].scheme(), QStringLiteral("mailto"));
    QCOMPARE(s.f.support.requests.size(), 1);  // Return on the link sent nothing again
  }

  // The Access page with the program's own icon lookup (whose answers last for
  // the process, so one test): an installed browser shows its desktop entry's
  // icon, not its monogram, on an unsupported browser's row and on each
  // supported browser's tile; a supported browser without one, its monogram.
  void accessShowsAnInstalledBrowsersIcon() {
    DesktopEntryHome home;
    QVERIFY(home.isValid());
    QVERIFY(home.addApp(QStringLiteral("firefox"), QStringLiteral("Firefox"), QStringLiteral("firefox %U"),
                        QColor(46, 125, 200)));
    const QColor chrome(200, 40, 40), brave(240, 120, 20);
    QVERIFY(home.addApp(QStringLiteral("google-chrome"), QStringLiteral("Google Chrome"),
                        QStringLiteral("google-chrome %U"), chrome));
    QVERIFY(home.addApp(QStringLiteral("brave-browser"), QStringLiteral("Brave"), QStringLiteral("brave-browser %U"),
                        brave));

    Screen s;
    SettingsServices services = s.f.services();
    services.appIconSource = liveBrowserIconSource;
    s.model = std::make_unique<SettingsViewModel>(services);
    // As the main window's engine serves them.
    s.view->engine()->addImageProvider(QLatin1String(AppIconProvider::kName), new AppIconProvider());
    QVERIFY(s.load());
    s.f.navigation.showSettings(KelvoSettingsRoute::access);
    QQuickItem* icon = nullptr;
    QTRY_VERIFY((icon = s.item("rowAppIcon")));  // Firefox, with the unsupported browsers
    QTRY_COMPARE(icon->property("status").toInt(), 1);  // Image.Ready: the provider served a picture
    QVERIFY(icon->property("source").toUrl().toString().startsWith(QStringLiteral("image://appicon/")));
    QVERIFY(icon->implicitWidth() > 0);

    // The supported browsers' tiles, each found by the browser its row shows.
    const auto tileIconOf = [&s](const QString& bundleID) -> QQuickItem* {
      QList<QQuickItem*> pending{s.view->rootObject()};
      while (!pending.isEmpty()) {
        QQuickItem* current = pending.takeFirst();
        if (current->isVisible() && current->property("entry").toMap().value("bundleID").toString() == bundleID) {
          QList<QQuickItem*> inside{current};
          while (!inside.isEmpty()) {
            QQuickItem* item = inside.takeFirst();
            if (item->objectName() == QLatin1String("browserGlyphIcon")) return item;
            inside += item->childItems();
          }
        }
        pending += current->childItems();
      }
      return nullptr;
    };
    QQuickItem* chromeIcon = nullptr;
    QQuickItem* braveIcon = nullptr;
    QQuickItem* otherIcon = nullptr;
    QTRY_VERIFY((chromeIcon = tileIconOf("com.google.Chrome")) && (braveIcon = tileIconOf("com.brave.Browser")) &&
                (otherIcon = tileIconOf("net.example.Lynxish")));
    for (QQuickItem* tileIcon : {chromeIcon, braveIcon}) {
      QTRY_COMPARE(tileIcon->property("status").toInt(), 1);  // Image.Ready
      QVERIFY(tileIcon->isVisible());
      QVERIFY(tileIcon->property("source").toUrl().toString().startsWith(QStringLiteral("image://appicon/")));
    }
    QVERIFY(!otherIcon->isVisible());

    // What is drawn is each browser's own picture; only the browser without
    // one has its monogram tile.
    const QImage shot = s.grab("access-browser-icon");
    QCOMPARE(QColor(shot.pixel(centreOf(chromeIcon))), chrome);
    QCOMPARE(QColor(shot.pixel(centreOf(braveIcon))), brave);
    QStringList monograms;
    QList<QQuickItem*> glyphs{otherIcon->parentItem(), chromeIcon->parentItem(), braveIcon->parentItem()};
    while (!glyphs.isEmpty()) {
      QQuickItem* item = glyphs.takeFirst();
      if (!item->isVisible()) continue;
      if (item->inherits("QQuickText"))
        monograms << item->property("text").toString();
      glyphs += item->childItems();
    }
    QCOMPARE(monograms, QStringList{QStringLiteral("Ly")});
  }

  // The main menu's Help and About reached with the pointer: the Support
  // page ends with Help, which opens the help pages, and About, which names
  // the program with its version and build.
  void supportPageOffersHelpAndAbout() {
    Screen s;
    QVERIFY(s.load());
    s.f.navigation.showSettings(KelvoSettingsRoute::support);
    QTRY_VERIFY(s.item("aboutRow"));
    QQuickItem* area = s.item("settingsPageArea");
    area->setProperty("contentY", std::max(0.0, area->property("contentHeight").toReal() - area->height()));
    QQuickItem* about = s.item("aboutRow");
    QCOMPARE(about->property("label").toString(), QStringLiteral("About Kelvo"));
    QCOMPARE(about->property("subtitle").toString(), QStringLiteral("Kelvo 1.4.2 (build 87)"));
    QCOMPARE(s.item("helpRow")->property("label").toString(), QStringLiteral("Kelvo Help"));
    QVERIFY(coloursIn(s.grab("support-help-about"), about) > 2);
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("openHelpButton")));
    QCOMPARE(s.f.opened, (QList<QUrl>{QUrl(QStringLiteral("https://kelvo.app/help"))}));
  }

  // In the main window: the card takes clicks on its rows and its empty space;
  // only the dim layer around it closes it.
  // A browser waiting for an extension added by hand: the Access row shows the
  // folder (selectable, Copy) and copies its extensions page's address, saying so.
  void accessRowGuidesAddingTheExtension() {
    Screen s;
    const QString folder = QStringLiteral("/usr/share/kelvo/browser-extension");
    s.f.guidance.insert("com.brave.Browser", BrowserExtensionGuidance{false, folder, std::nullopt});
    s.model = std::make_unique<SettingsViewModel>(s.f.services());
    // Tall enough for the whole Access page: the row's controls are clicked where they are drawn.
    QVERIFY(s.load(QSize(788, 900)));
    s.f.navigation.showSettings(KelvoSettingsRoute::access);
    s.f.answerAll();
    QTRY_VERIFY(s.item("extensionFolderField"));
    QCOMPARE(s.item("extensionFolderField")->property("text").toString(), folder);
    QVERIFY(s.item("extensionFolderField")->property("selectByMouse").toBool());
    s.grab(QStringLiteral("access-extension-folder"));
    // A screen reader hears whose folder and whose page each button copies, and what a press did.
    const auto said = [&s](const char* name) {
      QAccessibleInterface* element = QAccessible::queryAccessibleInterface(s.item(name));
      return element ? element->text(QAccessible::Name) : QString();
    };
    QStringList told;
    AccessibilityAnnouncement::setSink([&told](QAccessibleEvent& event) {
      QAccessibleInterface* element = event.accessibleInterface();
      if (event.type() == QAccessible::Focus && element) told << element->text(QAccessible::Name);
    });
    const auto stopListening = qScopeGuard([] { AccessibilityAnnouncement::setSink({}); });
    QCOMPARE(said("copyExtensionFolder"), QStringLiteral("Copy the folder of Brave's extension"));
    QCOMPARE(said("openExtensionsPage"), QStringLiteral("Copy the extensions page address of Brave"));
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("copyExtensionFolder")));
    QCOMPARE(QGuiApplication::clipboard()->text(), folder);
    QCOMPARE(said("copyExtensionFolder"), QStringLiteral("Copied the folder of Brave's extension"));
    s.f.calls.clear();
    QCOMPARE(s.item("openExtensionsPage")->property("text").toString(), QStringLiteral("Copy extensions page address"));
    QVERIFY(!s.item("extensionsPageNote"));  // visible ones only
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("openExtensionsPage")));
    QCOMPARE(s.f.calls, QStringList{"extensionsPage:com.brave.Browser"});
    QTRY_VERIFY(s.item("extensionsPageNote"));
    const QString note = QStringLiteral("Copied chrome://extensions/. Paste it into Brave's address bar and press Enter.");
    QCOMPARE(s.item("extensionsPageNote")->property("text").toString(), note);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(s.item("extensionsPageNote"));
    QVERIFY2(element, "the note is no element");
    QCOMPARE(element->role(), QAccessible::StaticText);
    QCOMPARE(element->text(QAccessible::Name), note);
    QVERIFY2(told.contains(note), qPrintable(told.join(" | ")));
    s.grab(QStringLiteral("access-extensions-page-copied"));
  }

  // A browser row's buttons pressed from the keys: the keys stay on the
  // button pressed, though the row is drawn anew with what the press did.
  void accessRowButtonsKeepTheKeys_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("heard");  // the name the button is said again with; empty: none asked
    QTest::newRow("Copy, Space") << "copyExtensionFolder" << int(Qt::Key_Space)
                                 << "Copied the folder of Brave's extension";
    QTest::newRow("Copy, Return") << "copyExtensionFolder" << int(Qt::Key_Return)
                                  << "Copied the folder of Brave's extension";
    QTest::newRow("Copy page address, Space") << "openExtensionsPage" << int(Qt::Key_Space) << "";
    QTest::newRow("Copy page address, Return") << "openExtensionsPage" << int(Qt::Key_Return) << "";
  }
  void accessRowButtonsKeepTheKeys() {
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, heard);
    // A screen reader hears the button that has the keys again, with its new name.
    QStringList told;
    AccessibilityAnnouncement::setSink([&told](QAccessibleEvent& event) {
      QAccessibleInterface* element = event.accessibleInterface();
      if (event.type() == QAccessible::Focus && element) told << element->text(QAccessible::Name);
    });
    const auto stopListening = qScopeGuard([] { AccessibilityAnnouncement::setSink({}); });
    Screen s;
    s.f.guidance.insert("com.brave.Browser",
                        BrowserExtensionGuidance{false, QStringLiteral("/usr/share/kelvo/browser-extension"), std::nullopt});
    s.model = std::make_unique<SettingsViewModel>(s.f.services());
    QVERIFY(s.load(QSize(788, 900)));
    s.f.navigation.showSettings(KelvoSettingsRoute::access);
    s.f.answerAll();
    QTRY_VERIFY(s.item(qPrintable(control)));
    // On a display the keys reach an active window only.
    s.view->requestActivate();
    QVERIFY(WindowWait::active(s.view.get()));
    for (int i = 0; i < 40 && s.view->activeFocusItem() != s.item(qPrintable(control)); ++i)
      QTest::keyClick(s.view.get(), Qt::Key_Tab);
    QCOMPARE(s.view->activeFocusItem(), s.item(qPrintable(control)));
    QTest::keyClick(s.view.get(), Qt::Key(key));
    QTRY_COMPARE(s.view->activeFocusItem(), s.item(qPrintable(control)));
    if (!heard.isEmpty()) QTRY_VERIFY2(told.contains(heard), qPrintable(told.join(" | ")));
  }

  // A browser the session refuses while its extension is still connected, from
  // the keys: every control the Tab key reaches says and shows words, and the
  // row's button does what it says: while the session runs it pauses it; once
  // paused it copies the extensions page's address, where each fix is made.
  void accessRowOfARefusedConnectedBrowser_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("running");
    for (const auto& [name, why] : {std::pair{"reads failing", BrowserRefusal::readsFailing},
                                    std::pair{"private window", BrowserRefusal::privateWindow},
                                    std::pair{"another profile", BrowserRefusal::otherProfile},
                                    std::pair{"private window or another profile", BrowserRefusal::privateOrOtherProfile}})
      for (const bool running : {true, false})
        QTest::newRow(qPrintable(QLatin1String(name) + (running ? ", running" : ", paused"))) << int(why) << running;
  }
  void accessRowOfARefusedConnectedBrowser() {
    QFETCH(int, reason);
    QFETCH(bool, running);
    Screen s;
    s.f.snapshot.supportedBrowsers = {{browser("org.chromium.Chromium", "Chromium"), {}}};
    s.f.snapshot.unsupportedBrowsers.clear();
    s.f.rowStates.insert("org.chromium.Chromium", BrowserAccessRowState::allowed);
    s.f.sessionBlocks.insert("org.chromium.Chromium",
                             running ? SessionBrowserBlock::blocked : SessionBrowserBlock::pausedToFix);
    s.f.sessionReasons.insert("org.chromium.Chromium", BrowserRefusal(reason));
    s.model = std::make_unique<SettingsViewModel>(s.f.services());
    QVERIFY(s.load(QSize(788, 900)));
    s.f.navigation.showSettings(KelvoSettingsRoute::access);
    s.f.answerAll();
    // The row is drawn: its browser's name shows.
    const auto rowShown = [&s] {
      QList<QQuickItem*> pending{s.view->rootObject()};
      while (!pending.isEmpty()) {
        QQuickItem* current = pending.takeFirst();
        if (current->isVisible() && current->property("entry").toMap().value("bundleID") == "org.chromium.Chromium")
          return true;
        pending += current->childItems();
      }
      return false;
    };
    QTRY_VERIFY(rowShown());
    s.view->requestActivate();
    QVERIFY(WindowWait::active(s.view.get()));
    const QString title = running ? QStringLiteral("Pause session") : QStringLiteral("Copy extensions page address");
    QQuickItem* button = nullptr;
    QStringList stops;
    for (int i = 0; i < 40; ++i) {
      QTest::keyClick(s.view.get(), Qt::Key_Tab);
      QQuickItem* focused = s.view->activeFocusItem();
      QVERIFY(focused);
      if (stops.contains(focused->objectName() + QString::number(quintptr(focused)))) break;
      stops << focused->objectName() + QString::number(quintptr(focused));
      QAccessibleInterface* element = QAccessible::queryAccessibleInterface(focused);
      const QString name = element ? element->text(QAccessible::Name) : QString();
      QVERIFY2(!name.trimmed().isEmpty() && !name.trimmed().endsWith(u':'),
               qPrintable(QStringLiteral("a stop named \"%1\"").arg(name)));
      // A button shows its words too.
      if (focused->property("text").isValid() && element && element->role() == QAccessible::Button)
        QVERIFY2(!focused->property("text").toString().isEmpty(), qPrintable(name));
      if (focused == s.item("browserRowButton")) button = focused;
    }
    QVERIFY2(button, "the row's button is no Tab stop");
    QCOMPARE(button->property("text").toString(), title);
    QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), "Chromium: " + title);
    // One way to the extensions page in the row.
    QVERIFY(!s.item("openExtensionsPage"));
    while (s.view->activeFocusItem() != button) QTest::keyClick(s.view.get(), Qt::Key_Tab);
    s.f.calls.clear();
    QTest::keyClick(s.view.get(), Qt::Key_Space);
    if (running) {
      QCOMPARE(s.f.calls, QStringList{"pauseSession"});
      return;
    }
    QCOMPARE(s.f.calls, QStringList{"extensionsPage:org.chromium.Chromium"});
    QTRY_VERIFY(s.item("extensionsPageNote"));
    QCOMPARE(s.item("extensionsPageNote")->property("text").toString(),
             QStringLiteral("Copied chrome://extensions/. Paste it into Chromium's address bar and press Enter."));
    // A refresh of the browsers while paused keeps the note: the fix is not made yet.
    s.model->browserPermissionsDidChange();
    QTRY_VERIFY(s.item("extensionsPageNote"));
    s.grab(QStringLiteral("access-refused-connected"));
  }

  // A QML file of the test's, written into `dir`; its path.
  static QString writeQml(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return {};
    return path;
  }
  // The main window's root view, its settings slot showing the test's model
  // (a page with the program's inputs), at the program's first window size.
  static void showInRootView(Screen& s, const QTemporaryDir& dir) {
    const QString wrapper = writeQml(dir, QStringLiteral("Settings.qml"),
                                     "import QtQuick\nimport Kelvo.Main\nimport Kelvo.Settings\n"
                                     "SettingsTabView { viewModel: testSettingsModel }\n");
    QVERIFY(!wrapper.isEmpty());
    KelvoMainScreens::shared().setSettings(QUrl::fromLocalFile(wrapper));
    s.view->rootContext()->setContextProperty(QStringLiteral("testSettingsModel"), s.model.get());
    s.view->setInitialProperties({{QStringLiteral("navigationModel"), QVariant::fromValue(&s.f.navigation)}});
    // The card's rows lie over the window's own sidebar rows.
    s.view->resize(1050, 800);
    s.view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Main/KelvoRootView.qml")));
    QVERIFY2(s.view->status() == QQuickView::Ready, qPrintable(QDebug::toString(s.view->errors())));
    s.view->show();
    QVERIFY(WindowWait::exposed(s.view.get()));
  }

  void insideTheMainWindowTheCardKeepsItsClicks() {
    Screen s;
    QTemporaryDir dir;
    showInRootView(s, dir);
    if (QTest::currentTestFailed()) return;
    // Opened on Access: the window's inputs reach the screen before it counts as shown.
    {
      AnimationClock clock;
      s.f.navigation.showSettings(KelvoSettingsRoute::access);
      // The card's entrance ends before the first click lands on its rows.
      QVERIFY(clock.isAnimating());
      clock.advance(kAnimationsEndMs);
      QVERIFY(s.item("navRow_General"));
    }
    QCOMPARE(s.f.calls, QStringList{"refresh"});
    QVERIFY(s.model->isModal());
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("navRow_General")));
    QCOMPARE(s.f.calls, (QStringList{"refresh", "cancel"}));
    QCOMPARE(s.f.navigation.tab(), KelvoAppNavigationModel::settings);
    QCOMPARE(s.f.navigation.settingsRoute(), KelvoSettingsRoute::general);
    QQuickItem* page = s.item("settingsPageArea");
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, page->mapToScene(QPointF(page->width() - 20, page->height() - 20)).toPoint());
    QCOMPARE(s.f.navigation.tab(), KelvoAppNavigationModel::settings);
    s.grab(QStringLiteral("in-window"));
    // Escape leaves the settings through the main window's close.
    QTest::keyClick(s.view.get(), Qt::Key_Escape);
    QCOMPARE(s.f.navigation.tab(), KelvoAppNavigationModel::focus);
    KelvoMainScreens::shared().setSettings(QUrl());
  }

  // The card opened (again) by a click on the sidebar while a control of the
  // tab behind held the keys: Tab and Shift+Tab stay on the card, never wake
  // the control behind it.
  void tabStaysOnTheCardOpenedOverAFocusedTab_data() {
    QTest::addColumn<bool>("backwards");
    QTest::newRow("tab") << false;
    QTest::newRow("shift tab") << true;
  }
  void tabStaysOnTheCardOpenedOverAFocusedTab() {
    QFETCH(bool, backwards);
    Screen s;
    QTemporaryDir dir;
    // A tab whose one control takes the keys, as the statistics' range picker.
    const QString tab = writeQml(dir, QStringLiteral("Tab.qml"),
                                 "import QtQuick\nItem { Item { objectName: \"behind\"; width: 80; height: 30; activeFocusOnTab: true } }\n");
    QVERIFY(!tab.isEmpty());
    KelvoMainScreens::shared().setAnalytics(QUrl::fromLocalFile(tab));
    const auto restore = qScopeGuard([] {
      KelvoMainScreens::shared().setSettings(QUrl());
      KelvoMainScreens::shared().setAnalytics(QUrl());
    });
    showInRootView(s, dir);
    if (QTest::currentTestFailed()) return;
    s.view->requestActivate();
    QVERIFY(WindowWait::active(s.view.get()));

    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("sidebarAnalytics")));
    QTRY_VERIFY(s.item("behind") && s.item("behind")->isVisible());
    QQuickItem* behind = s.item("behind");
    QTRY_VERIFY(behind->isVisible());
    QTest::keyClick(s.view.get(), Qt::Key_Tab);
    QTRY_VERIFY(behind->hasActiveFocus());

    // A control on the card, not the card holding the keys itself.
    const auto onCard = [&] {
      QQuickItem* focused = s.view->activeFocusItem();
      if (!focused || focused->objectName() == QLatin1String("settingsScreenCard")) return false;
      for (QQuickItem* up = focused; up; up = up->parentItem())
        if (up->objectName() == QLatin1String("settingsCard")) return true;
      return false;
    };
    // Twice: the second time the card's screen is made anew over the same tab.
    for (int round = 0; round < 2; ++round) {
      QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, centreOf(s.item("sidebarSettings")));
      QQuickItem* layer = nullptr;
      QTRY_VERIFY((layer = s.item("settingsLayer")));
      QTRY_COMPARE(layer->opacity(), 1.0);
      for (int press = 0; press < 3; ++press) {
        QTest::keyClick(s.view.get(), Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QVERIFY2(!behind->hasActiveFocus(), qPrintable(QStringLiteral("round %1, press %2").arg(round).arg(press)));
        QVERIFY2(onCard(), qPrintable(QStringLiteral("round %1, press %2").arg(round).arg(press)));
      }
      QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, QPoint(8, 8));  // on the dim layer
      QTRY_COMPARE(layer->opacity(), 0.0);
      QCOMPARE(s.f.navigation.tab(), KelvoAppNavigationModel::analytics);
    }
  }
};

QTEST_MAIN(SettingsScreenTest)
#include "tst_settingsscreen.moc"
