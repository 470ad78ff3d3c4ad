import QtQuick
import Kelvo.Onboarding
import QtQuick.Controls
import Kelvo.Kit

// A labelled one-line box for an e-mail address or a password, on the dark
// screens or (isLightStyle) on the white sign-in card.
Column {
    id: field

    property string title
    property string placeholder
    property string text
    // The flow's focus state and this box's own case in it.
    property int focusedField: -1
    property int fieldId: 0
    property bool isSecure: false
    property bool isDisabled: false
    // -1: no eye button; else whether the password shows.
    property int passwordVisibility: -1
    property bool showsInfoIcon: false
    property bool isLightStyle: false
    property bool showsTitle: true
    property var submitAction: null
    signal edited(string text)
    signal focusReported(int fieldId, bool focused)
    signal visibilityToggled()

    readonly property bool isFocusTarget: focusedField === fieldId
    // "Show password" becoming "Hide password" (and the password shown) is
    // heard where the keys are.
    onPasswordVisibilityChanged: Qt.callLater(() => KelvoAccessibility.sayAgain(eye))
    readonly property real trailingPadding: passwordVisibility >= 0 ? 48 : 16

    spacing: 8

    Row {
        visible: field.showsTitle
        spacing: 6
        // The field is named by it.
        KelvoText {
            Accessible.ignored: true
            anchors.verticalCenter: parent.verticalCenter
            text: field.title
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: field.isLightStyle ? KelvoUI.productDefault : KelvoOnboardingPalette.secondaryText
        }
        KelvoLineIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: field.showsInfoIcon
            symbolName: "info.circle"
            size: 12
            color: Qt.rgba(1, 1, 1, 0.42)
        }
    }

    Rectangle {
        id: box
        width: field.width
        height: 50
        radius: 14
        color: field.isLightStyle ? KelvoUI.productShell : Qt.rgba(1, 1, 1, field.isDisabled ? 0.075 : 0.1)
        border.width: 1
        border.color: field.isFocusTarget ? (field.isLightStyle ? Qt.rgba(KelvoUI.logoBlue.r, KelvoUI.logoBlue.g, KelvoUI.logoBlue.b, 0.55) : KelvoOnboardingPalette.focusBorder)
                                          : (field.isLightStyle ? KelvoUI.productLightBorder : Qt.rgba(1, 1, 1, 0.045))

        KelvoOnboardingTextInput {
            id: input
            objectName: "input"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: field.trailingPadding
            anchors.verticalCenter: parent.verticalCenter
            boundText: field.text
            isSecure: field.isSecure
            isDisabled: field.isDisabled
            isFocused: field.isFocusTarget
            isLightStyle: field.isLightStyle
            submitAction: field.submitAction
            Accessible.name: field.title
            // The example the empty field shows.
            Accessible.description: input.text.length === 0 ? field.placeholder : ""
            onEdited: (t) => field.edited(t)
            onFocusReported: (f) => field.focusReported(field.fieldId, f)
        }

        KelvoText {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: field.trailingPadding
            anchors.verticalCenter: parent.verticalCenter
            visible: input.text.length === 0
            Accessible.ignored: true
            text: field.placeholder
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: field.isLightStyle ? KelvoUI.productSubtle : Qt.rgba(1, 1, 1, field.isDisabled ? 0.42 : 0.58)
        }

        AbstractButton {
            id: eye
            function accessiblePressAction() { KelvoAccessibility.press(eye) }
            objectName: "eyeButton"
            visible: field.passwordVisibility >= 0
            enabled: !field.isDisabled
            width: 34
            height: 34
            anchors.right: parent.right
            anchors.rightMargin: 11
            anchors.verticalCenter: parent.verticalCenter
            // Tab reaches it and Space or Return flips it (Return is the
            // form's only while the box has the keys); a click leaves the keys in the box.
            focusPolicy: Qt.TabFocus
            Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter }
            Keys.onReturnPressed: eye.clicked()
            Keys.onEnterPressed: eye.clicked()
            Accessible.role: Accessible.Button
            Accessible.name: field.passwordVisibility === 1 ? "Hide password" : "Show password"
            // What it shows is heard as it shows, with the button's new name.
            Accessible.description: field.passwordVisibility === 1 ? input.text : ""
            contentItem: Item {
                KelvoLineIcon {
                    anchors.centerIn: parent
                    symbolName: field.passwordVisibility === 1 ? "eye.slash" : "eye"
                    size: 15
                    color: field.isLightStyle ? KelvoUI.productSubtle : Qt.rgba(1, 1, 1, 0.46)
                }
            }
            background: Item {}
            onClicked: field.visibilityToggled()
            Rectangle {
                objectName: "keyboardFocusRing"
                anchors.fill: parent
                radius: 10
                color: "transparent"
                border.width: 2
                border.color: field.isLightStyle ? KelvoUI.logoBlue : Qt.rgba(1, 1, 1, 0.7)
                visible: eye.visualFocus
            }
        }
    }
}
