import QtQuick
import Kelvo.Onboarding
import QtQuick.Controls
import Kelvo.Kit

// The terms box of the sign-up step beside its sentence; the two document
// names open their pages and leave the box alone.
Row {
    id: terms
    property bool isAccepted: false
    property url termsURL: KelvoOnboardingLinks.termsURL
    property url privacyURL: KelvoOnboardingLinks.privacyURL
    signal toggled()
    spacing: 12

    AbstractButton {
        id: box
        function accessiblePressAction() { KelvoAccessibility.press(box) }
        function accessibleToggleAction() { KelvoAccessibility.press(box) }
        objectName: "termsBox"
        anchors.verticalCenter: parent.verticalCenter
        width: 30
        height: 30
        // Checkable, so that Qt's own accessibility (which sets a control's
        // role and checked state as a screen reader turns it on) says check
        // box and its state; the flow's flag stays what is shown.
        checkable: true
        checked: terms.isAccepted
        // Accepted or not is its checked state, which a screen reader says
        // itself: a description saying it too would be heard twice.
        Accessible.name: "Accept Kelvo's terms"
        background: Rectangle {
            radius: 8
            color: Qt.rgba(1, 1, 1, terms.isAccepted ? 0.92 : 0.02)
            border.width: 1.5
            border.color: Qt.rgba(1, 1, 1, terms.isAccepted ? 0.92 : 0.28)
        }
        contentItem: Item {
            KelvoLineIcon {
                anchors.centerIn: parent
                symbolName: "checkmark"
                size: 14
                color: KelvoOnboardingPalette.buttonLabel
                opacity: terms.isAccepted ? 1 : 0
            }
        }
        onClicked: {
            terms.toggled()
            checked = Qt.binding(() => terms.isAccepted)
        }
        // Tab shows where Space lands; a click takes the focus without a ring.
        Rectangle {
            objectName: "keyboardFocusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: 8 + 3
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(1, 1, 1, 0.7)
            visible: box.visualFocus
        }
    }

    Row {
        anchors.verticalCenter: parent.verticalCenter
        KelvoText { text: "I accept Kelvo's "; Accessible.role: Accessible.StaticText; Accessible.name: text; font.pixelSize: 14; font.weight: Font.Medium; color: KelvoOnboardingPalette.secondaryText }
        KelvoOnboardingInlineLink { objectName: "termsLink"; text: "Terms of Use"; url: terms.termsURL; font.pixelSize: 14; font.weight: Font.Medium; color: KelvoOnboardingPalette.secondaryText }
        KelvoText { text: " and "; Accessible.role: Accessible.StaticText; Accessible.name: text; font.pixelSize: 14; font.weight: Font.Medium; color: KelvoOnboardingPalette.secondaryText }
        KelvoOnboardingInlineLink { objectName: "privacyLink"; text: "Privacy Policy"; url: terms.privacyURL; font.pixelSize: 14; font.weight: Font.Medium; color: KelvoOnboardingPalette.secondaryText }
        KelvoText { text: "."; Accessible.ignored: true; font.pixelSize: 14; font.weight: Font.Medium; color: KelvoOnboardingPalette.secondaryText }
    }
}
