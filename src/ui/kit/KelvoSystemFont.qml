import QtQuick
import QtQuick.Window

// Point sizes of the screens are device-independent pixels; Qt's point sizes
// follow the screen's logical resolution.
QtObject {
    function pointSize(pixels) {
        const dpi = Screen.logicalPixelDensity > 0 ? Screen.logicalPixelDensity * 25.4 : 96
        return pixels * 72 / dpi
    }
}
