import QtQuick
import Kelvo.Kit

// A segmented picker: one segment per label, the chosen one raised. Arrow
// keys move the choice while it has the keyboard.
Rectangle {
    id: picker

    property var labels: []
    property int currentIndex: 0
    property string accessibleName
    signal chosen(int index)

    implicitWidth: 320
    height: 28
    radius: 7
    color: KelvoUI.productSelected
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTabList
    Accessible.name: accessibleName

    Keys.onLeftPressed: if (currentIndex > 0) chosen(currentIndex - 1)
    Keys.onRightPressed: if (currentIndex < labels.length - 1) chosen(currentIndex + 1)

    readonly property real segmentWidth: (width - 4) / Math.max(labels.length, 1)

    Rectangle {
        id: thumb
        x: 2 + picker.currentIndex * picker.segmentWidth
        y: 2
        width: picker.segmentWidth
        height: picker.height - 4
        radius: 5
        color: "white"
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.08)
        Behavior on x {
            enabled: !KelvoMotion.reduceMotion
            NumberAnimation { duration: 336; easing.type: Easing.OutCubic }
        }
    }

    Row {
        x: 2
        y: 2
        Repeater {
            model: picker.labels
            delegate: Item {
                required property int index
                required property string modelData
                width: picker.segmentWidth
                height: picker.height - 4
                objectName: "rangeSegment" + index
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData
                Accessible.selected: index === picker.currentIndex
                Accessible.onPressAction: picker.chosen(index)

                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: parent.modelData
                    font.pixelSize: 13
                    font.weight: parent.index === picker.currentIndex ? Font.DemiBold : Font.Medium
                    color: parent.index === picker.currentIndex ? KelvoUI.productStrong : KelvoUI.productDefault
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: picker.chosen(parent.index)
                }
            }
        }
    }
}
