import QtQuick
import QtQuick.Templates as T
import Kelvo.Kit

// The quiet bordered button: a lighter fill while hovered, no press effect.
T.Button {
    id: control
    function accessiblePressAction() { KelvoAccessibility.press(control) }
    Accessible.ignored: false  // an element from the start, as a screen reader meets it

    topPadding: 8
    bottomPadding: 8
    leftPadding: 14
    rightPadding: 14
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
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
        color: control.enabled ? KelvoUI.productDefault : KelvoUI.productSubtle
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 8
        color: control.hovered ? KelvoUI.productPanel : KelvoUI.productShell
        border.width: 1
        border.color: Qt.rgba(KelvoUI.productLightBorder.r, KelvoUI.productLightBorder.g,
                              KelvoUI.productLightBorder.b, control.hovered ? 0.95 : 1)
        Behavior on color {
            enabled: !KelvoMotion.reduceMotion
            ColorAnimation { duration: KelvoMotion.buttonMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
        }
    }
}
