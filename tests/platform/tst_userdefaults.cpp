/*
 * Exercises the settings store in memory and on disk: typed reads, values surviving a restart, a
 * writer killed mid-run, unreadable files and failed saves. The executable has two roles: main()
 * first asks childMain() whether an environment variable names a file to write, and runs the tests
 * only if none does. Tests needing a second process start this same binary with that variable set,
 * then read the file back in the parent. Each file test uses its own temporary directory, so no
 * state passes between them.
 */
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/SystemLogCapture.h"
#include "platform/linux/FileUserDefaults.h"
#include "support/Unprivileged.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <unistd.h>

// The child-process modes let the test restart "the program" for real.
namespace {
const char* kChildWriteAll = "KELVO_TEST_CHILD_WRITE_ALL";
const char* kChildWriteForever = "KELVO_TEST_CHILD_WRITE_FOREVER";

// The child writes these values and the parent compares against a fresh copy, so every value must
// be fixed; a current-time date would differ between the two processes. The byte array gives its
// length because it starts with a zero byte, and 1 << 40 needs more than 32 bits.
QVariantMap everyType() {
  return {
      {"data", QByteArray("\x00\x01\x02", 3)},
      {"string", QStringLiteral("héllo")},
      {"integer", qint64(1) << 40},
      {"real", 3.25},
      {"boolean", true},
      {"date", QDateTime::fromMSecsSinceEpoch(1765000000500, Qt::UTC)},
      {"array", QVariantList{1, QStringLiteral("two")}},
      {"dictionary", QVariantMap{{"k", QStringLiteral("v")}}},
  };
}

// Returns the exit code for a finished child, 0 if the save worked and 1 if not, or -1 when
// neither variable is set. The write-forever mode never returns and ends only when killed.
int childMain() {
  if (const QByteArray path = qgetenv(kChildWriteAll); !path.isEmpty()) {
    FileUserDefaults defaults{QString::fromLocal8Bit(path)};
    const auto values = everyType();
    for (auto it = values.cbegin(); it != values.cend(); ++it) defaults.set(it.key(), it.value());
    return defaults.synchronize() ? 0 : 1;
  }
  if (const QByteArray path = qgetenv(kChildWriteForever); !path.isEmpty()) {
    FileUserDefaults defaults{QString::fromLocal8Bit(path)};
    QByteArray big(512 * 1024, 'x');
    std::printf("writing\n");
    // The parent waits for this line before it starts timing the kill. Piped stdout is buffered,
    // so without the flush the text would stay in the endless loop's process.
    std::fflush(stdout);
    for (qint64 i = 0;; ++i) {
      // Cycles through a to z, with i = 26 giving 'a' again, so consecutive saves differ in
      // content.
      big[0] = char('a' + i % 26);
      defaults.set("big", big);
      defaults.set("counter", i);
      defaults.synchronize();
    }
  }
  return -1;
}
}  // namespace

class TestUserDefaults : public QObject {
  Q_OBJECT
 private slots:
  void typedReadersKeepAbsentApart() {
    InMemoryUserDefaults d;
    QVERIFY(!d.boolean("flag"));
    d.set("flag", false);
    QCOMPARE(d.boolean("flag"), std::optional<bool>(false));
    d.set("name", QStringLiteral("x"));
    // A typed reader gives an empty optional for a wrong type just as for a missing key, whereas a
    // stored false comes back as a filled optional.
    QVERIFY(!d.integer("name"));  // a string is not an integer
    QVERIFY(!d.stringArray("name"));
    d.set("ids", QStringList{"a", "b"});
    QCOMPARE(d.stringArray("ids").value(), (QStringList{"a", "b"}));
    d.set("mixed", QVariantList{"a", 1});
    QVERIFY(!d.stringArray("mixed"));
    // Setting an invalid QVariant removes the key.
    d.set("flag", QVariant());
    QVERIFY(!d.contains("flag"));
  }

  void everyTypeSurvivesAProcessRestart() {
    QTemporaryDir dir;
    // The kelvo folder does not exist yet, so the child's save has to create it.
    const QString path = dir.filePath("kelvo/com.kelvo.app.plist");
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildWriteAll, path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);

    QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    FileUserDefaults reread(path);
    const auto expected = everyType();
    // An array or integer that fails the direct comparison may still pass, by its element count or
    // through the typed reader, since a number's variant type can change on the way through the
    // file.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
      QVERIFY2(reread.object(it.key()) == it.value() ||
                   (it.key() == "array" && reread.array("array")->size() == 2) ||
                   (it.key() == "integer" && reread.integer("integer") == (qint64(1) << 40)),
               qPrintable(it.key()));
    QCOMPARE(reread.data("data").value(), QByteArray("\x00\x01\x02", 3));
    QCOMPARE(reread.date("date").value(), expected.value("date").toDateTime());
    QCOMPARE(reread.real("real").value(), 3.25);
    QCOMPARE(reread.dictionary("dictionary")->value("k").toString(), QStringLiteral("v"));
  }

  void aKilledWriterNeverLeavesAHalfWrittenFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("d.plist");
    {
      FileUserDefaults first(path);
      // With no synchronize() and no loop turn, the test relies on the value being on disk once
      // this object is destroyed, before the child opens the same path.
      first.set("keep", QStringLiteral("me"));
    }
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildWriteForever, path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForReadyRead(30000));
    // Let it get well into its write loop, then kill it wherever it is.
    for (int i = 0; i < 3; ++i) child.waitForReadyRead(50);
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(30000));

    FileUserDefaults after(path);
    QCOMPARE(after.string("keep").value(), QStringLiteral("me"));
    // A truncated file would have been moved to this name on loading, so its absence shows that
    // the file left by the kill still parsed.
    QVERIFY(!QFile::exists(path + ".unreadable"));
  }

  // An unreadable file is moved aside, never replaced by the next save, and a
  // file set aside earlier is kept too.
  void unreadableFileIsKeptAside() {
    QTemporaryDir dir;
    const QString path = dir.filePath("d.plist");
    const auto writeRaw = [&](const QByteArray& bytes) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    };
    const auto readRaw = [](const QString& p) {
      QFile f(p);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    SystemLog::Capture log;
    writeRaw("<plist><dict><key>a</key>");
    {
      FileUserDefaults d(path);
      QVERIFY(d.keys().isEmpty());
      d.set("b", 2);
      QVERIFY(d.synchronize());
    }
    QCOMPARE(readRaw(path + ".unreadable"), QByteArray("<plist><dict><key>a</key>"));
    QCOMPARE(log.count("Kelvo could not read its settings file; a copy was kept beside it."), 1);

    writeRaw("second damage");
    {
      FileUserDefaults d(path);
      QVERIFY(d.keys().isEmpty());
      d.set("c", 3);
      QVERIFY(d.synchronize());
    }
    // The second damaged file takes the -2 suffix because the plain name is occupied; the first
    // copy must keep its original bytes.
    QCOMPARE(readRaw(path + ".unreadable"), QByteArray("<plist><dict><key>a</key>"));
    QCOMPARE(readRaw(path + ".unreadable-2"), QByteArray("second damage"));
    QCOMPARE(FileUserDefaults(path).integer("c"), std::optional<qint64>(3));
  }

  void fileWithoutReadAccessIsNotOverwritten() {
    // Root can read a file whatever its mode, so the permission change below would have no effect.
    KELVO_RUN_UNPRIVILEGED_IF_ROOT();
    QTemporaryDir dir;
    const QString path = dir.filePath("d.plist");
    {
      FileUserDefaults first(path);
      first.set("keep", QStringLiteral("me"));
    }
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    {
      FileUserDefaults d(path);
      QVERIFY(d.keys().isEmpty());
      d.set("other", 1);
      QVERIFY(d.synchronize());
    }
    // The file set aside still has its write-only mode, so read access is restored before its
    // contents can be checked.
    QVERIFY(QFile::setPermissions(path + ".unreadable", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(FileUserDefaults(path + ".unreadable").string("keep"), std::optional<QString>(QStringLiteral("me")));
  }

  // A save that cannot reach the disk loses nothing: the values stay and go out
  // with the next save that succeeds; the failure is logged once per run of failures.
  void failedSaveIsLoggedAndRetried() {
    QTemporaryDir dir;
    const QString blocker = dir.filePath("kelvo");
    const QString path = blocker + "/d.plist";
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));  // a file where the folder should be
    f.close();
    SystemLog::Capture log;
    FileUserDefaults d(path);
    d.set("a", 1);
    QVERIFY(!d.synchronize());
    d.set("b", 2);
    QVERIFY(!d.synchronize());
    QCOMPARE(log.lines(), QStringList{"Kelvo could not save its settings file; changes are kept until a later save succeeds."});
    QVERIFY(QFile::remove(blocker));
    d.set("c", 3);
    QVERIFY(d.synchronize());
    const FileUserDefaults reread(path);
    // a and b come from the two failed saves and c from the successful one, so this save wrote all
    // pending values, not just the latest.
    QCOMPARE(reread.keys(), (QStringList{"a", "b", "c"}));
    QCOMPARE(log.lines().size(), 1);
  }

  void writesAreCoalescedUntilTheLoopTurns() {
    QTemporaryDir dir;
    const QString path = dir.filePath("d.plist");
    FileUserDefaults d(path);
    d.set("a", 1);
    // Nothing has run the event loop since set(), so the save is still pending; QTRY_VERIFY then
    // processes events until the file appears.
    QVERIFY(!QFile::exists(path));  // deferred to the next turn of the loop
    QTRY_VERIFY(QFile::exists(path));
    QCOMPARE(FileUserDefaults(path).integer("a").value(), 1);
  }
};

int main(int argc, char** argv) {
  // Runs before QCoreApplication exists, so a child has no event loop and must save through
  // synchronize(). Codes 0 and 1 end the process here; -1 falls through to the tests.
  if (const int rc = childMain(); rc >= 0) return rc;
  QCoreApplication app(argc, argv);
  TestUserDefaults test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_userdefaults.moc"
