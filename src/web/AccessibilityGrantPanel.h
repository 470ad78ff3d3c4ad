#pragma once
// The Accessibility grant panel: a small floating strip that sits inside the
// bottom-right corner of the system settings window while that application is
// in front, and offers a tile of the program's own application to drag into
// the settings list. The controller holds every rule (visibility, placement,
// closing) and drives the window through a small interface, so the rules run
// without pixels; the live window is a frameless Qt widget. Coordinates are
// Qt's: screen pixels, y growing downwards. Main thread only.
#include "platform/Clock.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"

#include <QIcon>
#include <QLineF>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The panel window as the controller drives it.
class GrantPanelWindow {
 public:
  virtual ~GrantPanelWindow() = default;
  virtual QSizeF size() const = 0;
  virtual void setAlpha(double alpha) = 0;
  virtual void moveTo(const QPointF& topLeft) = 0;
  // Shown above other windows, whichever application is active, without taking focus.
  virtual void orderFront() = 0;
  virtual void orderOut() = 0;
  // Closes the window; it calls `willClose` first, as it does when closed by any other means.
  virtual void close() = 0;

  std::function<void()> willClose;
};

// What the panel shows.
struct GrantPanelContent {
  QString appName;
  QUrl appURL;  // the program's own application, the dragged content
  QIcon appIcon;
  std::function<void()> onClose;  // the back button
};

class AccessibilityGrantPanelController : public QObject {
  Q_OBJECT

 public:
  struct Environment {
    Clock* clock = nullptr;
    Workspace* workspace = nullptr;
    WindowList* windowList = nullptr;
    // The visible (work-area) frame of the main screen, else the first screen, else an empty rectangle.
    std::function<QRectF()> visibleScreenFrame;
  };

  static constexpr double kVisibilityInterval = 0.25;
  static constexpr double kVisibilityTolerance = 0.08;
  static constexpr double kInset = 10;
  // When the placement is tried after show(), in seconds: the settings window may still be opening.
  static const std::vector<double>& placementAttemptDelays();

  AccessibilityGrantPanelController(std::unique_ptr<GrantPanelWindow> window, std::function<void()> onClose,
                                    Environment environment, QObject* parent = nullptr);
  ~AccessibilityGrantPanelController() override;

  void show();
  void close(bool notifying);
  void startVisibilityTimer();
  void syncVisibilityWithSystemSettings();
  // Whether the panel is now shown.
  bool positionAndOrderFront();
  // The largest on-screen window of the system settings, if any.
  std::optional<QRectF> systemSettingsWindowFrame();
  static bool isSystemSettings(const std::optional<RunningApplication>& application);
  // Where the panel's top-left corner goes for a settings window and the visible screen frame.
  static QPointF panelOrigin(const QRectF& settingsWindow, const QRectF& visibleFrame, const QSizeF& panelSize);

  bool shouldNotifyOnClose() const { return shouldNotifyOnClose_; }
  bool isVisibilityTimerRunning() const { return visibilityTimer_ && visibilityTimer_->isActive(); }
  GrantPanelWindow& window() { return *window_; }

  static QRectF liveVisibleScreenFrame();

 private:
  void windowWillClose();

  std::function<void()> onClose_;
  bool shouldNotifyOnClose_ = true;
  Timer visibilityTimer_;
  std::vector<Timer> placementAttempts_;
  std::unique_ptr<GrantPanelWindow> window_;
  Environment environment_;
};

// The tile's drag gesture: a drag starts once the pointer has moved more than
// three pixels from where the button went down, and only once per press.
class DragStartTracker {
 public:
  static constexpr double kThreshold = 3.0;

  void mouseDown(const QPointF& location) {
    mouseDownLocation_ = location;
    hasStartedDrag_ = false;
  }
  // True when this movement starts the drag.
  bool mouseDragged(const QPointF& location) {
    if (!mouseDownLocation_ || hasStartedDrag_) return false;
    if (QLineF(*mouseDownLocation_, location).length() <= kThreshold) return false;
    hasStartedDrag_ = true;
    return true;
  }
  void mouseUp() {
    mouseDownLocation_.reset();
    hasStartedDrag_ = false;
  }
  bool hasStartedDrag() const { return hasStartedDrag_; }

 private:
  std::optional<QPointF> mouseDownLocation_;
  bool hasStartedDrag_ = false;
};

// The live panel: a frameless, non-activating tool window drawn with Qt widgets.
std::unique_ptr<GrantPanelWindow> makeWidgetGrantPanelWindow(const GrantPanelContent& content);
