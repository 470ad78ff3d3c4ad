#pragma once
// The desktop's accent colour and reduce-motion preference, as the program
// last heard them. The shared instance follows the live desktop (the settings
// portal, linux/freedesktop/SettingsPortalAppearance); tests make their own
// and set the values by hand.
#include <QColor>
#include <QObject>

class DesktopAppearance : public QObject {
  Q_OBJECT
 public:
  explicit DesktopAppearance(QObject* parent = nullptr);

  static DesktopAppearance& shared();

  // Invalid when the desktop names no accent colour.
  QColor accentColor() const { return accent_; }
  bool reduceMotion() const { return reduceMotion_; }
  void setAccentColor(const QColor& color);
  void setReduceMotion(bool reduce);

 signals:
  void accentColorChanged();
  void reduceMotionChanged();

 private:
  QColor accent_;
  bool reduceMotion_ = false;
};
