#pragma once
// Generic passwords in the Secret Service or in KWallet, spoken to over the
// session bus here (never in the clear on disk; to the Secret Service through
// an encrypted session wherever it offers one); every call gives up after
// timeoutMs with ioError. Which of the two keeps secrets is decided once, as
// the keyring library of earlier versions (QtKeychain) decided it so that what
// it kept is found, and kept for the process: every call is made to that store
// alone, and a keyring beside it is never asked anything. No call ever
// prompts: the store is asked first whether the call can go ahead without
// one (the Secret Service whether the item, or for a write the default
// collection, is locked; kwalletd whether its wallet is enabled, open and lets
// this application in without asking), and one that would need an unlock, a
// new collection or a prompt fails with interactionNotAllowed. notAvailable
// means that no keyring runs at all (or KWallet is turned off); one that runs
// but fails, answers late or answers oddly gives ioError.
// An item added with a text gets it as its Label and a "description" attribute.
// Every call runs on one keychain thread kept for the process: the synchronous calls block until it
// answers, so no nested event loop ever runs on the calling thread; the
// asynchronous ones return at once and answer later on the calling thread.
#include "platform/Keychain.h"

class QObject;

class SecretServiceKeychain : public Keychain {
 public:
  explicit SecretServiceKeychain(int timeoutMs = 3000) : timeoutMs_(timeoutMs) {}
  OSStatus add(const QString& service, const QString& account, const QByteArray& secret,
               const KeychainItemText& text = {}) override;
  KeychainReadResult copyMatching(const QString& service, const QString& account) override;
  // The Secret Service stores an item over one with the same attributes in one
  // call (its replace flag), so the old secret stays until the new one is in.
  OSStatus replace(const QString& service, const QString& account, const QByteArray& secret) override;
  OSStatus remove(const QString& service, const QString& account) override;
  void copyMatchingAsync(const QString& service, const QString& account, ReadAnswer answer) override;
  void addAsync(const QString& service, const QString& account, const QByteArray& secret, StatusAnswer answer,
                const KeychainItemText& text = {}) override;
  void replaceAsync(const QString& service, const QString& account, const QByteArray& secret,
                    StatusAnswer answer) override;
  void removeAsync(const QString& service, const QString& account, StatusAnswer answer) override;

  // Calls `appeared` each time a Secret Service takes its name on the session
  // bus (a keyring started after the program), for as long as `context` lives.
  static void whenServiceAppears(QObject* context, std::function<void()> appeared);

 private:
  OSStatus write(const QString& service, const QString& account, const QByteArray& secret,
                 const KeychainItemText& text = {});
  int timeoutMs_;
};
