import QtQuick
import QtQuick.Layouts
import Kelvo.Kit
import Kelvo.Main

// A shortcut's keys as caps with a pencil, or "Add shortcut"; a click
// anywhere inside starts a recording.
Item {
    id: label
    property var keyCaps: []
    property string accessibilityLabel
    signal activated()
    // Whether the last press was the pointer's (not the keys' or a screen reader's).
    property bool pressedByPointer: false
    KelvoSystemFont { id: fonts }

    // Wider for a long combination ("Ctrl+Alt+Shift+PgDown") so no cap is cut off.
    implicitWidth: Math.max(190, caps.implicitWidth + 22)
    implicitHeight: 34
    Layout.preferredWidth: implicitWidth
    Layout.preferredHeight: 34
    Accessible.role: Accessible.Button
    Accessible.name: accessibilityLabel
    // What the caps show: the keys, or that there are none yet.
    Accessible.description: keyCaps.length > 0 ? keyCaps.join(" ") : "Add shortcut"
    function accessiblePressAction() {
        pressedByPointer = false
        activated()
    }
    // Tab reaches it and Space or Return presses it; a click takes no focus.
    activeFocusOnTab: true
    Keys.onPressed: event => {
        const press = event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
        if (press && event.modifiers === Qt.NoModifier) {
            label.pressedByPointer = false
            label.activated()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: tap.pressed ? KelvoUI.productSelected : KelvoUI.productPanelRaised
        border.width: 1
        border.color: KelvoUI.productLightBorder
        clip: true
        RowLayout {
            id: caps
            anchors.fill: parent
            anchors.leftMargin: 11
            anchors.rightMargin: 11
            spacing: 6
            Repeater {
                model: label.keyCaps
                delegate: Rectangle {
                    required property string modelData
                    radius: 6
                    color: KelvoUI.productSelected
                    Layout.preferredHeight: 24
                    Layout.preferredWidth: Math.max(24, cap.implicitWidth + 4)
                    KelvoText {
                        decorative: true
                        id: cap
                        anchors.centerIn: parent
                        text: parent.modelData
                        textFormat: Text.PlainText
                        font.pointSize: fonts.pointSize(13)
                        font.weight: Font.Medium
                        color: KelvoUI.productStrong
                    }
                }
            }
            KelvoLineIcon {
                visible: label.keyCaps.length === 0
                symbolName: "plus"
                size: 10.5
                color: KelvoUI.productSubtle
                weight: KelvoIconWeight.Bold
            }
            KelvoText {
                decorative: true
                visible: label.keyCaps.length === 0
                text: "Add shortcut"
                textFormat: Text.PlainText
                font.pointSize: fonts.pointSize(13)
                font.weight: Font.Medium
                color: KelvoUI.productDefault
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 6 }
            KelvoLineIcon {
                visible: label.keyCaps.length > 0
                symbolName: "pencil"
                size: 11
                color: KelvoUI.productSubtle
            }
        }
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        onClicked: {
            label.pressedByPointer = true
            label.activated()
        }
    }
    KelvoFocusRing { objectName: "keyboardFocusRing"; shown: label.activeFocus; cornerRadius: 12 }
}
