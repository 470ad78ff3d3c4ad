// The private copies of history databases in the private runtime folder: a read's
// copy carries its process and is locked while it lasts; leftovers of runs
// that are gone are removed, copies of running processes stay.
#include "HistoryDatabases.h"
#include "suggestions/BrowserHistoryCopies.h"
#include "suggestions/BrowserHistoryReader.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace HistoryDatabases;

namespace {

// True when another holder has the folder locked.
bool isLocked(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return locked;
}

// A process id no process has: ids stay below the kernel's maximum.
qint64 goneProcess() {
  QFile max(QStringLiteral("/proc/sys/kernel/pid_max"));
  if (!max.open(QIODevice::ReadOnly)) return 0;
  return max.readAll().trimmed().toLongLong();
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name);
}

}  // namespace

class TestBrowserHistoryCopies : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    const QString runtime = dir_.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    QVERIFY(goneProcess() > 0);
  }

  // The copy is made in the program's private runtime folder: the session's,
  // or without one the private data folder, never Qt's stand-in below the
  // shared temporary folder, which is on disk.
  void aReadsCopyIsNamedForItsProcessAndLocked_data() {
    QTest::addColumn<bool>("sessionRuntimeFolder");
    QTest::newRow("the session's runtime folder") << true;
    QTest::newRow("no runtime folder: the data folder") << false;
  }
  void aReadsCopyIsNamedForItsProcessAndLocked() {
    QFETCH(bool, sessionRuntimeFolder);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), tmp = qgetenv("TMPDIR"), dataHome = qgetenv("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] {
      qputenv("XDG_RUNTIME_DIR", runtime);
      tmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmp);
      dataHome.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", dataHome);
    });
    QTemporaryDir place;
    const QString shared = place.filePath(QStringLiteral("shared-tmp"));
    QVERIFY(QDir().mkpath(shared));
    qputenv("TMPDIR", QFile::encodeName(shared));
    QString expected = QFile::decodeName(runtime) + QStringLiteral("/kelvo");
    if (!sessionRuntimeFolder) {
      qunsetenv("XDG_RUNTIME_DIR");
      qputenv("XDG_DATA_HOME", QFile::encodeName(place.filePath(QStringLiteral("data"))));
      expected = place.filePath(QStringLiteral("data/kelvo"));
    }
    const QString f = place.filePath(QStringLiteral("profile"));
    QVERIFY(QDir().mkpath(f));
    writeChromium(f + "/History", {{"https://example.com/", QDateTime::currentDateTimeUtc().addDays(-1)}});
    const QString copies = BrowserHistoryReader::copiesFolder();
    QCOMPARE(copies, expected);
    QCOMPARE(QFileInfo(copies).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QStringList during;
    bool lockedDuring = false;
    int sweptDuring = -1;
    BrowserHistoryReadControl control(5);
    BrowserHistoryReader::withReadOnlySnapshot(f + "/History", control, [&](sqlite3*, BrowserHistoryReadControl&) {
      during = entries(copies);
      if (during.size() == 1) lockedDuring = isLocked(QDir(copies).filePath(during.first()));
      sweptDuring = BrowserHistoryReader::removeLeftoverCopies();
      return BrowserHistoryReader::Rows{};
    });
    QCOMPARE(during.size(), 1);
    QVERIFY2(during.first().startsWith(BrowserHistoryCopyFolder::namePrefix(QCoreApplication::applicationPid())),
             qPrintable(during.first()));
    QVERIFY(lockedDuring);
    QCOMPARE(sweptDuring, 0);
    QCOMPARE(entries(copies), QStringList());
    QCOMPARE(entries(shared), QStringList());
  }

  void leftoversOfEndedRunsGo_data() {
    QTest::addColumn<QString>("owner");  // "gone", "running" (another process), "self", "none" (an older name)
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("olderThanOwner");  // last changed an hour before its named process started
    QTest::addColumn<bool>("removed");
    QTest::newRow("a crashed run's copy") << "gone" << false << false << true;
    QTest::newRow("a copy of an older version") << "none" << false << false << true;
    QTest::newRow("a running process's copy") << "running" << true << false << false;
    // Just made, not yet locked; or the process runs elsewhere (another pid namespace).
    QTest::newRow("a running process's copy before its lock") << "running" << false << false << false;
    QTest::newRow("a locked copy of a process not seen here") << "gone" << true << false << false;
    QTest::newRow("this process's own copy") << "self" << false << false << false;
    // Its run crashed, and its process id went to a process started since.
    QTest::newRow("a crashed run's copy, its id taken since") << "running" << false << true << true;
    QTest::newRow("a locked copy, its id taken since") << "running" << true << true << false;
  }
  void leftoversOfEndedRunsGo() {
    QFETCH(QString, owner);
    QFETCH(bool, locked);
    QFETCH(bool, olderThanOwner);
    QFETCH(bool, removed);
    QTemporaryDir copies;
    QProcess running;
    qint64 pid = 0;
    if (owner == QLatin1String("running")) {
      running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
      QVERIFY(running.waitForStarted());
      pid = running.processId();
    } else if (owner == QLatin1String("gone")) {
      pid = goneProcess();
    } else if (owner == QLatin1String("self")) {
      pid = QCoreApplication::applicationPid();
    }
    const QString name = pid ? BrowserHistoryCopyFolder::namePrefix(pid) + "a1B2c3" : QStringLiteral("history-a1B2c3");
    const QString copy = copies.filePath(name);
    QVERIFY(QDir().mkpath(copy + "/deeper"));
    QFile database(copy + "/History");
    QVERIFY(database.open(QIODevice::WriteOnly));
    database.write(QByteArray(4096, 'x'));
    database.close();
    if (olderThanOwner) {
      const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
      QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), anHourAgo, 0), 0);
    }
    int lock = -1;
    if (locked) {
      lock = ::open(QFile::encodeName(copy).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0);
    }
    // Not copies: another folder of the program's, a file and a link by a copy's name.
    QVERIFY(QDir().mkpath(copies.filePath("kept")));
    QFile file(copies.filePath("history-file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), copies.filePath("history-1-link")));

    QCOMPARE(BrowserHistoryCopyFolder::removeLeftovers(copies.path()), removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(copy), !removed);
    QCOMPARE(entries(copies.path()).size(), removed ? 3 : 4);
    QVERIFY(QFileInfo(elsewhere.path()).isDir());
    if (lock >= 0) ::close(lock);
    if (running.state() != QProcess::NotRunning) {
      running.kill();
      running.waitForFinished();
    }
  }

  void noCopiesFolderIsNotMade() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QDir(runtime + "/kelvo").removeRecursively();
    QCOMPARE(BrowserHistoryReader::removeLeftoverCopies(), 0);
    QVERIFY(!QFileInfo::exists(runtime + "/kelvo"));
  }
};

QTEST_GUILESS_MAIN(TestBrowserHistoryCopies)
#include "tst_browserhistorycopies.moc"
