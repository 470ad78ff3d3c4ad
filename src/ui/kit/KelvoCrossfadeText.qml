import QtQuick
import Kelvo.Kit

// One line of text whose changes cross-fade: the old text fades out over the
// new one fading in. `duration` 0 (reduce motion, say) swaps at once.
Item {
    id: fading

    property string text
    property alias font: current.font
    property alias color: current.color
    property alias elide: current.elide
    property int duration: KelvoMotion.controlMs
    readonly property bool running: swap.running
    // What is fading out while a change runs.
    readonly property string outgoingText: outgoing.text

    implicitWidth: current.implicitWidth
    implicitHeight: current.implicitHeight

    property string previousText
    Component.onCompleted: previousText = text
    onTextChanged: {
        const old = previousText
        previousText = text
        if (duration <= 0 || !visible) {
            swap.stop()
            outgoing.text = ""
            current.opacity = 1
            return
        }
        outgoing.text = old
        swap.restart()
    }

    // Only the current text is an element.
    KelvoDrawnText {
        id: outgoing
        width: parent.width
        visible: text.length > 0
        textFormat: Text.PlainText
        font: current.font
        color: current.color
        elide: current.elide
        opacity: 0
    }
    KelvoText {
        id: current
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        width: parent.width
        text: fading.text
        textFormat: Text.PlainText
        maximumLineCount: 1
    }
    ParallelAnimation {
        id: swap
        NumberAnimation { target: outgoing; property: "opacity"; from: 1; to: 0; duration: fading.duration; easing.type: Easing.OutCubic }
        NumberAnimation { target: current; property: "opacity"; from: 0; to: 1; duration: fading.duration; easing.type: Easing.OutCubic }
        onFinished: outgoing.text = ""
    }
}
