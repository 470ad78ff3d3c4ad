import QtQuick
import Kelvo.Onboarding

// An underlined word of a sentence that opens its https address.
Text {
    id: link
    property url url
    function activate() { KelvoOnboardingLinks.open(link.url) }
    textFormat: Text.PlainText
    font.underline: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: link.activate()
    // Reached with Tab; Space and Return open it.
    activeFocusOnTab: true
    Keys.onSpacePressed: link.activate()
    Keys.onReturnPressed: link.activate()
    Keys.onEnterPressed: link.activate()
    // Return is this link's, not the screen's default button's.
    Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter }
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
