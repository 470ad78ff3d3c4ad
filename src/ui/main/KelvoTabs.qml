import QtQuick

// The navigation model's tabs as QML reads them, in their order.
QtObject {
    readonly property int focus: 0
    readonly property int schedule: 1
    readonly property int analytics: 2
    readonly property int settings: 3
}
