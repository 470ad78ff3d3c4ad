#include "platform/linux/freedesktop/ColorScheme.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

ColorScheme::Preference ColorScheme::fromPortalValue(const QVariant& value) {
  QVariant v = value;
  // Read answers the value wrapped in a variant, some portals wrap it twice.
  for (int depth = 0; depth < 4 && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
    v = qvariant_cast<QDBusVariant>(v).variant();
  if (v.userType() == qMetaTypeId<QDBusArgument>()) return Preference::noPreference;
  bool ok = false;
  const uint scheme = v.toUInt(&ok);
  if (!ok) return Preference::noPreference;
  switch (scheme) {
    case 1: return Preference::dark;
    case 2: return Preference::light;
    default: return Preference::noPreference;
  }
}

ColorScheme::Preference ColorScheme::desktopPreference(int timeoutMs) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return Preference::noPreference;
  QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                     QStringLiteral("Read"));
  call << appearanceNamespace << colorSchemeKey;
  const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return Preference::noPreference;
  return fromPortalValue(reply.arguments().first());
}
