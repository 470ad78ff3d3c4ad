import QtQuick
import QtQuick.Templates as T
import Kelvo.Kit

// The primary action of a modal card: a white label on an accent capsule,
// faded when disabled. The caller sets the label's font and padding.
T.Button {
    id: control
    function accessiblePressAction() { KelvoAccessibility.press(control) }
    Accessible.ignored: false  // an element from the start, as a screen reader meets it

    topPadding: 10
    bottomPadding: 10
    leftPadding: 20
    rightPadding: 20
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    font.pixelSize: 14
    font.weight: Font.DemiBold

    opacity: pressed ? 0.85 : 1
    Behavior on opacity {
        enabled: !KelvoMotion.reduceMotion
        NumberAnimation { duration: KelvoMotion.controlMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
    }

    contentItem: KelvoText {
        decorative: true
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: height / 2
        color: KelvoUI.logoBlue
        opacity: control.enabled ? 1 : 0.55
    }
}
