import QtQuick
import Kelvo.Kit
import Kelvo.Presets
import Kelvo.Main

// One ordinary application in the chooser: a click flips its selection.
Rectangle {
    id: row
    KelvoSystemFont { id: fonts }

    required property KelvoAddAppsModel picker
    required property var app   // {bundleID, name, isOn}
    readonly property bool isSelected: app.isOn
    // The row takes the keys itself when the chooser's focus names it; its
    // focused border is the ring, drawn while it has them. Space and Return
    // go on to the card, which presses the focused row.
    readonly property bool isKeyboardFocused: rowFocus.ringShown
    readonly property color accent: KelvoUI.logoBlue

    signal toggle()

    height: 52
    radius: 12
    clip: true
    color: isSelected ? Qt.rgba(accent.r, accent.g, accent.b, 0.105)
                      : isKeyboardFocused ? KelvoUI.productPanel : Qt.rgba(1, 1, 1, 0.86)
    border.width: isSelected || isKeyboardFocused ? 1.5 : 1
    border.color: isKeyboardFocused ? Qt.rgba(accent.r, accent.g, accent.b, 0.48)
                : isSelected ? Qt.rgba(accent.r, accent.g, accent.b, 0.36) : KelvoUI.productLightBorder

    KelvoKeyboardFocus { id: rowFocus; control: row; isTarget: row.picker.focusedTarget === "row:" + row.app.bundleID }

    // A button that is selected or not; a press flips it. Its name says
    // which (a screen reader says no selected state of a button), and only
    // its name: the description is the hint alone.
    Accessible.role: Accessible.Button
    Accessible.name: app.name + ", " + (isSelected ? "selected" : "not selected")
    Accessible.description: "Press Space to change this app's selection"
    Accessible.selectable: true
    Accessible.selected: isSelected
    function accessiblePressAction() { row.toggle() }

    Row {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 24
        spacing: 12
        KelvoInstalledAppIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 30; height: 30
            picker: row.picker
            bundleID: row.app.bundleID
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 30 - 18 - 24
            spacing: 2
            KelvoText {
                width: parent.width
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
        KelvoLineIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbolName: row.isSelected ? "checkmark.circle.fill" : "circle"
            size: 18
            color: row.isSelected ? row.accent : KelvoUI.productSubtle
            Accessible.ignored: true
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: row.toggle()
    }
}
