#pragma once
// The what's-new window: builds the slide view over a pager, places the
// window over the main window, turns arrow keys and two-finger swipes into
// page moves, and tells its owner once when the window has closed. One
// controller serves one presentation. Main thread only.
#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <functional>
#include <memory>

#include "ui/whatsnew/KelvoWhatsNew.h"
#include "ui/whatsnew/KelvoWhatsNewPager.h"
#include "ui/whatsnew/KelvoWhatsNewSwipeGestures.h"

class Clock;

// Escape and Ctrl+. close it, like any other close.
class KelvoWhatsNewWindow : public QQuickView {
  Q_OBJECT
 public:
  using QQuickView::QQuickView;
  std::function<void()> willClose;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class KelvoWhatsNewWindowController : public QObject {
  Q_OBJECT
 public:
  static constexpr int kWidth = 520;
  static constexpr int kHeight = 460;

  KelvoWhatsNewWindowController(const KelvoWhatsNew::Edition& edition, std::function<void()> onDismiss,
                                Clock& clock);
  KelvoWhatsNewWindowController(const KelvoWhatsNew::Edition& edition, std::function<void()> onDismiss);
  ~KelvoWhatsNewWindowController() override;

  // Over `parent` (centred on it, kept on its screen, above it), or centred
  // on the screen without one; then in front and active.
  void present(QWindow* parent);

  // Where a window of `size` goes over `parentFrame` on a screen whose free
  // area is `available` (none: no screen): centred, then moved inside.
  static QPoint origin(const QSize& size, const QRect& parentFrame, const std::optional<QRect>& available);

  KelvoWhatsNewPager& pager() { return pager_; }
  KelvoWhatsNewWindow* window() { return window_.get(); }
  bool didClose() const { return didClose_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void windowWillClose();

  KelvoWhatsNewPager pager_;
  std::function<void()> onDismiss_;
  KelvoWhatsNewSwipeGestures swipes_;
  std::unique_ptr<KelvoWhatsNewWindow> window_;
  QPointer<QWindow> parentWindow_;
  bool filtering_ = false;
  bool didClose_ = false;
};
