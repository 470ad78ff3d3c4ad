// The live toast window and the process-wide toast and feedback centre.
#include "enforcement/BlockFeedbackHUD.h"
#include "enforcement/SessionAppIconCache.h"
#include "platform/AccessibilityAnnouncement.h"
#include "platform/Clock.h"
#include "platform/DesktopCompositing.h"
#include "platform/linux/freedesktop/ColorScheme.h"
#include "platform/KelvoRuntime.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

namespace {

class HUDWindow;

// The toast as assistive technologies see it: a notification named with its
// text, one of the application's top-level windows. The toast never takes the
// focus, and a screen reader passes over what happens in a window that is not
// the active one; a notification it speaks as it shows, wherever it is.
class HUDAccessible : public QAccessibleObject {
 public:
  explicit HUDAccessible(HUDWindow* window);
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override;
  QString text(QAccessible::Text t) const override;
  QRect rect() const override;
  QWindow* window() const override;
};

// Frameless, above ordinary windows, never focused, clicks pass through. A
// tool-tip window is left alone by the window manager, so it shows on every
// workspace and takes no place in task lists. Its shadow is its own, drawn
// around the card where the desktop composites; the hint keeps a window
// manager's from doubling it.
class HUDWindow : public QRasterWindow {
 public:
  HUDWindow() {
    setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
             Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint);
    QSurfaceFormat format = requestedFormat();
    format.setAlphaBufferSize(8);  // round corners and the shadow where a compositor runs
    setFormat(format);
    setOpacity(0.0);
    resize(240, 40);
    // Known to the accessibility cache from now on, and dropped with the window.
    QAccessible::registerAccessibleInterface(new HUDAccessible(this));
  }

  void setView(const BlockFeedbackHUDView& view) {
    view_ = view;
    update();
  }
  const BlockFeedbackHUDView& view() const { return view_; }
  // How the application's accessible object finds its windows.
  QAccessibleInterface* accessibleRoot() const override {
    return QAccessible::queryAccessibleInterface(const_cast<HUDWindow*>(this));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    view_.paint(painter, size());
  }

 private:
  BlockFeedbackHUDView view_;
};

HUDAccessible::HUDAccessible(HUDWindow* window) : QAccessibleObject(window) {}

QAccessible::State HUDAccessible::state() const {
  QAccessible::State s;
  const auto* w = static_cast<const HUDWindow*>(object());
  s.invisible = !w->isVisible();
  return s;
}

QString HUDAccessible::text(QAccessible::Text t) const {
  // The name alone: a description would be read after it a second time.
  if (t != QAccessible::Name) return {};
  return static_cast<const HUDWindow*>(object())->view().text;
}

QRect HUDAccessible::rect() const { return static_cast<const HUDWindow*>(object())->geometry(); }

QWindow* HUDAccessible::window() const { return static_cast<HUDWindow*>(object()); }

class LiveSurface : public BlockFeedbackHUDSurface {
 public:
  void setView(const BlockFeedbackHUDView& view, const QSize& size) override {
    // The card keeps its size and place; the window grows by the shadow's room.
    BlockFeedbackHUDView drawn = view;
    drawn.shadowMargin = DesktopCompositing::isActive() ? BlockFeedbackHUDView::kShadowMargin : 0;
    const int m = drawn.shadowMargin;
    window_->resize(size + QSize(2 * m, 2 * m));
    window_->setView(drawn);
  }
  void move(const QPoint& topLeft) override {
    const int m = window_->view().shadowMargin;
    window_->setPosition(topLeft - QPoint(m, m));
  }
  // Its new name, then that it shows, a moment after it came up: a toast comes
  // with the program coming forward, whose flood of events a screen reader
  // prunes (Orca drops every "showing" but the focused element's then). The
  // latest toast alone is said.
  void announce(const QString&) override {
    if (!announceTimer_) {
      announceTimer_ = new QTimer(window_);
      announceTimer_->setSingleShot(true);
      announceTimer_->setInterval(kAnnounceDelayMs);
      QObject::connect(announceTimer_, &QTimer::timeout, window_, [this] {
        if (window_->isVisible()) AccessibilityAnnouncement::showNotification(window_);
      });
    }
    announceTimer_->start();
  }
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
  static constexpr int kAnnounceDelayMs = 500;
  HUDWindow* window_ = new HUDWindow;
  QTimer* announceTimer_ = nullptr;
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
