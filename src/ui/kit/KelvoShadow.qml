import QtQuick
import Kelvo.Kit

// The soft shadow a surface casts, drawn behind it: fill it to the surface
// and give the surface's corner radius. The blur is drawn once for each size
// and kept, so a page that changes on top of it (a running clock, a moving
// list) never draws it again. `shape` casts the shadow of another item (an
// outline, say) and then draws that item too.
Item {
    id: shadow

    property real cornerRadius: 0
    property real blurRadius: 8
    property real offsetX: 0
    property real offsetY: 0
    // Black at this strength, as the surface's design gives it.
    property real strength: 0.1
    property Item shape: null

    Rectangle {
        id: plain
        anchors.fill: parent
        radius: shadow.cornerRadius
        color: "black"
        visible: false
    }
    // A plain surface: painted once per size as an image, which every scene
    // graph draws, the software one included.
    KelvoDropShadow {
        objectName: shadow.shape ? "" : "shadowEffect"
        visible: !shadow.shape
        anchors.fill: parent
        source: plain
        cornerRadius: shadow.cornerRadius
        transparentBorder: true
        horizontalOffset: shadow.offsetX
        verticalOffset: shadow.offsetY
        radius: shadow.blurRadius
        color: "black"
        // The surface's shape is drawn too, black: the whole is held at the
        // shadow's strength, and the surface covers the shape.
        opacity: shadow.strength
        cached: true
    }
    // Another item's shape (an outline): blurred by the effect, once; made
    // only then.
    Loader {
        anchors.fill: parent
        active: !!shadow.shape
        source: "KelvoShapeShadow.qml"
        onLoaded: item.owner = shadow
    }
}
