import QtQuick
import QtQuick.Templates as T
import Kelvo.Kit

// The bordered button at the large control size of the settings pages.
T.Button {
    id: control
    function accessiblePressAction() { KelvoAccessibility.press(control) }
    Accessible.ignored: false  // an element from the start, as a screen reader meets it
    topPadding: 7
    bottomPadding: 7
    leftPadding: 14
    rightPadding: 14
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(30, implicitContentHeight + topPadding + bottomPadding)
    hoverEnabled: true
    // Return presses the button that has the keyboard, as Space does.
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    font.pixelSize: 13
    font.weight: Font.Medium

    contentItem: KelvoText {
        decorative: true
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: KelvoUI.productStrong
        opacity: control.enabled ? 1 : 0.45
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 7
        color: control.down ? KelvoUI.productSelected : control.hovered ? KelvoUI.productPanel : "white"
        opacity: control.enabled ? 1 : 0.6
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.12)
    }
    // Tab shows where Space lands; a click takes the focus without a ring.
    KelvoFocusRing { shown: control.visualFocus; cornerRadius: 9 }
}
