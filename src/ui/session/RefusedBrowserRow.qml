import QtQuick
import QtQuick.Controls.Basic
import Kelvo.Kit

// A browser that refused Automation, with the button that opens the settings
// for it (pausing first where the browser itself holds the switch).
Item {
    KelvoSystemFont { id: fonts }
    id: row

    property string text
    property string iconSource
    property string tooltip
    property string buttonTitle: "Open Settings"
    // False where the desktop has no place for it: the text then says what to do.
    property bool opensSettings: true
    // The session's Tab ring names this row's button.
    property bool hasKeys: false
    signal openSettings()
    signal focusWanted()

    implicitHeight: Math.max(message.implicitHeight, button.visible ? button.implicitHeight : 0)

    // Its words as one line: the sentence, then the button's title.
    readonly property string spokenWords: opensSettings ? text + ". " + buttonTitle : text
    // Said wherever the keys are, for a row that takes the place of one with other words.
    KelvoAnnouncer { id: changeSaid; objectName: "browserWarningSaid" }
    function sayChange() { Qt.callLater(() => changeSaid.say(row.spokenWords)) }

    Item {
        id: icon
        x: 2
        width: 18; height: 18
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
        Image {
            id: browserIcon
            anchors.fill: parent
            sourceSize: Qt.size(36, 36)
            source: row.iconSource
        }
        KelvoLineIcon {
            anchors.centerIn: parent
            visible: browserIcon.status !== Image.Ready
            symbolName: "globe"; size: 13; color: KelvoUI.y600
        }
    }
    KelvoText {
        id: message
        anchors.left: icon.right
        anchors.leftMargin: 9
        anchors.right: button.visible ? button.left : parent.right
        anchors.rightMargin: button.visible ? 9 : 2
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: fonts.pointSize(13.5)
        font.weight: Font.Medium
        color: KelvoUI.productDefault
    }
    Button {
        id: button
        function accessiblePressAction() { KelvoAccessibility.press(button) }
        Accessible.ignored: false  // an element from the start, as a screen reader meets it
        objectName: "openSettings"
        visible: row.opensSettings
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        text: row.buttonTitle
        // "Pause to fix" says what it does only with the sentence beside it.
        Accessible.description: row.text
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.delay: 700
        ToolTip.text: row.tooltip
        leftPadding: 10; rightPadding: 10; topPadding: 6; bottomPadding: 6
        contentItem: KelvoText {
            decorative: true
            text: button.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.Medium
            color: KelvoUI.productStrong
        }
        background: Rectangle {
            radius: 10
            color: "white"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.075)
        }
        // The session's ring gives it the keys; a click leaves them where they were.
        focusPolicy: Qt.NoFocus
        // Return presses it when it has the keys, as Space does.
        Keys.onReturnPressed: button.clicked()
        Keys.onEnterPressed: button.clicked()
        onClicked: row.openSettings()
        KelvoKeyboardFocus { id: buttonFocus; control: button; isTarget: row.hasKeys; key: "warning"; onWanted: row.focusWanted() }
        KelvoFocusRing { objectName: "openSettingsRing"; shown: buttonFocus.ringShown; cornerRadius: 12 }
    }
}
