import QtQuick
import Kelvo.Kit

// One bar of the chart, standing on the bottom of its slot; hovering shows
// its duration above it.
Item {
    id: bar

    property real heightFraction: 0
    property bool isCurrent: false
    property string tooltip
    property string spokenLabel
    readonly property bool isHovered: hover.hovered
    // A screen reader reads each bar as its hour or day and its time, hovered or not.
    Accessible.role: Accessible.StaticText
    Accessible.name: spokenLabel.length > 0 ? spokenLabel + ", " + tooltip : tooltip
    z: isHovered ? 1 : 0

    KelvoHover { id: hover }

    Rectangle {
        id: fill
        objectName: "bar"
        width: parent.width
        height: Math.max(bar.heightFraction * 96, 3)
        anchors.bottom: parent.bottom
        radius: Math.min(4, width / 2)
        color: KelvoUI.logoBlue
        opacity: bar.isCurrent || bar.isHovered ? 1.0 : 0.52
        Behavior on opacity {
            NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
        }
    }

    Item {
        id: tip
        objectName: "barTooltip"
        width: tipText.implicitWidth + 12
        height: tipText.implicitHeight + 4
        anchors.horizontalCenter: fill.horizontalCenter
        y: fill.y - 24
        opacity: bar.isHovered ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
        }

        KelvoShadow {
            anchors.fill: parent
            cornerRadius: 4
            blurRadius: 8
            offsetY: 4
            strength: 0.08
        }
        Rectangle {
            anchors.fill: parent
            radius: 4
            color: KelvoUI.productPanelRaised
            border.width: 1
            border.color: KelvoUI.productLightBorder
        }
        // The bar's own name says the tooltip.
        KelvoDrawnText {
            id: tipText
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: bar.tooltip
            font.pixelSize: 11
            color: KelvoUI.productStrong
        }
    }
}
