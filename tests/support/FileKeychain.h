#pragma once
// A keychain kept in a private folder, so a test can carry a key from one
// process to the next. Tests only: the live program uses the Secret Service.
#include "platform/Keychain.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

class FileKeychain : public Keychain {
 public:
  explicit FileKeychain(QString folder) : folder_(std::move(folder)) { QDir().mkpath(folder_); }

  OSStatus add(const QString& service, const QString& account, const QByteArray& secret) override {
    if (QFile::exists(path(service, account))) return KeychainStatus::duplicateItem;
    QSaveFile f(path(service, account));
    if (!f.open(QIODevice::WriteOnly)) return KeychainStatus::notAvailable;
    f.write(secret);
    return f.commit() ? KeychainStatus::success : KeychainStatus::notAvailable;
  }
  KeychainReadResult copyMatching(const QString& service, const QString& account) override {
    QFile f(path(service, account));
    if (!f.exists()) return {KeychainStatus::itemNotFound, {}};
    if (!f.open(QIODevice::ReadOnly)) return {KeychainStatus::notAvailable, {}};
    return {KeychainStatus::success, f.readAll()};
  }
  OSStatus remove(const QString& service, const QString& account) override {
    return QFile::remove(path(service, account)) ? KeychainStatus::success : KeychainStatus::itemNotFound;
  }

 private:
  QString path(const QString& service, const QString& account) const {
    return folder_ + QLatin1Char('/') + QString::fromLatin1((service + QLatin1Char('|') + account).toUtf8().toHex());
  }
  QString folder_;
};
