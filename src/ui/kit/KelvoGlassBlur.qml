import QtQuick
import Qt5Compat.GraphicalEffects

// The content behind a glass backdrop, blurred and clipped to its rounded
// shape, for KelvoNativeGlassBackground's `blurSource`. In a file of its own,
// loaded by URL, so the effects' module loads only when one is made.
Item {
    id: blur
    property Item glass: null

    ShaderEffectSource {
        id: behind
        visible: false
        sourceItem: blur.glass ? blur.glass.blurSource : null
        live: true
        recursive: false
        sourceRect: blur.glass && blur.glass.blurSource
                    ? blur.glass.mapToItem(blur.glass.blurSource, 0, 0, blur.glass.width, blur.glass.height)
                    : Qt.rect(0, 0, 0, 0)
    }
    FastBlur {
        id: blurred
        anchors.fill: parent
        visible: false
        source: behind
        radius: blur.glass ? blur.glass.blurRadius : 0
    }
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: blur.glass ? blur.glass.cornerRadius : 0
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        source: blurred
        maskSource: mask
    }
}
