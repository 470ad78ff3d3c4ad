#pragma once
// A throw-away desktop for tests and benchmarks: Xvfb on a free display, an
// EWMH window manager (openbox) and small X clients with known desktop ids,
// all under a temporary home. Everything started is stopped on destruction.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class X11TestDesktop {
 public:
  static constexpr int kTimeoutMs = 30000;  // generous: a loaded machine (a sanitizer build, a busy CI host) is slow to start a desktop

  // `clientPath` is the kelvo_x11client executable.
  explicit X11TestDesktop(QString clientPath);
  ~X11TestDesktop();
  X11TestDesktop(const X11TestDesktop&) = delete;
  X11TestDesktop& operator=(const X11TestDesktop&) = delete;

  // Why the desktop cannot run here (a missing program), or empty.
  static QString missingPrograms();

  // The server never resets, unless `resetsWithLastClient`: then, as a plain X
  // server, it forgets its state when its last client goes.
  bool startServer(bool resetsWithLastClient = false);
  // Starts openbox and waits until it has started.
  bool startWindowManager();
  // Kills the X server, as a crash would.
  bool killServer();

  const QByteArray& display() const { return display_; }
  const QString& clientPath() const { return client_; }
  QString homePath(const QString& relative) const { return home_.filePath(relative); }
  // Where the desktop entries written here live.
  const QString& applicationsDir() const { return applications_; }
  bool writeEntry(const QString& id, const QByteArray& body) const;

  // The environment of a client: this display and home, no launcher hints.
  QProcessEnvironment clientEnvironment() const;
  // Starts a client and waits until its windows are mapped (or handed to the
  // window manager); 0 when it did not get there.
  qint32 startClient(const QStringList& args);
  qint32 startClient(const QStringList& args, const QProcessEnvironment& env);
  QProcess* lastClient() const { return clients_.empty() ? nullptr : clients_.back().get(); }
  // Processes started by someone else (a launched application) to stop at the end.
  void adopt(qint64 pid) { detached_.append(pid); }

  // The titles of every window on this display (a window manager's frames and
  // their clients alike), each once; empty when the display cannot be reached.
  QStringList windowTitles() const;

  // One line of a child's output, waiting at most `ms`.
  static QByteArray readLine(QProcess& process, int ms);

 private:
  QTemporaryDir home_;
  QString applications_;
  QString client_;
  QByteArray display_;
  QProcess xvfb_, openbox_;
  std::vector<std::unique_ptr<QProcess>> clients_;
  QList<qint64> detached_;
};
