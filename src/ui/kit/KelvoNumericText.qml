import QtQuick
import Kelvo.Kit

// A count whose changes roll: each character that changes moves up and fades
// out while its successor comes up from below and fades in, as a counter that
// counts up. The characters that stay stand still. With reduce motion the
// changed characters only cross-fade, unless `risesWithReduceMotion` keeps
// the rise (the caller's curve then says what reduce motion changes); a
// `duration` of 0 swaps at once.
// Digits stand in cells of one width, the widest digit's, as tabular figures
// do (Qt here has no font features to ask for them), so that a count whose
// digits change does not change its width.
Item {
    id: numeric

    property string text
    property font font
    property color color: "black"
    property int duration: KelvoMotion.controlMs
    property int easingType: Easing.OutCubic
    property real overshoot: 1.70158
    // A curve of its own (a spring's, say): `easingType` is then left aside.
    property var bezierCurve: []
    readonly property bool running: roll.running
    // 0 when a change starts, 1 once it has rolled in.
    property real phase: 1
    // Where the text stands in a width given to it, and how far it may shrink
    // to fit that width (1: never, it runs past instead).
    property int horizontalAlignment: Text.AlignLeft
    property real minimumScale: 1
    readonly property real fitScale: width > 0 && row.implicitWidth > width
                                     ? Math.max(minimumScale, width / row.implicitWidth) : 1

    // Read as one text: its digits roll one by one.
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    implicitWidth: row.implicitWidth
    implicitHeight: measure.implicitHeight
    baselineOffset: row.y + measure.baselineOffset

    // Each character, right-aligned against the text it replaces: {glyph, old, rolls}.
    property var glyphs: []
    property string previousText
    property bool risesWithReduceMotion: false
    readonly property real rise: KelvoMotion.reduceMotion && !risesWithReduceMotion ? 0 : measure.implicitHeight * 0.6

    function characters(from, to, animate) {
        const list = []
        const shift = from.length - to.length
        for (let i = 0; i < to.length; ++i) {
            const j = i + shift
            const old = j >= 0 && j < from.length ? from[j] : ""
            list.push({ glyph: to[i], old: old, rolls: animate && old !== to[i] })
        }
        return list
    }
    Component.onCompleted: { previousText = text; glyphs = characters(text, text, false) }
    onTextChanged: {
        const animate = duration > 0 && visible
        glyphs = characters(previousText, text, animate)
        previousText = text
        if (animate) roll.restart()
        else { roll.stop(); phase = 1 }
    }

    // The glyphs and measures are only drawn: the count is one element.
    KelvoDrawnText { id: measure; visible: false; text: "0"; textFormat: Text.PlainText; font: numeric.font }
    // Measured as the glyphs are laid out, so a font whose digits are already
    // of one width shows them exactly as before.
    Repeater {
        id: digits
        model: 10
        KelvoDrawnText { required property int index; visible: false; text: String(index); textFormat: Text.PlainText; font: numeric.font }
    }
    readonly property real digitWidth: {
        let widest = 0
        for (let d = 0; d < digits.count; ++d) {
            const glyph = digits.itemAt(d)
            if (glyph) widest = Math.max(widest, glyph.implicitWidth)
        }
        return widest
    }
    function isDigit(glyph) { return glyph.length === 1 && glyph >= "0" && glyph <= "9" }

    NumberAnimation {
        id: roll
        target: numeric
        property: "phase"
        from: 0
        to: 1
        duration: numeric.duration
        easing.type: numeric.bezierCurve.length > 0 ? Easing.Bezier : numeric.easingType
        easing.overshoot: numeric.overshoot
        easing.bezierCurve: numeric.bezierCurve
    }

    Row {
        id: row
        readonly property real shownWidth: implicitWidth * numeric.fitScale
        x: numeric.horizontalAlignment === Text.AlignHCenter ? (numeric.width - shownWidth) / 2
         : numeric.horizontalAlignment === Text.AlignRight ? numeric.width - shownWidth : 0
        y: (numeric.height - implicitHeight) / 2
        transform: Scale { xScale: numeric.fitScale; yScale: numeric.fitScale; origin.y: row.implicitHeight / 2 }
        Repeater {
            model: numeric.glyphs
            Item {
                id: slot
                required property var modelData
                readonly property bool rolls: modelData.rolls && numeric.phase < 1
                width: numeric.isDigit(slot.modelData.glyph) ? numeric.digitWidth : current.implicitWidth
                height: current.implicitHeight
                KelvoDrawnText {
                    textFormat: Text.PlainText
                    visible: slot.rolls && text.length > 0
                    text: slot.modelData.old
                    font: numeric.font
                    color: numeric.color
                    x: (slot.width - implicitWidth) / 2
                    y: -numeric.phase * numeric.rise
                    opacity: 1 - Math.min(1, Math.max(0, numeric.phase))
                }
                KelvoDrawnText {
                    id: current
                    textFormat: Text.PlainText
                    text: slot.modelData.glyph
                    font: numeric.font
                    color: numeric.color
                    x: (slot.width - implicitWidth) / 2
                    y: slot.rolls ? (1 - numeric.phase) * numeric.rise : 0
                    opacity: slot.rolls ? Math.min(1, Math.max(0, numeric.phase)) : 1
                }
            }
        }
    }
}
