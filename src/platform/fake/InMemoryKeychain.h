#pragma once
#include "platform/Keychain.h"

#include <QHash>
#include <optional>

class InMemoryKeychain : public Keychain {
 public:
  OSStatus add(const QString& service, const QString& account, const QByteArray& secret,
               const KeychainItemText& text = {}) override;
  KeychainReadResult copyMatching(const QString& service, const QString& account) override;
  OSStatus replace(const QString& service, const QString& account, const QByteArray& secret) override;
  OSStatus remove(const QString& service, const QString& account) override;

  // Scripted failures: while set, the operation answers this status and changes
  // nothing. failAdd fails every write, a new item's or a replacement.
  std::optional<OSStatus> failAdd, failCopy, failRemove;
  KeychainItemText lastAddedText;
  int addCalls = 0, copyCalls = 0, removeCalls = 0, replaceCalls = 0;
  bool contains(const QString& service, const QString& account) const {
    return items_.contains(service + QChar(0x1F) + account);
  }

 private:
  QHash<QString, QByteArray> items_;
};
