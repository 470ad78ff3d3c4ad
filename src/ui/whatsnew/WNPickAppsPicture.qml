import QtQuick
import Kelvo.Kit
import Kelvo.WhatsNew

// A preset form acting out the change: "Apps to allow" is struck out and
// becomes "Apps to block", then apps and websites to block are added, in a
// loop while the slide is current (WNPickAppsScene keeps the steps).
WNCard {
    id: picture

    property alias isActive: scene.isActive
    property alias pinnedStep: scene.pinnedStep
    property alias reduceMotion: scene.reduceMotion

    cardWidth: 380
    padding: 20

    WNPickAppsScene { id: scene }

    // Every change of the scene animates with the curve of its step.
    component SceneNumber: NumberAnimation {
        duration: scene.animationMs
        easing.type: scene.easingType
        easing.bezierCurve: scene.bezierCurve
        easing.overshoot: 0.9
    }
    // A chip or placeholder that enters and leaves with the scene.
    component Entering: Item {
        id: entering
        property bool shown: false
        property bool scales: false
        property real restingOpacity: 1
        default property alias content: holder.data
        implicitWidth: holder.childrenRect.width
        implicitHeight: holder.childrenRect.height
        width: implicitWidth
        height: implicitHeight
        visible: shown || opacity > 0.001
        opacity: shown ? restingOpacity : 0
        scale: shown || !scales || scene.reduceMotion ? 1 : 0.82
        Behavior on opacity { SceneNumber {} }
        Behavior on scale { SceneNumber {} }
        Item { id: holder; width: childrenRect.width; height: childrenRect.height }
    }

    Column {
        width: parent.width
        spacing: 18

        Column {
            width: parent.width
            spacing: 8

            Item {
                objectName: "pickAppsHeadings"
                width: parent.width
                height: allowTitle.implicitHeight

                Item {
                    objectName: "allowHeading"
                    width: allowTitle.implicitWidth
                    height: allowTitle.implicitHeight
                    opacity: scene.allowHeadingShown ? 1 : 0
                    y: scene.allowHeadingShown || scene.reduceMotion ? 0 : -8
                    Behavior on opacity { SceneNumber {} }
                    Behavior on y { SceneNumber {} }

                    WNSectionTitle {
                        id: allowTitle
                        text: "Apps to allow"
                        headingColor: scene.struck ? KelvoUI.productSubtle : KelvoUI.productStrong
                        Behavior on headingColor { ColorAnimation { duration: scene.animationMs } }
                    }
                    Rectangle {
                        objectName: "strikeLine"
                        width: allowTitle.implicitWidth
                        height: 1.5
                        radius: 0.75
                        anchors.verticalCenter: allowTitle.verticalCenter
                        color: KelvoUI.productDefault
                        opacity: scene.struck ? 1 : 0
                        transform: Scale {
                            origin.x: 0
                            xScale: scene.struck || scene.reduceMotion ? 1 : 0
                            Behavior on xScale { SceneNumber {} }
                        }
                        Behavior on opacity { SceneNumber {} }
                    }
                }
                WNSectionTitle {
                    objectName: "blockHeading"
                    text: "Apps to block"
                    opacity: scene.allowHeadingShown ? 0 : 1
                    y: scene.allowHeadingShown && !scene.reduceMotion ? 8 : 0
                    Behavior on opacity { SceneNumber {} }
                    Behavior on y { SceneNumber {} }
                }
            }

            WNWell {
                objectName: "appsWell"
                width: parent.width
                Repeater {
                    model: WNSample.allowedApps
                    Entering {
                        required property var modelData
                        shown: scene.allowHeadingShown
                        restingOpacity: scene.struck ? 0.4 : 1
                        WNChip {
                            title: modelData.name
                            WNAppIcon { bundleID: modelData.bundleID; size: 16 }
                        }
                    }
                }
                Entering {
                    shown: !scene.allowHeadingShown && scene.appsAdded === 0
                    WNPlaceholder { text: "No apps yet" }
                }
                Repeater {
                    model: WNSample.pickedApps
                    Entering {
                        required property var modelData
                        required property int index
                        shown: index < scene.appsAdded && !scene.allowHeadingShown
                        scales: true
                        WNChip {
                            title: modelData.name
                            WNAppIcon { bundleID: modelData.bundleID; size: 16 }
                        }
                    }
                }
            }
        }

        Column {
            width: parent.width
            spacing: 8
            WNSectionTitle { text: "Websites to block" }
            WNWell {
                objectName: "websitesWell"
                width: parent.width
                Entering {
                    shown: scene.websitesAdded === 0
                    WNPlaceholder { text: "No websites yet" }
                }
                Repeater {
                    model: WNSample.pickedWebsites
                    Entering {
                        required property string modelData
                        required property int index
                        shown: index < scene.websitesAdded
                        scales: true
                        WNChip {
                            title: modelData
                            WNSiteBadge { domain: modelData; size: 16 }
                        }
                    }
                }
            }
        }
    }
}
