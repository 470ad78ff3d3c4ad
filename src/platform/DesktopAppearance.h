#pragma once
// The desktop's accent colour and reduce-motion preference, read from the XDG
// settings portal (org.freedesktop.appearance accent-color,
// org.gnome.desktop.interface enable-animations) and followed while the
// program runs. Anything that goes wrong reads as no accent colour and
// animations on.
#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariant>
#include <optional>

class DesktopAppearance : public QObject {
  Q_OBJECT
 public:
  explicit DesktopAppearance(QObject* parent = nullptr);

  // The live instance: reads the portal on first use and follows its changes.
  static DesktopAppearance& shared();

  // Invalid when the desktop names no accent colour.
  QColor accentColor() const { return accent_; }
  bool reduceMotion() const { return reduceMotion_; }
  void setAccentColor(const QColor& color);
  void setReduceMotion(bool reduce);

  // The portal's accent-color answer, nested variants unwrapped: an (ddd) of
  // sRGB components in 0...1; anything else, or a component out of range, is none.
  static QColor accentFromPortalValue(const QVariant& value);
  // The enable-animations answer: a boolean, or nothing.
  static std::optional<bool> animationsFromPortalValue(const QVariant& value);

  // Reads both settings now and subscribes to their changes on `bus`.
  void followPortal(QDBusConnection bus, int timeoutMs = 300);

 signals:
  void accentColorChanged();
  void reduceMotionChanged();

 public slots:
  // The portal's SettingChanged signal.
  void portalSettingChanged(const QDBusMessage& message);

 private:
  void apply(const QString& group, const QString& key, const QVariant& value);

  QColor accent_;
  bool reduceMotion_ = false;
};
