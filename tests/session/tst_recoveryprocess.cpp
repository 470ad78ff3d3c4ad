// A session survives the death of its process: one process runs a session and
// is killed with SIGKILL; the next one, on the same folder, resumes it. The
// machine has no Secret Service: the recovery key lives in a private file;
// or, in the keyring runs, GNOME Keyring on a session bus of the test's own.
#include "platform/linux/FileFallbackKeychain.h"
#include "platform/linux/freedesktop/SecretServiceKeychain.h"
#include "support/PrivateSessionBus.h"
#include "support/SessionFixture.h"
#include "support/TestKeyring.h"

#include <QRandomGenerator>
#include <QThread>

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
const char* kMode = "KELVO_RECOVERY_CHILD";
const char* kFolder = "KELVO_RECOVERY_FOLDER";
// Set: the live keychain over the session bus stands before the file.
const char* kKeyring = "KELVO_RECOVERY_KEYRING";
const QDateTime kStart(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// No Secret Service on the bus; in "slow" mode it takes its time to say so.
class NoSecretService : public InMemoryKeychain {
 public:
  explicit NoSecretService(bool slow) : slow_(slow) {
    failCopy = KeychainStatus::notAvailable;
    failAdd = KeychainStatus::notAvailable;
  }
  KeychainReadResult copyMatching(const QString& service, const QString& account) override {
    if (slow_) QThread::msleep(QRandomGenerator::global()->bounded(40));
    return InMemoryKeychain::copyMatching(service, account);
  }

 private:
  bool slow_;
};

// The child processes: "run" starts a session and waits to be killed;
// "resume" launches recovery 100 s after the run's last tick and reports.
int childMain() {
  const QByteArray mode = qgetenv(kMode);
  if (mode.isEmpty()) return -1;
  const QString folder = QString::fromLocal8Bit(qgetenv(kFolder));
  FileRecoverySnapshotStore store(folder + "/activeSessionSnapshot");
  NoSecretService none(mode == "resume-slow");
  SecretServiceKeychain live;
  const bool keyring = qEnvironmentVariableIsSet(kKeyring);
  FileFallbackKeychain keychain(keyring ? static_cast<Keychain&>(live) : none, folder + "/share/kelvo");
  Fixture f(std::nullopt, false);
  f.recoveryOverride = &store;
  f.keychainOverride = &keychain;
  if (mode == "run") {
    f.clock.setNow(kStart);
    f.make();
    if (!f.startQuick(1800)) return 2;
    f.clock.advance(5);
    // A keyring answers later: sealed once the key is in.
    if (!QTest::qWaitFor([&store] { return store.read().has_value(); }, 30000)) return 3;
    std::printf("running %lld\n", static_cast<long long>(f.manager->elapsedTimeSeconds()));
    std::fflush(stdout);
    for (;;) pause();  // until killed
  }
  f.clock.setNow(kStart.addSecs(5 + 100));
  f.make();
  f.manager->completeLaunchRecovery(f.clock.now());
  if (!QTest::qWaitFor([&f] { return !f.manager->isLaunchRecoveryPending(); }, 30000)) return 3;
  if (mode == "resume-slow") {
    // Runs on, as the program would, until it is killed: ticks for its first
    // 30 s only, so that twenty resumed runs together never reach the end of
    // the session (which rightly removes the snapshot).
    for (int second = 0;; ++second) {
      f.clock.advance(second < 30 ? 1 : 0);
      QThread::msleep(1);
    }
  }
  const char* state = f.manager->currentState() == Manager::State::active   ? "active"
                      : f.manager->currentState() == Manager::State::paused ? "paused"
                                                                            : "idle";
  std::printf("%s %lld %lld %s%s\n", state, static_cast<long long>(f.manager->elapsedTimeSeconds()),
              static_cast<long long>(f.manager->remainingTimeSeconds()), store.read() ? "stored" : "none",
              keyring && !QDir(folder + "/share/kelvo").isEmpty() ? " key-file" : "");
  return 0;
}

QString runChild(const QString& mode, const QString& folder, QProcess& child) {
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(kMode, mode);
  env.insert(kFolder, folder);
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {});
  return {};
}

QString resume(const QString& folder) {
  QProcess child;
  runChild("resume", folder, child);
  if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return "crashed";
  return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

// Runs a session in a child and kills it; answers the snapshot file's path.
QString runAndKill(const QString& folder) {
  QProcess child;
  runChild("run", folder, child);
  if (!child.waitForReadyRead(30000)) return {};
  const QString line = QString::fromUtf8(child.readLine()).trimmed();
  if (line != "running 5") return {};
  ::kill(pid_t(child.processId()), SIGKILL);
  child.waitForFinished(30000);
  return folder + "/activeSessionSnapshot";
}
}  // namespace

class RecoveryProcessTest : public QObject {
  Q_OBJECT
 private slots:
  void killedSessionResumesWithTheDowntimeCounted() {
    QTemporaryDir dir;
    const QString snapshot = runAndKill(dir.path());
    QVERIFY(!snapshot.isEmpty());
    QVERIFY(QFile::exists(snapshot));
    QCOMPARE(resume(dir.path()), QStringLiteral("active 105 1695 stored"));
  }

  // A kill anywhere in launch recovery (reading the key, opening, resuming,
  // sealing the resumed session) never loses the interrupted session.
  void killDuringLaunchRecoveryLosesNothing() {
    QTemporaryDir dir;
    QVERIFY(!runAndKill(dir.path()).isEmpty());
    for (int trial = 0; trial < 20; ++trial) {
      QProcess child;
      runChild("resume-slow", dir.path(), child);
      QVERIFY(child.waitForStarted(30000));
      child.waitForFinished(int(QRandomGenerator::global()->bounded(5, 120)));
      ::kill(pid_t(child.processId()), SIGKILL);
      QVERIFY(child.waitForFinished(30000));
      QVERIFY2(QFile::exists(dir.filePath("activeSessionSnapshot")), qPrintable(QString::number(trial)));
    }
    QVERIFY(resume(dir.path()).startsWith(QStringLiteral("active ")));
  }

  void damagedSnapshotFileIsDropped_data() {
    QTest::addColumn<int>("damage");
    QTest::newRow("truncated") << 0;
    QTest::newRow("one byte changed") << 1;
    QTest::newRow("empty") << 2;
  }
  void damagedSnapshotFileIsDropped() {
    QFETCH(int, damage);
    QTemporaryDir dir;
    const QString snapshot = runAndKill(dir.path());
    QVERIFY(!snapshot.isEmpty());
    QFile f(snapshot);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    if (damage == 0) bytes.truncate(bytes.size() / 2);
    if (damage == 1) bytes[bytes.size() / 2] = bytes[bytes.size() / 2] == 'A' ? 'B' : 'A';
    if (damage == 2) bytes.clear();
    f.resize(0);
    f.write(bytes);
    f.close();
    QCOMPARE(resume(dir.path()), QStringLiteral("idle 0 0 none"));
  }

  // Run 1 makes the key in the keyring; in run 2 the keyring holds its name
  // but answers nothing past the keychain's bound; in run 3 it answers again.
  // Run 2 is unavailable, not "no key": it makes no key of its own and keeps
  // the snapshot, and run 3 resumes the session under the keyring's key.
  void keyringThatAnswersLateLosesNothing() {
    if (!PrivateSessionBus::isAvailable()) QSKIP("dbus-daemon is needed");
    if (!TestKeyring::isAvailable()) QSKIP("gnome-keyring is needed");
    PrivateSessionBus bus;
    QVERIFY(bus.start());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    qputenv(kKeyring, "1");
    const auto cleanup = qScopeGuard([] { qunsetenv(kKeyring); });
    TestKeyring keyring;
    QVERIFY(keyring.start());
    QTemporaryDir dir;

    QVERIFY(!runAndKill(dir.path()).isEmpty());
    QCOMPARE(keyring.countItems(FocusSessionRecoveryKeychainPolicy::kService,
                                FocusSessionRecoveryKeychainPolicy::kAccount),
             std::optional(std::pair(1, 0)));
    keyring.freeze();
    QCOMPARE(resume(dir.path()), QStringLiteral("idle 0 0 stored"));
    keyring.thaw();
    QCOMPARE(resume(dir.path()), QStringLiteral("active 105 1695 stored"));
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (const int rc = childMain(); rc >= 0) return rc;
  RecoveryProcessTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_recoveryprocess.moc"
