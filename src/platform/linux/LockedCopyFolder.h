#pragma once
// A folder of one process's own for the private copies it reads (of a
// database that cannot be read where it lies), below a folder of the
// program's: named <prefix><pid>-XXXXXX, locked (flock) for as long as it
// lasts and removed at its end. A run that ended without removing its folder
// (a crash, a kill) leaves it behind; removeLeftovers() takes away those that
// no running process holds. Shared by the history copies and the settings
// copies, so that a sweep of one never takes a copy another process reads.
#include <QString>
#include <QTemporaryDir>

class LockedCopyFolder {
 public:
  // A new folder below `parent`, named for this process and locked; not valid when it could not be made.
  LockedCopyFolder(const QString& parent, const QString& prefix);
  ~LockedCopyFolder();
  LockedCopyFolder(const LockedCopyFolder&) = delete;
  LockedCopyFolder& operator=(const LockedCopyFolder&) = delete;

  bool isValid() const { return lock_ >= 0; }
  QString path() const { return folder_.path(); }
  QString filePath(const QString& name) const { return folder_.filePath(name); }

  // "<prefix><pid>-": every such folder of process `pid` starts so.
  static QString namePrefix(const QString& prefix, qint64 pid);

  // Removes the folders named `prefix`* in `parent` that no running process
  // holds: the lock is free and the process named in the name is gone, or
  // started after the folder was last changed (its id was given to another
  // process since). A folder of an older run without a process in its name
  // counts as gone. Anything else there, and links, stay. Returns how many went.
  static int removeLeftovers(const QString& parent, const QString& prefix);

 private:
  QTemporaryDir folder_;
  int lock_ = -1;
};
