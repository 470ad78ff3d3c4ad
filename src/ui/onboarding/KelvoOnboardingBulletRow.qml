import QtQuick
import Kelvo.Onboarding
import Kelvo.Kit

// One welcome bullet: its icon in a faint round badge, then its sentence.
Row {
    id: row
    property var bullet: ({})
    property real textSize: 15
    spacing: 14

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: 34
        radius: 17
        color: Qt.rgba(1, 1, 1, 0.06)
        KelvoLineIcon {
            anchors.centerIn: parent
            symbolName: row.bullet.iconName || ""
            size: 14
            color: KelvoOnboardingPalette.mutedText
        }
    }
    KelvoText {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        anchors.verticalCenter: parent.verticalCenter
        width: row.width - 34 - row.spacing
        text: row.bullet.title || ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: row.textSize
        color: KelvoOnboardingPalette.secondaryText
    }
}
