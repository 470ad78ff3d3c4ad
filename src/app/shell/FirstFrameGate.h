#pragma once

#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>

class QQuickWindow;

// Holds work back until a window's first frame is on screen, so that the work
// does not hold the frame up; a window that is never drawn (never exposed)
// lets it go after a bound. Lives as long as its window.
class FirstFrameGate : public QObject {
  Q_OBJECT
 public:
  static constexpr int kBoundMs = 1000;

  explicit FirstFrameGate(QQuickWindow* window, int boundMs = kBoundMs);

  // Runs `task` on a later turn of the event loop once the first frame is drawn
  // (or the bound has passed); in the order asked.
  void whenDrawn(std::function<void()> task);
  bool isOpen() const { return open_; }

 private:
  void open();
  void runNext();

  bool open_ = false;
  QList<std::function<void()>> waiting_;
  QTimer bound_;
};
