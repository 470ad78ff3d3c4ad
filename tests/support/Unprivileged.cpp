#include "support/Unprivileged.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace Unprivileged {

bool runAsNobody(const char* testFunction, QString* output, const char* dataTag) {
  const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
  if (setpriv.isEmpty()) {
    *output = QStringLiteral("setpriv (util-linux) is needed to run this test as an unprivileged user");
    return false;
  }
  // The system's temporary folder, where this test's session lies: its own
  // temporary folder is inside the session, which nobody may enter.
  const QString sessionRoot = qEnvironmentVariable("KELVO_TEST_SESSION");
  const QString systemTemporary = sessionRoot.isEmpty() ? QStringLiteral("/tmp") : QFileInfo(sessionRoot).path();
  QTemporaryDir dir(systemTemporary + QStringLiteral("/kelvo-unprivileged-XXXXXX"));
  if (!dir.isValid()) return false;
  // Our own temporary folder: nobody may enter it and run the copy.
  ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
  const QString copy = dir.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  if (!QFile::copy(QCoreApplication::applicationFilePath(), copy)) return false;
  ::chmod(QFile::encodeName(copy).constData(), 0755);

  QString selection = QString::fromLatin1(testFunction);
  if (dataTag && *dataTag) selection += u':' + QString::fromUtf8(dataTag);

  QProcess child;
  // Not the session of this test, whose folders nobody may enter: the copy
  // makes its own, as every test does (support/session/TestSession.cpp).
  auto env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("KELVO_TEST_SESSION"));
  env.remove(QStringLiteral("KELVO_TEST_SESSION_OWNER"));
  env.insert(QStringLiteral("TMPDIR"), systemTemporary);
  child.setProcessEnvironment(env);
  child.setWorkingDirectory(dir.path());
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), copy, selection});
  const bool finished = child.waitForFinished(120000);
  *output = QString::fromLocal8Bit(child.readAll());
  return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

}  // namespace Unprivileged
