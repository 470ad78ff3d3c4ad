#pragma once
// The private copies of browser history databases, in the program's runtime
// folder (usually kept in memory, so a copy of up to 512 MiB left there costs
// memory until logout). Each read copies into a folder of its own,
// history-<pid>-XXXXXX, holds a lock on that folder for as long as it reads,
// and removes it at the end (LockedCopyFolder). A run that ended without
// removing its copy (a crash, a kill) leaves it behind; the next start removes
// every copy whose lock is free and whose process is gone.
#include "platform/linux/LockedCopyFolder.h"

class BrowserHistoryCopyFolder : public LockedCopyFolder {
 public:
  // A new folder below `copiesFolder`, locked; not valid when it could not be made.
  explicit BrowserHistoryCopyFolder(const QString& copiesFolder);

  // "history-<pid>-": every copy folder's name starts so.
  static QString namePrefix(qint64 pid);

  // Removes the copy folders in `copiesFolder` that no running process holds
  // (LockedCopyFolder::removeLeftovers). Returns how many went.
  static int removeLeftovers(const QString& copiesFolder);
};
