import QtQuick
import Kelvo.Kit

// One dot per slide; the current one is a wide accent capsule. Clicking a dot
// goes to its slide. The dots never take the keyboard: the window's Left and
// Right arrows move the current one. A screen reader finds each by its
// slide's title, hears the current one as selected, and presses it as a click would.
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

            // The width and the colour change together: a spring of response
            // 0.36 s (springWidth, springColor), or with reduced motion a short
            // ease-out of the capsule's own values.
            property real springWidth: dot.current ? 18 : 6
            property color springColor: dot.current ? KelvoUI.logoBlue
                                                    : Qt.rgba(KelvoUI.productStrong.r, KelvoUI.productStrong.g, KelvoUI.productStrong.b, 0.16)
            Behavior on springWidth {
                enabled: !dots.reduceMotion
                NumberAnimation { duration: 430; easing.type: Easing.OutBack; easing.overshoot: 0.8 }
            }
            Behavior on springColor {
                enabled: !dots.reduceMotion
                ColorAnimation { duration: 430; easing.type: Easing.OutBack; easing.overshoot: 0.8 }
            }
            Rectangle {
                id: capsule
                objectName: "whatsNewDotCapsule"
                anchors.verticalCenter: parent.verticalCenter
                width: dot.springWidth
                height: 6
                radius: 3
                color: dot.springColor
                Behavior on width {
                    enabled: dots.reduceMotion
                    NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
                }
                Behavior on color {
                    enabled: dots.reduceMotion
                    ColorAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve }
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: dots.select(dot.index)
            }
        }
    }
}
