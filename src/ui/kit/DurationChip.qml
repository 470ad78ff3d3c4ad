import QtQuick
import QtQuick.Templates as T
import Kelvo.Kit

// One preset length of the duration chooser, as wide as its grid cell.
// One of a set, as radio buttons are: a screen reader says which is chosen,
// and hears it change.
T.RadioButton {
    KelvoSystemFont { id: fonts }
    id: control
    // A screen reader's press or toggle chooses, as a click does: neither
    // unticks the chosen one.
    function accessiblePressAction() { if (control.enabled) control.clicked() }
    function accessibleToggleAction() { accessiblePressAction() }

    property bool isOn: false

    implicitHeight: 30
    implicitWidth: label.implicitWidth + 20
    hoverEnabled: true
    // Tab walks the chips; a click leaves the keys where they were.
    focusPolicy: Qt.TabFocus
    // The chooser says which is on; a click only asks it. Ticking one unticks
    // its neighbours (the chips of one grid), so the set never shows two.
    checked: isOn
    indicator: null

    KelvoFocusRing { objectName: "chipFocusRing"; shown: control.visualFocus; cornerRadius: control.height / 2 + 3 }

    Accessible.name: text

    // The fill: the hover shade under the selection's, each with its own
    // timing (turning on and off eases in and out, hover eases out), with
    // reduce motion too.
    background: Item {
        Rectangle {
            id: hoverFill
            objectName: "hoverFill"
            anchors.fill: parent
            radius: height / 2
            color: KelvoUI.productShell
            opacity: control.hovered ? 1 : 0
            Behavior on opacity {
                NumberAnimation { duration: KelvoMotion.controlMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
            }
        }
        Rectangle {
            id: selectedFill
            objectName: "selectedFill"
            anchors.fill: parent
            radius: height / 2
            color: KelvoUI.productSelected
            opacity: control.isOn ? 1 : 0
            Behavior on opacity {
                NumberAnimation { duration: KelvoMotion.valueMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeInOutCurve }
            }
        }
        // The stroke over both fills.
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: KelvoUI.productLightBorder
        }
    }
    contentItem: KelvoText {
        decorative: true
        id: label
        // Strong while on or hovered, following whichever fill moves.
        readonly property real strength: Math.max(hoverFill.opacity, selectedFill.opacity)
        text: control.text
        textFormat: Text.PlainText
        font.pointSize: fonts.pointSize(12.5)
        font.weight: Font.Medium
        color: Qt.rgba(KelvoUI.productDefault.r + (KelvoUI.productStrong.r - KelvoUI.productDefault.r) * strength,
                       KelvoUI.productDefault.g + (KelvoUI.productStrong.g - KelvoUI.productDefault.g) * strength,
                       KelvoUI.productDefault.b + (KelvoUI.productStrong.b - KelvoUI.productDefault.b) * strength, 1)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        leftPadding: 10
        rightPadding: 10
    }
}
