#include "platform/linux/SqliteUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "platform/fake/SystemLogCapture.h"
#include "platform/linux/FileUserDefaults.h"

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/SystemLog.h"
#include "session/FocusHistoryManager.h"
#include "support/Unprivileged.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* kChildWriteForever = "KELVO_TEST_CHILD_SQLITE_WRITE_FOREVER";
// Writes "keep" = "me", says "written" and waits to be killed: its data stays in the journal.
const char* kChildWriteAndWait = "KELVO_TEST_CHILD_SQLITE_WRITE_AND_WAIT";
// Holds the database locked against every other connection until its input closes.
const char* kChildLock = "KELVO_TEST_CHILD_SQLITE_LOCK";

// Fails at once instead of waiting out a lock for seconds.
const SqliteUserDefaults::OpenPolicy kQuickOpen{2, 100, 10};

QVariantMap everyType() {
  return {
      {"data", QByteArray("\x00\x01\x02", 3)},
      {"emptyData", QByteArray()},
      {"string", QStringLiteral("héllo <&> \"x\"")},
      {"integer", qint64(1) << 40},
      {"negative", qint64(-7)},
      {"real", 3.25},
      {"boolean", true},
      {"false", false},
      {"date", QDateTime::fromMSecsSinceEpoch(1765000000500, Qt::UTC)},
      {"array", QVariantList{qint64(1), QStringLiteral("two"), QByteArray("3")}},
      {"dictionary", QVariantMap{{"k", QStringLiteral("v")}, {"n", QVariantMap{{"deep", 2.5}}}}},
  };
}

void compareEveryType(const UserDefaults& d) {
  QCOMPARE(d.data("data").value(), QByteArray("\x00\x01\x02", 3));
  QCOMPARE(d.data("emptyData").value(), QByteArray());
  QCOMPARE(d.string("string").value(), QStringLiteral("héllo <&> \"x\""));
  QCOMPARE(d.integer("integer").value(), qint64(1) << 40);
  QCOMPARE(d.integer("negative").value(), qint64(-7));
  QCOMPARE(d.real("real").value(), 3.25);
  QCOMPARE(d.boolean("boolean"), std::optional<bool>(true));
  QCOMPARE(d.boolean("false"), std::optional<bool>(false));
  QCOMPARE(d.date("date").value(), QDateTime::fromMSecsSinceEpoch(1765000000500, Qt::UTC));
  const QVariantList array = d.array("array").value();
  QCOMPARE(array.size(), 3);
  QCOMPARE(array[0].toLongLong(), 1);
  QCOMPARE(array[1].toString(), QStringLiteral("two"));
  QCOMPARE(array[2].toByteArray(), QByteArray("3"));
  const QVariantMap dict = d.dictionary("dictionary").value();
  QCOMPARE(dict.value("k").toString(), QStringLiteral("v"));
  QCOMPARE(dict.value("n").toMap().value("deep").toDouble(), 2.5);
}

QByteArray readRaw(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeRaw(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

int childMain() {
  if (const QByteArray path = qgetenv(kChildWriteAndWait); !path.isEmpty()) {
    ManualClock clock;
    SqliteUserDefaults defaults(QString::fromLocal8Bit(path), clock);
    defaults.set("keep", QStringLiteral("me"));
    if (!defaults.synchronize()) return 1;
    say("written");
    for (;;) ::pause();
  }
  if (const QByteArray path = qgetenv(kChildLock); !path.isEmpty()) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    if (sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM defaults;", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
      return 1;
    say("locked");
    while (std::fgetc(stdin) != EOF) {
    }
    sqlite3_close(db);
    return 0;
  }
  const QByteArray path = qgetenv(kChildWriteForever);
  if (path.isEmpty()) return -1;
  ManualClock clock;
  SqliteUserDefaults defaults(QString::fromLocal8Bit(path), clock);
  QByteArray big(256 * 1024, 'x');
  std::printf("writing\n");
  std::fflush(stdout);
  for (qint64 i = 0;; ++i) {
    big[0] = char('a' + i % 26);
    defaults.set("big", big);
    defaults.set("counter", i);
    defaults.set("counterCopy", i);
    defaults.synchronize();
  }
}
QProcess* startChild(const char* mode, const QString& db, const char* readyLine) {
  auto* child = new QProcess;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(mode, db);
  child->setProcessEnvironment(env);
  child->start(QCoreApplication::applicationFilePath(), {});
  if (!child->waitForReadyRead(30000) || child->readLine().trimmed() != readyLine) {
    child->kill();
    child->waitForFinished();
    delete child;
    return nullptr;
  }
  return child;
}

// Every file of a folder with its bytes.
QMap<QString, QByteArray> folderBytes(const QString& folder) {
  QMap<QString, QByteArray> out;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) out.insert(name, readRaw(folder + "/" + name));
  return out;
}

// Rows written as a later edition or a hand edit might leave them.
void insertRawRow(const QString& db, const QString& key, int type, const QByteArray& value) {
  sqlite3* handle = nullptr;
  QCOMPARE(sqlite3_open_v2(QFile::encodeName(db).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  QCOMPARE(sqlite3_prepare_v2(handle, "INSERT OR REPLACE INTO defaults (key, type, value) VALUES (?1, ?2, ?3)", -1,
                              &stmt, nullptr),
           SQLITE_OK);
  const QByteArray k = key.toUtf8();
  sqlite3_bind_text(stmt, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(stmt, 2, type);
  sqlite3_bind_blob(stmt, 3, value.constData(), int(value.size()), SQLITE_TRANSIENT);
  QCOMPARE(sqlite3_step(stmt), SQLITE_DONE);
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
}

void deleteRow(const QString& db, const QString& key) {
  sqlite3* handle = nullptr;
  QCOMPARE(sqlite3_open_v2(QFile::encodeName(db).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  const QByteArray sql = "DELETE FROM defaults WHERE key = '" + key.toUtf8() + "'";
  QCOMPARE(sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(handle);
}

// The file size limit of this process, lowered for a scope: writes past it fail as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() { lift(); }
  void lift() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

enum class OpenFailure { lockedThroughLaunch, fullDisk, journalOnlyAndLocked, notADatabase, damagedPage };

}  // namespace

Q_DECLARE_METATYPE(OpenFailure)

class TestSqliteUserDefaults : public QObject {
  Q_OBJECT
  // The runtime folder of this test, where copies of a database are read.
  QTemporaryDir runtime_;
  QString copies() const { return runtime_.filePath("kelvo"); }

 private slots:
  void initTestCase() {
    QVERIFY(runtime_.isValid());
    QVERIFY(QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    QCOMPARE(SqliteUserDefaults::copiesFolder(), copies());
  }

  // Settings kept by earlier editions come across whole, once.
  void propertyListFileIsImportedOnce() {
    QTemporaryDir dir;
    const QString plist = dir.filePath("kelvo/com.kelvo.app.plist");
    const QString db = dir.filePath("kelvo/com.kelvo.app.sqlite3");
    {
      FileUserDefaults old(plist);
      const auto values = everyType();
      for (auto it = values.cbegin(); it != values.cend(); ++it) old.set(it.key(), it.value());
      QVERIFY(old.synchronize());
    }
    const QByteArray oldBytes = readRaw(plist);
    ManualClock clock;
    SystemLog::Capture log;
    {
      SqliteUserDefaults d(db, clock, plist);
      compareEveryType(d);
      QCOMPARE(d.keys().size(), everyType().size());
    }
    QVERIFY(!QFile::exists(plist));
    QCOMPARE(readRaw(plist + ".imported"), oldBytes);
    QCOMPARE(log.count("Kelvo moved its settings into a new store; the old settings file was kept beside it."), 1);

    // A later start reads the database, even when a property-list file is back.
    QVERIFY(QFile::copy(plist + ".imported", plist));
    SqliteUserDefaults again(db, clock, plist);
    compareEveryType(again);
    QVERIFY(QFile::exists(plist));
  }

  void importedFileKeepsNoSecrets() {
    // An earlier edition's session tokens move on to the keychain; the copy
    // kept beside the store must not go on holding them.
    QTemporaryDir dir;
    const QString plist = dir.filePath("kelvo/com.kelvo.app.plist");
    const QString secretKey = SqliteUserDefaults::secretKeys().first();
    {
      FileUserDefaults old(plist);
      old.set(secretKey, QByteArray(R"({"accessToken":"a-secret","refreshToken":"r-secret"})"));
      old.set("presetCount", 3);
      QVERIFY(old.synchronize());
    }
    ManualClock clock;
    SqliteUserDefaults d(dir.filePath("kelvo/com.kelvo.app.sqlite3"), clock, plist);
    QVERIFY(d.contains(secretKey));  // for the account store to move on
    QVERIFY(!QFile::exists(plist));
    const auto kept = PropertyList::fromXml(readRaw(plist + ".imported"));
    QVERIFY(kept);
    QCOMPARE(kept->keys(), QStringList{"presetCount"});
    QCOMPARE(QFileInfo(plist + ".imported").permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  }

  void aRemovedSecretLeavesNoBytesOnDisk() {
    QTemporaryDir dir;
    const QString db = dir.filePath("com.kelvo.app.sqlite3");
    const QString secretKey = SqliteUserDefaults::secretKeys().first();
    const QByteArray token = "refresh-token-" + QByteArray(200, 'z');
    ManualClock clock;
    SqliteUserDefaults d(db, clock);
    d.set("presetCount", 3);
    d.set(secretKey, token);
    QVERIFY(d.synchronize());
    d.remove(secretKey);
    QVERIFY(d.synchronize());
    QVERIFY(!readRaw(db).contains("refresh-token-"));
    QVERIFY(!readRaw(db + "-wal").contains("refresh-token-"));
    QVERIFY(QFile::copy(db, db + "-reread"));
    SqliteUserDefaults reread(db + "-reread", clock);
    QCOMPARE(reread.integerValue("presetCount"), qint64(3));
  }

  void everyTypeSurvivesARestart() {
    QTemporaryDir dir;
    const QString db = dir.filePath("d.sqlite3");
    ManualClock clock;
    {
      SqliteUserDefaults d(db, clock);
      const auto values = everyType();
      for (auto it = values.cbegin(); it != values.cend(); ++it) d.set(it.key(), it.value());
      d.set("gone", 1);
      d.remove("gone");
    }
    SqliteUserDefaults d(db, clock);
    compareEveryType(d);
    QVERIFY(!d.contains("gone"));
    QCOMPARE(QFileInfo(db).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
  }

  // Data rows stay in the database until first asked for: such a row reads as
  // it is then, and one set or removed before that is never read back.
  void dataRowsAreReadWhenFirstAskedFor() {
    QTemporaryDir dir;
    const QString db = dir.filePath("d.sqlite3");
    ManualClock clock;
    {
      SqliteUserDefaults first(db, clock);
      for (const char* key : {"kept", "replaced", "removed", "changedOutside", "removedOutside"})
        first.set(key, QByteArray(key));
      first.set("number", 5);
    }
    SqliteUserDefaults d(db, clock);
    QStringList keys = d.keys();
    keys.sort();
    QCOMPARE(keys, QStringList({"changedOutside", "kept", "number", "removed", "removedOutside", "replaced"}));
    insertRawRow(db, "changedOutside", 2 /* string */, "after");
    deleteRow(db, "removedOutside");
    d.set("replaced", QByteArray("new"));
    d.remove("removed");
    QCOMPARE(d.data("kept"), std::optional<QByteArray>("kept"));
    QCOMPARE(d.string("changedOutside"), std::optional<QString>("after"));
    QVERIFY(!d.contains("removedOutside"));
    QCOMPARE(d.data("replaced"), std::optional<QByteArray>("new"));
    QVERIFY(!d.contains("removed"));
    QVERIFY(!d.keys().contains("removed"));
    QVERIFY(d.synchronize());
    SqliteUserDefaults again(db, clock);
    QCOMPARE(again.data("replaced"), std::optional<QByteArray>("new"));
    QVERIFY(!again.contains("removed"));
    QCOMPARE(again.data("kept"), std::optional<QByteArray>("kept"));
    QCOMPARE(again.integer("number"), std::optional<qint64>(5));
  }

  // Changes reach the disk together, one batch at most the interval after the
  // first of them, or at once when asked.
  void writesAreBatched() {
    QTemporaryDir dir;
    const QString db = dir.filePath("d.sqlite3");
    ManualClock clock;
    SqliteUserDefaults d(db, clock, {}, 10.0);
    const auto onDisk = [&](const QString& key) { return SqliteUserDefaults(db, clock).object(key); };
    d.set("a", 1);
    clock.advance(6);
    d.set("b", 2);
    QVERIFY(d.hasPendingBatch());
    QVERIFY(!onDisk("a").isValid());
    clock.advance(4);
    QVERIFY(!d.hasPendingBatch());
    QCOMPARE(onDisk("a").toLongLong(), 1);
    QCOMPARE(onDisk("b").toLongLong(), 2);
    QCOMPARE(clock.pendingTimerCount(), 0);  // nothing to write, nothing scheduled

    d.set("c", 3);
    QVERIFY(d.synchronize());
    QCOMPARE(onDisk("c").toLongLong(), 3);
    QCOMPARE(clock.pendingTimerCount(), 0);
  }

  // Owners of large values write them with the batch.
  void contributorsWriteWithTheBatch() {
    QTemporaryDir dir;
    ManualClock clock;
    SqliteUserDefaults d(dir.filePath("d.sqlite3"), clock, {}, 10.0);
    int pending = 0;
    const int token = d.addBatchContributor([&] {
      if (pending) d.set("total", pending);
    });
    pending = 5;
    d.set("other", 1);
    clock.advance(10);
    QCOMPARE(SqliteUserDefaults(dir.filePath("d.sqlite3"), clock).integer("total"), std::optional<qint64>(5));
    d.removeBatchContributor(token);
    pending = 6;
    QVERIFY(d.synchronize());
    QCOMPARE(d.integer("total"), std::optional<qint64>(5));
  }

  // Large data stored under two keys by one batch (a value and its backup) is
  // written once; each key still reads its own value after either changes.
  void dataSharedByTwoKeysKeepsEachValue() {
    QTemporaryDir dir;
    const QString db = dir.filePath("d.sqlite3");
    ManualClock clock;
    const QByteArray big(64 * 1024, 'a');
    {
      SqliteUserDefaults d(db, clock);
      d.set("value", big);
      d.set("value.backup", big);
      d.set("small", QByteArray("s"));
      d.set("small.backup", QByteArray("s"));
    }
    QVERIFY(QFileInfo(db).size() + QFileInfo(db + "-wal").size() < 2 * big.size());
    const QByteArray changed(64 * 1024, 'b');
    {
      SqliteUserDefaults d(db, clock);
      QCOMPARE(d.data("value").value(), big);
      QCOMPARE(d.data("value.backup").value(), big);
      QCOMPARE(d.data("small.backup").value(), QByteArray("s"));
      d.set("value", changed);
    }
    {
      SqliteUserDefaults d(db, clock);
      QCOMPARE(d.data("value").value(), changed);
      QCOMPARE(d.data("value.backup").value(), big);
      d.remove("value.backup");
      d.set("value.copy", changed);
    }
    {
      SqliteUserDefaults d(db, clock);
      QVERIFY(!d.contains("value.backup"));
      d.remove("value");
    }
    SqliteUserDefaults d(db, clock);
    QVERIFY(!d.contains("value"));
    QCOMPARE(d.data("value.copy").value(), changed);
  }

  void damagedDatabaseIsSetAside() {
    QTemporaryDir dir;
    const QString db = dir.filePath("d.sqlite3");
    writeRaw(db, "not a database, but the user's bytes");
    ManualClock clock;
    SystemLog::Capture log;
    {
      SqliteUserDefaults d(db, clock);
      QVERIFY(d.isWritable());
      QVERIFY(d.keys().isEmpty());
      d.set("fresh", 1);
    }
    QCOMPARE(readRaw(db + ".unreadable"), QByteArray("not a database, but the user's bytes"));
    QCOMPARE(SqliteUserDefaults(db, clock).integer("fresh"), std::optional<qint64>(1));
    QCOMPARE(log.count("Kelvo could not read its settings file; a copy was kept beside it."), 1);
  }

  // A killed writer leaves the last whole batch: no torn value, nothing older lost.
  void aKilledWriterNeverTearsABatch() {
    QTemporaryDir dir;
    const QString db = dir.filePath("d.sqlite3");
    ManualClock clock;
    {
      SqliteUserDefaults first(db, clock);
      first.set("keep", QStringLiteral("me"));
    }
    for (int trial = 0; trial < 3; ++trial) {
      QProcess child;
      auto env = QProcessEnvironment::systemEnvironment();
      env.insert(kChildWriteForever, db);
      child.setProcessEnvironment(env);
      child.start(QCoreApplication::applicationFilePath(), {});
      QVERIFY(child.waitForReadyRead(30000));
      for (int i = 0; i <= trial; ++i) child.waitForReadyRead(40);
      ::kill(pid_t(child.processId()), SIGKILL);
      QVERIFY(child.waitForFinished(30000));

      SqliteUserDefaults after(db, clock);
      QCOMPARE(after.string("keep").value(), QStringLiteral("me"));
      QCOMPARE(after.integer("counter"), after.integer("counterCopy"));
      QCOMPARE(after.data("big").value_or(QByteArray(256 * 1024, 'x')).size(), 256 * 1024);
      QVERIFY(!QFile::exists(db + ".unreadable"));
    }
  }

  // A database the user cannot read, in a folder the program may not change:
  // it is neither replaced nor made writable; this run keeps settings in memory.
  void unreadableDatabaseInAReadOnlyFolderIsLeftAlone() {
    KELVO_RUN_UNPRIVILEGED_IF_ROOT();
    QTemporaryDir dir;
    const QString folder = dir.filePath("kelvo");
    const QString db = folder + "/d.sqlite3";
    ManualClock clock;
    {
      SqliteUserDefaults first(dir.filePath("kelvo/d.sqlite3"), clock);
      first.set("keep", QStringLiteral("me"));
    }
    const QByteArray before = readRaw(db);
    QVERIFY(QFile::setPermissions(db, QFileDevice::WriteOwner));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0500) == 0);
    SystemLog::Capture log;
    {
      SqliteUserDefaults d(db, clock);
      QVERIFY(!d.isWritable());
      QVERIFY(d.keys().isEmpty());
      d.set("other", 1);
      QCOMPARE(d.integer("other"), std::optional<qint64>(1));
      QVERIFY(!d.synchronize());
    }
    QCOMPARE(log.count("Kelvo could not open its settings file; it was left as it is, and settings start empty and are "
                       "not saved in this run."),
             1);
    QCOMPARE(QFileInfo(folder).permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
    QVERIFY(QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(readRaw(db), before);
    QCOMPARE(SqliteUserDefaults(db, clock).string("keep"), std::optional<QString>(QStringLiteral("me")));
  }

  // A readable database in a folder the program may not change is read and
  // left as it is: nothing is written, the folder keeps its mode.
  void readableDatabaseInAReadOnlyFolderIsReadNotWritten() {
    KELVO_RUN_UNPRIVILEGED_IF_ROOT();
    QTemporaryDir dir;
    const QString folder = dir.filePath("kelvo");
    const QString db = folder + "/d.sqlite3";
    ManualClock clock;
    {
      SqliteUserDefaults first(db, clock);
      first.set("keep", QStringLiteral("me"));
    }
    const QByteArray before = readRaw(db);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0500) == 0);
    SystemLog::Capture log;
    {
      SqliteUserDefaults d(db, clock);
      QVERIFY(!d.isWritable());
      QCOMPARE(d.string("keep"), std::optional<QString>(QStringLiteral("me")));
      d.set("other", 1);
      QVERIFY(!d.synchronize());
    }
    QCOMPARE(log.lines(),
             QStringList{"Kelvo cannot write its settings file; settings are read from it but not saved in this run."});
    QCOMPARE(QFileInfo(folder).permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());
    QCOMPARE(readRaw(db), before);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
  }

  // The old property-list store follows the same rule.
  void unreadablePropertyListInAReadOnlyFolderIsLeftAlone() {
    KELVO_RUN_UNPRIVILEGED_IF_ROOT();
    QTemporaryDir dir;
    const QString folder = dir.filePath("kelvo");
    const QString path = folder + "/d.plist";
    QVERIFY(QDir().mkpath(folder));
    writeRaw(path, "<plist><dict><key>a</key>");
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0500) == 0);
    {
      FileUserDefaults d(path);
      QVERIFY(!d.isWritable());
      d.set("b", 2);
      QVERIFY(!d.synchronize());
    }
    QCOMPARE(QFileInfo(folder).permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());
    QCOMPARE(readRaw(path), QByteArray("<plist><dict><key>a</key>"));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
  }

  // A user's change is on disk a fraction of a second after it is made, however
  // far off the contributors' batch is; a contributor's request never delays it.
  // Read ahead of the store at launch: the asked keys only, what a killed
  // program left in the journal too, and nothing without a readable database.
  void peekReadsTheAskedKeysWithoutChangingAnything() {
    QTemporaryDir dir;
    const QString db = dir.filePath("d.sqlite3");
    QVERIFY(!SqliteUserDefaults::peek(db, {"keep"}));
    QVERIFY(!QFile::exists(db));

    std::unique_ptr<QProcess> writer(startChild(kChildWriteAndWait, db, "written"));
    QVERIFY(writer);
    ::kill(pid_t(writer->processId()), SIGKILL);
    QVERIFY(writer->waitForFinished(30000));
    QVERIFY(QFileInfo(db + "-wal").size() > 0);
    const auto peeked = SqliteUserDefaults::peek(db, {"keep", "absent"});
    QVERIFY(peeked);
    QCOMPARE(*peeked, (QVariantHash{{"keep", QStringLiteral("me")}}));
    {
      ManualClock clock;
      SqliteUserDefaults after(db, clock);
      QCOMPARE(after.string("keep").value(), QStringLiteral("me"));
      after.set("flag", true);
      after.set("version", 2);
    }
    QCOMPARE(SqliteUserDefaults::peek(db, {"flag", "version"}).value_or(QVariantHash()),
             (QVariantHash{{"flag", true}, {"version", qint64(2)}}));

    writeRaw(db, "not a database, but the user's bytes");
    QVERIFY(!SqliteUserDefaults::peek(db, {"flag"}));
    QCOMPARE(readRaw(db), QByteArray("not a database, but the user's bytes"));
  }

  void aChangeIsWrittenWithinTheChangeInterval() {
    QTemporaryDir dir;
    const QString db = dir.filePath("d.sqlite3");
    ManualClock clock;
    SqliteUserDefaults d(db, clock);
    const auto onDisk = [&](const QString& key) { return SqliteUserDefaults(db, clock).object(key); };
    qint64 focused = 0;
    d.addBatchContributor([&] {
      if (focused) d.set("focused", focused);
    });
    focused = 3;
    d.requestBatch(FocusHistoryManager::kPendingTimeWriteSeconds);
    clock.advance(1);
    QVERIFY(!onDisk("focused").isValid());
    d.set("preset", QStringLiteral("Deep work"));
    clock.advance(SqliteUserDefaults::kBatchInterval);
    QCOMPARE(onDisk("preset").toString(), QStringLiteral("Deep work"));
    QCOMPARE(onDisk("focused").toLongLong(), 3);  // the contributors write with every batch

    // A later request keeps an earlier batch; an earlier one brings it forward.
    focused = 4;
    d.set("theme", 1);
    d.requestBatch(FocusHistoryManager::kPendingTimeWriteSeconds);
    clock.advance(SqliteUserDefaults::kBatchInterval);
    QCOMPARE(onDisk("focused").toLongLong(), 4);
    focused = 5;
    d.requestBatch(FocusHistoryManager::kPendingTimeWriteSeconds);
    clock.advance(FocusHistoryManager::kPendingTimeWriteSeconds - 0.5);
    QCOMPARE(onDisk("focused").toLongLong(), 4);
    clock.advance(0.5);
    QCOMPARE(onDisk("focused").toLongLong(), 5);
    QCOMPARE(clock.pendingTimerCount(), 0);
  }

  // Only damage is set aside. A lock, a full disk or a journal that cannot be
  // opened where it lies leave every file as it was: the run reads what is
  // there, writes nothing and says that changes are not being kept.
  void openFailures_data() {
    QTest::addColumn<OpenFailure>("failure");
    QTest::addColumn<bool>("isDamage");
    QTest::newRow("locked by another process through launch") << OpenFailure::lockedThroughLaunch << false;
    QTest::newRow("full disk") << OpenFailure::fullDisk << false;
    QTest::newRow("data only in the journal after a kill, locked") << OpenFailure::journalOnlyAndLocked << false;
    QTest::newRow("not a database") << OpenFailure::notADatabase << true;
    QTest::newRow("damaged page") << OpenFailure::damagedPage << true;
  }
  void openFailures() {
    QFETCH(OpenFailure, failure);
    QFETCH(bool, isDamage);
    QTemporaryDir dir;
    const QString db = dir.filePath("d.sqlite3");
    ManualClock clock;
    std::unique_ptr<QProcess> child;
    if (failure == OpenFailure::journalOnlyAndLocked) {
      std::unique_ptr<QProcess> writer(startChild(kChildWriteAndWait, db, "written"));
      QVERIFY(writer);
      ::kill(pid_t(writer->processId()), SIGKILL);
      QVERIFY(writer->waitForFinished(30000));
      QVERIFY(QFileInfo(db + "-wal").size() > 0);
    } else {
      SqliteUserDefaults first(db, clock);
      first.set("keep", QStringLiteral("me"));
    }
    if (failure == OpenFailure::damagedPage) {
      QFile f(db);
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.size() >= 2 * 4096);
      f.seek(4096);  // the table's first page
      f.write(QByteArray(4096, '\xff'));
    }
    if (failure == OpenFailure::notADatabase) writeRaw(db, "not a database, but the user's bytes");
    if (failure == OpenFailure::lockedThroughLaunch || failure == OpenFailure::journalOnlyAndLocked) {
      child.reset(startChild(kChildLock, db, "locked"));
      QVERIFY(child);
    }
    const auto before = folderBytes(dir.path());
    SystemLog::Capture log;
    {
      std::optional<FileSizeLimit> full;
      if (failure == OpenFailure::fullDisk) full.emplace(0);
      SqliteUserDefaults d(db, clock, {}, SqliteUserDefaults::kBatchInterval, kQuickOpen);
      if (full) full->lift();
      if (isDamage) {
        QVERIFY(d.isSavingChanges());
        QVERIFY(d.keys().isEmpty());
      } else {
        QCOMPARE(d.string("keep"), std::optional<QString>(QStringLiteral("me")));
        QVERIFY(!d.isSavingChanges());
        d.set("other", 1);
        QCOMPARE(d.integer("other"), std::optional<qint64>(1));
        QVERIFY(!d.synchronize());
      }
    }
    const QString aside = db + ".unreadable";
    if (isDamage) {
      QCOMPARE(readRaw(aside), before.value("d.sqlite3"));
      QCOMPARE(log.count("Kelvo could not read its settings file; a copy was kept beside it."), 1);
      return;
    }
    QVERIFY(!QFileInfo::exists(aside));
    const auto after = folderBytes(dir.path());
    for (auto it = before.cbegin(); it != before.cend(); ++it) QCOMPARE(after.value(it.key()), it.value());
    if (child) {
      child->closeWriteChannel();
      QVERIFY(child->waitForFinished(30000));
    }
    QCOMPARE(log.lines(),
             QStringList{"Kelvo cannot write its settings file; settings are read from it but not saved in this run."});
    // Nothing was lost: a later launch reads it all.
    QCOMPARE(SqliteUserDefaults(db, clock).string("keep"), std::optional<QString>(QStringLiteral("me")));
  }

  // A database read from a copy (locked, with what a killed run wrote only in
  // its journal) is copied to the private runtime folder, never to the shared
  // temporary folder, and the copy is gone when the read ends. Without a
  // runtime folder of the session's, it goes to the private data folder. One
  // that a run ending mid-read left there goes at the next start; one that
  // another running program reads, and anything else there, stays.
  void aCopyIsReadInThePrivateRuntimeFolderAndRemoved_data() {
    QTest::addColumn<bool>("sessionRuntimeFolder");
    QTest::newRow("the session's runtime folder") << true;
    QTest::newRow("no runtime folder: the data folder") << false;
  }
  void aCopyIsReadInThePrivateRuntimeFolderAndRemoved() {
    QFETCH(bool, sessionRuntimeFolder);
    QTemporaryDir dir;
    const QString db = dir.filePath("d.sqlite3");
    const QByteArray tmp = qgetenv("TMPDIR"), dataHome = qgetenv("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] {
      tmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmp);
      dataHome.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", dataHome);
      qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    });
    QString copies = this->copies();
    const QString shared = dir.filePath("shared-tmp");
    if (sessionRuntimeFolder) {
      // Nothing can be made in the shared temporary folder.
      writeRaw(shared, "");
    } else {
      // One that could be used, and must not be: it is on disk, and shared.
      QVERIFY(QDir().mkpath(shared));
      qunsetenv("XDG_RUNTIME_DIR");
      qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
      copies = dir.filePath("data/kelvo");
    }
    qputenv("TMPDIR", QFile::encodeName(shared));
    QCOMPARE(SqliteUserDefaults::copiesFolder(), copies);
    std::unique_ptr<QProcess> writer(startChild(kChildWriteAndWait, db, "written"));
    QVERIFY(writer);
    ::kill(pid_t(writer->processId()), SIGKILL);
    QVERIFY(writer->waitForFinished(30000));
    std::unique_ptr<QProcess> locker(startChild(kChildLock, db, "locked"));
    QVERIFY(locker);
    const auto before = folderBytes(dir.path());
    {
      ManualClock clock;
      SqliteUserDefaults d(db, clock, {}, SqliteUserDefaults::kBatchInterval, kQuickOpen);
      QVERIFY(!d.isWritable());
      QCOMPARE(d.string("keep"), std::optional<QString>(QStringLiteral("me")));
    }
    QCOMPARE(folderBytes(dir.path()), before);
    locker->closeWriteChannel();
    QVERIFY(locker->waitForFinished(30000));
    struct stat folder {};
    QVERIFY(::stat(QFile::encodeName(copies).constData(), &folder) == 0);
    QCOMPARE(folder.st_mode & 0777, 0700u);
    QCOMPARE(QDir(copies).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    if (!sessionRuntimeFolder) QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // Left by an older edition (no process in its name) and by a crashed run;
    // one that a running program (another user of the settings) reads is locked.
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    QVERIFY(pidMax.open(QIODevice::ReadOnly));
    const QString gone = QString::fromLatin1(pidMax.readAll().trimmed());  // ids stay below it
    QProcess reader;
    reader.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(reader.waitForStarted());
    const QString held = QStringLiteral("settings-%1-Ij56Kl").arg(reader.processId());
    for (const QString& name : {QStringLiteral("settings-Ab12Cd"), "settings-" + gone + "-Ef34Gh", held}) {
      const QString left = copies + u'/' + name;
      QVERIFY(QDir().mkpath(left));
      QVERIFY(QFile::copy(db, left + "/copy.sqlite3"));
      writeRaw(left + "/copy.sqlite3-wal", "the journal");
    }
    const int lock = ::open(QFile::encodeName(copies + u'/' + held).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0);
    writeRaw(copies + "/hidden-apps.json", "[]");
    SqliteUserDefaults::removeLeftoverCopies();
    QCOMPARE(QDir(copies).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
             (QStringList{"hidden-apps.json", held}));
    QCOMPARE(readRaw(copies + u'/' + held + "/copy.sqlite3-wal"), QByteArray("the journal"));
    ::close(lock);
    reader.kill();
    reader.waitForFinished();
    QDir(copies + u'/' + held).removeRecursively();
    QFile::remove(copies + "/hidden-apps.json");
  }

  // A store whose lock could not be taken (another program may write it) is
  // read and never written, made or changed in this run, which says so once.
  void aStoreOpenedReadOnlyIsReadNotWritten_data() {
    QTest::addColumn<bool>("stored");
    QTest::newRow("a stored database") << true;
    QTest::newRow("no database yet") << false;
  }
  void aStoreOpenedReadOnlyIsReadNotWritten() {
    QFETCH(bool, stored);
    QTemporaryDir dir;
    const QString folder = dir.filePath("kelvo");
    const QString db = folder + "/d.sqlite3";
    ManualClock clock;
    if (stored) {
      SqliteUserDefaults first(db, clock);
      first.set("keep", QStringLiteral("me"));
    }
    const auto before = folderBytes(folder);
    SystemLog::Capture log;
    {
      SqliteUserDefaults::OpenPolicy readOnly;
      readOnly.readOnly = true;
      SqliteUserDefaults d(db, clock, {}, SqliteUserDefaults::kBatchInterval, readOnly);
      QVERIFY(!d.isWritable());
      QVERIFY(!d.isSavingChanges());
      QCOMPARE(d.string("keep"), stored ? std::optional<QString>(QStringLiteral("me")) : std::nullopt);
      d.set("other", 1);
      QCOMPARE(d.integer("other"), std::optional<qint64>(1));
      QVERIFY(!d.synchronize());
    }
    QCOMPARE(log.lines(), QStringList{"Kelvo could not lock its settings file; settings are not saved in this run."});
    QCOMPARE(QFileInfo::exists(folder), stored);
    QCOMPARE(folderBytes(folder), before);
  }

  // A store read from a copy (its writer holds the database's lock) reads one
  // moment's state: the writer folding its journal into the database between
  // the reads of the two files loses nothing the journal held.
  void aCopyIsOneMomentsState() {
    QTemporaryDir dir;
    const QString db = dir.filePath("d.sqlite3");
    ManualClock clock;
    {
      SqliteUserDefaults first(db, clock);
      first.set("seed", QStringLiteral("me"));
    }
    // The writer keeps its lock, and its journal until it is told to fold it in.
    sqlite3* writer = nullptr;
    const auto closeWriter = qScopeGuard([&] { sqlite3_close(writer); });
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(db).constData(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(writer,
                          "PRAGMA locking_mode=EXCLUSIVE; PRAGMA wal_autocheckpoint=0;"
                          "INSERT INTO defaults SELECT 'keep', type, value FROM defaults WHERE key = 'seed'",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    QVERIFY(QFileInfo(db + "-wal").size() > 0);
    int folds = 0;
    SqliteUserDefaults::setBetweenCopyReadsForTesting([&] {
      if (folds++ == 0) QCOMPARE(sqlite3_exec(writer, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    });
    const auto unhook = qScopeGuard([] { SqliteUserDefaults::setBetweenCopyReadsForTesting({}); });
    SqliteUserDefaults::OpenPolicy readOnly;
    readOnly.readOnly = true;
    SqliteUserDefaults d(db, clock, {}, SqliteUserDefaults::kBatchInterval, readOnly);
    QVERIFY(folds > 0);
    QCOMPARE(QFileInfo(db + "-wal").size(), 0);
    QCOMPARE(d.string("keep"), std::optional<QString>(QStringLiteral("me")));
    QCOMPARE(d.string("seed"), std::optional<QString>(QStringLiteral("me")));
  }

  // A batch that cannot be written (the disk filled up) keeps its changes and
  // says that changes are not being kept, once, until a batch gets through.
  void aFailedBatchIsToldAndTriedAgain() {
    QTemporaryDir dir;
    const QString db = dir.filePath("d.sqlite3");
    ManualClock clock;
    SqliteUserDefaults d(db, clock);
    int told = 0;
    d.addSavingObserver([&] { ++told; });
    SystemLog::Capture log;
    {
      FileSizeLimit full(0);
      d.set("a", 1);
      QVERIFY(!d.synchronize());
      d.set("b", 2);
      QVERIFY(!d.synchronize());
    }
    QVERIFY(!d.isSavingChanges());
    QCOMPARE(told, 1);
    QCOMPARE(log.count("Kelvo could not save its settings file; changes are kept until a later save succeeds."), 1);
    clock.advance(SqliteUserDefaults::kRetryInterval);
    QVERIFY(d.isSavingChanges());
    QCOMPARE(told, 2);
    SqliteUserDefaults again(db, clock);
    QCOMPARE(again.integer("a"), std::optional<qint64>(1));
    QCOMPARE(again.integer("b"), std::optional<qint64>(2));
  }

  // A row the store cannot decode is not absent to its owner: the focus history
  // finds it unreadable, keeps it and refuses to write over it.
  void anUndecodableRowReadsAsUnreadable() {
    QTemporaryDir dir;
    const QString db = dir.filePath("d.sqlite3");
    ManualClock clock;
    { SqliteUserDefaults first(db, clock); first.set("other", 1); }
    const QByteArray damaged("<plist><dict><key>2026-03-02</key><integer>36");
    insertRawRow(db, FocusHistoryManager::userDefaultsKey, 8 /* dictionary */, damaged);
    insertRawRow(db, RecoverableDefaults::backupKey(FocusHistoryManager::userDefaultsKey), 99 /* unknown */, damaged);
    {
      SqliteUserDefaults d(db, clock);
      QVERIFY(d.contains(FocusHistoryManager::userDefaultsKey));
      NotificationCenter center;
      SystemLog::Capture log;
      FocusHistoryManager history(d, center, clock, Calendar::current());
      QVERIFY(!history.dailyHistoryAllowsWrites());
      QVERIFY(history.hasUnrecoverablePersistenceError());
      history.addFocusedTime(60, clock.now());
      QVERIFY(d.synchronize());
      QVERIFY(d.contains(RecoverableDefaults::quarantineKey(FocusHistoryManager::userDefaultsKey)));
    }
    SqliteUserDefaults after(db, clock);
    QCOMPARE(after.data(FocusHistoryManager::userDefaultsKey), std::optional<QByteArray>(damaged));
    QCOMPARE(after.data(RecoverableDefaults::backupKey(FocusHistoryManager::userDefaultsKey)),
             std::optional<QByteArray>(damaged));
  }

  // A folder the program makes is private; one that exists keeps its mode.
  void onlyFoldersItMadeAreMadePrivate() {
    QTemporaryDir dir;
    ManualClock clock;
    QVERIFY(QDir().mkpath(dir.filePath("shared")));
    QVERIFY(::chmod(QFile::encodeName(dir.filePath("shared")).constData(), 0755) == 0);
    SqliteUserDefaults d(dir.filePath("shared/kelvo/d.sqlite3"), clock);
    d.set("a", 1);
    QVERIFY(d.synchronize());
    struct stat made {}, existing {};
    QVERIFY(::stat(QFile::encodeName(dir.filePath("shared/kelvo")).constData(), &made) == 0);
    QVERIFY(::stat(QFile::encodeName(dir.filePath("shared")).constData(), &existing) == 0);
    QCOMPARE(made.st_mode & 0777, 0700u);
    QCOMPARE(existing.st_mode & 0777, 0755u);
  }
};

int main(int argc, char** argv) {
  if (const int rc = childMain(); rc >= 0) return rc;
  QCoreApplication app(argc, argv);
  TestSqliteUserDefaults test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_sqliteuserdefaults.moc"
