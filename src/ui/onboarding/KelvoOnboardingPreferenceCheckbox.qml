import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// A large toggle row: the whole rounded row flips the choice.
Rectangle {
    id: row
    property string title
    property string subtitle
    property bool isOn: false
    signal toggled(bool value)

    implicitHeight: Math.max(88, texts.implicitHeight + 28)
    radius: 22
    color: Qt.rgba(1, 1, 1, isOn ? 0.13 : 0.05)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, isOn ? 0.22 : 0.07)
    // The row and every part of its box ease out together; with reduced
    // motion they change look at once.
    Behavior on color { enabled: !KelvoMotion.reduceMotion; ColorAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
    Behavior on border.color { enabled: !KelvoMotion.reduceMotion; ColorAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }

    // The row's name carries both lines: they are not offered again on their own.
    Accessible.role: Accessible.CheckBox
    Accessible.name: title + ". " + subtitle
    Accessible.checkable: true
    Accessible.checked: isOn
    function accessibleToggleAction() { row.toggled(!row.isOn) }
    function accessiblePressAction() { row.toggled(!row.isOn) }

    // Reached with Tab; Space flips it. Return is left to the screen's
    // default button, as for any check box: only Space is held back from
    // the window's shortcuts.
    activeFocusOnTab: true
    Keys.onSpacePressed: row.toggled(!row.isOn)
    Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Space }
    Rectangle {
        objectName: "keyboardFocusRing"
        anchors.fill: parent
        anchors.margins: -3
        radius: row.radius + 3
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(1, 1, 1, 0.7)
        visible: row.activeFocus
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.toggled(!row.isOn)
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 16
        Item {
            width: 32
            height: 32
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                objectName: "checkHalo"
                anchors.fill: parent
                anchors.margins: -5
                radius: 12
                color: "transparent"
                border.width: 1.6
                border.color: Qt.rgba(1, 1, 1, row.isOn ? 0.38 : 0)
                Behavior on border.color { enabled: !KelvoMotion.reduceMotion; ColorAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
            }
            Rectangle {
                objectName: "checkBox"
                anchors.fill: parent
                radius: 8
                color: row.isOn ? "white" : Qt.rgba(1, 1, 1, 0.02)
                border.width: row.isOn ? 1.6 : 1.8
                border.color: row.isOn ? "white" : Qt.rgba(1, 1, 1, 0.45)
                Behavior on color { enabled: !KelvoMotion.reduceMotion; ColorAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
                Behavior on border.color { enabled: !KelvoMotion.reduceMotion; ColorAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
                Behavior on border.width { enabled: !KelvoMotion.reduceMotion; NumberAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
                KelvoLineIcon {
                    anchors.centerIn: parent
                    symbolName: "checkmark"
                    size: 16
                    color: Qt.rgba(21 / 255, 21 / 255, 21 / 255, 1)
                    opacity: row.isOn ? 1 : 0
                    Behavior on opacity { enabled: !KelvoMotion.reduceMotion; NumberAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
                }
            }
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 32 - 16
            spacing: 5
            KelvoText {
                width: parent.width
                text: row.title
                Accessible.ignored: true
                textFormat: Text.PlainText
                font.pixelSize: 19
                font.weight: Font.DemiBold
                color: KelvoOnboardingPalette.primaryText
            }
            KelvoText {
                width: parent.width
                text: row.subtitle
                Accessible.ignored: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: KelvoOnboardingPalette.secondaryText
            }
        }
    }
}
