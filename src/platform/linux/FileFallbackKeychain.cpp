#include "platform/linux/FileFallbackKeychain.h"

#include "platform/linux/PrivateFolder.h"
#include "platform/SystemLog.h"

#include <QFile>
#include <QSaveFile>

namespace {
// A key is a few dozen bytes; anything far larger is not ours.
constexpr qint64 kMaximumSize = 64 * 1024;
}  // namespace

QString FileFallbackKeychain::filePath(const QString& service, const QString& account) const {
  return folder_ + QLatin1Char('/') + QString::fromLatin1(service.toUtf8().toHex()) + QLatin1Char('.') +
         QString::fromLatin1(account.toUtf8().toHex()) + QStringLiteral(".key");
}

void FileFallbackKeychain::noteFileInUse() {
  if (fileUseLogged_) return;
  fileUseLogged_ = true;
  SystemLog::write(QStringLiteral(
      "Kelvo keeps its session recovery key in a private file because no Secret Service answered."));
}

KeychainReadResult FileFallbackKeychain::readFile(const QString& service, const QString& account) const {
  QFile file(filePath(service, account));
  if (!file.exists()) return {KeychainStatus::itemNotFound, {}};
  if (file.size() > kMaximumSize || !file.open(QIODevice::ReadOnly)) return {KeychainStatus::notAvailable, {}};
  return {KeychainStatus::success, file.readAll()};
}

KeychainReadResult FileFallbackKeychain::resolve(const QString& service, const QString& account,
                                                 KeychainReadResult fromPrimary) {
  if (fromPrimary.status == KeychainStatus::success) {
    primaryUnavailable_ = false;
    return fromPrimary;
  }
  // A locked collection, a refusal or a keyring that failed or did not answer
  // in time is the keyring's answer: it holds, and no file stands in for it.
  if (fromPrimary.status != KeychainStatus::itemNotFound && fromPrimary.status != KeychainStatus::notAvailable)
    return fromPrimary;
  primaryUnavailable_ = fromPrimary.status == KeychainStatus::notAvailable;
  const KeychainReadResult fromFile = readFile(service, account);
  if (fromFile.status == KeychainStatus::success) noteFileInUse();
  return fromFile;
}

OSStatus FileFallbackKeychain::addToFile(const QString& service, const QString& account, const QByteArray& secret) {
  const QString path = filePath(service, account);
  if (QFile::exists(path)) return KeychainStatus::duplicateItem;
  if (!PrivateFolder::ensure(folder_)) return KeychainStatus::notAvailable;
  return writeFile(path, secret);
}

// Written whole to a new file that then takes the name: an old secret stays until then.
OSStatus FileFallbackKeychain::writeFile(const QString& path, const QByteArray& secret) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return KeychainStatus::notAvailable;
  // Only the user may read it, from its first byte on.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(secret) != secret.size()) {
    file.cancelWriting();
    return KeychainStatus::notAvailable;
  }
  if (!file.commit()) return KeychainStatus::notAvailable;
  noteFileInUse();
  return KeychainStatus::success;
}

KeychainReadResult FileFallbackKeychain::copyMatching(const QString& service, const QString& account) {
  return resolve(service, account, primary_.copyMatching(service, account));
}

OSStatus FileFallbackKeychain::add(const QString& service, const QString& account, const QByteArray& secret,
                                   const KeychainItemText& text) {
  if (QFile::exists(filePath(service, account))) return KeychainStatus::duplicateItem;
  if (!primaryUnavailable_) {
    const OSStatus status = primary_.add(service, account, secret, text);
    if (status != KeychainStatus::notAvailable) return status;
    primaryUnavailable_ = true;
  }
  return addToFile(service, account, secret);
}

OSStatus FileFallbackKeychain::replace(const QString& service, const QString& account, const QByteArray& secret) {
  const QString path = filePath(service, account);
  if (QFile::exists(path)) return writeFile(path, secret);
  return primary_.replace(service, account, secret);
}

OSStatus FileFallbackKeychain::remove(const QString& service, const QString& account) {
  const OSStatus fromPrimary = primary_.remove(service, account);
  const bool fromFile = QFile::remove(filePath(service, account));
  return fromFile ? KeychainStatus::success : fromPrimary;
}

void FileFallbackKeychain::copyMatchingAsync(const QString& service, const QString& account, ReadAnswer answer) {
  primary_.copyMatchingAsync(service, account, [this, service, account, answer](KeychainReadResult fromPrimary) {
    answer(resolve(service, account, std::move(fromPrimary)));
  });
}

void FileFallbackKeychain::addAsync(const QString& service, const QString& account, const QByteArray& secret,
                                    StatusAnswer answer, const KeychainItemText& text) {
  if (QFile::exists(filePath(service, account))) return answer(KeychainStatus::duplicateItem);
  if (primaryUnavailable_) return answer(addToFile(service, account, secret));
  primary_.addAsync(
      service, account, secret,
      [this, service, account, secret, answer](OSStatus status) {
        if (status != KeychainStatus::notAvailable) return answer(status);
        primaryUnavailable_ = true;
        answer(addToFile(service, account, secret));
      },
      text);
}

QList<QByteArray> FileFallbackKeychain::copiesElsewhere(const QString& service, const QString& account) {
  const KeychainReadResult fromFile = readFile(service, account);
  if (fromFile.status != KeychainStatus::success) return {};
  return {fromFile.data};
}
