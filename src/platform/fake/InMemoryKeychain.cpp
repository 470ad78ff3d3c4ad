#include "platform/fake/InMemoryKeychain.h"

namespace {
QString itemKey(const QString& service, const QString& account) { return service + QChar(0x1F) + account; }
}  // namespace

OSStatus InMemoryKeychain::add(const QString& service, const QString& account, const QByteArray& secret,
                               const KeychainItemText& text) {
  ++addCalls;
  lastAddedText = text;
  if (failAdd) return *failAdd;
  const QString key = itemKey(service, account);
  if (items_.contains(key)) return KeychainStatus::duplicateItem;
  items_.insert(key, secret);
  return KeychainStatus::success;
}

KeychainReadResult InMemoryKeychain::copyMatching(const QString& service, const QString& account) {
  ++copyCalls;
  if (failCopy) return {*failCopy, {}};
  const QString key = itemKey(service, account);
  if (!items_.contains(key)) return {KeychainStatus::itemNotFound, {}};
  return {KeychainStatus::success, items_.value(key)};
}

OSStatus InMemoryKeychain::replace(const QString& service, const QString& account, const QByteArray& secret) {
  ++replaceCalls;
  if (failCopy) return *failCopy;
  const QString key = itemKey(service, account);
  if (!items_.contains(key)) return KeychainStatus::itemNotFound;
  if (failAdd) return *failAdd;
  items_.insert(key, secret);
  return KeychainStatus::success;
}

OSStatus InMemoryKeychain::remove(const QString& service, const QString& account) {
  ++removeCalls;
  if (failRemove) return *failRemove;
  return items_.remove(itemKey(service, account)) > 0 ? KeychainStatus::success : KeychainStatus::itemNotFound;
}
