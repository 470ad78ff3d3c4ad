import QtQuick
import Kelvo.Kit
import Kelvo.Presets

// The rounded well whose chips and buttons wrap onto rows.
Rectangle {
    id: field
    default property alias content: flow.data

    implicitHeight: flow.implicitHeight + 12
    radius: FocusPresetFormStyle.wellRadius
    color: FocusPresetFormStyle.wellFill
    border.width: 1
    border.color: FocusPresetFormStyle.wellBorder

    RiviraFlowLayout {
        id: flow
        x: 6
        y: 6
        width: field.width - 12
        spacing: 6
        rowSpacing: 6
    }
}
