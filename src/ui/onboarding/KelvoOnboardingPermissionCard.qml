import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// One system permission: icon, name, explanation, and either a status pill
// (granted or disabled) or the button that asks for it.
Rectangle {
    id: card
    property string systemImage
    property string title
    property string subtitle
    property string statusTitle
    property bool isGranted: false
    property bool isDisabled: false
    signal action()

    readonly property color green: Qt.rgba(143 / 255, 207 / 255, 160 / 255, 1)
    readonly property color iconForeground: isDisabled ? Qt.rgba(1, 1, 1, 0.40)
        : isGranted ? Qt.rgba(191 / 255, 235 / 255, 201 / 255, 0.88) : Qt.rgba(1, 1, 1, 0.72)
    readonly property color statusForeground: isDisabled ? Qt.rgba(1, 1, 1, 0.42)
        : Qt.rgba(199 / 255, 239 / 255, 208 / 255, 0.92)
    function greenAt(opacity) { return Qt.rgba(green.r, green.g, green.b, opacity) }

    implicitHeight: 104
    radius: 24
    color: Qt.rgba(1, 1, 1, isDisabled ? 0.045 : 0.095)
    border.width: 1
    border.color: isGranted ? greenAt(0.18) : Qt.rgba(1, 1, 1, isDisabled ? 0.045 : 0.085)
    opacity: isDisabled ? 0.48 : 1

    // One element for the whole card: its texts are not offered again on
    // their own.
    Accessible.role: Accessible.Grouping
    Accessible.name: title + ". " + subtitle + ". " + statusTitle

    Row {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 16

        Rectangle {
            width: 54
            height: 54
            radius: 27
            anchors.verticalCenter: parent.verticalCenter
            color: card.isDisabled ? Qt.rgba(1, 1, 1, 0.08) : card.isGranted ? card.greenAt(0.16) : Qt.rgba(1, 1, 1, 0.12)
            KelvoLineIcon {
                anchors.centerIn: parent
                symbolName: card.systemImage
                size: 24
                color: card.iconForeground
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 54 - 16 * 2 - trailing.width - 12
            spacing: 5
            KelvoText {
                width: parent.width
                text: card.title
                Accessible.ignored: true
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: card.isDisabled ? Qt.rgba(1, 1, 1, 0.45) : KelvoOnboardingPalette.primaryText
            }
            KelvoText {
                width: parent.width
                text: card.subtitle
                Accessible.ignored: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 15
                color: card.isDisabled ? Qt.rgba(1, 1, 1, 0.32) : KelvoOnboardingPalette.secondaryText
            }
        }
        Item {
            id: trailing
            width: (card.isGranted || card.isDisabled) ? pill.width : button.width
            height: parent.height
            Rectangle {
                id: pill
                objectName: "permissionStatusPill"
                visible: card.isGranted || card.isDisabled
                anchors.verticalCenter: parent.verticalCenter
                width: pillText.implicitWidth + 28
                height: 34
                radius: 17
                color: card.isDisabled ? Qt.rgba(1, 1, 1, 0.06) : card.greenAt(0.18)
                KelvoText {
                    textFormat: Text.PlainText
                    id: pillText
                    anchors.centerIn: parent
                    text: card.statusTitle
                    Accessible.ignored: true
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: card.statusForeground
                }
            }
            Rectangle {
                id: button
                objectName: "permissionActionButton"
                visible: !pill.visible
                anchors.verticalCenter: parent.verticalCenter
                width: buttonText.implicitWidth + 36
                height: 36
                radius: 18
                color: Qt.rgba(1, 1, 1, buttonArea.pressed ? 0.22 : 0.16)
                Accessible.role: Accessible.Button
                Accessible.name: card.statusTitle
                function accessiblePressAction() { if (button.visible) card.action() }
                // Reached with Tab; Space presses it. Return stays the
                // step's default button's, whatever has the keys.
                activeFocusOnTab: visible
                Keys.onSpacePressed: card.action()
                Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Space }
                Rectangle {
                    objectName: "keyboardFocusRing"
                    anchors.fill: parent
                    anchors.margins: -3
                    radius: button.radius + 3
                    color: "transparent"
                    border.width: 2
                    border.color: Qt.rgba(1, 1, 1, 0.7)
                    visible: button.activeFocus
                }
                KelvoText {
                    textFormat: Text.PlainText
                    id: buttonText
                    anchors.centerIn: parent
                    text: card.statusTitle
                    Accessible.ignored: true
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, 0.96)
                }
                MouseArea {
                    id: buttonArea
                    anchors.fill: parent
                    enabled: button.visible
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.action()
                }
            }
        }
    }
}
