#pragma once
// How a picture's last state change animates: a length and a curve the QML
// side hands to its Behaviors (QEasingCurve types are QML's Easing types).
#include <QEasingCurve>
#include <QVariantList>

struct WNSceneAnimation {
  enum class Kind { none, easeOut, easeInOut, spring };
  Kind kind = Kind::none;
  int ms = 0;

  static WNSceneAnimation none() { return {}; }
  static WNSceneAnimation easeOut(double seconds) { return {Kind::easeOut, int(seconds * 1000 + 0.5)}; }
  static WNSceneAnimation easeInOut(double seconds) { return {Kind::easeInOut, int(seconds * 1000 + 0.5)}; }
  // A spring of damping below 1 plays as an overshooting curve over about 1.2 times its response.
  static WNSceneAnimation spring(double response) { return {Kind::spring, int(response * 1200 + 0.5)}; }

  int easingType() const;
  QVariantList bezierCurve() const;
  friend bool operator==(const WNSceneAnimation&, const WNSceneAnimation&) = default;
};
