import QtQuick
import Kelvo.Onboarding
import QtQuick.Controls
import Kelvo.Kit

// The white card of the sign-in over the main window: title, instruction,
// the caller's fields, a message, one accent action, the caller's footer, and
// a close control in the corner (Escape presses it). Short content stays at
// the top; long content scrolls.
Item {
    KelvoSystemFont { id: fonts }
    id: card

    property string title
    property string instruction
    property string actionTitle
    property bool isBusy: false
    property bool canSubmit: false
    property bool hasMessage: false
    property string messageText
    property bool messageIsError: false
    property Component fields
    property Component footer
    signal submit()
    signal close()

    readonly property real sidePadding: KelvoOnboardingLayout.signInCardSidePadding(width)

    // A request that starts (the action pressed, Return, or the code's last
    // digit typed) says the action's new title where the keys are: its name
    // changing says nothing, and the keys are often in the field.
    KelvoAnnouncer { id: busySaid; objectName: "signInBusySaid" }
    onIsBusyChanged: if (isBusy) Qt.callLater(function() { if (card.isBusy) busySaid.say(card.actionTitle) })

    // White to the edges; the rounding matches the main window's card surface.
    Rectangle { anchors.fill: parent; color: "white"; radius: 20 }

    Flickable {
        id: scroll
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(column.implicitHeight + 74 + 24, height)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            objectName: "signInCardColumn"
            x: card.sidePadding
            y: 74
            width: scroll.width - 2 * card.sidePadding
            spacing: 0

            KelvoText {
                objectName: "signInCardTitle"
                width: parent.width
                text: card.title
                Accessible.role: Accessible.Heading
                Accessible.name: text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 24
                font.weight: Font.DemiBold
                color: KelvoUI.productStrong
            }
            Item { width: 1; height: 10 }
            KelvoText {
                width: parent.width
                visible: text.length > 0
                text: card.instruction
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: KelvoUI.productDefault
            }
            Item { width: 1; height: 24 }
            Loader {
                width: parent.width
                sourceComponent: card.fields
            }
            Item { width: 1; height: 10; visible: card.hasMessage }
            KelvoNoticeText {
                objectName: "signInCardMessage"
                width: parent.width
                visible: card.hasMessage
                text: card.messageText
                wrapMode: Text.Wrap
                font.pointSize: fonts.pointSize(12.5)
                color: card.messageIsError ? KelvoUI.r600 : KelvoUI.productDefault
            }
            Item { width: 1; height: 20 }
            AbstractButton {
                id: action
                function accessiblePressAction() { KelvoAccessibility.press(action) }
                objectName: "signInCardAction"
                width: parent.width
                height: 44
                enabled: card.canSubmit
                // Tab reaches it; a click leaves the keys in the field. Return
                // is the default-action shortcut below, focused or not.
                focusPolicy: Qt.TabFocus
                readonly property bool isDefaultAction: true
                Accessible.defaultButton: true
                Accessible.role: Accessible.Button
                Accessible.name: card.actionTitle
                background: Rectangle {
                    radius: height / 2
                    color: Qt.rgba(KelvoUI.logoBlue.r, KelvoUI.logoBlue.g, KelvoUI.logoBlue.b,
                                   card.canSubmit || card.isBusy ? 1 : 0.45)
                }
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        KelvoText {
                            decorative: true
                            anchors.verticalCenter: parent.verticalCenter
                            text: card.actionTitle
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: "white"
                        }
                        BusyIndicator {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: card.isBusy
                            running: card.isBusy
                            width: 16
                            height: 16
                        }
                    }
                }
                KelvoFocusRing {
                    objectName: "keyboardFocusRing"
                    cornerRadius: action.height / 2 + 3
                    shown: action.visualFocus
                }
                onClicked: card.submit()
                Shortcut {
                    sequences: ["Return", "Enter"]
                    enabled: card.canSubmit && card.visible
                    onActivated: card.submit()
                }
            }
            Item { width: 1; height: 18 }
            Loader {
                width: parent.width
                sourceComponent: card.footer
            }
            Item { width: 1; height: 12 }
        }
    }

    KelvoCloseButton {
        objectName: "signInCardClose"
        x: 16
        y: 16
        accessibilityLabel: "Close sign in"
        isCancelAction: true
        onActivated: card.close()
    }
}
