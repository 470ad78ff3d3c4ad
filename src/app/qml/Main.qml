import QtQuick
import QtQuick.Window
import Kelvo.Main

Window {
    id: root
    width: 900
    height: 600
    minimumWidth: 640
    minimumHeight: 420
    title: "Kelvo"

    // The program's shell: quitting goes through its rules. Ctrl+Q, as Linux desktops use it.
    required property QtObject shell

    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: root.shell.quitFromWindow()
    }

    // The main window's content until the shell hosts it itself.
    KelvoRootView {
        anchors.fill: parent
    }
}
