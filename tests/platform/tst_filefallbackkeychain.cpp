// The recovery key's keychain: the Secret Service whenever it answers, a private
// file where none does, and never the same item in both places.
#include "platform/linux/FileFallbackKeychain.h"
#include "platform/fake/InMemoryKeychain.h"
#include "platform/fake/SystemLogCapture.h"
#include "platform/SystemLog.h"

#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kService = QStringLiteral("com.kelvo.app.session-recovery");
const QString kAccount = QStringLiteral("snapshot-mac.v1");
const QString kLogged = QStringLiteral("Kelvo keeps its session recovery key in a private file because no Secret Service answered.");

mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}
}  // namespace

class FileFallbackKeychainTest : public QObject {
  Q_OBJECT
 private slots:
  void withoutASecretServiceTheKeyIsAPrivateFile_data() {
    QTest::addColumn<bool>("async");
    QTest::newRow("synchronous") << false;
    QTest::newRow("asynchronous") << true;
  }
  void withoutASecretServiceTheKeyIsAPrivateFile() {
    QFETCH(bool, async);
    QTemporaryDir dir;
    const QString folder = dir.filePath("share/kelvo");
    InMemoryKeychain none;
    none.failCopy = KeychainStatus::notAvailable;
    none.failAdd = KeychainStatus::notAvailable;
    SystemLog::Capture log;
    FileFallbackKeychain keychain(none, folder);

    const auto read = [&] {
      KeychainReadResult out;
      if (async) keychain.copyMatchingAsync(kService, kAccount, [&](KeychainReadResult r) { out = r; });
      else out = keychain.copyMatching(kService, kAccount);
      return out;
    };
    const auto add = [&](const QByteArray& secret) {
      OSStatus out = KeychainStatus::param;
      if (async) keychain.addAsync(kService, kAccount, secret, [&](OSStatus s) { out = s; });
      else out = keychain.add(kService, kAccount, secret);
      return out;
    };
    QCOMPARE(read().status, KeychainStatus::itemNotFound);
    QCOMPARE(add(QByteArray(32, 'a')), KeychainStatus::success);
    QCOMPARE(add(QByteArray(32, 'b')), KeychainStatus::duplicateItem);
    QCOMPARE(read().data, QByteArray(32, 'a'));
    const QString file = keychain.filePath(kService, kAccount);
    QCOMPARE(modeOf(file), mode_t(0600));
    QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(log.count(kLogged), 1);

    // The next run reads it, and says so once.
    SystemLog::Capture nextLog;
    FileFallbackKeychain next(none, folder);
    QCOMPARE(next.copyMatching(kService, kAccount).data, QByteArray(32, 'a'));
    QCOMPARE(next.copyMatching(kService, kAccount).data, QByteArray(32, 'a'));
    QCOMPARE(nextLog.count(kLogged), 1);
  }

  // One place holds the key; it is used there and not copied to the other.
  void aKeyIsUsedWhereItIsFound() {
    QTemporaryDir dir;
    InMemoryKeychain secretService;
    FileFallbackKeychain keychain(secretService, dir.path());
    QCOMPARE(keychain.add(kService, kAccount, QByteArray(32, 's')), KeychainStatus::success);
    QVERIFY(secretService.contains(kService, kAccount));
    QVERIFY(!QFile::exists(keychain.filePath(kService, kAccount)));
    QCOMPARE(keychain.copyMatching(kService, kAccount).data, QByteArray(32, 's'));

    // A key kept in a file while no Secret Service answered stays there once one does.
    InMemoryKeychain laterService;
    FileFallbackKeychain later(laterService, dir.path());
    {
      QFile f(later.filePath(kService, kAccount));
      QVERIFY(f.open(QIODevice::WriteOnly));
      QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
      f.write(QByteArray(32, 'f'));
    }
    QCOMPARE(later.copyMatching(kService, kAccount).data, QByteArray(32, 'f'));
    QCOMPARE(later.add(kService, kAccount, QByteArray(32, 'x')), KeychainStatus::duplicateItem);
    QVERIFY(!laterService.contains(kService, kAccount));
  }

  // A locked collection, or a keyring that runs but fails or answers late, is
  // the keyring's answer: no file stands in for it, and no key is made in one.
  void aKeyringThatRunsIsNotBypassed_data() {
    QTest::addColumn<OSStatus>("status");
    QTest::newRow("locked") << KeychainStatus::interactionNotAllowed;
    QTest::newRow("failing or late") << KeychainStatus::ioError;
  }
  void aKeyringThatRunsIsNotBypassed() {
    QFETCH(OSStatus, status);
    QTemporaryDir dir;
    InMemoryKeychain keyring;
    keyring.failCopy = status;
    keyring.failAdd = status;
    FileFallbackKeychain keychain(keyring, dir.path());
    QCOMPARE(keychain.copyMatching(kService, kAccount).status, status);
    QCOMPARE(keychain.add(kService, kAccount, QByteArray(32, 'k')), status);
    std::optional<OSStatus> added;
    keychain.addAsync(kService, kAccount, QByteArray(32, 'k'), [&](OSStatus s) { added = s; });
    QCOMPARE(added, std::optional(status));
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  }

  // A key file that someone else could have put there or changed (another
  // owner, group or others may read or write it, a link) is not used: not
  // beside the keyring's key, not in its place, and a new key replaces it.
  void aKeyFileOthersCouldPlantIsNotUsed_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<bool>("link");
    QTest::newRow("readable by all") << 0644 << false << false;
    QTest::newRow("readable by its group") << 0640 << false << false;
    QTest::newRow("writable by its group") << 0620 << false << false;
    QTest::newRow("writable by all") << 0602 << false << false;
    QTest::newRow("another user's") << 0600 << true << false;
    QTest::newRow("a link to a private file") << 0600 << false << true;
  }
  void aKeyFileOthersCouldPlantIsNotUsed() {
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    QFETCH(bool, link);
    if (otherOwner && ::geteuid() != 0) QSKIP("giving a file to another user needs root");
    QTemporaryDir dir;
    const QByteArray planted(32, 'p');
    const auto plant = [&](const QString& path) {
      const QString target = link ? dir.filePath("elsewhere.key") : path;
      QFile f(target);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QCOMPARE(f.write(planted), planted.size());
      f.close();
      QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
      if (otherOwner) QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
      if (link) QVERIFY(QFile::link(target, path));
    };

    // Beside a key in the keyring.
    InMemoryKeychain keyring;
    FileFallbackKeychain beside(keyring, dir.path());
    QCOMPARE(beside.add(kService, kAccount, QByteArray(32, 'k')), KeychainStatus::success);
    plant(beside.filePath(kService, kAccount));
    QCOMPARE(beside.copyMatching(kService, kAccount).data, QByteArray(32, 'k'));
    QVERIFY(beside.copiesElsewhere(kService, kAccount).isEmpty());

    // Where no keyring runs.
    QTemporaryDir alone;
    InMemoryKeychain none;
    none.failCopy = KeychainStatus::notAvailable;
    none.failAdd = KeychainStatus::notAvailable;
    FileFallbackKeychain keychain(none, alone.path());
    const QString path = keychain.filePath(kService, kAccount);
    plant(path);
    QCOMPARE(keychain.copyMatching(kService, kAccount).status, KeychainStatus::itemNotFound);
    QVERIFY(keychain.copiesElsewhere(kService, kAccount).isEmpty());
    QCOMPARE(keychain.add(kService, kAccount, QByteArray(32, 'n')), KeychainStatus::success);
    QCOMPARE(keychain.copyMatching(kService, kAccount).data, QByteArray(32, 'n'));
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(modeOf(path), mode_t(0600));
  }
};

QTEST_GUILESS_MAIN(FileFallbackKeychainTest)
#include "tst_filefallbackkeychain.moc"
