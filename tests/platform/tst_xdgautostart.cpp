// The login item as an XDG autostart entry in a temporary folder: the entry
// written starts exactly the program, whatever its path holds, is replaced
// whole, never written through a link, and the one writer turns it off
// whatever state the entry reads as.
#include "platform/LaunchAtLoginSettings.h"
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/DesktopExec.h"
#include "platform/linux/XdgAutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The tests that write entries each use their own QTemporaryDir, which is deleted with its
// contents when the function returns, so they can run in any order.
class XdgAutostartTest : public QObject {
  Q_OBJECT

 private slots:
  void execStartsExactlyTheProgram_data() {
    // The column name has to match the one QFETCH asks for below.
    QTest::addColumn<QString>("program");
    QTest::newRow("plain") << "/usr/bin/kelvo";
    QTest::newRow("spaces") << "/home/ada/My Apps/kelvo";
    QTest::newRow("quotes and dollar") << "/tmp/a\"b`c$HOME/kelvo";
    QTest::newRow("backslash") << "/tmp/back\\slash/kelvo";
    // In an Exec line %f stands for a file argument, so a literal percent needs escaping when
    // written and must come back as a single percent.
    QTest::newRow("percent is no field code") << "/tmp/100%f/kelvo";
    QTest::newRow("shell characters") << "/tmp/x;rm -rf ~|&<>*?#()'/kelvo";
    QTest::newRow("tab and newline") << "/tmp/a\tb\nc/kelvo";
  }
  void execStartsExactlyTheProgram() {
    QFETCH(QString, program);
    QTemporaryDir home;
    // The autostart folder does not exist yet, so registering also has to create it.
    XdgAutostartLoginItem item(home.path() + QStringLiteral("/autostart"), program);
    // An empty string means success; a failure comes back as a non-empty text.
    QCOMPARE(item.registerItem(), QString());
    QCOMPARE(item.status(), LoginItem::Status::enabled);
    const auto entry = DesktopEntry::read(item.entryPath());
    QVERIFY(entry);
    QCOMPARE(entry->type(), QStringLiteral("Application"));
    // Exactly one argument is expected. Without quoting, the row with spaces would split into
    // "/home/ada/My" and "Apps/kelvo".
    QCOMPARE(DesktopExec::parse(entry->string(u"Exec")), std::optional<QStringList>(QStringList{program}));
  }

  void registeringReplacesAStaleEntryAndNeverWritesThroughALink() {
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/autostart");
    QVERIFY(QDir().mkpath(folder));
    const QString target = home.path() + QStringLiteral("/elsewhere.desktop");
    {
      QFile file(target);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("[Desktop Entry]\nType=Application\nHidden=true\nExec=other\n");
    }
    XdgAutostartLoginItem item(folder, QStringLiteral("/usr/bin/kelvo"));
    QVERIFY(QFile::link(target, item.entryPath()));
    // Read through the link, the entry is hidden and starts another program, so it does not count
    // as this login item.
    QCOMPARE(item.status(), LoginItem::Status::notRegistered);
    // hasEntry() tells whether something lies at the path, status() whether it would start this
    // program; here the two answers differ.
    QVERIFY(item.hasEntry());
    QCOMPARE(LaunchAtLoginSettings::setEnabled(true, item), QString());
    QVERIFY(!QFileInfo(item.entryPath()).isSymLink());
    QFile original(target);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // Opening the entry path for writing would follow the link and change this file, so its old
    // Exec line shows that the link itself was replaced.
    QVERIFY(original.readAll().contains("Exec=other"));
    // No temporary file left beside the entry.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"com.kelvo.app.desktop"});
  }

  void offRemovesAnEntryWhateverItReadsAs() {
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/autostart");
    XdgAutostartLoginItem item(folder, QStringLiteral("/usr/bin/kelvo"));
    QVERIFY(QDir().mkpath(folder));
    // A dangling link: nothing the desktop would start, still an entry.
    QVERIFY(QFile::link(home.path() + QStringLiteral("/gone"), item.entryPath()));
    QCOMPARE(item.status(), LoginItem::Status::notRegistered);
    // The status already reads as not registered, so a writer that returned early on the status
    // would leave the link in place.
    QCOMPARE(LaunchAtLoginSettings::setEnabled(false, item), QString());
    QVERIFY(!item.hasEntry());
  }

  void aFolderThatCannotBeMadeFails() {
    QTemporaryDir home;
    // A plain file where the folder should be makes creating the folder fail, whoever runs the
    // test.
    QFile blocker(home.path() + QStringLiteral("/autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgAutostartLoginItem item(blocker.fileName(), QStringLiteral("/usr/bin/kelvo"));
    QVERIFY(!LaunchAtLoginSettings::setEnabled(true, item).isEmpty());
    QCOMPARE(item.status(), LoginItem::Status::notRegistered);
  }

  void userFolderFollowsTheBaseDirectorySpecification() {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/cfg/here");
    QCOMPARE(XdgAutostartLoginItem::userAutostartFolder(), QStringLiteral("/cfg/here/autostart"));
    // The specification has relative values ignored, so the folder falls back to .config in the
    // home folder.
    qputenv("XDG_CONFIG_HOME", "relative/path");
    QCOMPARE(XdgAutostartLoginItem::userAutostartFolder(), QDir::homePath() + QStringLiteral("/.config/autostart"));
    // The environment belongs to the whole process, so the value is put back for whatever runs
    // next.
    qputenv("XDG_CONFIG_HOME", saved);
  }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(XdgAutostartTest)
#include "tst_xdgautostart.moc"
