#include "app/shell/FirstFrameGate.h"

#include <QQuickWindow>

FirstFrameGate::FirstFrameGate(QQuickWindow* window, int boundMs) : QObject(window) {
  bound_.setSingleShot(true);
  bound_.setInterval(boundMs);
  connect(&bound_, &QTimer::timeout, this, &FirstFrameGate::open);
  // A threaded render loop reports the swap from its own thread: this runs on ours.
  connect(window, &QQuickWindow::frameSwapped, this, &FirstFrameGate::open);
}

void FirstFrameGate::whenDrawn(std::function<void()> task) {
  waiting_ << std::move(task);
  if (open_) {
    if (waiting_.size() == 1) QTimer::singleShot(0, this, &FirstFrameGate::runNext);
  } else if (!bound_.isActive()) {
    bound_.start();
  }
}

void FirstFrameGate::open() {
  if (open_) return;
  open_ = true;
  bound_.stop();
  disconnect(parent(), nullptr, this, nullptr);
  // After the swap's own turn, so the frame is out before anything else runs.
  if (!waiting_.isEmpty()) QTimer::singleShot(0, this, &FirstFrameGate::runNext);
}

// One task a turn, each taken off first: a task may run a modal loop, ask for
// more, or end the window (and this gate with it).
void FirstFrameGate::runNext() {
  if (waiting_.isEmpty()) return;
  const auto task = waiting_.takeFirst();
  if (!waiting_.isEmpty()) QTimer::singleShot(0, this, &FirstFrameGate::runNext);
  task();
}
