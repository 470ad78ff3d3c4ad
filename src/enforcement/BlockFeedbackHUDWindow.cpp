// The live toast window and the process-wide toast and feedback centre.
#include "enforcement/BlockFeedbackHUD.h"
#include "enforcement/SessionAppIconCache.h"
#include "platform/Clock.h"
#include "platform/linux/freedesktop/ColorScheme.h"
#include "platform/KelvoRuntime.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QRasterWindow>
#include <QScreen>
#include <QVariantAnimation>

namespace {

// Frameless, above ordinary windows, never focused, clicks pass through. A
// tool-tip window is left alone by the window manager, so it shows on every
// workspace and takes no place in task lists.
class HUDWindow : public QRasterWindow {
 public:
  HUDWindow() {
    setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
             Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint);
    QSurfaceFormat format = requestedFormat();
    format.setAlphaBufferSize(8);  // round corners where a compositor runs
    setFormat(format);
    setOpacity(0.0);
    resize(240, 40);
  }

  void setView(const BlockFeedbackHUDView& view) {
    view_ = view;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    view_.paint(painter, size());
  }

 private:
  BlockFeedbackHUDView view_;
};

class LiveSurface : public BlockFeedbackHUDSurface {
 public:
  void setView(const BlockFeedbackHUDView& view, const QSize& size) override {
    window_->resize(size);
    window_->setView(view);
  }
  void move(const QPoint& topLeft) override { window_->setPosition(topLeft); }
  void orderFront() override {
    if (!window_->isVisible()) window_->show();
    window_->raise();
  }
  void orderOut() override {
    stopAnimation();
    window_->setOpacity(0.0);
    window_->hide();
  }
  void animateOpacity(double to, double seconds, std::function<void()> completion) override {
    // Owned by the application, so it goes with it: an animation destroyed
    // after the application reaches for the animation timer freed before it.
    auto* animation = new QVariantAnimation(QCoreApplication::instance());
    animation->setStartValue(window_->opacity());
    animation->setEndValue(to);
    animation->setDuration(int(seconds * 1000));
    QObject::connect(animation, &QVariantAnimation::valueChanged, window_,
                     [this](const QVariant& v) { window_->setOpacity(v.toReal()); });
    if (completion)
      QObject::connect(animation, &QAbstractAnimation::finished, window_, std::move(completion));
    animation->start();
    // Replacing the animation stops the old one; a stopped animation never
    // reports finished, so its completion does not run.
    stopAnimation();
    animation_ = animation;
  }

 private:
  // Kept for the life of the process and never deleted: the process-wide
  // controller goes away at exit, after the GUI application that a window's
  // destruction would need.
  HUDWindow* window_ = new HUDWindow;
  QPointer<QVariantAnimation> animation_;

  // Later, not now: this may run inside the animation's own finished signal.
  void stopAnimation() {
    if (!animation_) return;
    animation_->stop();
    animation_->deleteLater();
    animation_.clear();
  }
};

}  // namespace

BlockFeedbackHUDController::Environment BlockFeedbackHUDController::liveEnvironment() {
  Environment env;
  env.isSuppressed = [] { return KelvoRuntime::isUnitTesting() || !qobject_cast<QGuiApplication*>(qApp); };
  env.makeSurface = [] { return std::make_unique<LiveSurface>(); };
  env.prefersDark = [] { return ColorScheme::desktopPrefersDark(); };
  env.icon = [](const QString& bundleID) { return SessionAppIconCache::icon(bundleID); };
  env.screens = [] {
    QList<BlockFeedbackHUDLayout::Screen> out;
    for (QScreen* s : QGuiApplication::screens()) out.append({s->geometry(), s->availableGeometry()});
    return out;
  };
  env.primaryScreenIndex = [] { return int(QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen())); };
  env.pointer = []() -> std::optional<QPoint> { return QCursor::pos(); };
  return env;
}

BlockFeedbackHUDController& BlockFeedbackHUDController::shared() {
  static BlockFeedbackHUDController controller(Clock::shared(), liveEnvironment());
  return controller;
}
