#pragma once
// Items kept in the Secret Service whenever one answers, and in owner-only
// files of a private folder where none does (lighter desktops, headless runs).
// An item is looked for in the Secret Service first, then in its file; one
// found in either place is used there and never copied into the other. A file
// is made only where no keyring runs at all: one that runs but is locked, slow
// or failing is unavailable for now, never "no item".
//
// For secrets whose loss costs little and which must work without a Secret
// Service (the session recovery key); account secrets use the Secret Service only.
// A file counts only while it is the user's and no one else may read or write it.
#include "platform/Keychain.h"

class FileFallbackKeychain : public Keychain {
 public:
  FileFallbackKeychain(Keychain& primary, QString folder) : primary_(primary), folder_(std::move(folder)) {}

  OSStatus add(const QString& service, const QString& account, const QByteArray& secret,
               const KeychainItemText& text = {}) override;
  KeychainReadResult copyMatching(const QString& service, const QString& account) override;
  OSStatus replace(const QString& service, const QString& account, const QByteArray& secret) override;
  OSStatus remove(const QString& service, const QString& account) override;
  void copyMatchingAsync(const QString& service, const QString& account, ReadAnswer answer) override;
  void addAsync(const QString& service, const QString& account, const QByteArray& secret, StatusAnswer answer,
                const KeychainItemText& text = {}) override;
  // The file's secret, whichever place copyMatching answers from.
  QList<QByteArray> copiesElsewhere(const QString& service, const QString& account) override;
  // Removes the file: for use once the keyring holds the item.
  void removeCopiesElsewhere(const QString& service, const QString& account) override;

  // The item's file: the folder's "<hex of service>.<hex of account>.key".
  QString filePath(const QString& service, const QString& account) const;

 private:
  KeychainReadResult resolve(const QString& service, const QString& account, KeychainReadResult fromPrimary);
  OSStatus addToFile(const QString& service, const QString& account, const QByteArray& secret);
  OSStatus writeFile(const QString& path, const QByteArray& secret);
  KeychainReadResult readFile(const QString& service, const QString& account) const;
  bool holdsFile(const QString& service, const QString& account) const;
  void noteFileInUse();

  Keychain& primary_;
  QString folder_;
  bool primaryUnavailable_ = false;
  bool fileUseLogged_ = false;
};
