#include "platform/linux/SqliteUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "platform/fake/SystemLogCapture.h"
#include "platform/linux/FileUserDefaults.h"

#include "platform/Clock.h"
#include "platform/PropertyList.h"
#include "platform/SystemLog.h"
#include "support/Unprivileged.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* kChildWriteForever = "KELVO_TEST_CHILD_SQLITE_WRITE_FOREVER";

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

int childMain() {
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
}  // namespace

class TestSqliteUserDefaults : public QObject {
  Q_OBJECT
 private slots:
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
    QCOMPARE(log.count("Kelvo could not read its settings file and could not set it aside; settings start empty and "
                       "are not saved in this run."),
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
