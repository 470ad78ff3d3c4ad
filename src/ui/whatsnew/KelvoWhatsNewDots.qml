import QtQuick
import Kelvo.Kit

// One dot per slide; the current one is a wide accent capsule. Clicking a dot
// goes to its slide. The dots never take the keyboard; a screen reader finds
// each by its slide's title and presses it as a click would.
Row {
    id: dots

    property int count: 0
    property int index: 0
    property bool reduceMotion: false
    // The slides' titles, by index: each dot's name.
    property var titles: []
    signal select(int target)

    spacing: 6

    Repeater {
        model: dots.count
        Item {
            id: dot
            required property int index
            readonly property bool current: index === dots.index
            objectName: "whatsNewDot" + index
            width: capsule.width
            height: 18

            Accessible.role: Accessible.Button
            Accessible.name: dots.titles[index] || ("Slide " + (index + 1))
            Accessible.selected: current
            function accessiblePressAction() { dots.select(dot.index) }

            Rectangle {
                id: capsule
                anchors.verticalCenter: parent.verticalCenter
                width: dot.current ? 18 : 6
                height: 6
                radius: 3
                color: dot.current ? KelvoUI.logoBlue
                                   : Qt.rgba(KelvoUI.productStrong.r, KelvoUI.productStrong.g, KelvoUI.productStrong.b, 0.16)
                Behavior on width {
                    NumberAnimation {
                        duration: dots.reduceMotion ? 150 : 430
                        easing.type: dots.reduceMotion ? Easing.Bezier : Easing.OutBack
                        easing.bezierCurve: KelvoMotion.easeOutCurve
                        easing.overshoot: 0.8
                    }
                }
                Behavior on color { ColorAnimation { duration: dots.reduceMotion ? 150 : 300 } }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: dots.select(dot.index)
            }
        }
    }
}
