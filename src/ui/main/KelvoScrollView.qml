import QtQuick
import QtQuick.Controls
import Kelvo.Kit

// The program's scroll view: no scroll bars, unless marked with
// KelvoUI.visibleScrollbarIdentifier, which keeps a vertical bar on for good.
ScrollView {
    id: view
    readonly property bool keepsVerticalScrollbar: objectName === KelvoUI.visibleScrollbarIdentifier
    ScrollBar.vertical.policy: keepsVerticalScrollbar ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
}
