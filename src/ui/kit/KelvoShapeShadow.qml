import QtQuick
import Qt5Compat.GraphicalEffects

// The shadow of another item's shape, for KelvoShadow's `shape`: blurred by
// the effect, once. In a file of its own, loaded by URL, so the effects'
// module (and the shader compiler it brings) loads only when one is made.
DropShadow {
    property Item owner: null

    objectName: "shadowEffect"
    source: owner ? owner.shape : null
    transparentBorder: true
    horizontalOffset: owner ? owner.offsetX : 0
    verticalOffset: owner ? owner.offsetY : 0
    radius: owner ? owner.blurRadius : 0
    samples: owner ? Math.round(owner.blurRadius) * 2 + 1 : 1
    color: Qt.rgba(0, 0, 0, owner ? owner.strength : 0)
    cached: true
}
