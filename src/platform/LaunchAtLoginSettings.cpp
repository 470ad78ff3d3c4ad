#include "platform/LaunchAtLoginSettings.h"

namespace LaunchAtLoginSettings {

QString setEnabled(bool enabled, LoginItem& item) {
  const bool wasEnabled = item.status() == LoginItem::Status::enabled;
  QString error;
  if (enabled && !wasEnabled) error = item.registerItem();
  else if (!enabled && (wasEnabled || item.hasEntry())) error = item.unregisterItem();
  if (!error.isEmpty()) return error;
  if (enabled != isEnabled(item)) return QStringLiteral("The requested state was not applied.");
  return {};
}

}  // namespace LaunchAtLoginSettings
