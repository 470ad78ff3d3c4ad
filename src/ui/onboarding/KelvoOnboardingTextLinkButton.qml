import QtQuick
import Kelvo.Onboarding
import QtQuick.Controls
import Kelvo.Kit

// An underlined text button with an optional leading icon, for the account
// steps' second ways.
AbstractButton {
    id: link
    function accessiblePressAction() { KelvoAccessibility.press(link) }
    property string title
    property string systemImage
    property bool isDisabled: false
    // A plain text button where the screen asks for one: its own colour, no line.
    property color textColor: KelvoOnboardingPalette.secondaryText
    property bool underlined: true
    enabled: !isDisabled
    // Tab reaches it; a click leaves the keys in the field. Space and
    // Return press it: a focused link does what it says, not the step's
    // default action behind it.
    focusPolicy: Qt.TabFocus
    // A link button: Return presses it, whatever the screen's default action.
    readonly property bool isLinkButton: true
    Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter }
    Keys.onReturnPressed: link.clicked()
    Keys.onEnterPressed: link.clicked()
    Accessible.role: Accessible.Button
    Accessible.name: title
    opacity: isDisabled ? 0.48 : 1
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    background: Item {}
    contentItem: Item {}
    Row {
        id: row
        spacing: 6
        KelvoLineIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: link.systemImage.length > 0
            symbolName: link.systemImage
            size: 12
            color: KelvoOnboardingPalette.secondaryText
        }
        KelvoText {
            decorative: true
            anchors.verticalCenter: parent.verticalCenter
            text: link.title
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.DemiBold
            font.underline: link.underlined && !link.isDisabled
            color: link.textColor
        }
    }
    Rectangle {
        objectName: "keyboardFocusRing"
        anchors.fill: parent
        anchors.margins: -3
        radius: 4
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(KelvoOnboardingPalette.secondaryText.r, KelvoOnboardingPalette.secondaryText.g,
                              KelvoOnboardingPalette.secondaryText.b, 0.7)
        visible: link.visualFocus
    }
    KelvoHover { cursorShape: link.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
