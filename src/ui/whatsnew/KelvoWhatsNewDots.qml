import QtQuick
import Kelvo.Kit

// One dot per slide; the current one is a wide accent capsule. Clicking a dot
// goes to its slide. Hidden from screen readers: the slides speak for the page.
Row {
    id: dots

    property int count: 0
    property int index: 0
    property bool reduceMotion: false
    signal select(int target)

    spacing: 6
    Accessible.ignored: true

    Repeater {
        model: dots.count
        Item {
            id: dot
            required property int index
            readonly property bool current: index === dots.index
            objectName: "whatsNewDot" + index
            width: capsule.width
            height: 18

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
