import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// An underlined word of a sentence that opens its https address.
KelvoText {
    id: link
    property url url
    function activate() { KelvoOnboardingLinks.open(link.url) }
    textFormat: Text.PlainText
    font.underline: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    function accessiblePressAction() { link.activate() }
    // Reached with Tab; Space opens it. Return stays the screen's default
    // action, which a link in a sentence beside that button must not take.
    activeFocusOnTab: true
    Keys.onSpacePressed: link.activate()
    // In the sentence's own colour, so it shows on the dark screens and on
    // the light sign-in card alike.
    Rectangle {
        objectName: "keyboardFocusRing"
        anchors.fill: parent
        anchors.margins: -3
        radius: 4
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(link.color.r, link.color.g, link.color.b, 0.7)
        visible: link.activeFocus
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: link.activate()
    }
}
