/*
 * Turns two desktop settings, which arrive loosely typed over D-Bus, into a colour and a flag on
 * the DesktopAppearance. The constructor first subscribes to changes and then makes up to two
 * blocking reads; both routes end in apply(), which picks the setter by group and key. The two
 * static converters do the type checking, so a malformed value ends in the same fallback whichever
 * way it came.
 */
#include "platform/linux/freedesktop/SettingsPortalAppearance.h"

#include "platform/DesktopAppearance.h"
#include "platform/linux/freedesktop/ColorScheme.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString accentKey = QStringLiteral("accent-color");
const QString animationsKey = QStringLiteral("enable-animations");

// Peels at most four layers; a value wrapped deeper comes back still wrapped and then fails the
// callers' type checks.
QVariant unwrapped(const QVariant& value) {
  QVariant v = value;
  // Read answers the value wrapped in a variant, some portals wrap it twice.
  for (int depth = 0; depth < 4 && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
    v = qvariant_cast<QDBusVariant>(v).variant();
  return v;
}

}  // namespace

SettingsPortalAppearance::SettingsPortalAppearance(DesktopAppearance& appearance, QDBusConnection bus,
                                                   QObject* parent, int timeoutMs)
    : QObject(parent), appearance_(appearance) {
  // Without a bus nothing is applied, so the appearance keeps the values it already had.
  if (!bus.isConnected()) return;
  // Subscribed before the reads, so that a change made while they run is not missed.
  bus.connect(ColorScheme::portalService, ColorScheme::portalPath, ColorScheme::settingsInterface,
              QStringLiteral("SettingChanged"), this,
              SLOT(portalSettingChanged(QDBusMessage)));
  const std::pair<QString, QString> settings[] = {{ColorScheme::appearanceNamespace, accentKey},
                                                  {interfaceGroup, animationsKey}};
  for (const auto& [group, key] : settings) {
    QDBusMessage call = QDBusMessage::createMethodCall(ColorScheme::portalService, ColorScheme::portalPath,
                                                       ColorScheme::settingsInterface, QStringLiteral("Read"));
    call << group << key;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    // Any error other than the two below skips just this setting: a portal that does not know the
    // accent colour may still answer for animations.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      apply(group, key, reply.arguments().first());
    } else if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
               reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
      break;  // no portal, or one that does not answer: the other read would only wait as well
    }
  }
}

QColor SettingsPortalAppearance::accentFromPortalValue(const QVariant& value) {
  const QVariant v = unwrapped(value);
  if (v.userType() != qMetaTypeId<QDBusArgument>()) return {};
  const auto argument = qvariant_cast<QDBusArgument>(v);
  // Checked before extraction, because the reads below expect exactly one structure of three
  // doubles.
  if (argument.currentSignature() != QLatin1String("(ddd)")) return {};
  double red = -1, green = -1, blue = -1;
  argument.beginStructure();
  argument >> red >> green >> blue;
  argument.endStructure();
  // A NaN fails both comparisons and so counts as out of range.
  const auto inRange = [](double c) { return c >= 0.0 && c <= 1.0; };
  if (!inRange(red) || !inRange(green) || !inRange(blue)) return {};
  return QColor::fromRgbF(float(red), float(green), float(blue));
}

std::optional<bool> SettingsPortalAppearance::animationsFromPortalValue(const QVariant& value) {
  const QVariant v = unwrapped(value);
  if (v.userType() != QMetaType::Bool) return std::nullopt;
  return v.toBool();
}

void SettingsPortalAppearance::apply(const QString& group, const QString& key, const QVariant& value) {
  if (group == ColorScheme::appearanceNamespace && key == accentKey) {
    appearance_.setAccentColor(accentFromPortalValue(value));
  } else if (group == interfaceGroup && key == animationsKey) {
    // The sense is inverted: animations false gives reduce motion true, while a value that is not
    // a boolean counts as true and gives false.
    appearance_.setReduceMotion(!animationsFromPortalValue(value).value_or(true));
  }
}

void SettingsPortalAppearance::portalSettingChanged(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  if (arguments.size() < 3) return;
  apply(arguments[0].toString(), arguments[1].toString(), arguments[2]);
}
