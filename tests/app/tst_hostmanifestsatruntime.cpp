// The program run by a user whose browser first runs after it started: on a
// fresh home (no browser folder, so no host manifest at the start), the
// browser's folder made while the program runs gets the manifest naming the
// program's host within a few seconds, without a restart. The real program,
// offscreen, under a temporary home and runtime folder.
#include "platform/linux/NativeMessagingManifests.h"
#include "support/BuiltPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int kTimeoutMs = 15000;
const QString kChromium = QStringLiteral("org.chromium.Chromium");

bool writeFile(const QString& path, const QByteArray& contents) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

QString hostIn(const QString& manifestPath) {
  QFile file(manifestPath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("path")).toString();
}
}  // namespace

class TestHostManifestsAtRuntime : public QObject {
  Q_OBJECT

 private slots:
  void aBrowserFolderMadeWhileTheProgramRunsGetsTheManifest() {
#ifndef KELVO_EXECUTABLE
    QSKIP("the program was not built");
#else
    const QString program = BuiltPaths::resolve(KELVO_EXECUTABLE);
    const QString host = QFileInfo(program).dir().filePath(QStringLiteral("kelvo-browser-host"));
    if (!QFileInfo(host).isExecutable()) QSKIP("the browser host was not built beside the program");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString config = home.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(config));
    // Chromium is installed (its desktop entry), never run (no folder of its own).
    QVERIFY(writeFile(home.filePath(QStringLiteral("data/applications/chromium.desktop")),
                      "[Desktop Entry]\nType=Application\nName=Chromium\nExec=/usr/bin/chromium %U\n"));

    QProcess kelvo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"KELVO_UNIT_TESTS", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
      env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("KELVO_QUIT_AFTER_MS"), QStringLiteral("60000"));  // never outlives the test
    kelvo.setProcessEnvironment(env);
    kelvo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    kelvo.setStandardOutputFile(QProcess::nullDevice());
    kelvo.start(program, {});
    QVERIFY(kelvo.waitForStarted(kTimeoutMs));
    // Running once its bridge for the extension listens.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("kelvo-browser-bridge"))),
                             kTimeoutMs);
    const QString manifest = *NativeMessagingManifests::folder(kChromium, config) + QLatin1Char('/') +
                             NativeMessagingManifests::manifestFileName();
    QVERIFY(!QFileInfo::exists(manifest));

    // Chromium's first run makes its folder.
    QVERIFY(QDir().mkpath(config + QStringLiteral("/chromium/Default")));
    // The watch writes a second after the folder appears; the bridge listens
    // before the launch is over, and a sanitizer build may still be loading its
    // screens then, so the wait allows for the rest of the launch.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(manifest), kTimeoutMs);
    QCOMPARE(QFileInfo(hostIn(manifest)).canonicalFilePath(), QFileInfo(host).canonicalFilePath());

    kelvo.terminate();
    if (!kelvo.waitForFinished(kTimeoutMs)) kelvo.kill();
    kelvo.waitForFinished();
#endif
  }
};

QTEST_GUILESS_MAIN(TestHostManifestsAtRuntime)
#include "tst_hostmanifestsatruntime.moc"
