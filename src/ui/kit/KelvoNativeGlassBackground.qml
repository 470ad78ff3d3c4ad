import QtQuick
import Qt5Compat.GraphicalEffects
import Kelvo.Kit

// The backdrop of a modal card: a tinted, translucent rounded rectangle. With
// `blurSource` set (the content behind the card) that content shows blurred
// through it. It draws nothing else; the caller places it behind a card.
Item {
    id: glass

    property real cornerRadius: 16
    property color tintColor: Qt.rgba(1, 1, 1, 0.72)
    property Item blurSource: null
    property real blurRadius: 40

    ShaderEffectSource {
        id: behind
        visible: false
        sourceItem: glass.blurSource
        live: true
        recursive: false
        sourceRect: glass.blurSource ? glass.mapToItem(glass.blurSource, 0, 0, glass.width, glass.height)
                                     : Qt.rect(0, 0, 0, 0)
    }
    FastBlur {
        id: blurred
        anchors.fill: parent
        visible: false
        source: behind
        radius: glass.blurRadius
    }
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: glass.cornerRadius
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        visible: glass.blurSource !== null
        source: blurred
        maskSource: mask
    }

    Rectangle {
        anchors.fill: parent
        radius: glass.cornerRadius
        color: glass.tintColor
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.55)
    }
}
