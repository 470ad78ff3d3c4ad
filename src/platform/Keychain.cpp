#include "platform/Keychain.h"

#include "platform/linux/freedesktop/SecretServiceKeychain.h"

namespace {
std::shared_ptr<Keychain>& sharedSlot() {
  static std::shared_ptr<Keychain> slot;
  return slot;
}
}  // namespace

Keychain& Keychain::shared() {
  auto& slot = sharedSlot();
  if (!slot) slot = std::make_shared<SecretServiceKeychain>();
  return *slot;
}

void Keychain::setShared(std::shared_ptr<Keychain> keychain) { sharedSlot() = std::move(keychain); }
