#include "platform/linux/FileFallbackKeychain.h"

#include "platform/linux/PrivateFolder.h"
#include "platform/SystemLog.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Only a file of the user's that no one else may read or write is theirs: one
// planted by someone else, or left open to others, is not used, as if absent
// (a new key replaces it).
KeychainReadResult FileFallbackKeychain::readFile(const QString& service, const QString& account) const {
  const QByteArray path = QFile::encodeName(filePath(service, account));
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {errno == ENOENT || errno == ELOOP ? KeychainStatus::itemNotFound : KeychainStatus::notAvailable, {}};
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {KeychainStatus::notAvailable, {}};
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {KeychainStatus::notAvailable, {}};
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return {KeychainStatus::itemNotFound, {}};
  if (st.st_size > kMaximumSize) return {KeychainStatus::notAvailable, {}};
  return {KeychainStatus::success, file.readAll()};
}

bool FileFallbackKeychain::holdsFile(const QString& service, const QString& account) const {
  return readFile(service, account).status != KeychainStatus::itemNotFound;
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
  if (holdsFile(service, account)) return KeychainStatus::duplicateItem;
  if (!PrivateFolder::ensure(folder_)) return KeychainStatus::notAvailable;
  QFile::remove(path);  // one that is not used, which may not be ours to write over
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
  if (holdsFile(service, account)) return KeychainStatus::duplicateItem;
  if (!primaryUnavailable_) {
    const OSStatus status = primary_.add(service, account, secret, text);
    if (status != KeychainStatus::notAvailable) return status;
    primaryUnavailable_ = true;
  }
  return addToFile(service, account, secret);
}

OSStatus FileFallbackKeychain::replace(const QString& service, const QString& account, const QByteArray& secret) {
  if (holdsFile(service, account)) return writeFile(filePath(service, account), secret);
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
  if (holdsFile(service, account)) return answer(KeychainStatus::duplicateItem);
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

void FileFallbackKeychain::removeCopiesElsewhere(const QString& service, const QString& account) {
  QFile::remove(filePath(service, account));
}
