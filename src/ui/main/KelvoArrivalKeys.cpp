#include "ui/main/KelvoArrivalKeys.h"

#include <QQuickWindow>

KelvoArrivalKeys::KelvoArrivalKeys(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  KeyHold& hold = KeyHold::shared();
  connect(&hold, &KeyHold::holdingChanged, this, &KelvoArrivalKeys::isHoldingChanged);
  connect(&hold, &KeyHold::started, this, [this](QWindow* focus) {
    if (focus && focus == window()) emit arrived();
  });
}
