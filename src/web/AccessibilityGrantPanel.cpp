#include "web/AccessibilityGrantPanel.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>

namespace {
const QString kSystemSettingsBundleID = QStringLiteral("com.apple.systempreferences");
const QStringList kSystemSettingsNames{QStringLiteral("System Settings"), QStringLiteral("System Preferences")};
}  // namespace

const std::vector<double>& AccessibilityGrantPanelController::placementAttemptDelays() {
  static const std::vector<double> delays{0.12, 0.28, 0.5, 0.8, 1.2, 1.7};
  return delays;
}

AccessibilityGrantPanelController::AccessibilityGrantPanelController(std::unique_ptr<GrantPanelWindow> window,
                                                                     std::function<void()> onClose,
                                                                     Environment environment, QObject* parent)
    : QObject(parent), onClose_(std::move(onClose)), window_(std::move(window)), environment_(std::move(environment)) {
  if (!environment_.clock) environment_.clock = &Clock::shared();
  if (!environment_.workspace) environment_.workspace = &Workspace::shared();
  if (!environment_.windowList) environment_.windowList = &WindowList::shared();
  if (!environment_.visibleScreenFrame) environment_.visibleScreenFrame = &liveVisibleScreenFrame;
  QPointer<AccessibilityGrantPanelController> weak(this);
  window_->willClose = [weak] {
    if (weak) weak->windowWillClose();
  };
}

AccessibilityGrantPanelController::~AccessibilityGrantPanelController() {
  // The window may outlive us by a turn of the event loop; it must not call back.
  if (window_) window_->willClose = nullptr;
}

void AccessibilityGrantPanelController::show() {
  window_->setAlpha(0);
  window_->orderOut();
  startVisibilityTimer();
  placementAttempts_.clear();
  QPointer<AccessibilityGrantPanelController> weak(this);
  for (double delay : placementAttemptDelays())
    placementAttempts_.push_back(environment_.clock->after(delay, [weak] {
      if (weak) weak->positionAndOrderFront();
    }));
}

void AccessibilityGrantPanelController::startVisibilityTimer() {
  visibilityTimer_.reset();
  QPointer<AccessibilityGrantPanelController> weak(this);
  visibilityTimer_ = environment_.clock->every(
      kVisibilityInterval,
      [weak] {
        if (weak) weak->syncVisibilityWithSystemSettings();
      },
      kVisibilityTolerance);
}

void AccessibilityGrantPanelController::syncVisibilityWithSystemSettings() {
  if (isSystemSettings(environment_.workspace->frontmostApplication())) {
    positionAndOrderFront();
    return;
  }
  window_->setAlpha(0);
  window_->orderOut();
}

bool AccessibilityGrantPanelController::positionAndOrderFront() {
  const QRectF visible = environment_.visibleScreenFrame();
  if (isSystemSettings(environment_.workspace->frontmostApplication())) {
    if (const auto frame = systemSettingsWindowFrame()) {
      window_->moveTo(panelOrigin(*frame, visible, window_->size()));
      window_->setAlpha(1);
      window_->orderFront();
      return true;
    }
  }
  window_->setAlpha(0);
  window_->orderOut();
  return false;
}

QPointF AccessibilityGrantPanelController::panelOrigin(const QRectF& settingsWindow, const QRectF& visibleFrame,
                                                       const QSizeF& panelSize) {
  const double x = settingsWindow.right() - panelSize.width() - kInset;
  // Bottom edge 10 inside the window's bottom, yet above the bottom of the work
  // area; and never closer than 10 to the window's top.
  // Without a screen there is no work area to keep to.
  const double floor = visibleFrame.isEmpty() ? settingsWindow.bottom()
                                              : std::min(settingsWindow.bottom(), visibleFrame.bottom());
  const double bottom = floor - kInset;
  const double y = std::max(settingsWindow.top() + kInset, bottom - panelSize.height());
  return {x, y};
}

std::optional<QRectF> AccessibilityGrantPanelController::systemSettingsWindowFrame() {
  const auto windows = environment_.windowList->onScreenWindowsFrontToBack();
  if (!windows) return std::nullopt;
  std::optional<QRectF> best;
  for (const WindowInfo& window : *windows) {
    if (window.layer != WindowLayer::normal || !window.bounds || !window.bounds->isValid() || !window.ownerPID)
      continue;
    const auto owner = environment_.workspace->runningApplication(*window.ownerPID);
    if (!owner || !owner->localizedName || !kSystemSettingsNames.contains(*owner->localizedName)) continue;
    const QRectF& bounds = *window.bounds;
    // The first of equal areas wins.
    if (!best || bounds.width() * bounds.height() > best->width() * best->height()) best = bounds;
  }
  return best;
}

bool AccessibilityGrantPanelController::isSystemSettings(const std::optional<RunningApplication>& application) {
  if (!application) return false;
  if (application->bundleIdentifier == kSystemSettingsBundleID) return true;
  return application->localizedName && kSystemSettingsNames.contains(*application->localizedName);
}

void AccessibilityGrantPanelController::close(bool notifying) {
  shouldNotifyOnClose_ = notifying;
  visibilityTimer_.reset();
  placementAttempts_.clear();  // a late attempt must not bring a closed panel back
  window_->close();
}

void AccessibilityGrantPanelController::windowWillClose() {
  QPointer<AccessibilityGrantPanelController> weak(this);
  environment_.clock->post([weak] {
    if (!weak || !weak->shouldNotifyOnClose_ || !weak->onClose_) return;
    auto onClose = weak->onClose_;  // may release this controller
    onClose();
  });
}

QRectF AccessibilityGrantPanelController::liveVisibleScreenFrame() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens().first();
  return screen ? QRectF(screen->availableGeometry()) : QRectF();
}
