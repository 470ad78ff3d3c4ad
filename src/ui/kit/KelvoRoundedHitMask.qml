import QtQuick

// A containment mask: an item that takes pointer hits only inside its rounded
// rectangle (a circle when the radius is half its side), not in its corners.
//     containmentMask: KelvoRoundedHitMask { target: button; radius: 9 }
QtObject {
    required property Item target
    property real radius: 0

    function contains(point: point) : bool {
        const w = target.width, h = target.height
        if (point.x < 0 || point.y < 0 || point.x > w || point.y > h) return false
        const r = Math.min(radius, w / 2, h / 2)
        const dx = Math.max(r - point.x, point.x - (w - r), 0)
        const dy = Math.max(r - point.y, point.y - (h - r), 0)
        return dx * dx + dy * dy <= r * r
    }
}
