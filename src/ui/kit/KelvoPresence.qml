import QtQuick
import Kelvo.Kit

// Whether a piece is on screen, for its entry and exit: `progress` runs from 0
// (gone) to 1 (shown) when `shown` changes, and the piece stays `present`
// until its exit has run. The piece binds its opacity, scale or offset to
// `progress` and its visibility to `present`. A piece made while shown starts
// shown; a `duration` of 0 switches at once.
Item {
    id: presence

    property bool shown: false
    property int duration: KelvoMotion.controlMs
    property int easingType: Easing.OutCubic
    // A curve of its own (a spring's, say): `easingType` is then left aside.
    property var bezierCurve: []

    property real progress: shown ? 1 : 0
    readonly property bool present: shown || progress > 0
    readonly property bool running: animation.running

    visible: false
    Behavior on progress {
        enabled: presence.duration > 0
        // Easing.Bezier alone is the kit's ease-out; a curve of its own (a
        // spring's) wins. A curve set makes any animation a Bezier one, so only
        // then is it set.
        NumberAnimation {
            id: animation
            duration: presence.duration
            easing.type: presence.bezierCurve.length > 0 ? Easing.Bezier : presence.easingType
            easing.bezierCurve: presence.bezierCurve.length > 0 ? presence.bezierCurve
                              : presence.easingType === Easing.Bezier ? KelvoMotion.easeOutCurve : []
        }
    }
}
