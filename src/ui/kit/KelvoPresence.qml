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
    // The exit, where a piece leaves with another motion than it came with
    // (each is the motion of what makes it come or go): as the entry unless set.
    property int exitDuration: duration
    property int exitEasingType: easingType
    property var exitBezierCurve: bezierCurve

    property real progress: shown ? 1 : 0
    readonly property bool present: shown || progress > 0
    readonly property bool running: animation.running

    visible: false
    Behavior on progress {
        id: behavior
        // Which way it goes is read from where it is going: the behaviour sets
        // that before it starts its animation.
        readonly property bool leaving: targetValue < 0.5
        readonly property int runDuration: leaving ? presence.exitDuration : presence.duration
        readonly property int runEasingType: leaving ? presence.exitEasingType : presence.easingType
        readonly property var runCurve: leaving ? presence.exitBezierCurve : presence.bezierCurve
        enabled: presence.duration > 0 || presence.exitDuration > 0
        // Easing.Bezier alone is the kit's ease-out; a curve of its own (a
        // spring's) wins. A curve set makes any animation a Bezier one, so only
        // then is it set.
        NumberAnimation {
            id: animation
            duration: behavior.runDuration
            easing.type: behavior.runCurve.length > 0 ? Easing.Bezier : behavior.runEasingType
            easing.bezierCurve: behavior.runCurve.length > 0 ? behavior.runCurve
                              : behavior.runEasingType === Easing.Bezier ? KelvoMotion.easeOutCurve : []
        }
    }
}
