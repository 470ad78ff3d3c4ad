import QtQuick
import Kelvo.Presets

// A grey tray holding one row of chips, shaped like the preset form's wells.
Rectangle {
    id: well
    default property alias content: row.data

    implicitWidth: row.implicitWidth + 12
    implicitHeight: Math.max(row.implicitHeight, 28) + 12
    radius: FocusPresetFormStyle.wellRadius
    color: FocusPresetFormStyle.wellFill
    border.width: 1
    border.color: FocusPresetFormStyle.wellBorder

    Row {
        id: row
        x: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
    }
}
