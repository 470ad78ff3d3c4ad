#pragma once
// The window-list fake: the list is plain data; none means unreadable.
#include "platform/WindowList.h"

class FakeWindowList : public WindowList {
 public:
  std::optional<QList<WindowInfo>> windows = QList<WindowInfo>{};
  int reads = 0;

  std::optional<QList<WindowInfo>> onScreenWindowsFrontToBack() override {
    ++reads;
    return windows;
  }

  // An ordinary usable window of a process.
  static WindowInfo window(qint32 ownerPID, QRectF bounds = QRectF(0, 0, 800, 600), int layer = WindowLayer::normal,
                           double alpha = 1.0) {
    WindowInfo w;
    w.windowNumber = quint32(ownerPID);
    w.layer = layer;
    w.ownerPID = ownerPID;
    w.alpha = alpha;
    w.bounds = bounds;
    return w;
  }
};
