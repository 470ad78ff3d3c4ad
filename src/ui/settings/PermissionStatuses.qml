import QtQuick

// The permission states as QML reads them, in their order.
QtObject {
    readonly property int granted: 0
    readonly property int needsAccess: 1
    readonly property int denied: 2
    readonly property int notInstalled: 3
    readonly property int needsReview: 4
}
