import QtQuick
import QtQuick.Templates as T
import Kelvo.Kit

// One preset length of the duration chooser, as wide as its grid cell.
T.AbstractButton {
    KelvoSystemFont { id: fonts }
    id: control
    Accessible.onPressAction: KelvoAccessibility.press(control)

    property bool isOn: false

    implicitHeight: 30
    implicitWidth: label.implicitWidth + 20
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    checkable: false

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: isOn

    background: Rectangle {
        radius: height / 2
        color: control.isOn ? KelvoUI.productSelected
                            : control.hovered ? KelvoUI.productShell : "transparent"
        border.width: 1
        border.color: KelvoUI.productLightBorder
        Behavior on color {
            enabled: !KelvoMotion.reduceMotion
            ColorAnimation { duration: KelvoMotion.controlMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
        }
    }
    contentItem: Text {
        id: label
        text: control.text
        textFormat: Text.PlainText
        font.pointSize: fonts.pointSize(12.5)
        font.weight: Font.Medium
        color: control.isOn || control.hovered ? KelvoUI.productStrong : KelvoUI.productDefault
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        leftPadding: 10
        rightPadding: 10
    }
}
