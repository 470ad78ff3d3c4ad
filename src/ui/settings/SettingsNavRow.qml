import QtQuick
import Kelvo.Kit

// One sidebar row of the settings screen.
Item {
    id: row
    property string label
    property string systemImage
    property bool isSelected: false
    property bool isFocused: false
    signal activated()

    width: parent ? parent.width : 204
    implicitHeight: Math.max(44, text.implicitHeight + 22)
    activeFocusOnTab: true

    // One of the pages, the shown one chosen: a screen reader says "selected"
    // or "not selected" from the role's checked state (it speaks no selected
    // state of a button or page tab).
    Accessible.role: Accessible.RadioButton
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: isSelected
    Accessible.selected: isSelected
    function accessiblePressAction() { activated() }
    function accessibleToggleAction() { activated() }

    // A mouse area, not a tap handler: it takes the press, so nothing under
    // the card (the window's own sidebar) sees the click too.
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.activated()
        readonly property bool hovered: containsMouse
    }
    Keys.onSpacePressed: row.activated()
    Keys.onReturnPressed: row.activated()
    Keys.onEnterPressed: row.activated()

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: row.isSelected ? KelvoUI.productPanelRaised : hover.hovered ? KelvoUI.productSelected : "transparent"
        border.width: row.isSelected ? 1 : 0
        border.color: Qt.rgba(KelvoUI.productLightBorder.r, KelvoUI.productLightBorder.g, KelvoUI.productLightBorder.b, 0.72)
    }
    Row {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        KelvoLineIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbolName: row.systemImage
            size: 19
            frameWidth: 22
            weight: row.isSelected ? KelvoIconWeight.Bold : KelvoIconWeight.Regular
            Accessible.ignored: true
        }
        KelvoText {
            id: text
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 32
            text: row.label
            textFormat: Text.PlainText
            font.pixelSize: 18
            font.weight: row.isSelected ? Font.Bold : Font.DemiBold
            color: row.isSelected ? KelvoUI.productStrong : KelvoUI.productDefault
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 15
            elide: Text.ElideRight
            // The row reads as one element: its name is this text.
            Accessible.ignored: true
        }
    }
    // The focus mark, over the row.
    Rectangle {
        objectName: "focusMark"
        anchors.fill: parent
        visible: row.isFocused
        radius: 9
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(KelvoUI.logoBlue.r, KelvoUI.logoBlue.g, KelvoUI.logoBlue.b, 0.45)
    }
}
