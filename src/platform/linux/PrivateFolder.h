#pragma once
// Folders of the program's own: created owner-only (0700). A folder that
// already exists is used as it is: its mode is never changed, because the
// user (or another program) set it.
#include <QString>

namespace PrivateFolder {

// Creates the missing folders of `path`, each 0700. True when `path` is a folder afterwards.
bool ensure(const QString& path);

// The program's private data folder under the XDG data folder ("kelvo").
QString dataPath();

// The program's private runtime folder ("kelvo" in the user's runtime folder,
// $XDG_RUNTIME_DIR, which lasts until logout); the data folder where there is
// none (never a folder below the shared temporary folder).
QString runtimePath();

}  // namespace PrivateFolder
