#include "AnimationClock.h"

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

class AnimationClock::Driver : public QAnimationDriver {
 public:
  Driver() {
    // Qt asks for the time since the driver started, at each start.
    connect(this, &QAnimationDriver::started, this, [this] { sinceStart_ = 0; });
  }
  qint64 elapsed() const override { return sinceStart_; }
  void step(int ms) {
    sinceStart_ += ms;
    advance();
  }

 private:
  qint64 sinceStart_ = 0;
};

namespace {

bool installRefused = false;
QtMessageHandler previousHandler = nullptr;

// Qt's only word that another driver is installed is a warning at install().
void watchInstall(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.contains(QLatin1String("animation driver already installed"))) {
    installRefused = true;
    return;
  }
  if (previousHandler) previousHandler(type, context, message);
}

// Starting and stopping reach the animation timers through queued calls.
void deliverQueued() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A frame of each shown Qt Quick window: polishing lays out what changed, and
// a layout or a frame's own handlers may start more animations.
void drawShownWindows() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (!window->isExposed() || !window->inherits("QQuickWindow")) continue;
    QEvent frame(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window, &frame);
  }
}

}  // namespace

AnimationClock::AnimationClock() : driver_(std::make_unique<Driver>()) {
  installRefused = false;
  previousHandler = qInstallMessageHandler(watchInstall);
  driver_->install();
  qInstallMessageHandler(previousHandler);
  driving_ = !installRefused;
  // Taking over from running animations, Qt's first tick carries the wall time
  // since their last frame, tens of milliseconds on a busy machine. That tick
  // goes to them now, before the test starts anything it follows.
  if (driving_ && driver_->isRunning()) driver_->advance();
  if (!driving_)
    qWarning("AnimationClock: another animation driver holds the animations (Qt Quick's threaded render loop?); "
             "run with QSG_RENDER_LOOP=basic");
}

AnimationClock::~AnimationClock() {
  if (driving_) driver_->uninstall();
}

bool AnimationClock::isAnimating() {
  deliverQueued();
  return driver_->isRunning();
}

void AnimationClock::advance(int ms) {
  if (!driving_) return;
  for (int left = ms; left > 0; left -= kFrameMs) {
    deliverQueued();
    if (driver_->isRunning()) driver_->step(std::min(left, kFrameMs));
  }
  deliverQueued();
}

bool AnimationClock::finish(int limitMs) {
  if (!driving_) return false;
  for (int spent = 0;; spent += kFrameMs) {
    if (!isAnimating()) {
      drawShownWindows();
      if (!isAnimating()) return true;
    }
    if (spent >= limitMs) {
      qWarning("AnimationClock: still animating after %d ms of animation time", limitMs);
      return false;
    }
    driver_->step(kFrameMs);
  }
}

bool AnimationClock::settle(int limitMs) {
  AnimationClock clock;
  return clock.finish(limitMs);
}
