import QtQuick
import QtQuick.Templates as T
import Kelvo.Kit

// The filled primary button. `looksInactive` changes only the look: the
// button still takes presses while it looks inactive.
T.Button {
    id: control
    function accessiblePressAction() { KelvoAccessibility.press(control) }
    Accessible.ignored: false  // an element from the start, as a screen reader meets it

    property bool looksInactive: false
    readonly property bool looksEnabled: enabled && !looksInactive

    topPadding: 10
    bottomPadding: 10
    leftPadding: 18
    rightPadding: 18
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    hoverEnabled: true
    // Return presses the button that has the keyboard, as Space does.
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    font.pixelSize: 13
    font.weight: Font.DemiBold

    scale: pressed && !KelvoMotion.reduceMotion ? 0.985 : 1
    Behavior on scale {
        enabled: !KelvoMotion.reduceMotion
        NumberAnimation { duration: KelvoMotion.buttonMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
    }

    contentItem: KelvoText {
        decorative: true
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.looksEnabled ? "white" : KelvoUI.productSubtle
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        readonly property color disabledInk: control.palette.disabled.buttonText
        radius: 8
        // The accent at rest, hovered and pressed alike.
        color: control.looksEnabled ? (control.hovered || control.pressed ? KelvoUI.logoDeepBlue : KelvoUI.logoBlue)
                                    : Qt.rgba(disabledInk.r, disabledInk.g, disabledInk.b, 0.2)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.28)
    }
}
