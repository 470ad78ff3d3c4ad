#pragma once
// One program per user: an exclusive lock on a file in the program's private
// folder, taken before the program reads or writes anything of its own and
// held for the life of the process (the kernel lets go of it when the process
// ends, however it ends).
#include <QString>

namespace InstanceLock {

enum class Outcome { acquired, heldByAnother, unavailable };

// <private data folder>/instance.lock
QString defaultPath();

// Takes the lock without waiting. `unavailable`: the file could not be made
// or locked for another reason (a read-only home, a file system without locks).
Outcome acquire(const QString& path);

}  // namespace InstanceLock
