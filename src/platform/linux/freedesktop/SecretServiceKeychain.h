#pragma once
// Generic passwords in the Secret Service through QtKeychain, the insecure
// fallback off; every call gives up after timeoutMs.
#include "platform/Keychain.h"

class SecretServiceKeychain : public Keychain {
 public:
  explicit SecretServiceKeychain(int timeoutMs = 3000) : timeoutMs_(timeoutMs) {}
  OSStatus add(const QString& service, const QString& account, const QByteArray& secret) override;
  KeychainReadResult copyMatching(const QString& service, const QString& account) override;
  OSStatus remove(const QString& service, const QString& account) override;

 private:
  int timeoutMs_;
};
