import QtQuick
import Kelvo.Kit
import Kelvo.WhatsNew

// The picture of one slide, chosen by its visual. Pictures take no pointer
// input and are hidden from screen readers: the slide's label says what the
// page shows.
KelvoInertLayer {
    id: root
    inert: true

    property string visual
    property bool isActive: false
    property var pinnedStep: undefined
    property bool reduceMotion: false


    Loader {
        anchors.centerIn: parent
        sourceComponent: root.visual === "pickAppsToBlock" ? pickApps
                       : root.visual === "rebuiltPresets" ? preset
                       : root.visual === "websitesOnly" ? session : null
    }
    Component {
        id: pickApps
        WNPickAppsPicture { isActive: root.isActive; pinnedStep: root.pinnedStep; reduceMotion: root.reduceMotion }
    }
    Component {
        id: preset
        WNPresetPicture { isActive: root.isActive; reduceMotion: root.reduceMotion }
    }
    Component {
        id: session
        WNSessionPicture { isActive: root.isActive; reduceMotion: root.reduceMotion }
    }
}
