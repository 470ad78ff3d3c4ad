import QtQuick
import Kelvo.Kit

// One goal: its name and progress text, a progress track and the stepper.
// Wide: all in one row; narrow: name and stepper above the track.
Item {
    KelvoSystemFont { id: fonts }
    id: goal

    property var row: ({})
    property string decreaseGlyph
    property string increaseGlyph
    signal decrease()
    signal increase()

    readonly property real idealIdentityWidth: 135
    readonly property real naturalWidth: idealIdentityWidth + 14 + 86 + 14 + controls.implicitWidth
    readonly property bool isWide: naturalWidth <= width
    // Moves smoothly when the goal or the time changes, with reduced motion too.
    property real progress: row.progress || 0
    Behavior on progress {
        NumberAnimation { duration: 192; easing.type: Easing.OutCubic }
    }

    // What a stepper says after its name, and again as a press changes it:
    // the goal and the progress toward it, which change together
    // ("Weekly goal, 39h, 12h 30m of 39h").
    readonly property string steppedDescription: (row.title || "") + ", " + (row.valueText || "") + ", " + (row.progressText || "")

    implicitHeight: isWide ? Math.max(identity.implicitHeight, controls.implicitHeight)
                           : Math.max(identity.implicitHeight, controls.implicitHeight) + 8 + 5
    height: implicitHeight

    Column {
        id: identity
        spacing: 3
        width: goal.isWide ? Math.min(155, Math.max(110, goal.idealIdentityWidth))
                           : goal.width - controls.implicitWidth - 10
        y: goal.isWide ? (goal.height - implicitHeight) / 2 : 0

        // Read with its progress, as one line: "Daily goal, 0m of 4h".
        KelvoDrawnText {
            textFormat: Text.PlainText
            text: goal.row.title || ""
            font.pointSize: fonts.pointSize(14.5)
            font.weight: Font.DemiBold
            color: KelvoUI.productStrong
        }
        KelvoText {
            objectName: "goalProgressText"
            Accessible.role: Accessible.StaticText
            Accessible.name: (goal.row.title || "") + ", " + text
            textFormat: Text.PlainText
            text: goal.row.progressText || ""
            font.pixelSize: 12
            font.weight: Font.Medium
            color: KelvoUI.productDefault
            maximumLineCount: 1
            elide: Text.ElideRight
            width: parent.width
        }
    }

    Item {
        id: track
        objectName: "goalTrack"
        height: 5
        x: goal.isWide ? identity.width + 14 : 0
        y: goal.isWide ? (goal.height - height) / 2 : goal.height - height
        width: goal.isWide ? goal.width - identity.width - 14 - 14 - controls.implicitWidth : goal.width

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: KelvoUI.productSelected
        }
        // The whole gradient squeezed into the filled part.
        Rectangle {
            width: parent.width
            height: parent.height
            radius: height / 2
            visible: goal.progress > 0
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: KelvoUI.logoCloud }
                GradientStop { position: 1; color: KelvoUI.logoBlue }
            }
            transform: Scale { origin.x: 0; xScale: Math.max(0, Math.min(1, goal.progress)) }
        }
    }

    Row {
        id: controls
        spacing: 3
        x: goal.width - implicitWidth
        y: goal.isWide ? (goal.height - implicitHeight) / 2 : (identity.implicitHeight - implicitHeight) / 2

        StepperButton {
            id: decreaseButton
            objectName: "decreaseButton"
            keysAtBound: increaseButton
            valueDescription: goal.steppedDescription
            title: goal.decreaseGlyph
            accessibleName: "Decrease " + (goal.row.title || "").toLowerCase()
            isEnabled: goal.row.canDecrease === true
            onPress: goal.decrease()
        }
        KelvoText {
            id: goalValue
            objectName: "goalValue"
            Accessible.role: Accessible.StaticText
            Accessible.name: (goal.row.title || "") + ", " + text
            textFormat: Text.PlainText
            text: goal.row.valueText || ""
            width: Math.max(28, implicitWidth)
            height: 28
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: KelvoUI.productStrong
        }
        StepperButton {
            id: increaseButton
            objectName: "increaseButton"
            keysAtBound: decreaseButton
            valueDescription: goal.steppedDescription
            title: goal.increaseGlyph
            accessibleName: "Increase " + (goal.row.title || "").toLowerCase()
            isEnabled: goal.row.canIncrease === true
            onPress: goal.increase()
        }
    }
}
