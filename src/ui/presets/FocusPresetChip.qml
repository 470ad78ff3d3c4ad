import QtQuick
import QtQuick.Controls
import Kelvo.Kit
import Kelvo.Presets

// One blocked application or website. With `removable` it carries a circular
// remove button; its focus target key is `removeTarget`.
Rectangle {
    KelvoSystemFont { id: fonts }
    id: chip
    property string title
    property bool removable: false
    property string removeTarget
    property string keyboardFocusTarget
    default property alias icon: iconSlot.data
    // Set once the chip's entry is gone: it plays its exit, then says so.
    property bool leaving: false
    signal removeRequested()
    signal focusTargetRequested(string target)
    signal exitFinished()

    readonly property bool removeFocused: removeFocus.ringShown

    // At most as wide as its field (set by the field's owner): a longer title
    // is shortened, so the chip and its remove button stay inside the field.
    property real maximumWidth: Number.POSITIVE_INFINITY
    property int titleElide: Text.ElideRight
    readonly property real insets: 7 + (removable ? 5 : 8)

    implicitWidth: Math.min(row.implicitWidth + insets, maximumWidth)
    implicitHeight: 28
    radius: FocusPresetFormStyle.chipRadius
    color: "white"
    border.width: 1
    border.color: Qt.rgba(0, 0, 0, 0.08)

    // A faint shadow one point below, blurred by 1.
    KelvoDropShadow {
        objectName: "chipShadow"
        z: -1
        anchors.fill: parent
        cornerRadius: chip.radius
        radius: 1
        verticalOffset: 1
        color: Qt.rgba(0, 0, 0, 0.035)
    }

    // Entry and exit: scale from and to 0.82 with a fade, a plain fade with
    // reduce motion. Each chip plays its entry once, when it is added.
    opacity: 0
    scale: KelvoMotion.reduceMotion ? 1 : 0.82
    enabled: !leaving
    Component.onCompleted: { opacity = 1; scale = 1 }
    // The field's spring (response 0.32, a little bounce), or a 0.12 s
    // ease-out fade with reduce motion, coming and going alike.
    readonly property int motionMs: KelvoMotion.reduceMotion ? 120 : KelvoMotion.spring(0.32)
    readonly property int fadeEasing: KelvoMotion.reduceMotion ? Easing.Bezier : Easing.OutCubic
    Behavior on opacity {
        enabled: !chip.leaving
        NumberAnimation { duration: chip.motionMs; easing.type: chip.fadeEasing; easing.bezierCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : [] }
    }
    Behavior on scale {
        enabled: !chip.leaving
        NumberAnimation { duration: chip.motionMs; easing.type: Easing.OutBack; easing.overshoot: 0.6 }
    }
    onLeavingChanged: {
        if (leaving) {
            exit.restart()
        } else {
            // Back before its exit ended: it stays.
            exit.stop()
            opacity = 1
            scale = 1
        }
    }
    ParallelAnimation {
        id: exit
        NumberAnimation {
            target: chip; property: "opacity"; to: 0
            duration: chip.motionMs; easing.type: chip.fadeEasing; easing.bezierCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : []
        }
        NumberAnimation {
            target: chip; property: "scale"; to: KelvoMotion.reduceMotion ? 1 : 0.82
            duration: chip.motionMs; easing.type: Easing.OutBack; easing.overshoot: 0.6
        }
        onFinished: if (chip.leaving) chip.exitFinished()
    }

    Row {
        id: row
        x: 7
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        Item {
            id: iconSlot
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        KelvoText {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, chip.maximumWidth - chip.insets - iconSlot.width - row.spacing
                                        - (removeButton.visible ? row.spacing + removeButton.width : 0)))
            text: chip.title
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: chip.titleElide
            rightPadding: 1
            font.pointSize: fonts.pointSize(13.5)
            font.weight: Font.Medium
            color: KelvoUI.productStrong
        }
        AbstractButton {
            id: removeButton
            function accessiblePressAction() { KelvoAccessibility.press(removeButton) }
            objectName: "chipRemove"
            // Enters and leaves with a fade, grown from and shrunk to 0.6
            // about its centre unless motion is reduced.
            visible: opacity > 0
            enabled: chip.removable
            opacity: chip.removable ? 1 : 0
            scale: chip.removable || KelvoMotion.reduceMotion ? 1 : 0.6
            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            // Its circle takes the pointer, not the square's corners.
            containmentMask: KelvoRoundedHitMask { target: removeButton; radius: 9 }
            hoverEnabled: true
            // Only the window's focus target gives it the keys: a click
            // removes the chip and leaves the keys where they were.
            focusPolicy: Qt.NoFocus
            Accessible.name: "Remove " + chip.title
            ToolTip.text: "Remove " + chip.title
            ToolTip.visible: hovered
            ToolTip.delay: 600
            contentItem: FocusPresetChipRemoveGlyph {
                objectName: "removeGlyph"
                phase: removeButton.pressed ? "pressed" : removeButton.hovered ? "hovered" : "idle"
            }
            background: Rectangle {
                radius: width / 2
                color: "transparent"
                border.width: chip.removeFocused ? 2 : 0
                border.color: KelvoUI.logoBlue
            }
            onClicked: chip.removeRequested()
            Keys.onReturnPressed: chip.removeRequested()
            Keys.onEnterPressed: chip.removeRequested()
            KelvoKeyboardFocus {
                id: removeFocus
                key: chip.removeTarget
                isTarget: chip.removable && chip.keyboardFocusTarget === chip.removeTarget
                onWanted: target => chip.focusTargetRequested(target)
            }
        }
    }
}
