#pragma once
// One program per user: an exclusive lock on a file beside the settings store
// it guards, taken before the program reads or writes anything of its own and
// held for the life of the process (the kernel lets go of it when the process
// ends, however it ends). Launches that share a store share its lock, whatever
// else in their environment differs.
#include <QString>
#include <QStringList>

namespace InstanceLock {

enum class Outcome { acquired, heldByAnother, unavailable };

// <settings store>.lock, then <private data folder>/instance.lock, where
// earlier editions took it: holding both, this edition and an earlier one
// never both run on one store.
QStringList defaultPaths();
// The first of defaultPaths(): the lock of the settings store itself.
QString storeLockPath();

// Takes the lock without waiting. `unavailable`: the file could not be made
// or locked for another reason (a read-only home, a file system without locks).
Outcome acquire(const QString& path);

// Takes every lock of `paths`, in order: held by another when any one is;
// unavailable only when none could be had. `unavailable` gets the paths whose
// lock could not be had: another launch may run beside this one on what
// such a lock guards (one with another data folder, on the same store).
Outcome acquireAll(const QStringList& paths, QStringList* unavailable = nullptr);

}  // namespace InstanceLock
