#pragma once
// Keeps a DesktopAppearance in step with the XDG settings portal:
// org.freedesktop.appearance accent-color and org.gnome.desktop.interface
// enable-animations, read once when made and then followed through the
// portal's SettingChanged signal. Anything that goes wrong reads as no accent
// colour and animations on.
#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariant>
#include <optional>

class DesktopAppearance;

class SettingsPortalAppearance : public QObject {
  Q_OBJECT
 public:
  // Waits at most timeoutMs for each read.
  SettingsPortalAppearance(DesktopAppearance& appearance, QDBusConnection bus, QObject* parent = nullptr,
                           int timeoutMs = 300);

  // The accent-color answer, nested variants unwrapped: an (ddd) of sRGB
  // components in 0...1; anything else, or a component out of range, is none.
  static QColor accentFromPortalValue(const QVariant& value);
  // The enable-animations answer: a boolean, or nothing.
  static std::optional<bool> animationsFromPortalValue(const QVariant& value);

 public slots:
  // The portal's SettingChanged(namespace, key, value).
  void portalSettingChanged(const QDBusMessage& message);

 private:
  void apply(const QString& group, const QString& key, const QVariant& value);

  DesktopAppearance& appearance_;
};
