import QtQuick
import Kelvo.Kit
import Kelvo.Presets
import Kelvo.Main

// One system application in the chooser, with a switch that keeps it allowed.
Rectangle {
    id: row
    KelvoSystemFont { id: fonts }

    required property KelvoAddAppsModel picker
    required property var app   // {bundleID, name, isOn}
    readonly property bool isAllowed: app.isOn
    // The row takes the keys itself when the chooser's focus names it; its
    // focused border is the ring, drawn while it has them. Space and Return
    // go on to the card, which presses the focused row.
    readonly property bool isKeyboardFocused: rowFocus.ringShown
    readonly property color accent: KelvoUI.logoBlue

    signal setAllowed(bool allowed)

    height: 52
    radius: 12
    clip: true
    color: isAllowed ? Qt.rgba(accent.r, accent.g, accent.b, 0.105 * 0.42)
                     : isKeyboardFocused ? KelvoUI.productPanel : Qt.rgba(1, 1, 1, 0.86)
    border.width: isKeyboardFocused ? 1.5 : 1
    border.color: isKeyboardFocused ? Qt.rgba(accent.r, accent.g, accent.b, 0.48)
                : isAllowed ? Qt.rgba(accent.r, accent.g, accent.b, 0.24) : KelvoUI.productLightBorder

    KelvoKeyboardFocus { id: rowFocus; control: row; isTarget: row.picker.focusedTarget === "row:" + row.app.bundleID }

    // Its state said once, in its words, by its name (a button here, as the
    // apps' rows: a check box's own state would say it again); the
    // description is the hint alone.
    Accessible.role: Accessible.Button
    Accessible.name: app.name + ", " + (isAllowed ? "allowed" : "refocus only")
    Accessible.description: isAllowed
        ? "Turn off to return focus to another allowed app, or Kelvo if none is available. Kelvo never hides this app."
        : "Turn on to keep this app allowed. Excluded system apps return focus to another allowed app, or Kelvo if none is available; Kelvo never hides this app."
    function accessiblePressAction() { row.setAllowed(!isAllowed) }

    Row {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        KelvoInstalledAppIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 30; height: 30
            picker: row.picker
            bundleID: row.app.bundleID
        }
        KelvoText {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 24 - 30 - 12 - toggle.width - 12
            text: row.app.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pointSize: fonts.pointSize(14.5)
            font.weight: Font.DemiBold
            color: KelvoUI.productStrong
            // The row reads as one element, named after the app.
            Accessible.ignored: true
        }
    }
    // The on/off switch: the accent track when allowed.
    Rectangle {
        id: toggle
        objectName: "systemAppSwitch"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 38
        height: 22
        radius: 11
        color: row.isAllowed ? row.accent : Qt.rgba(0, 0, 0, 0.12)
        Behavior on color { ColorAnimation { duration: 140 } }
        Accessible.ignored: true
        Rectangle {
            objectName: "systemAppSwitchKnob"
            width: 18
            height: 18
            radius: 9
            y: 2
            x: row.isAllowed ? parent.width - width - 2 : 2
            color: "white"
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.12)
            // Slides, or jumps with reduce motion.
            Behavior on x { enabled: !KelvoMotion.reduceMotion; NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: row.setAllowed(!row.isAllowed)
        }
    }
}
