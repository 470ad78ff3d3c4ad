import QtQuick
import QtQuick.Controls.Basic

// The onboarding window's stand-in until the onboarding screens exist: the
// welcome and one way on, so a first launch is never a dead end.
Rectangle {
    id: root
    color: "#f2f4fa"
    required property QtObject flow
    required property string displayName

    Column {
        anchors.centerIn: parent
        spacing: 24
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Welcome to " + root.displayName
            textFormat: Text.PlainText
            font.pixelSize: 34
            font.weight: Font.DemiBold
            color: "#1f1f24"
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Continue"
            onClicked: root.flow.finish()
        }
    }
}
