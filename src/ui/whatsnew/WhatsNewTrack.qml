import QtQuick
import Kelvo.Kit

// Slides side by side, shifted so that the current one shows, sliding to a
// new index; with reduced motion only the current slide exists and slides
// cross-fade in place. A slide component gets its index as `slideIndex`.
Item {
    id: track

    property int index: 0
    property int count: 0
    property real slideWidth: width
    property bool reduceMotion: false
    property real clipRadius: 0
    property Component slide
    // The row is still sliding to its slide.
    readonly property bool isSliding: slideAnimation.running

    clip: true

    Item {
        id: strip
        height: track.height
        width: track.slideWidth * track.count
        x: track.reduceMotion ? 0 : -track.index * track.slideWidth
        // A spring of response 0.5 s, lightly damped.
        Behavior on x {
            enabled: !track.reduceMotion
            NumberAnimation { id: slideAnimation; duration: 600; easing.type: Easing.OutBack; easing.overshoot: 0.4 }
        }

        Repeater {
            model: track.count
            Loader {
                id: loader
                required property int index
                readonly property bool current: index === track.index
                x: track.reduceMotion ? 0 : index * track.slideWidth
                width: track.slideWidth
                height: track.height
                // Faded-out slides go away once invisible.
                active: !track.reduceMotion || current || opacity > 0
                opacity: !track.reduceMotion || current ? 1 : 0
                Behavior on opacity {
                    enabled: track.reduceMotion
                    NumberAnimation { duration: 240; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeInOutCurve }
                }
                sourceComponent: track.slide
                onLoaded: item.slideIndex = Qt.binding(() => loader.index)
            }
        }
    }
}
