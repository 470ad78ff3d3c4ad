#pragma once
// The main window's part in the program's hold on stray keys (KeyHold): when
// the hold starts as this window takes the focus, `arrived` tells the
// window's root, so that it puts the keys on a place that acts on nothing.
//
// In QML: KelvoArrivalKeys { onArrived: ... }, anywhere in the window.
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "platform/KeyHold.h"

class KelvoArrivalKeys : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isHolding READ isHolding NOTIFY isHoldingChanged)

 public:
  static constexpr double kQuietSeconds = KeyHold::kQuietSeconds;

  explicit KelvoArrivalKeys(QQuickItem* parent = nullptr);

  bool isHolding() const { return KeyHold::shared().isHolding(); }

 signals:
  // The program brought the window forward: the hold started with it.
  void arrived();
  void isHoldingChanged();
};
