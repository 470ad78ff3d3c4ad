import QtQuick
import Kelvo.Kit
import Kelvo.Presets

// The rounded well whose chips and buttons wrap onto rows.
Rectangle {
    id: field
    default property alias content: flow.data

    implicitHeight: flow.implicitHeight + 12
    // Its height follows the chips as they move, so a chip gliding to another
    // row stays inside the well.
    Behavior on implicitHeight {
        enabled: flow.moving
        NumberAnimation { duration: flow.moveDuration; easing.type: KelvoMotion.reduceMotion ? Easing.Bezier : Easing.OutCubic; easing.bezierCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : [] }
    }
    radius: FocusPresetFormStyle.wellRadius
    color: FocusPresetFormStyle.wellFill
    border.width: 1
    border.color: FocusPresetFormStyle.wellBorder

    RiviraFlowLayout {
        id: flow
        objectName: "chipFlow"
        x: 6
        y: 6
        width: field.width - 12
        spacing: 6
        rowSpacing: 6
        // The chips that stay move with the list's spring, an ease-out with reduce motion.
        moveDuration: KelvoMotion.reduceMotion ? KelvoMotion.controlMs : KelvoMotion.spring(0.32)
        moveEasingType: KelvoMotion.reduceMotion ? Easing.Bezier : Easing.OutBack
        moveBezierCurve: KelvoMotion.easeOutCurve
        moveOvershoot: 0.6
    }
}
