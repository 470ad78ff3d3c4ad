#include "platform/linux/AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

constexpr qint32 kPid = 4242;
using Source = ResolvedAppIdentity::Source;

// A /proc-like folder and a bin folder in one temporary directory; "@" in a
// text stands for that directory.
struct Fixture {
  QTemporaryDir dir;
  QString at(const QString& text) const {
    QString s = text;
    return s.replace(u'@', dir.path());
  }
  QByteArray at(const QByteArray& text) const { return at(QString::fromUtf8(text)).toUtf8(); }

  void write(const QString& relative, const QByteArray& data) const {
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
  void program(const QString& name) const {
    write(QStringLiteral("bin/") + name, "#!/bin/true\n");
    QFile::setPermissions(dir.filePath(QStringLiteral("bin/") + name), QFile::ReadOwner | QFile::ExeOwner);
  }

  std::function<QString(const QString&)> findExecutable() const {
    const QString bin = dir.filePath(QStringLiteral("bin"));
    return [bin](const QString& name) {
      const QString path = bin + u'/' + name;
      return QFileInfo::exists(path) ? path : QString();
    };
  }

  QList<DesktopEntryRef> entries() const {
    auto e = [this](const QString& id, const QString& exec, const QString& wmClass = {}, const QString& tryExec = {}) {
      return DesktopEntryRef{id, at(QStringLiteral("@/apps/") + id), id.section(u'.', -2, -2), at(exec), at(tryExec),
                             wmClass, QString()};
    };
    return {
        e("foo.desktop", "foo"),
        e("org.example.Editor.desktop", "editor %F", "ExampleEditor"),
        e("viewer.desktop", "@/bin/viewer-link --new"),
        e("org.flat.App.desktop", "flatpak run org.flat.App"),
        e("spotify_spotify.desktop", "spotify"),
        e("tool-a.desktop", "python3 /opt/a.py %U"),
        e("tool-b.desktop", "python3 /opt/b.py"),
        e("tryexec.desktop", "launcher-script", {}, "@/bin/tool"),
        e("bar.desktop", "bar", "Foo"),
    };
  }
};

QList<WindowClass> classesFrom(const QStringList& list) {
  QList<WindowClass> out;
  for (const auto& s : list) out.append({s.section(u'|', 0, 0), s.section(u'|', 1)});
  return out;
}

}  // namespace

class TestAppIdentity : public QObject {
  Q_OBJECT

 private slots:
  void resolveOrder_data() {
    QTest::addColumn<QByteArray>("environ");
    QTest::addColumn<QByteArray>("flatpakInfo");
    QTest::addColumn<QByteArray>("cgroup");
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QByteArray>("cmdline");
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QString>("expectedId");  // empty: no answer
    QTest::addColumn<int>("expectedSource");

    const QByteArray none;
    const QByteArray editorHint("GIO_LAUNCHED_DESKTOP_FILE=@/apps/org.example.Editor.desktop");
    const QByteArray flatpak("[Instance]\ninstance-id=1\n[Application]\nname=org.flat.App\nruntime=x\n");
    const QByteArray snap(
        "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
        "snap.spotify.spotify-0f6a2b8e-1c2d-4e5f-8a9b-0c1d2e3f4a5b.scope\n");
    const QStringList viewerClass{"viewer|Viewer"};
    const int env = int(Source::launchEnvironment), sandbox = int(Source::sandbox), wm = int(Source::windowClass),
              exe = int(Source::executable);

    QTest::newRow("launcher hint beats everything")
        << QByteArray("A=1\0", 4) + editorHint + '\0' << flatpak << snap << "@/bin/viewer" << none << viewerClass
        << "org.example.Editor.desktop" << env;
    QTest::newRow("hint inherited from another process is ignored")
        << editorHint + QByteArray("\0GIO_LAUNCHED_DESKTOP_FILE_PID=1\0", 33) << none << none << "" << none << viewerClass
        << "viewer.desktop" << wm;
    QTest::newRow("hint for this process")
        << editorHint + QByteArray("\0GIO_LAUNCHED_DESKTOP_FILE_PID=4242", 35) << none << none << "" << none << viewerClass
        << "org.example.Editor.desktop" << env;
    QTest::newRow("bamf hint") << QByteArray("BAMF_DESKTOP_FILE_HINT=@/apps/viewer.desktop") << none << none << ""
                               << none << QStringList{} << "viewer.desktop" << env;
    QTest::newRow("hint outside the entries")
        << QByteArray("GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/kde4/konsole.desktop") << none << none << ""
        << none << QStringList{} << "kde4-konsole.desktop" << env;
    QTest::newRow("relative hint ignored") << QByteArray("GIO_LAUNCHED_DESKTOP_FILE=apps/viewer.desktop") << none
                                           << none << "" << none << QStringList{} << "" << 0;
    QTest::newRow("flatpak beats window class")
        << none << flatpak << none << "" << none << viewerClass << "org.flat.App.desktop" << sandbox;
    QTest::newRow("flatpak app without an entry") << none << QByteArray("[Application]\nname=org.other.Thing\n") << none
                                                  << "" << none << QStringList{} << "org.other.Thing.desktop" << sandbox;
    QTest::newRow("flatpak name that is no plain id")
        << none << QByteArray("[Application]\nname=../../etc/passwd\n") << none << "" << none << viewerClass
        << "viewer.desktop" << wm;
    QTest::newRow("snap scope") << none << none << snap << "" << none << viewerClass << "spotify_spotify.desktop"
                                << sandbox;
    QTest::newRow("snap service") << none << none << QByteArray("1:name=systemd:/system.slice/snap.foo.daemon.service\n")
                                  << "" << none << QStringList{} << "foo_daemon.desktop" << sandbox;
    QTest::newRow("startup class beats an id match") << none << none << none << "" << none << QStringList{"foo|Foo"}
                                                     << "bar.desktop" << wm;
    QTest::newRow("id matched whatever the case")
        << none << none << none << "" << none << QStringList{"x|ORG.EXAMPLE.EDITOR"} << "org.example.Editor.desktop"
        << wm;
    QTest::newRow("window class beats executable")
        << none << none << none << "@/bin/editor" << none << viewerClass << "viewer.desktop" << wm;
    QTest::newRow("executable against Exec on the path")
        << none << none << none << "@/bin/editor" << none << QStringList{"x|Unknown"} << "org.example.Editor.desktop"
        << exe;
    QTest::newRow("executable against Exec through a symbolic link")
        << none << none << none << "@/bin/viewer" << none << QStringList{} << "viewer.desktop" << exe;
    QTest::newRow("deleted executable")
        << none << none << none << "@/bin/editor (deleted)" << none << QStringList{} << "org.example.Editor.desktop"
        << exe;
    QTest::newRow("executable against TryExec")
        << none << none << none << "@/bin/tool" << none << QStringList{} << "tryexec.desktop" << exe;
    QTest::newRow("interpreter told apart by its arguments")
        << none << none << none << "@/bin/python3" << QByteArray("python3\0/opt/b.py\0", 18) << QStringList{}
        << "tool-b.desktop" << exe;
    QTest::newRow("interpreter running something else")
        << none << none << none << "@/bin/python3" << QByteArray("python3\0/opt/c.py\0", 18) << QStringList{} << ""
        << 0;
    QTest::newRow("nothing known") << none << none << none << "" << none << QStringList{} << "" << 0;
  }

  void resolveOrder() {
    QFETCH(QByteArray, environ);
    QFETCH(QByteArray, flatpakInfo);
    QFETCH(QByteArray, cgroup);
    QFETCH(QString, exe);
    QFETCH(QByteArray, cmdline);
    QFETCH(QStringList, classes);
    QFETCH(QString, expectedId);
    QFETCH(int, expectedSource);

    Fixture f;
    QVERIFY(f.dir.isValid());
    for (const char* name : {"editor", "viewer", "python3", "tool"}) f.program(QString::fromLatin1(name));
    QVERIFY(QFile::link(f.dir.filePath("bin/viewer"), f.dir.filePath("bin/viewer-link")));
    const QString proc = QStringLiteral("proc/%1/").arg(kPid);
    QVERIFY(QDir().mkpath(f.dir.filePath(proc)));
    if (!environ.isEmpty()) f.write(proc + "environ", f.at(environ));
    if (!flatpakInfo.isEmpty()) f.write(proc + "root/.flatpak-info", flatpakInfo);
    if (!cgroup.isEmpty()) f.write(proc + "cgroup", cgroup);
    if (!cmdline.isEmpty()) f.write(proc + "cmdline", cmdline);
    if (!exe.isEmpty()) QVERIFY(QFile::link(f.at(exe), f.dir.filePath(proc + "exe")));

    AppIdentityResolver resolver(ProcessFiles::fromProcRoot(f.dir.filePath("proc")), [&f] { return f.entries(); },
                                 f.findExecutable());
    const auto resolved = resolver.resolve(kPid, classesFrom(classes));
    if (expectedId.isEmpty()) {
      QVERIFY2(!resolved, qPrintable(resolved ? resolved->desktopId : QString()));
      return;
    }
    QVERIFY(resolved);
    QCOMPARE(resolved->desktopId, expectedId);
    QCOMPARE(int(resolved->source), expectedSource);
    // An answer that names an installed entry carries it.
    const auto entries = f.entries();
    const bool installed = std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.id == expectedId; });
    QCOMPARE(resolved->entry.has_value(), installed);
  }

  // Inside its own root a process can put a FIFO where a file is read:
  // nothing waits for a writer, and the next source answers.
  void specialFilesAreNotRead() {
    Fixture f;
    QVERIFY(f.dir.isValid());
    const QString proc = QStringLiteral("proc/%1/").arg(kPid);
    QVERIFY(QDir().mkpath(f.dir.filePath(proc + "root")));
    for (const char* name : {"environ", "root/.flatpak-info", "cgroup"})
      QCOMPARE(::mkfifo(QFile::encodeName(f.dir.filePath(proc + name)).constData(), 0600), 0);
    AppIdentityResolver resolver(ProcessFiles::fromProcRoot(f.dir.filePath("proc")), [&f] { return f.entries(); },
                                 f.findExecutable());
    const auto resolved = resolver.resolve(kPid, classesFrom({"viewer|Viewer"}));
    QVERIFY(resolved);
    QCOMPARE(resolved->desktopId, QStringLiteral("viewer.desktop"));
    QCOMPARE(resolved->source, Source::windowClass);
  }

  // The start time tells a reused process id apart: it is read past the
  // name, which may hold spaces and parentheses of its own.
  void processStartTime_data() {
    QTest::addColumn<QByteArray>("stat");
    QTest::addColumn<std::optional<quint64>>("expected");
    const QByteArray tail = " S 1 42 42 0 -1 4194560 1015 0 0 0 3 1 0 0 20 0 1 0 987654 12345678 900";
    QTest::newRow("plain name") << "42 (display)" + tail << std::optional<quint64>(987654);
    QTest::newRow("name with ') ' in it") << "42 (a) b (c)" + tail << std::optional<quint64>(987654);
    QTest::newRow("cut short") << QByteArray("42 (display) S 1 42") << std::optional<quint64>();
    QTest::newRow("no name") << QByteArray("42 display S") << std::optional<quint64>();
  }
  void processStartTime() {
    QFETCH(QByteArray, stat);
    QFETCH(std::optional<quint64>, expected);
    ProcessFiles files;
    files.read = [stat](qint32 pid, const QString& name) -> std::optional<QByteArray> {
      if (pid != 42 || name != QLatin1String("stat")) return std::nullopt;
      return stat;
    };
    QCOMPARE(::processStartTime(files, 42), expected);
    QCOMPARE(::processStartTime(files, 43), std::optional<quint64>());
    // This process, through the real /proc.
    QVERIFY(::processStartTime(ProcessFiles::fromProcRoot(), qint32(QCoreApplication::applicationPid())));
  }

  void desktopIdForPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("id");
    QTest::newRow("subfolder") << "/usr/share/applications/kde4/konsole.desktop" << "kde4-konsole.desktop";
    QTest::newRow("user folder") << "/home/u/.local/share/applications/x.desktop" << "x.desktop";
    QTest::newRow("elsewhere") << "/opt/x/y.desktop" << "y.desktop";
  }

  void desktopIdForPath() {
    QFETCH(QString, path);
    QFETCH(QString, id);
    QCOMPARE(AppIdentityResolver::desktopIdForPath(path), id);
  }

  // The real /proc of a child we start: the launcher's hint, then its executable.
  void readsTheRealProc() {
    const QString cat = QStandardPaths::findExecutable(QStringLiteral("cat"));
    if (cat.isEmpty()) QSKIP("cat is not installed");
    auto startCat = [&cat](const QProcessEnvironment& env) {
      auto p = std::make_unique<QProcess>();
      p->setProcessEnvironment(env);
      p->start(cat, {});
      return p;
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"));
    env.remove(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID"));
    env.remove(QStringLiteral("BAMF_DESKTOP_FILE_HINT"));
    auto plain = startCat(env);
    env.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), QStringLiteral("/usr/share/applications/hinted.desktop"));
    auto hinted = startCat(env);
    QVERIFY(plain->waitForStarted() && hinted->waitForStarted());
    // An echo proves each child is past its exec: before that its /proc
    // entries can still show the half-made process.
    for (auto* p : {plain.get(), hinted.get()}) {
      p->write("ready\n");
      QVERIFY(p->waitForReadyRead(10000));
    }

    const QList<DesktopEntryRef> entries{{QStringLiteral("cat.desktop"), {}, {}, QStringLiteral("cat %F"), {}, {}, {}}};
    AppIdentityResolver resolver(ProcessFiles::fromProcRoot(), [&] { return entries; });
    const auto fromHint = resolver.resolve(qint32(hinted->processId()), {});
    const auto fromExe = resolver.resolve(qint32(plain->processId()), {});
    for (auto* p : {plain.get(), hinted.get()}) {
      p->closeWriteChannel();
      QVERIFY(p->waitForFinished());
    }
    QVERIFY(fromHint && fromExe);
    QCOMPARE(fromHint->desktopId, QStringLiteral("hinted.desktop"));
    QCOMPARE(fromExe->desktopId, QStringLiteral("cat.desktop"));
    QCOMPARE(fromExe->source, Source::executable);
  }
};

QTEST_GUILESS_MAIN(TestAppIdentity)
#include "tst_appidentity.moc"
