#pragma once
// What /proc tells about a process.
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Reads what /proc tells about a process. Injectable so tests can use a
// /proc-like folder.
struct ProcessFiles {
  // Contents of <proc>/<pid>/<name>; none when unreadable.
  std::function<std::optional<QByteArray>(qint32 pid, const QString& name)> read;
  // Target of <proc>/<pid>/exe; none when unreadable.
  std::function<std::optional<QString>(qint32 pid)> executable;
  // This program's own environment, NUL-separated as an environ file has it,
  // and the user's home folder from the user database; empty when not known.
  std::function<QByteArray()> ownEnvironment;
  std::function<QString()> userHome;

  static ProcessFiles fromProcRoot(const QString& root = QStringLiteral("/proc"));
};

// When the process started, in clock ticks since boot (field 22 of its stat
// file); none when it is gone or the file cannot be read.
std::optional<quint64> processStartTime(const ProcessFiles& files, qint32 pid);
