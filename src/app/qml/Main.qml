import QtQuick
import QtQuick.Window

Window {
    id: root
    width: 900
    height: 600
    minimumWidth: 640
    minimumHeight: 420
    title: "Kelvo"
    color: "#f6f5f2"

    // The program's shell: quitting goes through its rules. Ctrl+Q, as Linux desktops use it.
    required property QtObject shell

    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: root.shell.quitFromWindow()
    }

    Column {
        anchors.centerIn: parent
        spacing: 12

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Kelvo"
            font.pixelSize: 40
            font.weight: Font.DemiBold
            color: "#1f1f24"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No focus session"
            font.pixelSize: 16
            color: "#6b6b73"
        }
    }
}
