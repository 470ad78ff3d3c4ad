import QtQuick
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

    // The blurred content, made only when there is content to blur.
    Loader {
        anchors.fill: parent
        active: glass.blurSource !== null
        source: "KelvoGlassBlur.qml"
        onLoaded: item.glass = glass
    }

    Rectangle {
        anchors.fill: parent
        radius: glass.cornerRadius
        color: glass.tintColor
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.55)
    }
}
