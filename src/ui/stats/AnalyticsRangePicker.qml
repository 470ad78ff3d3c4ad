import QtQuick
import Kelvo.Kit

// A segmented picker: one segment per label, the chosen one raised. Tab
// reaches the chosen segment (one stop for the whole picker); the arrow keys
// move the choice and the keys with it, and Space or Return press the
// segment that has them, as a click on it would. The ring is drawn on that
// segment.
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
    Accessible.role: Accessible.PageTabList
    Accessible.name: accessibleName

    readonly property real segmentWidth: (width - 4) / Math.max(labels.length, 1)
    // True while one of the segments has the keys.
    readonly property bool hasKeys: {
        for (let i = 0; i < segments.count; ++i) {
            const segment = segments.itemAt(i)
            if (segment && segment.activeFocus) return true
        }
        return false
    }

    // The keys follow the choice from segment to segment.
    onCurrentIndexChanged: {
        if (!hasKeys) return
        const segment = segments.itemAt(currentIndex)
        if (segment) segment.forceActiveFocus(Qt.TabFocusReason)
    }

    Rectangle {
        id: thumb
        objectName: "rangeThumb"
        x: 2 + picker.currentIndex * picker.segmentWidth
        y: 2
        width: picker.segmentWidth
        height: picker.height - 4
        radius: 5
        color: "white"
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.08)
        // The range's spring, with reduce motion too.
        Behavior on x {
            NumberAnimation { duration: 336; easing.type: Easing.OutCubic }
        }
    }

    Row {
        x: 2
        y: 2
        Repeater {
            id: segments
            model: picker.labels
            delegate: Item {
                id: segment
                required property int index
                required property string modelData
                width: picker.segmentWidth
                height: picker.height - 4
                objectName: "rangeSegment" + index
                activeFocusOnTab: index === picker.currentIndex
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData
                Accessible.selected: index === picker.currentIndex
                Accessible.focusable: true
                Accessible.onPressAction: picker.chosen(index)

                Keys.onLeftPressed: if (picker.currentIndex > 0) picker.chosen(picker.currentIndex - 1)
                Keys.onRightPressed: if (picker.currentIndex < picker.labels.length - 1) picker.chosen(picker.currentIndex + 1)
                Keys.onPressed: event => {
                    const press = event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                    if (press && event.modifiers === Qt.NoModifier) {
                        picker.chosen(index)
                        event.accepted = true
                    }
                }

                // The keyboard's ring, around the segment that has the keys.
                Rectangle {
                    objectName: "rangeSegmentRing"
                    anchors.fill: parent
                    anchors.margins: -2
                    radius: 6
                    color: "transparent"
                    border.width: 2
                    border.color: KelvoUI.logoBlue
                    visible: segment.activeFocus
                }
                KelvoDrawnText {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: segment.modelData
                    font.pixelSize: 13
                    font.weight: segment.index === picker.currentIndex ? Font.DemiBold : Font.Medium
                    color: segment.index === picker.currentIndex ? KelvoUI.productStrong : KelvoUI.productDefault
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: picker.chosen(segment.index)
                }
            }
        }
    }
}
