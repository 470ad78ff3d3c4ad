// The status item: its glyph drawn to images, and the item as a desktop tray
// sees it. A private bus with a small StatusNotifierWatcher served here, and a
// child process of this test showing the item on Xvfb: the watcher hears it
// register, the test reads its icon and tooltip over D-Bus and activates it,
// and the child reports that its menu opened.
#include "app/statusitem/StatusItem.h"
#include "app/statusitem/StatusItemIcon.h"
#include "app/statusitem/StatusMenu.h"
#include "app/statusitem/StatusMenuRows.h"
#include "ui/kit/LineIcons.h"
#include "menubar/MenuFixture.h"
#include "platform/NotificationCenter.h"
#include "support/PrivateSessionBus.h"
#include "support/X11TestDesktop.h"
#include "support/MissingPart.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdio>

namespace {
// Each blocking call, line read and polling loop below gets this limit for itself, so one test may
// run for several times as long.
constexpr int kTimeoutMs = X11TestDesktop::kTimeoutMs;
// The parent sets this in a child's environment, and main() then runs the child instead of the
// tests. The value picks the scene: "tray" shows the item without a menu, "paused" a paused
// session, and other values, such as the "standard" the parent sends, the idle menu.
const char* const kChildVariable = "KELVO_STATUS_ITEM_CHILD";

// Shows the item as the program does and says on stdout when its menu opens;
// the menu is the real one, over a world that is idle with presets, or in a
// paused session. Once shown it is grabbed to the file the parent names.
int runChild(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Kelvo"));
  if (qgetenv(kChildVariable) == "tray") {
    // Only the item, as the program makes it under a light app preference, for the panel grabs.
    StatusItem item(QStringLiteral("Kelvo"), [] { return false; }, {}, StatusItemIcons::glyphColor(false));
    item.configureStatusItem();
    // Stdout is a pipe to the parent, so C buffers it in blocks: without the flush the line would
    // stay in this process while app.exec() runs, and the parent's read would time out.
    std::fputs("shown\n", stdout);
    std::fflush(stdout);
    return app.exec();
  }
  NotificationCenter center;
  ManualClock clock;
  // Read once and used for the world, the item's glyph and the choice of submenu, so the three
  // agree.
  const bool paused = qgetenv(kChildVariable) == "paused";
  MenuWorld world;
  world.presets = {MenuPreset{QUuid::createUuid(), QStringLiteral("Deep Work")},
                   MenuPreset{QUuid::createUuid(), QStringLiteral("Writing")}};
  world.focusedToday = 4980;
  world.completedToday = 2;
  if (paused) {
    world.state = MenuServices::State::paused;
    // Takes the id made at random above, so the presets must be filled in first.
    world.activePreset = world.presets[0].id;
    world.total = 1800;
    // In seconds: 1499 is 24 * 60 + 59, so 24:59 is left of a session of 30 minutes.
    world.remaining = 1499;
    world.blockedApps = {{QStringLiteral("mail.desktop"), QStringLiteral("Mail")},
                         {QStringLiteral("chat.desktop"), QStringLiteral("Chat")}};
    world.domains = {QStringLiteral("news.example")};
    world.bringToFront(MenuApp{QStringLiteral("editor.desktop"), QStringLiteral("Editor")});
  } else {
    world.running = {MenuApp{QStringLiteral("mail.desktop"), QStringLiteral("Mail")},
                     MenuApp{QStringLiteral("chat.desktop"), QStringLiteral("Chat & Calls")}};
    world.bringToFront(MenuApp{QStringLiteral("editor.desktop"), QStringLiteral("Editor")});
    world.domains = {QStringLiteral("news.example"), QStringLiteral("video.example")};
    world.storedDuration = 600;
    world.sounds = {MenuSound{QStringLiteral("rain"), QStringLiteral("Rain on a Tent")},
                    MenuSound{QStringLiteral("river"), QStringLiteral("Forest River")},
                    MenuSound{QStringLiteral("waves"), QStringLiteral("Ocean Waves")}};
    // Names one of the ids listed in sounds; the last grabs switch from it to "waves".
    world.selectedSound = QStringLiteral("river");
    world.volume = 0.4;
  }
  StatusMenu menu(std::make_unique<MenuBuilder>(world.services(), center, clock, QStringLiteral("Kelvo")));
  // The hook ignores the id it is given and draws one glyph, so the grabs do not depend on the
  // icons installed on the machine.
  menu.appIcon = [](const QString&) {
    return QIcon(StatusMenuRows::lineIcon(QStringLiteral("app"), KelvoIconWeight::Regular, Qt::darkGray, 16, 1));
  };
  // The callback holds menu by reference, so menu is declared first and destroyed after the item.
  StatusItem item(QStringLiteral("Kelvo"), [paused] { return paused; },
                  [&menu](const QPoint& at) { menu.popup(at); }, StatusItemIcons::glyphColor(false));
  // Empty when the variable is not set; the menu and submenu steps below then save nothing and
  // print "not-grabbed".
  const QString grabPath = qEnvironmentVariable("KELVO_STATUS_MENU_GRAB");
  // Then the submenu with the custom rows: Quick Focus idle, Block Website in a session.
  const QString submenuTitle = paused ? QStringLiteral("Block Website…") : QStringLiteral("Quick Focus");
  // The grabs hang off this notification as a chain: a step does its work, prints a line and
  // starts the timer for the next, and the parent reads the lines in that order. What the nested
  // callbacks hold by reference are locals of runChild, which live as long as app.exec() below
  // runs. The observer is added before the item is shown, so that an early activation is not
  // missed.
  const auto opened = center.addObserver(Notifications::kelvoStatusMenuWillOpen, [&](const Notification&) {
    std::fputs("menu-opened\n", stdout);
    std::fflush(stdout);
    // The notification comes before the menu is up, so the grab waits for the event loop to show
    // and paint it. With menu as the context object, the timer is dropped if the menu goes first.
    QTimer::singleShot(400, &menu, [&] {
      const bool saved = !grabPath.isEmpty() && menu.menu().grab().save(grabPath);
      std::fputs(saved ? "grabbed\n" : "not-grabbed\n", stdout);
      std::fflush(stdout);
      QAction* action = nullptr;
      for (QAction* a : menu.menu().actions()) {
        if (a->text() == submenuTitle) action = a;
      }
      // The parent expects "grabbed-submenu" here, so this other line fails its comparison at once
      // instead of leaving it to wait for the timeout.
      if (!action || !action->menu()) {
        std::fputs("no-submenu\n", stdout);
        std::fflush(stdout);
        return;
      }
      menu.menu().setActiveAction(action);
      QMenu* sub = action->menu();
      // Placed by hand where a submenu would open: geometry() is in screen coordinates and
      // actionGeometry() in the menu's own, so their sum is the menu's right edge, level with the
      // item. An item 120 down the menu opens its submenu 120 below the menu's top.
      sub->popup(menu.menu().geometry().topRight() + menu.menu().actionGeometry(action).topLeft());
      // sub is a local of a callback that has returned by the time this one runs, so it is copied;
      // a reference to it would dangle.
      QTimer::singleShot(400, sub, [&, sub] {
        // Works on a copy, since replace() changes the string in place: menu-idle.png gives
        // menu-idle-submenu.png.
        const QString path = QString(grabPath).replace(QStringLiteral(".png"), QStringLiteral("-submenu.png"));
        const bool saved = !grabPath.isEmpty() && sub->grab().save(path);
        std::fputs(saved ? "grabbed-submenu\n" : "not-grabbed\n", stdout);
        std::fflush(stdout);
        // A paused session ends the chain here, and the parent reads no further line for it.
        if (paused) return;
        // The Background Sounds submenu, stopped, then loading, then playing.
        sub->hide();
        QAction* soundsAction = nullptr;
        for (QAction* a : menu.menu().actions()) {
          // Matched by its beginning, because the title grows with the state of the sound, as in
          // "Background Sounds: Loading".
          if (a->text().startsWith(QStringLiteral("Background Sounds"))) soundsAction = a;
        }
        if (!soundsAction || !soundsAction->menu()) return;
        menu.menu().setActiveAction(soundsAction);
        QMenu* sounds = soundsAction->menu();
        sounds->popup(menu.menu().geometry().topRight() + menu.menu().actionGeometry(soundsAction).topLeft());
        // Saves two pictures per state, the submenu and the menu that holds its item: for
        // "stopped", menu-idle-sounds-stopped.png and menu-idle-sounds-stopped-item.png. The
        // second is tried only if the first was saved.
        auto grabState = [&, sounds](const QString& name) {
          const QString stem = QString(grabPath).replace(QStringLiteral(".png"), QStringLiteral("-sounds-") + name);
          return sounds->grab().save(stem + QStringLiteral(".png")) && menu.menu().grab().save(stem + QStringLiteral("-item.png"));
        };
        QTimer::singleShot(300, sounds, [&, grabState] {
          bool saved = grabState(QStringLiteral("stopped"));
          // The world is changed before the notification is posted, since the menu reads it when
          // it hears of the change. soundPlaying is already set while the sound loads, so clearing
          // loadingSound later is enough to go from loading to playing.
          world.loadingSound = QStringLiteral("waves");
          world.selectedSound = QStringLiteral("waves");
          world.soundPlaying = true;
          center.post(Notifications::natureSoundsDidChange);
          // saved is handed on by value because the callback that owns it ends before the next one
          // runs; mutable lets each step update its own copy.
          QTimer::singleShot(300, &menu, [&, grabState, saved]() mutable {
            // The grab stands left of the &&, so it is made even when an earlier one failed.
            saved = grabState(QStringLiteral("loading")) && saved;
            world.loadingSound.reset();
            center.post(Notifications::natureSoundsDidChange);
            QTimer::singleShot(400, &menu, [&, grabState, saved]() mutable {
              saved = grabState(QStringLiteral("playing")) && saved;
              // One line for the three states together: a single picture that failed to save turns
              // it into "not-grabbed".
              std::fputs(saved ? "grabbed-sounds\n" : "not-grabbed\n", stdout);
              std::fflush(stdout);
            });
          });
        });
      });
    });
  });
  // From here the child acts from its event loop, until the parent kills it.
  item.configureStatusItem();
  return app.exec();
}

// The desktop's side of the tray protocol: it records the items that register.
class Watcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
 public:
  // A tray client may take false to mean that no tray is there and not register its item.
  bool isHostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList registeredItems() const { return items; }
  // Grows with each registration and is never trimmed, so first() stays the earliest item.
  QStringList items;
  // The bus name of the connection that registered last, needed when an item gives a path instead
  // of a service name.
  QString lastSender;

 public slots:
  void RegisterStatusNotifierItem(const QString& service) {
    // message() comes from QDBusContext and holds a call only while a slot runs for D-Bus, so the
    // sender is stored here for the test to read later.
    lastSender = message().service();
    items << service;
    emit StatusNotifierItemRegistered(service);
  }
  // Does nothing, but makes the method exist on the bus; a host counts as registered without it.
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierHostRegistered();
};

// One entry of a StatusNotifierItem pixmap list: two integers and a byte array of four bytes per
// pixel, alpha first, rows from the top.
struct IconPixmap {
  int width = 0, height = 0;
  QByteArray argb;  // network byte order
};

// Expects the reader to stand at the start of the array and leaves it just past the end, so a
// caller can go on with the next field. An empty array gives an empty list.
QList<IconPixmap> readPixmaps(const QDBusArgument& arg) {
  QList<IconPixmap> list;
  arg.beginArray();
  while (!arg.atEnd()) {
    IconPixmap p;
    arg.beginStructure();
    // Fields are read in the order they have on the wire; another order would not match the
    // message's types.
    arg >> p.width >> p.height >> p.argb;
    arg.endStructure();
    list << p;
  }
  arg.endArray();
  return list;
}

// Relative luminance of an sRGB colour, and the contrast ratio of two.
double luminance(QColor c) {
  // Undoes the sRGB curve, which is a straight line near black and a power above it. The weights
  // below add up to 1, so white has luminance 1 and black 0.
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// The order of the colours does not matter, as the lighter goes on top. The result runs from 1 for
// equal colours to 21 for black and white: 1.05 / 0.05.
double contrast(QColor a, QColor b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Alpha of one pixel of an exported pixmap.
int alphaAt(const IconPixmap& p, int x, int y) {
  // Alpha is the first of a pixel's four bytes. In a pixmap 38 wide, pixel (14, 21) starts at (21
  // * 38 + 14) * 4 = 3248. x must be below the width, or the offset lands in the next row.
  const int offset = (y * p.width + x) * 4;
  // The cast matters where char is signed: an opaque 0xFF would read as -1. Here -1 means that the
  // pixel lies past the data, and it equals no real alpha.
  return offset + 3 < p.argb.size() ? quint8(p.argb[offset]) : -1;
}
}  // namespace

// The tray test's rows share one bus and one X server, started by the first row that needs them
// and stopped in cleanupTestCase(); the panel test starts a server of its own for each row. Both
// run this same program again as the process that shows the item.
class TestStatusItem : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  PrivateSessionBus bus_;
  // Doubles as the flag for the shared bus and X server: while it is empty they have yet to be
  // started.
  QString address_;
  std::unique_ptr<X11TestDesktop> desktop_;

  // Reads a property of the item with a blocking call, which can be answered because the item
  // lives in another process. An error, a timeout or an empty reply gives an invalid QVariant,
  // which the callers' canConvert() checks turn into a failure.
  QVariant itemProperty(QDBusConnection& bus, const QString& service, const QString& name) {
    auto call = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                               QStringLiteral("org.freedesktop.DBus.Properties"),
                                               QStringLiteral("Get"));
    call << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    // Get wraps its value in a variant, taken off here. A structure or an array stays a
    // QDBusArgument that the caller still has to read.
    return reply.arguments().first().value<QDBusVariant>().variant();
  }

 private slots:
  void glyphImages_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("standard 1x") << int(StatusItemIcon::standard) << 1.0;
    QTest::newRow("standard 2x") << int(StatusItemIcon::standard) << 2.0;
    QTest::newRow("paused 1x") << int(StatusItemIcon::paused) << 1.0;
    QTest::newRow("paused 2x") << int(StatusItemIcon::paused) << 2.0;
  }
  void glyphImages() {
    QFETCH(int, icon);
    QFETCH(qreal, ratio);
    const QColor color = StatusItemIcons::glyphColor(true);
    const QImage image = StatusItemIcons::makeImage(StatusItemIcon(icon), color, ratio);
    // The canvas is 38 by 20 points, so a ratio of 2 gives 76 by 40 pixels.
    QCOMPARE(image.size(), QSize(qRound(38 * ratio), qRound(20 * ratio)));
    QCOMPARE(image.devicePixelRatio(), ratio);
    // Points in the 38 by 20 canvas, y down: the scaled design box spans
    // x 9..29 and y 3.96..16.04, and design y counts from its bottom.
    const auto at = [&](qreal x, qreal y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
    // Turns design coordinates, with y up, into canvas points, with y down, at a scale of 20 / 26,
    // about 0.77. The belly at (8, 6) lands at x = 9 + 7 * 0.77 = 14.4 and y = 20 - (3.96 + 3.6 *
    // 0.77) = 13.3, so pixel (14, 13) at 1x.
    const auto canvas = [](qreal dx, qreal dy) {
      const qreal s = 20.0 / 26.0;
      return QPointF(9 + (dx - 1) * s, 20 - (3.9615 + (dy - 2.4) * s));
    };
    const auto alpha = [&](QPointF design) {
      const QPointF p = canvas(design.x(), design.y());
      return at(p.x(), p.y()).alpha();
    };
    const QPointF belly = canvas(8, 6);
    // An exact match, alpha included, so the point must lie where the glyph covers the whole
    // pixel; on an edge the colour would be blended.
    QCOMPARE(at(belly.x(), belly.y()).rgba(), color.rgba());
    QVERIFY(alpha({14, 17.5}) > 200);  // the top of the head
    QVERIFY(alpha({12.0, 9.0}) < 50);  // the eyes are cut out
    QVERIFY(alpha({16.3 + 1.17, 6.8 + 2.35}) < 50);
    QVERIFY(alpha({1.5, 17}) < 50);    // outside the body
    const bool paused = StatusItemIcon(icon) == StatusItemIcon::paused;
    // The badge, under its pause bars; outside the body without it.
    QCOMPARE(alpha({26.3, 0.5}) > 200, paused);
    // At 1x these shapes share their pixels with their surroundings, so a sample would be a blend.
    // At 2x the first point is clear under the badge's pause bar, and inked when there is no
    // badge.
    if (ratio >= 2) {
      // Thin shapes, sampled where a pixel lies wholly inside them.
      QCOMPARE(alpha({24.8, 4.6}) < 50, paused);  // a pause bar
      // Between badge and body: the badge's rim, in the opposite tone.
      const QPointF gap = canvas(21.3, 9.3);
      if (paused) QCOMPARE(at(gap.x(), gap.y()).rgba(), StatusItemIcons::haloColor(color).rgba());
    }
    // For looking at: KELVO_GLYPH_DIR keeps the images.
    if (const QString out = qEnvironmentVariable("KELVO_GLYPH_DIR"); !out.isEmpty())
      image.save(QDir(out).filePath(QStringLiteral("%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))
                                        .replace(QLatin1Char(' '), QLatin1Char('-'))));
  }

  // True asks for the light tone and false for the dark one, and the halo of each is the other, so
  // the rim of the badge contrasts with the glyph in either case.
  void glyphFollowsThePanel() {
    QVERIFY(StatusItemIcons::glyphColor(true).lightness() > 200);
    QVERIFY(StatusItemIcons::glyphColor(false).lightness() < 60);
    QCOMPARE(StatusItemIcons::haloColor(StatusItemIcons::glyphColor(true)), StatusItemIcons::glyphColor(false));
    QCOMPARE(StatusItemIcons::haloColor(StatusItemIcons::glyphColor(false)), StatusItemIcons::glyphColor(true));
    QCOMPARE(StatusItemIcons::accessibilityDescription(StatusItemIcon::paused), QStringLiteral("Kelvo, paused"));
    QCOMPARE(StatusItemIcons::accessibilityDescription(StatusItemIcon::standard), QStringLiteral("Kelvo"));
  }

  void pausedStateSwitchesTheImage() {
    // The item holds this by reference, so flipping it changes what the next refresh reads.
    bool paused = false;
    StatusItem item(QStringLiteral("Kelvo"), [&paused] { return paused; }, {}, Qt::black);
    item.updateMenuBarTitle();  // nothing to refresh before it exists
    QCOMPARE(item.shownIcon(), std::nullopt);
    item.configureStatusItem();
    QCOMPARE(item.shownIcon(), StatusItemIcon::standard);
    QCOMPARE(item.accessibilityLabel(), QStringLiteral("Kelvo"));
    QCOMPARE(item.trayIcon()->toolTip(), QStringLiteral("Kelvo"));
    QVERIFY(!item.trayIcon()->contextMenu());  // the program opens its own menu
    paused = true;
    item.updateMenuBarTitle();
    QCOMPARE(item.shownIcon(), StatusItemIcon::paused);
    QCOMPARE(item.accessibilityLabel(), QStringLiteral("Kelvo, paused"));
    QCOMPARE(item.trayIcon()->toolTip(), QStringLiteral("Kelvo, paused"));
    // Kept to show that the second configureStatusItem() leaves the same tray object in place; a
    // new one would register twice with the desktop.
    QSystemTrayIcon* tray = item.trayIcon();
    paused = false;
    item.configureStatusItem();  // a second call refreshes the same item
    QCOMPARE(item.trayIcon(), tray);
    QCOMPARE(item.shownIcon(), StatusItemIcon::standard);
  }

  void registersOverStatusNotifier_data() {
    QTest::addColumn<bool>("paused");
    QTest::newRow("standard") << false;
    QTest::newRow("paused") << true;
  }
  // Order matters here: the watcher is on the bus before the child starts, so the child finds a
  // tray as it comes up. Then the test reads the item from outside, activates it, and follows the
  // child's lines.
  void registersOverStatusNotifier() {
    QFETCH(bool, paused);
    if (!PrivateSessionBus::isAvailable() || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
      KELVO_MISSING(QStringLiteral("the tray test needs dbus-daemon and Xvfb; scripts/deps.sh installs them"));
    if (address_.isEmpty()) {
      QVERIFY(dir_.isValid());
      QVERIFY(bus_.start());
      address_ = bus_.address();
      desktop_ = std::make_unique<X11TestDesktop>(QString());
      QVERIFY2(desktop_->startServer(), "Xvfb did not report its display");
    }

    // Connection names are shared by the whole process, so each row takes its own: "watcher-0" or
    // "watcher-1".
    const QString busName = QStringLiteral("watcher-%1").arg(paused);
    QDBusConnection bus = QDBusConnection::connectToBus(address_, busName);
    QVERIFY(bus.isConnected());
    // Locals go in reverse order, so the child is killed first, then the watcher goes, and the
    // connection last. Leaving the bus gives up the watcher's service name, which the next row
    // claims again.
    const auto leave = qScopeGuard([&busName] { QDBusConnection::disconnectFromBus(busName); });
    Watcher watcher;
    // The object is exported before the service name is claimed, so a client that sees the name
    // also finds the object.
    QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                   QDBusConnection::ExportAllProperties));
    QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

    QProcess child;
    QProcessEnvironment env = desktop_->clientEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kChildVariable), paused ? QStringLiteral("paused") : QStringLiteral("standard"));
    const QString grabDir = qEnvironmentVariable("KELVO_STATUS_MENU_GRAB_DIR", dir_.path());
    const QString grabPath = QDir(grabDir).filePath(paused ? QStringLiteral("menu-session.png") : QStringLiteral("menu-idle.png"));
    // A picture left by an earlier run would otherwise pass the checks at the end.
    QFile::remove(grabPath);
    env.insert(QStringLiteral("KELVO_STATUS_MENU_GRAB"), grabPath);
    // Without these two the child does not take on the theme and habits of the desktop the test is
    // run from.
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    child.setProcessEnvironment(env);
    // Only stderr is passed through; stdout stays a pipe, since the child's progress lines are
    // read from it.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same executable with no arguments; the variable set above sends it into
    // runChild().
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    const auto stop = qScopeGuard([&child] {
      child.kill();
      child.waitForFinished();
    });

    // The wait has to run the event loop: the registration is a D-Bus call delivered to the
    // watcher in this process, and a plain sleep would never let it in.
    QTRY_VERIFY_WITH_TIMEOUT(!watcher.items.isEmpty(), kTimeoutMs);
    // The item names its own service, or a path on the caller's connection.
    const QString registered = watcher.items.first();
    // A registration such as "/StatusNotifierItem" carries no address, so the sender's bus name
    // stands in for it.
    const QString service = registered.startsWith(QLatin1Char('/')) ? watcher.lastSender : registered;

    const QVariant tooltip = itemProperty(bus, service, QStringLiteral("ToolTip"));
    QVERIFY(tooltip.canConvert<QDBusArgument>());
    QString iconName, title, subtitle;
    {
      // The fields come in a fixed order: icon name, pixmaps, title, text.
      const auto arg = tooltip.value<QDBusArgument>();
      arg.beginStructure();
      arg >> iconName;
      // The result is not needed, but the array must be read to bring the reader to the title.
      readPixmaps(arg);
      arg >> title >> subtitle;
      arg.endStructure();
    }
    QCOMPARE(title, paused ? QStringLiteral("Kelvo, paused") : QStringLiteral("Kelvo"));

    const QVariant pixmaps = itemProperty(bus, service, QStringLiteral("IconPixmap"));
    QVERIFY(pixmaps.canConvert<QDBusArgument>());
    const QList<IconPixmap> icons = readPixmaps(pixmaps.value<QDBusArgument>());
    QVERIFY(!icons.isEmpty());
    // The item may offer several sizes; the one 38 wide is the glyph at 1x, whose pixels are
    // known.
    const auto glyph = std::find_if(icons.cbegin(), icons.cend(), [](const IconPixmap& p) { return p.width == 38; });
    QVERIFY2(glyph != icons.cend(), "the 38 by 20 glyph is exported");
    // Trays take square images: the glyph may come letterboxed.
    QVERIFY(glyph->height >= 20);
    // The blank rows above the glyph: 9 when it sits in a 38 by 38 square, 0 when it comes as 38
    // by 20.
    const int top = (glyph->height - 20) / 2;
    QCOMPARE(alphaAt(*glyph, 14, top + 12), 255);  // the body
    // The badge's point (26.3, 0.5) of the drawing maps to (28.5, 17.5) on the canvas, hence pixel
    // (28, 17). Without the badge it must be less than opaque.
    QCOMPARE(alphaAt(*glyph, 28, top + 17) == 255, paused);  // the badge

    auto activate = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                   QStringLiteral("org.kde.StatusNotifierItem"),
                                                   QStringLiteral("Activate"));
    // The screen position of the click, as a tray would send it.
    activate << 10 << 10;
    const QDBusMessage answer = bus.call(activate, QDBus::Block, kTimeoutMs);
    QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
    // The lines are read in the order the child prints them, so a step that fails shows up at its
    // own line.
    QCOMPARE(X11TestDesktop::readLine(child, kTimeoutMs), QByteArray("menu-opened"));
    QCOMPARE(X11TestDesktop::readLine(child, kTimeoutMs), QByteArray("grabbed"));
    QCOMPARE(X11TestDesktop::readLine(child, kTimeoutMs), QByteArray("grabbed-submenu"));
    if (!paused) QCOMPARE(X11TestDesktop::readLine(child, kTimeoutMs), QByteArray("grabbed-sounds"));
    // The popped-up menu is drawn: a tall image, not one plain colour.
    const QImage shot(grabPath);
    // Also catches a missing or unreadable file: a null image has height 0, so the sampling below
    // is not reached.
    QVERIFY(shot.height() > 200);
    QSet<QRgb> colours;
    // Samples every third row a quarter of the way across. More than two colours means that
    // something is drawn besides a background and one other tone.
    for (int y = 0; y < shot.height(); y += 3) colours.insert(shot.pixel(shot.width() / 4, y));
    QVERIFY(colours.size() > 2);
  }

  // The item docked in a tint2 panel's tray, as on a plain X11 desktop: grabs of
  // the screen show the glyph standing out from a dark and from a light panel.
  void glyphStandsOutOnTheTrayPanel_data() {
    QTest::addColumn<QString>("panel");
    QTest::newRow("dark panel") << QStringLiteral("#222222");
    QTest::newRow("light panel") << QStringLiteral("#eeeeee");
  }
  void glyphStandsOutOnTheTrayPanel() {
    QFETCH(QString, panel);
    for (const char* program : {"Xvfb", "tint2", "import"})
      if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
        KELVO_MISSING(QStringLiteral("the tray panel test needs Xvfb, tint2 and ImageMagick; scripts/deps.sh installs them"));
    // A server for this row alone, so the screen holds one panel, in this row's colour.
    X11TestDesktop desktop{QString()};
    QVERIFY2(desktop.startServer(), "Xvfb did not report its display");
    QTemporaryDir dir;
    QFile rc(dir.filePath(QStringLiteral("tint2rc")));
    QVERIFY(rc.open(QIODevice::WriteOnly));
    // One background (the panel's colour), a panel of only the tray along the bottom edge.
    rc.write(QStringLiteral("rounded = 0\nborder_width = 0\nbackground_color = %1 100\nborder_color = %1 100\n"
                            "panel_items = S\npanel_monitor = all\npanel_position = bottom center horizontal\n"
                            "panel_size = 100% 32\npanel_margin = 0 0\npanel_padding = 0 0 0\n"
                            "panel_background_id = 1\nwm_menu = 0\npanel_dock = 0\nstrut_policy = none\n"
                            "autohide = 0\nsystray_padding = 4 4 4\nsystray_background_id = 0\n"
                            "systray_icon_size = 24\nsystray_icon_asb = 100 0 0\n")
                 .arg(panel)
                 .toUtf8());
    // Closing writes out what is buffered, so tint2 finds the whole file when it starts.
    rc.close();
    QProcess tint2;
    tint2.setProcessEnvironment(desktop.clientEnvironment());
    tint2.setStandardOutputFile(QProcess::nullDevice());
    tint2.setStandardErrorFile(QProcess::nullDevice());
    tint2.start(QStandardPaths::findExecutable(QStringLiteral("tint2")), {QStringLiteral("-c"), rc.fileName()});
    QVERIFY(tint2.waitForStarted());
    const auto stopPanel = qScopeGuard([&tint2] {
      tint2.kill();
      tint2.waitForFinished();
    });

    // The bottom strip of the screen, grabbed as a user would see it.
    const QColor background(panel);
    const QString shotPath = dir.filePath(QStringLiteral("screen.png"));
    // Takes a picture of the root window through a file and cuts off the lowest 32 rows, the
    // height given in panel_size. Gives a null image when the tool times out or the file cannot be
    // read, which the loops below treat as a reason to try again.
    const auto grabStrip = [&]() -> QImage {
      QProcess grab;
      grab.setProcessEnvironment(desktop.clientEnvironment());
      grab.start(QStandardPaths::findExecutable(QStringLiteral("import")),
                 {QStringLiteral("-window"), QStringLiteral("root"), shotPath});
      if (!grab.waitForFinished(kTimeoutMs)) return {};
      const QImage shot(shotPath);
      return shot.isNull() ? QImage() : shot.copy(0, shot.height() - 32, shot.width(), 32);
    };
    // The panel is up (drawn in its colour) before the item looks for a tray.
    QImage strip;
    QDeadlineTimer panelDeadline(kTimeoutMs);
    while (!panelDeadline.hasExpired()) {
      strip = grabStrip();
      // Looks near the left end, halfway up the strip. An exact match works because the panel's
      // background is set to 100 percent opaque.
      if (!strip.isNull() && strip.pixelColor(2, 16) == background) break;
      QTest::qWait(100);
    }
    // Checked again because the loop ends both on success and when time runs out.
    QVERIFY2(!strip.isNull() && strip.pixelColor(2, 16) == background, "the tint2 panel did not appear");

    QProcess child;
    QProcessEnvironment env = desktop.clientEnvironment();
    // No status-notifier watcher: the item docks in the panel's own tray.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir.filePath("no-bus"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("tray"));
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    const auto stopChild = qScopeGuard([&child] {
      child.kill();
      child.waitForFinished();
    });
    // This says only that the item was set up: the child prints it before its event loop starts.
    // Docking in the panel comes later, hence the polling below.
    QCOMPARE(X11TestDesktop::readLine(child, kTimeoutMs), QByteArray("shown"));

    // Grab until the docked glyph shows: pixels of the strip at 3:1 or more against the panel.
    int strongPixels = 0;
    double best = 1;
    QDeadlineTimer deadline(kTimeoutMs);
    while (!deadline.hasExpired()) {
      strip = grabStrip();
      // Counted afresh for each grab, so that faint pixels from several grabs cannot add up to a
      // pass.
      strongPixels = 0;
      best = 1;
      // A failed grab has height 0, so the loops do nothing and the next round tries again.
      for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x) {
          const double ratio = contrast(strip.pixelColor(x, y), background);
          best = std::max(best, ratio);
          // Against #222222, with a luminance of about 0.016, a pixel needs about 0.148 to reach
          // 3:1, since 3 * 0.066 - 0.05 = 0.148. Against #eeeeee, at about 0.855, it must be no
          // lighter than about 0.25.
          if (ratio >= 3) ++strongPixels;
        }
      // Twenty such pixels are asked for, so a few stray ones do not pass for a glyph.
      if (strongPixels >= 20) break;
      QTest::qWait(200);
    }
    if (const QString out = qEnvironmentVariable("KELVO_GLYPH_DIR"); !out.isEmpty() && !strip.isNull())
      strip.save(QDir(out).filePath(QStringLiteral("tray-%1.png").arg(panel.mid(1))));
    QVERIFY2(strongPixels >= 20, qPrintable(QStringLiteral("%1 pixels of the panel strip stand out at 3:1; the best is "
                                                           "%2:1")
                                                .arg(strongPixels)
                                                .arg(best, 0, 'f', 2)));
  }

  // Runs once after the last test. desktop_ is still null if the tray test never got as far as
  // starting it, and reset() accepts that.
  void cleanupTestCase() {
    desktop_.reset();
    bus_.stop();
  }
};

int main(int argc, char** argv) {
  // Must come before the QApplication below: runChild() makes its own, and a process may hold only
  // one. It also keeps the child from running the tests and starting children in turn.
  if (qEnvironmentVariableIsSet(kChildVariable)) return runChild(argc, argv);
  QApplication app(argc, argv);
  TestStatusItem test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_statusitem.moc"
