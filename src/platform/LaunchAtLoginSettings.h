#pragma once
// The one writer of the open-at-login choice (the settings' General page and
// the onboarding's preferences step). The login item's status is the truth:
// a change counts only once the status shows it.
#include "platform/LoginItem.h"

#include <QString>

namespace LaunchAtLoginSettings {

// Empty when the item's status now matches `enabled`, else what went wrong.
// Turning it off removes any entry that exists, whatever status it reads as,
// so the program never opens at login against the user's choice.
QString setEnabled(bool enabled, LoginItem& item = LoginItem::shared());

inline bool isEnabled(const LoginItem& item = LoginItem::shared()) {
  return item.status() == LoginItem::Status::enabled;
}

}  // namespace LaunchAtLoginSettings
