#pragma once
// The Linux platform profile of the file managers that also draw the desktop:
// when the window in front goes away, they take the front without a window of
// their own (as the macOS file manager does). Desktop-entry ids.
#include <QSet>
#include <QString>

namespace LinuxFileManagers {
const QSet<QString>& desktopDrawingBundleIDs();
}
