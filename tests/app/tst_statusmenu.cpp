// The live status menu: the QMenu mirrored from the builder's model, and its
// custom rows driven as a user would (offscreen).
#include "app/statusitem/StatusMenu.h"
#include "app/statusitem/StatusMenuRows.h"
#include "app/statusitem/StatusMenuSoundRows.h"
#include "enforcement/InstalledAppsCatalog.h"
#include "menubar/MenuFixture.h"
#include "platform/AccessibilityAnnouncement.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/InMemoryKeychain.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "session/FocusSessionManager.h"
#include "sounds/NatureSoundCache.h"
#include "sounds/NatureSoundManager.h"
#include "support/AnimationClock.h"
#include "support/AnimationTiming.h"
#include "support/NatureSoundFakes.h"
#include "support/ReduceMotion.h"
#include "support/WindowWait.h"
#include "ui/kit/KelvoMotion.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>
#include <numeric>

namespace {
QMenu* submenu(QMenu& menu, const QString& title) {
  for (QAction* action : menu.actions()) {
    if (action->text() == title) return action->menu();
  }
  return nullptr;
}

template <class View>
QList<View*> rows(QMenu& menu) {
  QList<View*> found;
  for (QAction* action : menu.actions()) {
    if (auto* widget = qobject_cast<QWidgetAction*>(action)) {
      if (auto* view = qobject_cast<View*>(widget->defaultWidget())) found << view;
    }
  }
  return found;
}

QStringList texts(QMenu& menu) {
  QStringList list;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) list << "-";
    else if (auto* widget = qobject_cast<QWidgetAction*>(action)) list << "<" + QString(widget->defaultWidget()->metaObject()->className()) + ">";
    else list << action->text();
  }
  return list;
}

// The names on the application rows of a menu.
QStringList appNames(QMenu& menu) {
  QStringList names;
  for (auto* row : rows<TargetAppRowView>(menu))
    for (auto* label : row->findChildren<QLabel*>())
      if (!label->text().isEmpty()) names << label->text();
  return names;
}

struct Live {
  MenuWorld world;
  NotificationCenter center;
  ManualClock clock;
  std::unique_ptr<StatusMenu> menu;
  void make() { make(world.services()); }
  void make(const MenuServices& services) {
    menu = std::make_unique<StatusMenu>(std::make_unique<MenuBuilder>(services, center, clock));
    emit menu->menu().aboutToShow();
  }
  // Rain and River, River chosen.
  void makeWithTwoSounds() {
    world.sounds = {MenuSound{"rain", "Rain"}, MenuSound{"river", "River"}};
    world.selectedSound = "river";
    make();
  }
  NatureSoundsMenuItemView* soundsItem() {
    for (QAction* action : menu->menu().actions())
      if (auto* widget = qobject_cast<QWidgetAction*>(action))
        if (auto* view = qobject_cast<NatureSoundsMenuItemView*>(widget->defaultWidget())) return view;
    return nullptr;
  }
  QAction* soundsAction() {
    for (QAction* action : menu->menu().actions())
      if (auto* widget = qobject_cast<QWidgetAction*>(action); widget && widget->defaultWidget() == soundsItem())
        return action;
    return nullptr;
  }
};

// The program's own sound manager behind the menu, over fake audio.
struct LiveSounds {
  QTemporaryDir dir;
  InMemoryUserDefaults defaults;
  QNetworkAccessManager network;
  Live live;
  FakeNatureSoundDecoder decoder{[this](std::function<void()> fn) { live.clock.post(std::move(fn)); }};
  FakeNatureSoundOutput output;
  // Nothing listens on port 1: a download would fail at once.
  NatureSoundCache cache{dir.path(), QUrl(QStringLiteral("http://127.0.0.1:1/")), network, decoder, live.clock};
  NatureSoundManager manager{{defaults, live.center, live.clock, cache, output, [] {}, [](double) { return 0.0; },
                              [](const QString&) {}}};
  void make() {
    MenuServices services = live.world.services();
    StatusMenu::bindSounds(services, manager);
    live.make(services);
  }
};

// Where the ink of a text lies up and down in a picture's columns `from` to
// `to`: the mean row, weighted by how far each pixel is from the background.
double inkRow(const QImage& image, int from, int to) {
  const QRgb background = image.pixel(to, 1);
  double sum = 0, weight = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = std::max(from, 0); x < std::min(to, image.width()); ++x) {
      const QRgb p = image.pixel(x, y);
      const double w = std::abs(qGray(p) - qGray(background));
      sum += w * y;
      weight += w;
    }
  }
  return weight > 0 ? sum / weight : -1;
}

// A grab laid over white, so that what a view leaves clear reads as white.
QImage overWhite(const QImage& grab) {
  QImage canvas(grab.size(), QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  painter.drawImage(0, 0, grab);
  painter.end();
  canvas.setDevicePixelRatio(grab.devicePixelRatio());
  return canvas;
}

// How much of `ink` each pixel of column x holds (0 to 1), over the
// column's top pixel as the background.
QList<double> inkIn(const QImage& image, int x, const QColor& ink) {
  const QColor background = image.pixelColor(x, 0);
  const auto channel = [](const QColor& c, int i) { return i == 0 ? c.red() : i == 1 ? c.green() : c.blue(); };
  int best = 0;
  for (int i = 1; i < 3; ++i)
    if (std::abs(channel(background, i) - channel(ink, i)) > std::abs(channel(background, best) - channel(ink, best))) best = i;
  const double full = channel(background, best) - channel(ink, best);
  QList<double> found;
  for (int y = 0; y < image.height(); ++y)
    found << std::clamp((channel(background, best) - channel(image.pixelColor(x, y), best)) / full, 0.0, 1.0);
  return found;
}

// One equaliser bar as drawn in device columns [from, to): its height in
// points (the sum of a column's ink over its fullest pixel) and its opacity
// (that fullest pixel).
struct DrawnBar {
  double height = 0;
  double opacity = 0;
};
DrawnBar drawnBar(const QImage& image, int from, int to, const QColor& ink) {
  DrawnBar bar;
  for (int x = from; x < to; ++x) {
    const QList<double> column = inkIn(image, x, ink);
    const double peak = *std::max_element(column.cbegin(), column.cend());
    const double sum = std::accumulate(column.cbegin(), column.cend(), 0.0);
    bar.opacity += peak / (to - from);
    if (peak > 0) bar.height += sum / peak / image.devicePixelRatio() / (to - from);
  }
  return bar;
}

// The runs of ink along row y of a picture, from column `from` to `to`.
int inkRuns(const QImage& image, int y, int from, int to) {
  int runs = 0;
  bool inRun = false;
  for (int x = from; x < to; ++x) {
    const bool ink = qGray(image.pixel(x, y)) < 200;
    if (ink && !inRun) ++runs;
    inRun = ink;
  }
  return runs;
}

// Keys as the desktop delivers them to an open menu: to what has the focus in
// the pop-up on top, else to the pop-up itself.
void key(Qt::Key k) { QTest::keyClick(static_cast<QWidget*>(nullptr), k); }
void type(const QString& text) { QTest::keyClicks(static_cast<QWidget*>(nullptr), text); }

// The open menu's current item moved to `action` with Down, as a keyboard user does.
bool downTo(QMenu& menu, QAction* action) {
  for (int i = 0; i <= menu.actions().size() && menu.activeAction() != action; ++i) key(Qt::Key_Down);
  return menu.activeAction() == action;
}

// The item of a menu by the name a screen reader reads for it.
QAction* named(QMenu& menu, const QString& name) {
  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&menu);
  for (int i = 0; tree && i < tree->childCount(); ++i) {
    QAccessibleInterface* item = tree->child(i);
    if (item && item->text(QAccessible::Name) == name) return qobject_cast<QAction*>(item->object());
  }
  return nullptr;
}

// Pops the menu up and opens the submenus on `path` from the keys (Down to
// the item, Right into it); gives the menu on top.
QMenu* openByKeys(QMenu& root, const QStringList& path) {
  root.popup(QPoint(0, 0));
  if (!WindowWait::exposed(&root)) return nullptr;
  QMenu* menu = &root;
  for (const QString& title : path) {
    QAction* action = named(*menu, title);
    if (!action || !action->menu() || !downTo(*menu, action)) return nullptr;
    key(Qt::Key_Right);
    if (!QTest::qWaitFor([action] { return action->menu()->isVisible(); }, 2000)) return nullptr;
    menu = action->menu();
  }
  return menu;
}

// A node's child by name, a level down or two, past the groups that hold controls.
QAccessibleInterface* childNamed(QAccessibleInterface* node, const QString& name, int depth = 2) {
  for (int i = 0; node && i < node->childCount(); ++i) {
    QAccessibleInterface* child = node->child(i);
    if (!child) continue;
    if (child->text(QAccessible::Name) == name && child->role() != QAccessible::Grouping) return child;
    if (depth > 1)
      if (QAccessibleInterface* found = childNamed(child, name, depth - 1)) return found;
  }
  return nullptr;
}
}  // namespace

class TestStatusMenu : public QObject {
  Q_OBJECT
  static void motionRows() {
    ReduceMotion::addRows();
  }

 private slots:
  void appRowTogglesOncePerClick_data() {
    QTest::addColumn<bool>("onTheBox");
    QTest::newRow("on the name") << false;
    QTest::newRow("on the check box") << true;
  }
  void appRowTogglesOncePerClick() {
    QFETCH(bool, onTheBox);
    Live live;
    live.world.running = {MenuApp{"mail.desktop", "Mail"}};
    live.make();
    QMenu* quick = submenu(live.menu->menu(), "Quick Focus");
    QVERIFY(quick);
    auto apps = rows<TargetAppRowView>(*quick);
    QCOMPARE(apps.size(), 1);
    TargetAppRowView* row = apps[0];
    row->show();
    const QPoint at = onTheBox ? row->checkbox()->geometry().center() : QPoint(row->width() - 40, row->height() / 2);
    QTest::mouseClick(onTheBox ? static_cast<QWidget*>(row->checkbox()) : row, Qt::LeftButton, {},
                      onTheBox ? row->checkbox()->rect().center() : at);
    QCOMPARE(live.menu->builder().quickFocusSelectedBundleIDs(), QSet<QString>{"mail.desktop"});
    QVERIFY(row->checkbox()->isChecked());
    // Start Focus follows at once, on the same rows.
    QCOMPARE(rows<TargetAppRowView>(*quick).first(), row);
    QAction* start = quick->actions().last();
    QCOMPARE(start->text(), QStringLiteral("Start Focus"));
    QVERIFY(start->isEnabled());
  }

  // Every row of the open menu works from the keys a keyboard user has there:
  // Down to the row, then Return or Space (Delete on a website; Left and
  // Right on the volume; typing into an entry). The menu stays open.
  void rowsWorkFromTheKeys_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("keys");  // a key per word; other words are typed
    QTest::addColumn<QString>("expected");
    const QStringList sounds{"Background Sounds"}, quick{"Quick Focus"}, duration{"Quick Focus", "Duration"};
    QTest::newRow("Return on a sound") << sounds << "Rain" << "Return" << "toggle rain";
    QTest::newRow("Space on a sound") << sounds << "Rain" << "Space" << "toggle rain";
    QTest::newRow("Right on the volume") << sounds << "Background sounds volume" << "Right" << "volume 0.6";
    QTest::newRow("Left on the volume") << sounds << "Background sounds volume" << "Left" << "volume 0.5";
    QTest::newRow("Return on the volume plays") << sounds << "Background sounds volume" << "Return" << "toggle playback";
    QTest::newRow("Return on an app") << quick << "Mail" << "Return" << "apps mail.desktop";
    QTest::newRow("Space on an app, twice") << quick << "Mail" << "Space Space" << "apps ";
    QTest::newRow("Return on a website") << quick << "example.org" << "Return" << "sites ";
    QTest::newRow("Delete on a website") << quick << "example.org" << "Delete" << "sites ";
    QTest::newRow("typing a website") << quick << "Website" << "Return example.net Return" << "sites example.net,example.org";
    QTest::newRow("Down into the website entry, typing") << quick << "Website" << "example.net Return"
                                                         << "sites example.net,example.org";
    QTest::newRow("typing minutes") << duration << "Minutes" << "Backspace Backspace 40 Return" << "duration 2400";
  }
  void rowsWorkFromTheKeys() {
    QFETCH(QStringList, path);
    QFETCH(QString, row);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    Live live;
    live.world.sounds = {MenuSound{"rain", "Rain"}};
    live.world.running = {MenuApp{"mail.desktop", "Mail"}};
    live.world.domains = {"example.org"};
    live.make();
    QMenu* menu = openByKeys(live.menu->menu(), path);
    QVERIFY(menu);
    QAction* action = named(*menu, row);
    QVERIFY2(action, qPrintable(row + " is no named item"));
    QVERIFY(downTo(*menu, action));
    const QHash<QString, Qt::Key> keyNames{{"Return", Qt::Key_Return}, {"Space", Qt::Key_Space}, {"Right", Qt::Key_Right},
                                           {"Left", Qt::Key_Left}, {"Delete", Qt::Key_Delete},
                                           {"Backspace", Qt::Key_Backspace}};
    for (const QString& word : keys.split(' ')) {
      if (keyNames.contains(word)) key(keyNames.value(word));
      else type(word);
    }
    QCoreApplication::processEvents();  // what a row reports after its event
    QStringList seen = live.world.calls;
    MenuBuilder& builder = live.menu->builder();
    QStringList apps(builder.quickFocusSelectedBundleIDs().cbegin(), builder.quickFocusSelectedBundleIDs().cend());
    seen << "apps " + apps.join(',');
    QStringList domains = live.world.domains;
    domains.sort();
    seen << "sites " + domains.join(',');
    if (live.world.storedDuration) seen << QStringLiteral("duration %1").arg(*live.world.storedDuration);
    QVERIFY2(seen.contains(expected), qPrintable(seen.join(" | ")));
    QVERIFY2(live.menu->menu().isVisible(), "the menu closed");
  }

  // Left on any row of a submenu but one that takes it (a field, the
  // volume) closes the submenu and leaves the keys on its item.
  void leftLeavesTheSubmenu_data() {
    QTest::addColumn<QString>("row");
    QTest::newRow("an app, on its check box") << "Mail";
    QTest::newRow("a website") << "example.org";
    QTest::newRow("a plain item") << "Start Focus";
  }
  void leftLeavesTheSubmenu() {
    QFETCH(QString, row);
    Live live;
    live.world.running = {MenuApp{"mail.desktop", "Mail"}};
    live.world.domains = {"example.org"};
    live.make();
    QMenu* quick = openByKeys(live.menu->menu(), {"Quick Focus"});
    QVERIFY(quick);
    QAction* action = named(*quick, row);
    QVERIFY2(action, qPrintable(row + " is no named item"));
    QVERIFY(downTo(*quick, action));
    key(Qt::Key_Left);
    QTRY_VERIFY(!quick->isVisible());
    QVERIFY(live.menu->menu().isVisible());
    QCOMPARE(live.menu->menu().activeAction(), quick->menuAction());
    QCOMPARE(live.world.calls, QStringList());
  }

  // A screen reader goes through the menu's own tree: each row is a named
  // menu item whose press works the row, and the row's controls are its
  // children (the check box, Remove, the play button, the slider), each
  // worked by its own actions; up from them leads back to the item.
  void rowsAnswerAScreenReaderThroughTheMenu_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("control");  // empty: the item itself
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");
    const QStringList sounds{"Background Sounds"}, quick{"Quick Focus"};
    const QString press = QAccessibleActionInterface::pressAction(), toggle = QAccessibleActionInterface::toggleAction();
    QTest::newRow("press on a sound") << sounds << "Rain" << "" << press << "toggle rain";
    QTest::newRow("press on the volume") << sounds << "Background sounds volume" << "" << press << "toggle playback";
    QTest::newRow("increase on the volume") << sounds << "Background sounds volume" << ""
                                            << QAccessibleActionInterface::increaseAction() << "volume 0.6";
    QTest::newRow("the play button") << sounds << "Background sounds volume" << "Play background sound" << press
                                     << "toggle playback";
    QTest::newRow("the slider") << sounds << "Background sounds volume" << "Background sounds volume"
                                << QAccessibleActionInterface::decreaseAction() << "volume 0.5";
    QTest::newRow("press on an app") << quick << "Mail" << "" << press << "apps mail.desktop";
    QTest::newRow("toggle on an app") << quick << "Mail" << "" << toggle << "apps mail.desktop";
    QTest::newRow("the app's box") << quick << "Mail" << "Mail" << toggle << "apps mail.desktop";
    QTest::newRow("press on a website") << quick << "example.org" << "" << press << "sites ";
    QTest::newRow("Remove") << quick << "example.org" << "Remove example.org" << press << "sites ";
    QTest::newRow("press on the website entry") << quick << "Website" << "" << press << "focus Website";
  }
  void rowsAnswerAScreenReaderThroughTheMenu() {
    QFETCH(QStringList, path);
    QFETCH(QString, item);
    QFETCH(QString, control);
    QFETCH(QString, action);
    QFETCH(QString, expected);
    Live live;
    live.world.sounds = {MenuSound{"rain", "Rain"}};
    live.world.running = {MenuApp{"mail.desktop", "Mail"}};
    live.world.domains = {"example.org"};
    live.make();
    QVERIFY(openByKeys(live.menu->menu(), path));
    // Down the tree from the root menu, as a screen reader reads it.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&live.menu->menu());
    for (const QString& title : path) {
      QAccessibleInterface* opener = childNamed(node, title, 1);
      QVERIFY2(opener, qPrintable(title));
      node = opener->child(0);
      QVERIFY(node && node->role() == QAccessible::PopupMenu);
    }
    QAccessibleInterface* menuItem = childNamed(node, item, 1);
    QVERIFY2(menuItem, qPrintable(item + " is no named item"));
    QCOMPARE(menuItem->role(), QAccessible::MenuItem);
    QCOMPARE(menuItem->parent()->object(), node->object());
    QVERIFY(node->indexOfChild(menuItem) >= 0);
    QAccessibleInterface* target = menuItem;
    if (!control.isEmpty()) {
      target = childNamed(menuItem, control);
      QVERIFY2(target, qPrintable(control + " is not under " + item));
      // Up from the control leads back to the item.
      QAccessibleInterface* up = target->parent();
      while (up && up->object() != menuItem->object() && up->object() != node->object()) up = up->parent();
      QVERIFY(up && up->object() == menuItem->object());
      QVERIFY(up->indexOfChild(target->parent() == up ? target : target->parent()) >= 0);
    }
    QVERIFY(target->actionInterface());
    QVERIFY2(target->actionInterface()->actionNames().contains(action),
             qPrintable(target->actionInterface()->actionNames().join(',')));
    target->actionInterface()->doAction(action);

    MenuBuilder& builder = live.menu->builder();
    const auto seen = [&] {
      QStringList list = live.world.calls;
      QStringList apps(builder.quickFocusSelectedBundleIDs().cbegin(), builder.quickFocusSelectedBundleIDs().cend());
      list << "apps " + apps.join(',');
      list << "sites " + live.world.domains.join(',');
      QWidget* popup = QApplication::activePopupWidget();
      if (auto* field = qobject_cast<QLineEdit*>(popup ? popup->focusWidget() : nullptr))
        list << "focus " + field->accessibleName();
      return list;
    };
    // A button's press lands a moment later, as a click.
    QTRY_VERIFY2(seen().contains(expected), qPrintable(seen().join(" | ")));
    QVERIFY(live.menu->menu().isVisible());
  }

  // What a screen reader reads on the rows' items: a name on each, and the
  // app row's tick and the volume as they are.
  void rowItemsAreNamedAndSayTheirState() {
    Live live;
    live.world.sounds = {MenuSound{"rain", "Rain"}};
    live.world.running = {MenuApp{"mail.desktop", "Mail"}};
    live.world.domains = {"example.org"};
    live.make();
    QMenu& root = live.menu->menu();
    QStringList unnamed;
    const std::function<void(QMenu&)> read = [&](QMenu& menu) {
      emit menu.aboutToShow();
      QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&menu);
      for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface* item = tree->child(i);
        if (item->role() != QAccessible::Separator && item->text(QAccessible::Name).trimmed().isEmpty())
          unnamed << menu.title() + " #" + QString::number(i);
      }
      for (QAction* action : menu.actions())
        if (action->menu()) read(*action->menu());
    };
    read(root);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    QMenu* quick = submenu(root, "Quick Focus");
    QAccessibleInterface* mail = QAccessible::queryAccessibleInterface(named(*quick, "Mail"));
    QVERIFY(mail->state().checkable);
    QVERIFY(!mail->state().checked);
    // This Qt puts no checkable state on the bus: the item says it is not ticked.
    QCOMPARE(mail->text(QAccessible::Description), QStringLiteral("not checked"));
    mail->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(mail->state().checked);
    QCOMPARE(mail->text(QAccessible::Description), QString());
    QAccessibleInterface* volume = QAccessible::queryAccessibleInterface(named(*submenu(root, "Background Sounds"),
                                                                              "Background sounds volume"));
    QCOMPARE(volume->text(QAccessible::Value), QStringLiteral("55 percent"));
    // A screen reader speaks no value of a menu item: the description says it first.
    QCOMPARE(volume->text(QAccessible::Description), QStringLiteral("55 percent. Play background sound"));
  }

  // The bottom rows' keys, shown beside them, work while the menu is open,
  // from a submenu too (typing in a row's field included), and close it.
  void bottomRowKeysWorkInTheOpenMenu_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("row");  // when set, the keys are on this row first
    QTest::addColumn<int>("letter");  // with Ctrl
    QTest::addColumn<QString>("expected");
    const int quit = Qt::Key_Q, open = Qt::Key_O, settings = Qt::Key_Comma;
    QTest::newRow("Quit") << QStringList{} << "" << quit << "quit";
    QTest::newRow("Open") << QStringList{} << "" << open << "main window";
    QTest::newRow("Settings") << QStringList{} << "" << settings << "settings 0";
    QTest::newRow("Quit from Quick Focus") << QStringList{"Quick Focus"} << "" << quit << "quit";
    QTest::newRow("Open from the website field") << QStringList{"Quick Focus"} << "Website" << open << "main window";
    QTest::newRow("Settings from Duration") << QStringList{"Quick Focus", "Duration"} << "" << settings << "settings 0";
  }
  void bottomRowKeysWorkInTheOpenMenu() {
    QFETCH(QStringList, path);
    QFETCH(QString, row);
    QFETCH(int, letter);
    QFETCH(QString, expected);
    Live live;
    live.world.running = {MenuApp{"mail.desktop", "Mail"}};
    live.make();
    QStringList seen;
    MenuBuilder& builder = live.menu->builder();
    builder.onOpenMainWindowRequested = [&seen] { seen << "main window"; };
    builder.onOpenSettingsRequested = [&seen](MenuBuilder::SettingsRoute route) {
      seen << QStringLiteral("settings %1").arg(int(route));
    };
    QMenu* menu = openByKeys(live.menu->menu(), path);
    QVERIFY(menu);
    if (!row.isEmpty()) {
      QAction* action = named(*menu, row);
      QVERIFY(action && downTo(*menu, action));
      type("example");
    }
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key(letter), Qt::ControlModifier);
    live.clock.advance(0.05);
    seen << live.world.calls;
    QVERIFY2(seen.contains(expected), qPrintable(seen.join(" | ")));
    QCOMPARE(seen.count(expected), 1);
    QTRY_VERIFY(!QApplication::activePopupWidget());
  }

  // A website the entry refuses is told to a screen reader where it is, on
  // the field that keeps the keys: announced once per refusal, and said by
  // the field until an entry is accepted. A blank Return says nothing new.
  void aRefusedWebsiteIsAnnouncedOnTheField() {
    Live live;
    live.world.domains = {"example.org"};
    live.make();
    QList<QPair<QAccessible::Event, QString>> heard;  // (event, element's description)
    AccessibilityAnnouncement::setSink([&heard](QAccessibleEvent& event) {
      QAccessibleInterface* element = event.accessibleInterface();
      heard << qMakePair(event.type(), element ? element->text(QAccessible::Description) : QString());
    });
    const auto cleanup = qScopeGuard([] { AccessibilityAnnouncement::setSink({}); });
    QMenu* quick = openByKeys(live.menu->menu(), {"Quick Focus"});
    QVERIFY(quick);
    QAction* entry = named(*quick, "Website");
    QVERIFY(entry && downTo(*quick, entry));
    auto* row = qobject_cast<TextInputRowView*>(StatusMenuRowAction::rowOf(entry));
    QVERIFY(row);
    type("not a website");
    key(Qt::Key_Return);
    const QString message = row->errorLine()->toolTip();
    QVERIFY(message.startsWith("Enter a valid website"));
    // Asked anew each time: saying an element again makes its interface anew.
    const auto field = [row] { return QAccessible::queryAccessibleInterface(row->field())->text(QAccessible::Description); };
    const auto item = [entry] { return QAccessible::queryAccessibleInterface(entry)->text(QAccessible::Description); };
    QCOMPARE(field(), message);
    // The row's menu item, where the arrows come back to, says it as well.
    QCOMPARE(item(), message);
    QCOMPARE(QApplication::focusWidget(), row->field());
    const auto focusEvents = [&heard, &message] {
      return std::count(heard.cbegin(), heard.cend(), qMakePair(QAccessible::Focus, message));
    };
    QCOMPARE(focusEvents(), 1);
    key(Qt::Key_Return);  // refused again: told again
    QCOMPARE(focusEvents(), 2);
    row->field()->clear();
    key(Qt::Key_Space);
    key(Qt::Key_Return);  // blank: nothing asked, nothing told
    QCOMPARE(focusEvents(), 2);
    type("example.net");
    key(Qt::Key_Return);
    QTRY_VERIFY(live.world.domains.contains("example.net"));
    QVERIFY(field() != message);
    // Accepted, the item says what was added, said again where the keys are.
    QCOMPARE(item(), QStringLiteral("example.net added"));
    QCOMPARE(focusEvents(), 2);
    QVERIFY(std::count(heard.cbegin(), heard.cend(), qMakePair(QAccessible::Focus, QStringLiteral("example.net added"))) >= 1);
    type("x");  // typing again: the outcome is not said again
    QCOMPARE(item(), QString());
  }

  // The sound playing, or loading, is the one its row's menu item says is
  // chosen, as the row's border shows; the others are not.
  void soundItemsSayWhichPlays_data() {
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QString>("loading");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("item");  // the Background Sounds item, as it reads
    QTest::newRow("stopped") << false << "" << "" << "Background Sounds";
    QTest::newRow("River playing") << true << "" << "River" << "Background Sounds: River";
    QTest::newRow("Rain loading") << false << "rain" << "Rain - Loading" << "Background Sounds: Loading";
  }
  void soundItemsSayWhichPlays() {
    QFETCH(bool, playing);
    QFETCH(QString, loading);
    QFETCH(QString, chosen);
    QFETCH(QString, item);
    Live live;
    live.world.soundPlaying = playing;
    if (!loading.isEmpty()) live.world.loadingSound = loading;
    live.world.sounds = {MenuSound{"rain", "Rain"}, MenuSound{"river", "River"}};
    live.world.selectedSound = loading.isEmpty() ? "river" : loading;
    live.make();
    QMenu* sounds = openByKeys(live.menu->menu(), {item});
    QVERIFY(sounds);
    QStringList checked;
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(sounds);
    for (int i = 0; i < tree->childCount(); ++i) {
      QAccessibleInterface* row = tree->child(i);
      if (!qobject_cast<NatureSoundMenuRowView*>(StatusMenuRowAction::rowOf(qobject_cast<QAction*>(row->object()))))
        continue;
      QVERIFY2(row->state().checkable, qPrintable(row->text(QAccessible::Name)));
      if (row->state().checked) checked << row->text(QAccessible::Name);
    }
    QCOMPARE(checked.join(", "), chosen);
  }

  // "Set" takes what the minutes field leaves: 10 after the field, its
  // trailing edge 10 before the row's.
  void setButtonReachesTheRowsEdge() {
    Live live;
    live.make();
    QMenu* duration = submenu(*submenu(live.menu->menu(), "Quick Focus"), "Duration");
    QVERIFY(duration);
    DurationRowView* row = rows<DurationRowView>(*duration).value(0);
    QVERIFY(row);
    row->layout()->activate();
    auto* set = row->findChild<QPushButton*>();
    QCOMPARE(set->text(), QStringLiteral("Set"));
    const QRect field = row->field()->geometry(), button = set->geometry();
    QCOMPARE(field.left(), 12);
    QCOMPARE(button.left() - (field.right() + 1), 10);
    QCOMPARE(row->width() - (button.right() + 1), 10);
  }

  // The website entry: its field 12 in and 6 below the row's top, "Add" 8
  // after it, 10 before the row's edge and centred on the field; the error
  // line 1 under the field, from the field's leading edge to the button's
  // trailing one.
  void websiteEntryRowLayout() {
    Live live;
    live.make();
    QMenu* quick = submenu(live.menu->menu(), "Quick Focus");
    QVERIFY(quick);
    auto* entry = rows<TextInputRowView>(*quick).value(0);
    QVERIFY(entry);
    QCOMPARE(entry->height(), 48);
    auto* button = entry->findChild<QPushButton*>();
    QVERIFY(button);
    const QRect field = entry->field()->geometry(), add = button->geometry(), error = entry->errorLine()->geometry();
    QCOMPARE(field.left(), 12);
    QCOMPARE(field.top(), 6);
    QCOMPARE(add.left() - (field.right() + 1), 8);
    QCOMPARE(entry->width() - (add.right() + 1), 10);
    QVERIFY2(qAbs(add.center().y() - field.center().y()) <= 1,
             qPrintable(QStringLiteral("button centre %1, field centre %2").arg(add.center().y()).arg(field.center().y())));
    QCOMPARE(error.top(), field.bottom() + 1 + 1);
    QCOMPARE(error.height(), entry->errorLine()->fontMetrics().height());  // room for a message before there is one
    QVERIFY(error.bottom() < entry->height());
    QCOMPARE(error.left(), field.left());
    QCOMPARE(error.right(), add.right());
  }

  // A website row shows an icon already loaded whatever the site's stored
  // address, and asks for one only with an address and none loaded.
  void websiteRowIcon_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("stored");  // an icon address stored for the site
    QTest::addColumn<bool>("asked");
    // A single label has no address of its own (no https://<domain>/favicon.ico).
    QTest::newRow("loaded") << "example.org" << true << false << false;
    QTest::newRow("loaded, an address stored") << "example.org" << true << true << false;
    QTest::newRow("loaded, no address") << "localhost" << true << false << false;
    QTest::newRow("not loaded") << "example.org" << false << false << true;
    QTest::newRow("not loaded, no address") << "localhost" << false << false << false;
  }
  void websiteRowIcon() {
    QFETCH(QString, domain);
    QFETCH(bool, cached);
    QFETCH(bool, stored);
    QFETCH(bool, asked);
    Live live;
    live.world.domains = {domain};
    if (stored) live.world.iconURLs.insert(domain, QUrl("https://cdn.example.net/icon.png"));
    live.menu = std::make_unique<StatusMenu>(std::make_unique<MenuBuilder>(live.world.services(), live.center, live.clock));
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    live.menu->cachedWebsiteIcon = [&](const QString& domain) -> std::optional<QImage> {
      if (cached && domain == live.world.domains.value(0)) return red;
      return std::nullopt;
    };
    QStringList askedFor;
    live.menu->websiteIcon = [&](const QString& domain, QObject*, std::function<void(const QImage&)>) { askedFor << domain; };
    emit live.menu->menu().aboutToShow();
    QMenu* quick = submenu(live.menu->menu(), "Quick Focus");
    QVERIFY(quick);
    BlockedDomainRowView* row = rows<BlockedDomainRowView>(*quick).value(0);
    QVERIFY(row);
    const QImage shown = row->findChild<QLabel*>()->pixmap().toImage();
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2) == QColor(Qt::red), cached);
    QCOMPARE(askedFor, asked ? QStringList{domain} : QStringList{});
  }

  // A row the keys reach shows it: it holds the focus (or its field or slider
  // does) and draws its fill, which goes when the keys leave.
  void rowShowsWhereTheKeysAre_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("row");
    QTest::newRow("a sound") << QStringList{"Background Sounds"} << "Rain";
    QTest::newRow("the volume") << QStringList{"Background Sounds"} << "Background sounds volume";
    QTest::newRow("an app") << QStringList{"Quick Focus"} << "Mail";
    QTest::newRow("a website") << QStringList{"Quick Focus"} << "example.org";
  }
  void rowShowsWhereTheKeysAre() {
    QFETCH(QStringList, path);
    QFETCH(QString, row);
    Live live;
    live.world.sounds = {MenuSound{"rain", "Rain"}};
    live.world.running = {MenuApp{"mail.desktop", "Mail"}};
    live.world.domains = {"example.org"};
    live.make();
    QMenu* menu = openByKeys(live.menu->menu(), path);
    QVERIFY(menu);
    QAction* action = named(*menu, row);
    QVERIFY(action);
    QVERIFY(downTo(*menu, action));
    auto* view = qobject_cast<QWidgetAction*>(action)->defaultWidget();
    QVERIFY(view->hasFocus());
    const QPoint at(8, view->height() / 2);
    const QImage lit = view->grab().toImage();
    menu->setFocus(Qt::PopupFocusReason);
    QVERIFY(!view->hasFocus());
    const QImage plain = view->grab().toImage();
    const qreal dpr = lit.devicePixelRatio();
    QVERIFY(lit.pixelColor(at * dpr) != plain.pixelColor(at * dpr));
  }

  // Typing a website while the pointer rests on another row: the keys stay
  // in the field, and Return adds what was typed rather than working the
  // row under the pointer.
  void typingKeepsTheKeysUnderARestingPointer() {
    Live live;
    live.world.domains = {"example.org"};
    live.make();
    QMenu* menu = openByKeys(live.menu->menu(), {"Quick Focus"});
    QVERIFY(menu);
    QAction* entry = named(*menu, "Website");
    QAction* site = named(*menu, "example.org");
    QVERIFY(entry && site);
    QVERIFY(downTo(*menu, entry));
    type("example.net");
    // The pointer comes to rest on the website row: the row is under it and
    // the menu makes it current (offscreen, a moved pointer does neither).
    QWidget* under = qobject_cast<QWidgetAction*>(site)->defaultWidget();
    under->setAttribute(Qt::WA_UnderMouse);
    menu->setActiveAction(site);
    QCOMPARE(menu->activeAction(), site);
    key(Qt::Key_Return);
    QCoreApplication::processEvents();
    QStringList domains = live.world.domains;
    domains.sort();
    QCOMPARE(domains, (QStringList{"example.net", "example.org"}));
    QVERIFY(menu->isVisible());
  }

  void websiteAddedAboveTheEntryWhichStays() {
    Live live;
    live.make();
    QMenu* quick = submenu(live.menu->menu(), "Quick Focus");
    auto* entry = rows<TextInputRowView>(*quick).first();
    QVERIFY(texts(*quick).contains("No websites blocked"));
    entry->field()->setText("example.org");
    entry->commit();
    QCOMPARE(rows<TextInputRowView>(*quick).first(), entry);  // the same field, still open
    QCOMPARE(entry->field()->text(), QString());
    // The field keeps the keys, and says what became of the website.
    QCOMPARE(entry->field()->accessibleDescription(), QStringLiteral("example.org added"));
    QVERIFY(!texts(*quick).contains("No websites blocked"));
    const QStringList shown = texts(*quick);
    QCOMPARE(shown.indexOf("<BlockedDomainRowView>") + 1, shown.indexOf("<TextInputRowView>"));

    entry->field()->setText("example.org");
    entry->commit();
    QCOMPARE(entry->errorLine()->text(), QStringLiteral("This website is already blocked."));
    QCOMPARE(entry->field()->text(), QStringLiteral("example.org"));
    QCOMPARE(live.world.beeps, 2);

    auto* site = rows<BlockedDomainRowView>(*quick).first();
    site->show();
    QTest::mouseClick(site->removeButton(), Qt::LeftButton);
    QTRY_VERIFY(rows<BlockedDomainRowView>(*quick).isEmpty());
    QVERIFY(texts(*quick).contains("No websites blocked"));
    QVERIFY(live.world.domains.isEmpty());
  }

  // The rows' texts at their sizes in device-independent pixels, the half
  // sizes (12.5, 10.5) as they are, not rounded to whole pixels.
  void rowTextsAtTheirSizes_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("part");
    QTest::addColumn<double>("pixels");
    QTest::addColumn<bool>("semibold");
    QTest::newRow("website field") << "website entry" << "field" << 12.5 << false;
    QTest::newRow("website button") << "website entry" << "button" << 12.5 << true;
    QTest::newRow("website error line") << "website entry" << "error" << 10.5 << false;
    QTest::newRow("minutes field") << "duration" << "field" << 12.5 << true;
    QTest::newRow("Set") << "duration" << "button" << 12.5 << true;
    QTest::newRow("app name") << "app" << "title" << 13.0 << false;
    QTest::newRow("website name") << "website" << "title" << 13.0 << false;
  }
  void rowTextsAtTheirSizes() {
    QFETCH(QString, row);
    QFETCH(QString, part);
    QFETCH(double, pixels);
    QFETCH(bool, semibold);
    Live live;
    live.world.running = {MenuApp{"mail.desktop", "Mail"}};
    live.world.domains = {"example.org"};
    live.make();
    QMenu* quick = submenu(live.menu->menu(), "Quick Focus");
    QVERIFY(quick);
    QWidget* shown = nullptr;
    if (row == "website entry") {
      TextInputRowView* entry = rows<TextInputRowView>(*quick).value(0);
      QVERIFY(entry);
      shown = part == "field" ? static_cast<QWidget*>(entry->field())
              : part == "error" ? static_cast<QWidget*>(entry->errorLine())
                                : entry->findChild<QPushButton*>();
    } else if (row == "duration") {
      DurationRowView* duration = rows<DurationRowView>(*submenu(*quick, "Duration")).value(0);
      QVERIFY(duration);
      shown = part == "field" ? static_cast<QWidget*>(duration->field()) : duration->findChild<QPushButton*>();
    } else {
      QWidget* view = row == "app" ? static_cast<QWidget*>(rows<TargetAppRowView>(*quick).value(0))
                                   : rows<BlockedDomainRowView>(*quick).value(0);
      QVERIFY(view);
      for (QLabel* label : view->findChildren<QLabel*>())
        if (!label->text().isEmpty()) shown = label;
    }
    QVERIFY(shown);
    const QFont font = shown->font();
    const double drawn = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * shown->logicalDpiY() / 72;
    QVERIFY2(std::abs(drawn - pixels) < 1e-6, qPrintable(QString::number(drawn)));
    QCOMPARE(font.weight() == QFont::DemiBold, semibold);
  }

  void durationRowFiltersAndRefusesBadInput() {
    Live live;
    live.make();
    QMenu* duration = submenu(*submenu(live.menu->menu(), "Quick Focus"), "Duration");
    auto* row = rows<DurationRowView>(*duration).first();
    QCOMPARE(row->field()->text(), QStringLiteral("25"));
    row->field()->clear();
    QTest::keyClicks(row->field(), "4x5");
    QCOMPARE(row->field()->text(), QStringLiteral("45"));
    row->field()->clear();
    row->commit();
    QTRY_COMPARE(live.world.beeps, 1);
    QVERIFY(!live.world.storedDuration);
    row->field()->setText("45");
    row->commit();
    QTRY_COMPARE(live.world.storedDuration, std::optional<qint64>(2700));
  }

  void soundRowsActAndFollowInPlace() {
    Live live;
    live.makeWithTwoSounds();
    QMenu* sounds = submenu(live.menu->menu(), "Background Sounds");
    QVERIFY(sounds);
    auto soundRows = rows<NatureSoundMenuRowView>(*sounds);
    QCOMPARE(soundRows.size(), 2);
    auto* volume = rows<NatureSoundVolumeRowView>(*sounds).first();
    volume->show();
    QTest::mouseClick(volume->button(), Qt::LeftButton);
    QTest::mouseClick(volume->slider(), Qt::LeftButton, {}, QPoint(volume->slider()->width() + 50, 10));
    QCOMPARE(live.menu->builder().natureSoundsModel().volume(), 1.0);
    QTest::mouseClick(soundRows[0], Qt::LeftButton);
    QTRY_COMPARE(live.world.calls, (QStringList{"toggle playback", "volume 1", "toggle rain"}));

    // The engine reports the sound playing: the same rows follow, and the item reads its title.
    QCOMPARE(rows<NatureSoundMenuRowView>(*submenu(live.menu->menu(), "Background Sounds")), soundRows);
    live.world.soundPlaying = true;
    live.center.post(Notifications::natureSoundsDidChange);
    QMenu* playing = submenu(live.menu->menu(), "Background Sounds: River");
    QVERIFY(playing);
    QCOMPARE(rows<NatureSoundMenuRowView>(*playing), soundRows);
    QCOMPARE(rows<NatureSoundVolumeRowView>(*playing).first(), volume);  // kept across the rebuild
    QVERIFY(!soundRows[0]->isActive());
    QVERIFY(soundRows[1]->isActive());
    QCOMPARE(int(live.menu->builder().natureSoundsModel().playback()), int(NatureSoundMenuPlayback::playing));
    QCOMPARE(volume->button()->toolTip(), QStringLiteral("Stop background sound"));
    QCOMPARE(volume->slider()->accessibleName(), QStringLiteral("Background sounds volume"));
    volume->slider()->setFraction(0.555);  // read out as a whole percent, kept exact
    QCOMPARE(volume->slider()->value(), 56);
    QCOMPARE(volume->slider()->accessibleDescription(), QStringLiteral("56 percent"));
    QCOMPARE(volume->slider()->fraction(), 0.555);
  }

  // The sound rows where the program draws them: an assistive technology
  // presses a row as a button; a row turning active springs its border from
  // 0.94 while it fades in (fade only with reduce motion); a new title fades
  // in; the play button's symbol changes with a fade and its press eases in;
  // the slider's drawn value follows with a spring.
  void soundRowsAnimateAndAnswerAssistiveTechnologies_data() { motionRows(); }
  void soundRowsAnimateAndAnswerAssistiveTechnologies() {
    QFETCH(bool, reduceMotion);
    Live live;
    live.makeWithTwoSounds();
    live.menu->reduceMotion = [reduceMotion] { return reduceMotion; };
    QMenu* sounds = submenu(live.menu->menu(), "Background Sounds");
    QVERIFY(sounds);
    auto* rain = rows<NatureSoundMenuRowView>(*sounds).first();
    auto* volume = rows<NatureSoundVolumeRowView>(*sounds).first();
    sounds->popup(QPoint(0, 0));  // the rows animate only while they show
    QTRY_VERIFY(rain->isVisible() && volume->isVisible());

    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(rain);
    QVERIFY(a11y);
    QCOMPARE(a11y->role(), QAccessible::Button);
    QCOMPARE(a11y->text(QAccessible::Name), QStringLiteral("Rain"));
    QVERIFY(a11y->actionInterface());
    QCOMPARE(a11y->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(live.world.calls, QStringList{"toggle rain"});

    // From here animation time moves only when the test moves it.
    AnimationClock clock;
    QVERIFY(clock.isDriving());
    const auto between = [](const QList<double>& values, double a, double b) {
      return std::any_of(values.cbegin(), values.cend(),
                         [&](double v) { return v > std::min(a, b) + 1e-3 && v < std::max(a, b) - 1e-3; });
    };
    // Samples `read` a frame at a time while `running` holds.
    const auto trace = [&clock](const std::function<bool()>& running, const std::function<void()>& read) {
      for (int i = 0; i < 100 && running(); ++i) {
        read();
        clock.advance(AnimationClock::kFrameMs);
      }
    };

    // Rain loads: its title fades to the new one, its border comes in and the
    // play button's symbol gives way to the spinner.
    live.world.selectedSound = "rain";
    live.world.loadingSound = QStringLiteral("rain");
    live.center.post(Notifications::natureSoundsDidChange);
    QCOMPARE(rain->findChild<QLabel*>()->text(), QStringLiteral("Rain - Loading"));
    QVERIFY(rain->isTitleFading());
    QVERIFY(volume->button()->isChanging());
    // It was far from shown: the border springs in from 0.94, or only fades.
    QVERIFY(rain->isActive());
    QVERIFY(rain->selectionOpacity() < 0.05);
    QCOMPARE(rain->selectionScale(), reduceMotion ? 1.0 : 0.94);
    NatureSoundPlaybackButton* button = volume->button();
    QCOMPARE(button->symbol().playback, NatureSoundMenuPlayback::loading);
    QCOMPARE(button->leavingSymbol().playback, NatureSoundMenuPlayback::stopped);
    QList<double> inOpacity, inScale, outOpacity, outScale, border, borderScale, circle;
    trace([&] { return button->isChanging() || rain->isTitleFading() || clock.isAnimating(); }, [&] {
      circle << button->circleOpacity();
      inOpacity << button->symbol().opacity;
      inScale << button->symbol().scale;
      outOpacity << button->leavingSymbol().opacity;
      outScale << button->leavingSymbol().scale;
      border << rain->selectionOpacity();
      borderScale << rain->selectionScale();
    });
    QVERIFY(inOpacity.size() > 3);
    QVERIFY(!button->isChanging() && !rain->isTitleFading());
    QVERIFY(between(inOpacity, 0, 1));
    QVERIFY(between(outOpacity, 0, 1));
    QVERIFY(between(border, 0, 1));
    // The circle darkens from 0.055 to 0.11 with it, with reduce motion too.
    QCOMPARE(circle.first(), 0.055);
    QVERIFY(between(circle, 0.055, 0.11));
    // The symbols grow from and shrink to 0.7 and the border springs from 0.94, unless motion is reduced.
    QCOMPARE(between(inScale, 0.7, 1), !reduceMotion);
    QCOMPARE(between(outScale, 0.7, 1), !reduceMotion);
    QCOMPARE(between(borderScale, 0.94, 1), !reduceMotion);
    if (reduceMotion) {
      QVERIFY(std::all_of(inScale.cbegin(), inScale.cend(), [](double v) { return v == 1; }));
      QVERIFY(std::all_of(borderScale.cbegin(), borderScale.cend(), [](double v) { return v == 1; }));
    }
    QCOMPARE(rain->selectionOpacity(), 1.0);
    QCOMPARE(rain->selectionScale(), 1.0);
    QCOMPARE(button->symbol().opacity, 1.0);
    QCOMPARE(button->symbol().scale, 1.0);
    QCOMPARE(button->circleOpacity(), 0.11);

    // The play button's press: at once with reduce motion, else a quick spring.
    QList<double> press;
    QTest::mousePress(button, Qt::LeftButton);
    trace([&] { return button->pressAmount() != 1.0 || clock.isAnimating(); }, [&] { press << button->pressAmount(); });
    QCOMPARE(between(press, 0, 1), !reduceMotion);
    QCOMPARE(button->pressAmount(), 1.0);
    press.clear();
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-20, -20));
    trace([&] { return button->pressAmount() != 0.0 || clock.isAnimating(); }, [&] { press << button->pressAmount(); });
    QCOMPARE(between(press, 0, 1), !reduceMotion);
    QCOMPARE(button->pressAmount(), 0.0);

    // The drawn volume follows the value, and the thumb grows while dragged.
    NatureSoundSlider* slider = volume->slider();
    QList<double> shown, thumb;
    slider->setFraction(0.2);
    QCOMPARE(slider->fraction(), 0.2);
    trace([&] { return clock.isAnimating(); }, [&] { shown << slider->shownFraction(); });
    QCOMPARE(between(shown, 0.55, 0.2), !reduceMotion);
    QCOMPARE(slider->shownFraction(), 0.2);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 10));
    trace([&] { return clock.isAnimating(); }, [&] { thumb << slider->thumbScale(); });
    QCOMPARE(between(thumb, 1, 1.08), !reduceMotion);
    QCOMPARE(slider->thumbScale(), 1.08);
    thumb.clear();
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 10));
    trace([&] { return clock.isAnimating(); }, [&] { thumb << slider->thumbScale(); });
    QCOMPARE(between(thumb, 1, 1.08), !reduceMotion);
    QCOMPARE(slider->thumbScale(), 1.0);
  }

  // The volume row's springs, read millisecond by millisecond: the drawn
  // volume follows a new value with response 0.3 s and damping 0.8, the thumb
  // grows under the pointer with 0.2 s and 0.86, the play button shrinks when
  // pressed with 0.18 s and 0.82; each swings a little past its end.
  void volumeRowSprings_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<double>("response");
    QTest::addColumn<double>("damping");
    QTest::newRow("volume") << "volume" << 0.3 << 0.8;
    QTest::newRow("thumb") << "thumb" << 0.2 << 0.86;
    QTest::newRow("press") << "press" << 0.18 << 0.82;
  }
  void volumeRowSprings() {
    QFETCH(QString, change);
    QFETCH(double, response);
    QFETCH(double, damping);
    Live live;
    live.world.sounds = {MenuSound{"rain", "Rain"}};
    live.world.volume = 0.5;
    live.make();
    live.menu->reduceMotion = [] { return false; };
    QMenu* sounds = submenu(live.menu->menu(), "Background Sounds");
    QVERIFY(sounds);
    auto* volume = rows<NatureSoundVolumeRowView>(*sounds).first();
    sounds->popup(QPoint(0, 0));  // the row animates only while it shows
    QTRY_VERIFY(volume->isVisible());
    QVERIFY(AnimationClock::settle());
    NatureSoundSlider* slider = volume->slider();
    NatureSoundPlaybackButton* button = volume->button();
    QList<double> path;
    {
      AnimationClock clock;
      if (change == QLatin1String("volume")) {
        slider->setFraction(0.1);
        path = AnimationTiming::follow(clock, [slider] { return slider->shownFraction(); });
      } else if (change == QLatin1String("thumb")) {
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 10));
        path = AnimationTiming::follow(clock, [slider] { return slider->thumbScale(); });
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 10));
      } else {
        QTest::mousePress(button, Qt::LeftButton);
        path = AnimationTiming::follow(clock, [button] { return button->pressAmount(); });
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-20, -20));
      }
      QVERIFY(clock.finish());
    }
    const QString timing =
        AnimationTiming::differences(path, KelvoSpring::durationMs(response, damping), KelvoSpring::curve(response, damping));
    QVERIFY2(timing.isEmpty(), qPrintable(timing));
    const double from = path.first(), to = path.last();
    double farthest = 0;
    for (double at : path) farthest = std::max(farthest, (at - from) / (to - from));
    QVERIFY2(farthest > 1.004, qPrintable(QString::number(farthest)));
  }

  // The volume slider is one value however it is set: an assistive
  // technology's value or its increment and decrement, and every key, reach
  // the sound manager and read back the same.
  void volumeFollowsEveryWayTheSliderIsSet_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("expected");
    QTest::newRow("assistive value") << "value 80" << 0.3 << 0.8;
    QTest::newRow("assistive value past the end") << "value 130" << 0.3 << 1.0;
    QTest::newRow("assistive increment") << "increase" << 0.555 << 0.605;
    QTest::newRow("assistive increment at the top") << "increase" << 0.98 << 1.0;
    QTest::newRow("assistive decrement at the bottom") << "decrease" << 0.02 << 0.0;
    QTest::newRow("Home") << "Home" << 0.4 << 0.0;
    QTest::newRow("End") << "End" << 0.4 << 1.0;
    QTest::newRow("Page Up") << "PageUp" << 0.4 << 0.5;
    QTest::newRow("Page Down") << "PageDown" << 0.4 << 0.3;
    QTest::newRow("Right at the top") << "Right" << 0.98 << 1.0;
    QTest::newRow("Left at the bottom") << "Left" << 0.02 << 0.0;
  }
  void volumeFollowsEveryWayTheSliderIsSet() {
    QFETCH(QString, way);
    QFETCH(double, from);
    QFETCH(double, expected);
    LiveSounds sounds;
    sounds.manager.setVolume(float(from));
    sounds.make();
    QMenu* submenuOfSounds = submenu(sounds.live.menu->menu(), "Background Sounds");
    QVERIFY(submenuOfSounds);
    NatureSoundSlider* slider = rows<NatureSoundVolumeRowView>(*submenuOfSounds).first()->slider();
    QCOMPARE(float(slider->fraction()), float(from));

    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(slider);
    QVERIFY(a11y && a11y->valueInterface() && a11y->actionInterface());
    const QHash<QString, Qt::Key> keys{{"Home", Qt::Key_Home}, {"End", Qt::Key_End}, {"PageUp", Qt::Key_PageUp},
                                       {"PageDown", Qt::Key_PageDown}, {"Right", Qt::Key_Right}, {"Left", Qt::Key_Left}};
    if (way.startsWith("value "))
      a11y->valueInterface()->setCurrentValue(way.mid(6).toDouble());
    else if (way == "increase")
      a11y->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    else if (way == "decrease")
      a11y->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    else
      QTest::keyClick(slider, keys.value(way));

    QVERIFY(std::abs(sounds.manager.volume() - expected) < 1e-6);
    QVERIFY(std::abs(sounds.live.menu->builder().natureSoundsModel().volume() - expected) < 1e-6);
    QVERIFY(std::abs(slider->fraction() - expected) < 1e-6);
    QCOMPARE(slider->value(), int(std::round(expected * 100)));
    QVERIFY(std::abs(a11y->valueInterface()->currentValue().toDouble() - expected * 100) < 1e-4);
    QCOMPARE(a11y->text(QAccessible::Value), NatureSoundVolumeSlider::accessibilityValue(expected));
  }

  // The Background Sounds item as the open menu shows it: the speaker gives
  // way to the equaliser, and each new subtitle comes up from 4 points below
  // while the old one leaves upwards, frame by frame over a held clock (with
  // reduce motion both only fade).
  void soundsItemMovesItsSubtitleIn_data() { motionRows(); }
  void soundsItemMovesItsSubtitleIn() {
    QFETCH(bool, reduceMotion);
    Live live;
    live.makeWithTwoSounds();
    live.menu->reduceMotion = [reduceMotion] { return reduceMotion; };
    NatureSoundsMenuItemView* item = live.soundsItem();
    QVERIFY(item);
    QCOMPARE(live.soundsAction()->text(), QStringLiteral("Background Sounds"));  // what assistive technologies read
    QVERIFY(live.soundsAction()->menu());
    QCOMPARE(item->subtitle().text, QString());
    live.menu->menu().popup(QPoint(0, 0));
    QTRY_VERIFY(item->isVisible());
    QCOMPARE(item->height(), NatureSoundsMenuItemView::kHeight);
    AnimationClock clock;
    QVERIFY(clock.isDriving());

    struct Frame {
      NatureSoundsMenuItemView::Subtitle in, out;
      QImage picture;
      NatureSoundsMenuItemView::Icon icon, leavingIcon;
    };
    const auto trace = [&] {
      QList<Frame> frames;
      for (int i = 0; i < 100 && (item->isSubtitleChanging() || item->isSwapping()); ++i) {
        frames << Frame{item->subtitle(), item->leavingSubtitle(), item->grab().toImage(), item->icon(), item->leavingIcon()};
        clock.advance(AnimationClock::kFrameMs);
      }
      return frames;
    };
    const auto between = [](double v, double a, double b) {
      return v > std::min(a, b) + 1e-3 && v < std::max(a, b) - 1e-3;
    };

    // Rain loads: ": Loading" comes in, and the speaker gives way to the equaliser.
    live.world.selectedSound = "rain";
    live.world.loadingSound = QStringLiteral("rain");
    live.center.post(Notifications::natureSoundsDidChange);
    QCOMPARE(live.soundsAction()->text(), QStringLiteral("Background Sounds: Loading"));
    QVERIFY(item->isSwapping());
    QVERIFY(item->isSubtitleChanging());
    QList<Frame> frames = trace();
    QVERIFY(frames.size() > 3);
    QCOMPARE(frames.first().in.text, QStringLiteral(": Loading"));
    QCOMPARE(frames.first().in.offset, reduceMotion ? 0.0 : 4.0);
    QCOMPARE(frames.first().in.opacity, 0.0);
    QVERIFY(std::any_of(frames.cbegin(), frames.cend(), [&](const Frame& f) { return between(f.in.opacity, 0, 1); }));
    QCOMPARE(std::any_of(frames.cbegin(), frames.cend(), [&](const Frame& f) { return between(f.in.offset, 0, 4); }),
             !reduceMotion);
    if (reduceMotion)
      QVERIFY(std::all_of(frames.cbegin(), frames.cend(), [](const Frame& f) { return f.in.offset == 0; }));
    // The equaliser fades in over the speaker fading out, both scaled from 0.9 unless motion is reduced.
    QVERIFY(!frames.first().icon.speaker);
    QVERIFY(frames.first().leavingIcon.speaker);
    QVERIFY(std::any_of(frames.cbegin(), frames.cend(), [&](const Frame& f) { return between(f.icon.opacity, 0, 1); }));
    QVERIFY(std::any_of(frames.cbegin(), frames.cend(), [&](const Frame& f) { return between(f.leavingIcon.opacity, 1, 0); }));
    QCOMPARE(std::any_of(frames.cbegin(), frames.cend(), [&](const Frame& f) { return between(f.icon.scale, 0.9, 1); }),
             !reduceMotion);
    QCOMPARE(std::any_of(frames.cbegin(), frames.cend(), [&](const Frame& f) { return between(f.leavingIcon.scale, 0.9, 1); }),
             !reduceMotion);
    // What is drawn moves with it: the text's ink sits lower while it comes in.
    const auto mid = std::find_if(frames.cbegin(), frames.cend(), [](const Frame& f) { return f.in.opacity >= 0.3; });
    QVERIFY(mid != frames.cend());
    QVERIFY(clock.finish());
    QVERIFY(!item->isSwapping());
    QCOMPARE(item->subtitle().offset, 0.0);
    QCOMPARE(item->subtitle().opacity, 1.0);
    const qreal dpr = mid->picture.devicePixelRatio();
    const int left = int(item->subtitleX() * dpr) + 1;
    const int right = int((item->subtitleX() + item->fontMetrics().horizontalAdvance(": Loading")) * dpr);
    const double moving = inkRow(mid->picture, left, right) / dpr;
    const double rest = inkRow(item->grab().toImage(), left, right) / dpr;
    QVERIFY2(rest > 0 && moving > 0, "the subtitle is drawn");
    if (reduceMotion)
      QVERIFY2(std::abs(moving - rest) < 0.5, qPrintable(QString("%1 against %2").arg(moving).arg(rest)));
    else
      QVERIFY2(moving - rest > mid->in.offset / 2, qPrintable(QString("%1 against %2").arg(moving).arg(rest)));

    // It plays: ": Loading" leaves upwards as ": Rain" comes in.
    live.world.loadingSound.reset();
    live.world.soundPlaying = true;
    live.center.post(Notifications::natureSoundsDidChange);
    frames = trace();
    QVERIFY(frames.size() > 3);
    QCOMPARE(frames.first().in.text, QStringLiteral(": Rain"));
    QCOMPARE(frames.first().out.text, QStringLiteral(": Loading"));
    QCOMPARE(frames.first().out.offset, 0.0);
    QCOMPARE(frames.first().out.opacity, 1.0);
    QVERIFY(std::any_of(frames.cbegin(), frames.cend(), [&](const Frame& f) { return between(f.out.opacity, 0, 1); }));
    QCOMPARE(std::any_of(frames.cbegin(), frames.cend(), [&](const Frame& f) { return between(f.out.offset, 0, -4); }),
             !reduceMotion);
    QVERIFY(clock.finish());
    QCOMPARE(item->leavingSubtitle().text, QString());
    QCOMPARE(item->subtitle().text, QStringLiteral(": Rain"));

    // While the menu is closed a change is at once.
    live.menu->menu().hide();
    live.world.soundPlaying = false;
    live.center.post(Notifications::natureSoundsDidChange);
    QVERIFY(!item->isSubtitleChanging());
    QVERIFY(!item->isSwapping());
    QCOMPARE(item->subtitle().text, QString());
  }

  // The item opens its submenu on the real menu, under the pointer and from
  // the keyboard, and shows the menu's highlight, which stays while the
  // pointer or the keys are in its submenu.
  void soundsItemOpensItsSubmenu_data() {
    QTest::addColumn<bool>("keyboard");
    QTest::newRow("hover") << false;
    QTest::newRow("keyboard") << true;
  }
  void soundsItemOpensItsSubmenu() {
    QFETCH(bool, keyboard);
    Live live;
    live.world.sounds = {MenuSound{"rain", "Rain"}};
    live.make();
    QMenu& menu = live.menu->menu();
    QAction* action = live.soundsAction();
    QVERIFY(action);
    QMenu* sounds = action->menu();
    QVERIFY(sounds);
    NatureSoundsMenuItemView* item = live.soundsItem();
    const NatureSoundMenuModel& model = live.menu->builder().natureSoundsModel();
    menu.popup(QPoint(0, 0));
    QVERIFY(WindowWait::exposed(&menu));
    QVERIFY(!model.isHighlighted());
    const QColor plain = item->grab().toImage().pixelColor(8, item->height() / 2);

    if (keyboard) {
      for (int i = 0; i < menu.actions().size() && menu.activeAction() != action; ++i) QTest::keyClick(&menu, Qt::Key_Down);
      QCOMPARE(menu.activeAction(), action);
      QVERIFY(!sounds->isVisible());
      QTest::keyClick(&menu, Qt::Key_Right);
    } else {
      const QPoint at = menu.actionGeometry(action).center();
      QTest::mouseMove(&menu, at + QPoint(0, -40));
      QTest::mouseMove(&menu, at);
      QCOMPARE(menu.activeAction(), action);
    }
    QTRY_VERIFY(sounds->isVisible());
    QVERIFY(model.isHighlighted());
    // The row draws the highlight itself, inset 5 points.
    const QImage lit = item->grab().toImage();
    const qreal dpr = lit.devicePixelRatio();
    QCOMPARE(lit.pixelColor(int(8 * dpr), int(item->height() / 2 * dpr)), item->palette().color(QPalette::Highlight));
    QCOMPARE(lit.pixelColor(int(2 * dpr), int(item->height() / 2 * dpr)), plain);
    // The chevron lies on the highlight, none of it past the highlight's end.
    for (int x = int((item->width() - 5) * dpr); x < lit.width(); ++x)
      for (int y = 0; y < lit.height(); ++y)
        QVERIFY2(lit.pixelColor(x, y) == plain || lit.pixelColor(x, y) == lit.pixelColor(lit.width() - 1, y),
                 qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));

    // Into the submenu: the item keeps its highlight.
    if (keyboard) {
      QTest::keyClick(sounds, Qt::Key_Down);
    } else {
      QTest::mouseMove(sounds, sounds->actionGeometry(sounds->actions().last()).center());
    }
    QVERIFY(sounds->activeAction());
    QVERIFY(model.isHighlighted());
    QCOMPARE(menu.activeAction(), action);
  }

  // The equaliser as the real item draws it: three 2-point bars 2 apart,
  // centred in the icon's 14-point box, their heights and opacity from the
  // equaliser's rules; it is redrawn on a timer only while the menu is open,
  // the item shows and motion is not reduced.
  void soundsItemDrawsTheEqualizer_data() {
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("reduce");
    QTest::addColumn<QList<double>>("heights");  // empty: moving
    QTest::addColumn<double>("opacity");         // -1: pulsing between 0.25 and 0.55
    QTest::addColumn<bool>("animating");
    QTest::newRow("open, playing") << false << true << false << QList<double>{} << 1.0 << true;
    QTest::newRow("open, loading") << true << true << false << QList<double>{7.05, 7.05, 7.05} << -1.0 << true;
    QTest::newRow("reduce motion, playing") << false << true << true << QList<double>{7.95, 11.1, 9.3} << 1.0 << false;
    QTest::newRow("reduce motion, loading") << true << true << true << QList<double>{7.05, 7.05, 7.05} << 0.4 << false;
    QTest::newRow("closed, playing") << false << false << false << QList<double>{7.5, 7.5, 7.5} << 1.0 << false;
    QTest::newRow("closed, loading") << true << false << false << QList<double>{7.05, 7.05, 7.05} << 0.4 << false;
  }
  void soundsItemDrawsTheEqualizer() {
    QFETCH(bool, loading);
    QFETCH(bool, open);
    QFETCH(bool, reduce);
    QFETCH(QList<double>, heights);
    QFETCH(double, opacity);
    QFETCH(bool, animating);
    Live live;
    live.world.sounds = {MenuSound{"rain", "Rain"}};
    live.world.selectedSound = "rain";
    live.make();
    auto reduceMotion = std::make_shared<bool>(reduce);
    live.menu->reduceMotion = [reduceMotion] { return *reduceMotion; };
    NatureSoundsMenuItemView* item = live.soundsItem();
    QVERIFY(item);
    QVERIFY(!item->isAnimating());
    if (loading) live.world.loadingSound = QStringLiteral("rain");
    else live.world.soundPlaying = true;
    live.center.post(Notifications::natureSoundsDidChange);
    QCOMPARE(live.soundsAction()->text(), loading ? QStringLiteral("Background Sounds: Loading") : QStringLiteral("Background Sounds: Rain"));
    live.menu->menu().popup(QPoint(0, 0));
    QTRY_VERIFY(item->isVisible());
    if (!open) {
      live.menu->menu().hide();
      QVERIFY(!live.menu->builder().natureSoundsModel().isMenuOpen());
    }
    QCOMPARE(item->isAnimating(), animating);

    const QImage picture = overWhite(item->grab().toImage());
    const qreal dpr = picture.devicePixelRatio();
    const QColor accent = item->palette().color(QPalette::Highlight);
    // The box is 14 points wide, 6 in from the left: the bars stand at 8, 12 and 16.
    for (int i = 0; i < 3; ++i) {
      const double left = 8 + 4 * i;
      const DrawnBar bar = drawnBar(picture, int(std::round(left * dpr)), int(std::round((left + 2) * dpr)), accent);
      const QString what = QStringLiteral("bar %1: %2 high at %3").arg(i).arg(bar.height).arg(bar.opacity);
      // Their rounded ends leave a little less than the full height inked.
      if (heights.isEmpty())
        QVERIFY2(bar.height > 2.5 && bar.height < 12.1, qPrintable(what));
      else
        QVERIFY2(std::abs(bar.height + 0.4 - heights[i]) < 0.4, qPrintable(what));
      if (opacity < 0)
        QVERIFY2(bar.opacity > 0.22 && bar.opacity < 0.58, qPrintable(what));
      else
        QVERIFY2(std::abs(bar.opacity - opacity) < 0.06, qPrintable(what));
    }
    // Nothing between and beside them.
    for (double gap : {7.0, 10.0, 11.0, 14.0, 15.0, 18.0}) {
      const QList<double> column = inkIn(picture, int(std::round(gap * dpr)), accent);
      QVERIFY2(*std::max_element(column.cbegin(), column.cend()) < 0.1, qPrintable(QString("ink at %1").arg(gap)));
    }

    if (animating) {
      // Reduce motion turned on while the menu shows stops the frames.
      *reduceMotion = true;
      QTRY_VERIFY(!item->isAnimating());
      *reduceMotion = false;
      live.center.post(Notifications::natureSoundsDidChange);
      live.menu->menu().hide();
      QVERIFY(!item->isAnimating());
    }
  }

  // The volume row's level icon: a speaker with as many of its three waves as
  // the volume reaches, a third each, drawn at the row's right inset; it is no
  // element of its own to assistive technologies, which meet only the button
  // and the slider.
  void volumeRowShowsTheLevel_data() {
    QTest::addColumn<double>("volume");
    QTest::addColumn<int>("waves");
    QTest::newRow("silent") << 0.0 << 0;
    QTest::newRow("a fifth") << 0.2 << 1;
    QTest::newRow("a third") << 1.0 / 3 << 1;
    QTest::newRow("half") << 0.5 << 2;
    QTest::newRow("nine tenths") << 0.9 << 3;
    QTest::newRow("full") << 1.0 << 3;
  }
  void volumeRowShowsTheLevel() {
    QFETCH(double, volume);
    QFETCH(int, waves);
    Live live;
    live.world.sounds = {MenuSound{"rain", "Rain"}};
    live.world.volume = volume;
    live.make();
    QMenu* sounds = submenu(live.menu->menu(), "Background Sounds");
    QVERIFY(sounds);
    NatureSoundVolumeRowView* row = rows<NatureSoundVolumeRowView>(*sounds).first();
    QCOMPARE(row->size(), QSize(286, 32));
    // Drawn four times over, so that the waves stand apart.
    QImage picture(row->size() * 4, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.scale(4, 4);
    row->render(&painter, {}, {}, QWidget::DrawChildren);
    painter.end();
    if (qEnvironmentVariableIsSet("KELVO_GRAB_DIR"))
      picture.save(qEnvironmentVariable("KELVO_GRAB_DIR") + "/volume-row-" + QTest::currentDataTag() + ".png");
    // The icon's 16-point frame ends 12 points from the right edge; its speaker fills its left half.
    const double frame = 286 - 12 - 16;
    QCOMPARE(inkRuns(picture, 16 * 4, int((frame + 7.6) * 4), int((frame + 16) * 4)), waves);
    QVERIFY2(inkRuns(picture, 16 * 4, int((frame + 1.5) * 4), int((frame + 6.5) * 4)) == 1, "the speaker is drawn");
    QCOMPARE(inkRuns(picture, 16 * 4, int((frame + 16.5) * 4), picture.width()), 0);

    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(row);
    QVERIFY(a11y);
    QList<QObject*> elements;
    for (int i = 0; i < a11y->childCount(); ++i) elements << a11y->child(i)->object();
    QCOMPARE(elements, (QList<QObject*>{row->button(), row->slider()}));
  }

  // The volume thumb casts a soft shadow, 1 down: just under the thumb it is
  // at most black at 0.16 and fades out row by row, where a hard ring would
  // be one flat shade.
  void volumeThumbCastsASoftShadow() {
    Live live;
    live.world.sounds = {MenuSound{"rain", "Rain"}};
    live.world.volume = 0.5;
    live.make();
    QMenu* sounds = submenu(live.menu->menu(), "Background Sounds");
    QVERIFY(sounds);
    NatureSoundVolumeRowView* row = rows<NatureSoundVolumeRowView>(*sounds).first();
    row->layout()->activate();
    NatureSoundSlider* slider = row->slider();
    QVERIFY(slider->width() > 100);
    QVERIFY(AnimationClock::settle());
    QCOMPARE(slider->shownFraction(), 0.5);
    // Drawn four times over on white.
    QImage picture(slider->size() * 4, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.scale(4, 4);
    slider->render(&painter, {}, {}, QWidget::DrawChildren);
    painter.end();
    if (qEnvironmentVariableIsSet("KELVO_GRAB_DIR"))
      picture.save(qEnvironmentVariable("KELVO_GRAB_DIR") + "/volume-thumb.png");
    const double x = NatureSoundVolumeSlider::thumbCentre(0.5, slider->width());
    const double bottom = slider->height() / 2.0 + NatureSoundVolumeSlider::kThumbSize / 2;
    const auto shade = [&](double y) { return 1 - qGray(picture.pixel(int(x * 4), int(y * 4))) / 255.0; };
    const double near = shade(bottom + 0.5), far = shade(bottom + 1.5);
    const QString seen = QStringLiteral("%1 then %2").arg(near).arg(far);
    QVERIFY2(near > 0.05 && near <= 0.17, qPrintable(seen));
    QVERIFY2(far > 0.005 && far < near * 0.7, qPrintable(seen));
  }

  void ticksRetitleTheSameActions() {
    Live live;
    live.world.state = MenuServices::State::active;
    live.world.total = 60;
    live.world.remaining = 60;
    live.make();
    const QList<QAction*> before = live.menu->menu().actions();
    live.world.remaining = 59;
    live.center.post(Notifications::timerDidTick);
    QCOMPARE(live.menu->menu().actions(), before);
    QCOMPARE(before[1]->text(), QStringLiteral("Active \u00B7 00:59 remaining"));
    // A session change rebuilds into new rows.
    live.world.state = MenuServices::State::paused;
    live.center.post(Notifications::sessionStateDidChange);
    QVERIFY(texts(live.menu->menu()).contains("Resume"));
  }

  // The menu as the program makes it, on a fresh start (no catalogue kept
  // from an earlier run): opening it finds the installed apps loading, and
  // once they are in, the desktop's own tools are neither offered as open
  // apps to block nor among the other installed apps.
  void liveMenuLoadsTheInstalledAppsOnAFreshStart() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString apps = home.filePath("share/applications");
    QVERIFY(QDir().mkpath(apps));
    const auto entry = [&apps](const QString& id, const QByteArray& name) {
      QFile f(apps + "/" + id);
      return f.open(QIODevice::WriteOnly) && f.write("[Desktop Entry]\nType=Application\nExec=/bin/false\nName=" + name + "\n") > 0;
    };
    QVERIFY(entry("org.gnome.Nautilus.desktop", "Files"));
    QVERIFY(entry("org.example.Editor.desktop", "Text Editor"));
    QVERIFY(entry("org.example.Notes.desktop", "Notes"));
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("share").toUtf8());
    qputenv("XDG_DATA_DIRS", home.filePath("none").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    UserDefaults::setStandard(std::make_shared<InMemoryUserDefaults>());
    Keychain::setShared(std::make_shared<InMemoryKeychain>());
    auto workspace = std::make_shared<FakeWorkspace>();
    workspace->add(41, "org.gnome.Nautilus.desktop", "Files");
    workspace->add(42, "org.example.Notes.desktop", "Notes");
    workspace->setFrontmost(41);
    Workspace::setShared(workspace);
    // The program makes the session engine at launch, before any menu.
    FocusSessionManager::shared();

    StatusMenu live(std::make_unique<MenuBuilder>(StatusMenu::liveServices({}), NotificationCenter::defaultCenter(),
                                                  Clock::shared()));
    live.builder().rebuildMenu();  // as the shell does once it is set up
    QVERIFY(InstalledAppsCatalog::shared().isLoading());
    emit live.menu().aboutToShow();
    QMenu* quick = submenu(live.menu(), "Quick Focus");
    QVERIFY(quick);
    QMenu* others = submenu(*quick, "Other installed apps…");
    QVERIFY(others);
    emit others->aboutToShow();
    QCOMPARE(texts(*others), QStringList{"Loading installed apps…"});
    emit live.menu().aboutToHide();

    QTRY_VERIFY(!InstalledAppsCatalog::shared().isLoading());
    emit live.menu().aboutToShow();
    quick = submenu(live.menu(), "Quick Focus");
    QCOMPARE(appNames(*quick), QStringList{"Notes"});
    others = submenu(*quick, "Other installed apps…");
    emit others->aboutToShow();
    QCOMPARE(appNames(*others), QStringList{"Text Editor"});
    emit live.menu().aboutToHide();
    Workspace::setShared(nullptr);
  }
};

QTEST_MAIN(TestStatusMenu)
#include "tst_statusmenu.moc"
