#pragma once
// Which installed application a running process is: its desktop-entry id,
// the identifier that stands for a bundle identifier on this platform.
// Everything that maps a process to an id goes through AppIdentityResolver.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "platform/linux/ProcessFiles.h"

// What the resolver needs of one desktop entry.
struct DesktopEntryRef {
  QString id;              // the desktop-file id
  QString path;            // the file it was read from
  QString name;            // display name, localised
  QString exec;            // Exec, string escapes undone
  QString tryExec;
  QString startupWMClass;
  QString workingDirectory;  // Path
  bool operator==(const DesktopEntryRef&) const = default;
};

// The installed entries in precedence order (an earlier entry wins a tie).
using DesktopEntrySource = std::function<QList<DesktopEntryRef>()>;

// One window's WM_CLASS.
struct WindowClass {
  QString instance;
  QString className;
  bool operator==(const WindowClass&) const = default;
};

struct ResolvedAppIdentity {
  enum class Source { launchEnvironment, sandbox, windowClass, executable };
  QString desktopId;
  std::optional<DesktopEntryRef> entry;  // the installed entry, when there is one
  Source source = Source::launchEnvironment;
};

class AppIdentityResolver {
 public:
  // findExecutable: a program name as Exec gives it -> absolute path, empty when not found.
  AppIdentityResolver(ProcessFiles files, DesktopEntrySource entries,
                      std::function<QString(const QString&)> findExecutable = {});

  // In this order: the launcher's hint in the environment
  // (GIO_LAUNCHED_DESKTOP_FILE, BAMF_DESKTOP_FILE_HINT); Flatpak or Snap
  // metadata; WM_CLASS against StartupWMClass, then against the id; the
  // executable against Exec or TryExec. None when nothing matches.
  std::optional<ResolvedAppIdentity> resolve(qint32 pid, const QList<WindowClass>& classes) const;

  // The desktop-file id of an entry file: its path below an "applications"
  // folder with '/' turned into '-', else its file name.
  static QString desktopIdForPath(const QString& path);

  // The application entries of the desktop-entry database, in precedence
  // order; entries marked Hidden (deleted) are left out.
  static QList<DesktopEntryRef> installedEntries(const QStringList& directories, const QStringList& localeCandidates);
  static QList<DesktopEntryRef> installedEntries();  // folders and locale from the environment

 private:
  std::optional<ResolvedAppIdentity> fromEnvironment(qint32 pid, const QList<DesktopEntryRef>& entries) const;
  std::optional<ResolvedAppIdentity> fromSandbox(qint32 pid, const QList<DesktopEntryRef>& entries) const;
  std::optional<ResolvedAppIdentity> fromWindowClass(const QList<WindowClass>& classes,
                                                     const QList<DesktopEntryRef>& entries) const;
  std::optional<ResolvedAppIdentity> fromExecutable(qint32 pid, const QList<DesktopEntryRef>& entries) const;
  QString canonicalProgram(const QString& program) const;

  ProcessFiles files_;
  DesktopEntrySource entries_;
  std::function<QString(const QString&)> findExecutable_;
};
