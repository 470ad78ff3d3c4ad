// The block toast on a real X server (Xvfb): a child process of this test shows
// it on the xcb platform and grabs the root window; the test checks the
// picture. The dark look comes from a settings portal that this test serves
// on a private session bus. Skips with the reason when Xvfb is missing;
// scripts/deps.sh installs it (and dbus for the portal case).
#include "enforcement/BlockFeedback.h"
#include "enforcement/BlockFeedbackHUD.h"
#include "enforcement/SessionAppIconCache.h"
#include "platform/fake/ManualClock.h"
#include "support/AnimationClock.h"
#include "support/PrivateSessionBus.h"
#include "support/X11TestDesktop.h"
#include "support/MissingPart.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

constexpr int kTimeoutMs = 15000;
constexpr int kScreenWidth = 1280;  // the test desktop's
const QString kText = QStringLiteral("Mail is blocked \u00B7 24:59 left");

bool isBackground(QRgb pixel) { return qRed(pixel) < 8 && qGreen(pixel) < 8 && qBlue(pixel) < 8; }

// ---- the child: shows one toast through the feedback centre, grabs the screen.
int runToastChild(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[2]);
  // Mail's icon: a plain orange square.
  SessionAppIconCache::setPlatform({[](const QString& id) -> std::optional<QUrl> {
                                      if (id != "mail") return std::nullopt;
                                      return QUrl::fromLocalFile("/mail.desktop");
                                    },
                                    [](const QUrl&) {
                                      QPixmap p(64, 64);
                                      p.fill(QColor(255, 128, 0));
                                      return QIcon(p);
                                    }});
  // The toast's hold and fades move only when this child moves them.
  const auto clock = std::make_shared<ManualClock>();
  Clock::setShared(clock);
  AnimationClock animations;
  BlockFeedbackCenter center([] { return 100.0; }, [] { return BlockFeedbackContext{1499}; },
                             [](const BlockFeedbackPresentation& p) { BlockFeedbackHUDController::shared().show(p); });
  if (!center.post(BlockFeedbackEvent::appBlocked("mail", "Mail"))) return 2;
  animations.advance(int(BlockFeedbackHUDLayout::kFadeInSeconds * 1000) + AnimationClock::kFrameMs);

  // Faded in: grab once the X server shows it (or give up after a while).
  QScreen* screen = QGuiApplication::primaryScreen();
  const int centre = screen->geometry().width() / 2;
  const auto grabShown = [&](bool shown) -> std::optional<QImage> {
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      const QImage shot = screen->grabWindow(0).toImage();
      if (!shot.isNull() && isBackground(shot.pixel(centre, 24)) != shown) return shot;
      QThread::msleep(20);
    }
    return std::nullopt;
  };
  const auto shot = grabShown(true);
  if (!shot) return 4;
  if (!shot->save(out)) return 3;

  // Up to the end of its hold it stays; after the fade-out the window is taken
  // off the screen (without a compositor a window at opacity 0 would still
  // cover the screen).
  clock->advance(BlockFeedbackHUDLayout::kFadeInSeconds + BlockFeedbackHUDLayout::kHoldSeconds - 0.05);
  animations.advance(500);
  if (!grabShown(true)) return 5;
  clock->advance(0.05);
  animations.advance(int(BlockFeedbackHUDLayout::kFadeOutSeconds * 1000) + AnimationClock::kFrameMs);
  return grabShown(false) ? 0 : 6;
}

// ---- the child: quits while the toast fades in, so the toast's animation is
// still running when the application goes and the process ends.
int runQuitWhileShowingChild(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  BlockFeedbackCenter center([] { return 100.0; }, [] { return BlockFeedbackContext{1499}; },
                             [](const BlockFeedbackPresentation& p) { BlockFeedbackHUDController::shared().show(p); });
  if (!center.post(BlockFeedbackEvent::appBlocked("mail", "Mail"))) return 2;
  QCoreApplication::processEvents();
  return 0;
}

// The settings portal, answering one colour-scheme value.
class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  uint scheme = 1;
  int reads = 0;
 public slots:
  QDBusVariant Read(const QString& nameSpace, const QString& key) {
    ++reads;
    if (nameSpace != "org.freedesktop.appearance" || key != "color-scheme") return QDBusVariant(QVariant(0u));
    // Like the real portal, the value comes wrapped in a second variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(scheme))));
  }
};

}  // namespace

class TestToast : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::unique_ptr<X11TestDesktop> desktop_;
  PrivateSessionBus bus_;
  QString display_;
  QString busAddress_;

  void startChild(QProcess& child, const QString& busAddress, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KELVO_UNIT_TESTS"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), arguments);
  }

  // Runs the child with the given session bus; answers the screenshot.
  QImage showToast(const QString& busAddress, const QString& name) {
    QProcess child;
    const QString png = dir_.filePath(name);
    startChild(child, busAddress, {QStringLiteral("--show-toast"), png});
    if (!child.waitForStarted()) return {};
    // The portal answers from this process's event loop while the child waits.
    if (!QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, kTimeoutMs)) {
      child.kill();
      child.waitForFinished();
      qWarning("the toast child did not finish");
      return {};
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
      qWarning("the toast child failed with %d", child.exitCode());
      return {};
    }
    return QImage(png).convertToFormat(QImage::Format_RGB32);
  }

  struct Found {
    QRect card;
    QRgb fill = 0;
    int darkPixels = 0;
    int brightPixels = 0;
    bool hasIcon = false;
  };
  static Found findToast(const QImage& shot) {
    Found f;
    const int x = kScreenWidth / 2;
    int top = -1, bottom = -1;
    for (int y = 0; y < 200; ++y) {
      if (isBackground(shot.pixel(x, y))) {
        if (top >= 0) break;
        continue;
      }
      if (top < 0) top = y;
      bottom = y;
    }
    if (top < 0) return f;
    const int mid = (top + bottom) / 2;
    int left = x, right = x;
    while (left > 0 && !isBackground(shot.pixel(left - 1, mid))) --left;
    while (right < shot.width() - 1 && !isBackground(shot.pixel(right + 1, mid))) ++right;
    f.card = QRect(QPoint(left, top), QPoint(right, bottom));
    f.fill = shot.pixel(left + 4, mid);
    for (int px = left; px <= right; ++px) {
      const QRgb p = shot.pixel(px, mid);
      if (qGray(p) < 110) ++f.darkPixels;
      if (qGray(p) > 150) ++f.brightPixels;
      if (qRed(p) > 230 && qAbs(qGreen(p) - 128) < 20 && qBlue(p) < 30) f.hasIcon = true;
    }
    return f;
  }

 private slots:
  void initTestCase() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) KELVO_MISSING(QStringLiteral("Xvfb is needed to show the toast on a real X server; scripts/deps.sh installs it"));
    QVERIFY(dir_.isValid());
    desktop_ = std::make_unique<X11TestDesktop>(QString());
    QVERIFY2(desktop_->startServer(), "Xvfb did not report its display");
    display_ = QString::fromLatin1(desktop_->display());

    if (PrivateSessionBus::isAvailable()) {
      QVERIFY(bus_.start());
      busAddress_ = bus_.address();
    }
  }

  void cleanupTestCase() {
    bus_.stop();
    desktop_.reset();
  }

  void lightToastAtTheTopCentreWithoutAPortal() {
    const QImage shot = showToast(QStringLiteral("unix:path=") + dir_.filePath("no-bus"), "light.png");
    QVERIFY(!shot.isNull());
    if (qEnvironmentVariableIsSet("KELVO_TOAST_SCREENSHOT")) shot.save(qEnvironmentVariable("KELVO_TOAST_SCREENSHOT"));
    const Found f = findToast(shot);
    QVERIFY2(f.card.isValid(), "no toast at the top centre");
    QCOMPARE(f.card.top(), 10);
    QVERIFY2(qAbs((f.card.left() + f.card.right() + 1) / 2.0 - kScreenWidth / 2.0) <= 1.0,
             qPrintable(QStringLiteral("card %1..%2").arg(f.card.left()).arg(f.card.right())));
    QVERIFY(f.card.width() <= BlockFeedbackHUDView::kMaxWidth);
    // The same size the view measures for this text and an icon.
    BlockFeedbackHUDView view{kText, QPixmap(18, 18), false};
    QCOMPARE(f.card.size(), view.size());
    QVERIFY2(qGray(f.fill) > 220, qPrintable(QColor(f.fill).name()));
    QVERIFY2(f.darkPixels > 20, "no text drawn");
    QVERIFY(f.hasIcon);
  }

  // The program may end at any moment of a toast: what the toast holds goes
  // with the application, not after it (the sanitizer run reads any access to
  // what the application freed).
  void quittingWhileAToastFadesIn() {
    QProcess child;
    startChild(child, QStringLiteral("unix:path=") + dir_.filePath("no-bus"), {QStringLiteral("--quit-while-showing")});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(kTimeoutMs));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
  }

  void darkToastFromThePortal() {
    if (busAddress_.isEmpty()) KELVO_MISSING(QStringLiteral("dbus-daemon is needed to serve a settings portal; scripts/deps.sh installs it"));
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress_, QStringLiteral("kelvo-portal"));
    QVERIFY(bus.isConnected());
    FakePortal portal;
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    const QImage shot = showToast(busAddress_, "dark.png");
    QVERIFY(!shot.isNull());
    QVERIFY(portal.reads >= 1);
    const Found f = findToast(shot);
    QVERIFY2(f.card.isValid(), "no toast at the top centre");
    QCOMPARE(f.card.top(), 10);
    QVERIFY2(qRed(f.fill) > 30 && qRed(f.fill) < 56 && qBlue(f.fill) >= qRed(f.fill),
             qPrintable(QColor(f.fill).name()));
    QVERIFY2(f.brightPixels > 20, "no light text drawn");
    bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("kelvo-portal"));
  }
};

int main(int argc, char** argv) {
  if (argc >= 3 && qstrcmp(argv[1], "--show-toast") == 0) return runToastChild(argc, argv);
  if (argc >= 2 && qstrcmp(argv[1], "--quit-while-showing") == 0) return runQuitWhileShowingChild(argc, argv);
  QGuiApplication app(argc, argv);
  TestToast test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_toast.moc"
