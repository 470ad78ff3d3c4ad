import QtQuick
import Kelvo.Onboarding

// An underlined word of a sentence that opens its https address.
Text {
    id: link
    property url url
    textFormat: Text.PlainText
    font.underline: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: KelvoOnboardingLinks.open(link.url)
    }
}
