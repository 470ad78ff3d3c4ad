import QtQuick
import QtQuick.Controls.Basic
import Kelvo.Kit
import Kelvo.Suggestions as Suggestions

// The pill with the "Blocked apps" and "Blocked websites" segments.
Rectangle {
    id: bar

    property string appsTitle
    property string websitesTitle
    property int appsCount: 0
    property int websitesCount: 0
    property string appsCountText
    property string websitesCountText
    property string appsAccessibleName
    property string websitesAccessibleName
    property string accessibleHint
    // The first apps and, beside each, its icon's source; an empty source is
    // an app without an icon, which gets the placeholder tile.
    property var appIconIDs: []
    property var appIconSources: []
    property var websiteIconDomains: []
    property bool appsOpen: false
    property bool websitesOpen: false
    property alias appSegment: apps
    property alias websiteSegment: websites
    signal appsClicked()
    signal websitesClicked()

    // Icons that arrive after the bar came on screen grow in and the ones
    // that go shrink out, each keyed by its app or domain; the first ones are just there.
    property bool settled: false
    Component.onCompleted: Qt.callLater(() => bar.settled = true)

    component IconCluster: ListView {
        id: cluster
        property var keys: []
        property var sources: []
        property real iconSize: 18
        readonly property int iconDuration: KelvoMotion.reduceMotion ? 120 : 320
        orientation: ListView.Horizontal
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        width: count > 0 ? count * iconSize + (count - 1) * spacing : 0
        Behavior on width {
            enabled: bar.settled
            NumberAnimation { duration: bar.listMs; easing.type: Easing.Bezier; easing.bezierCurve: bar.listCurve }
        }
        height: iconSize
        model: ListModel { id: entries }
        // Brings the model in line with `keys` by removing, moving and
        // inserting, so an icon that stays is the same item.
        property bool ready: false
        function sync() {
            if (!ready) return  // a list model filled while being built loses track of its rows
            for (let i = entries.count - 1; i >= 0; --i)
                if (keys.indexOf(entries.get(i).key) < 0) entries.remove(i)
            for (let i = 0; i < keys.length; ++i) {
                let at = -1
                for (let j = i; j < entries.count; ++j)
                    if (entries.get(j).key === keys[i]) { at = j; break }
                const source = i < sources.length ? sources[i] : ""
                if (at < 0) entries.insert(i, { key: keys[i], source: source })
                else {
                    if (at !== i) entries.move(at, i, 1)
                    if (entries.get(i).source !== source) entries.setProperty(i, "source", source)
                }
            }
        }
        onKeysChanged: sync()
        onSourcesChanged: sync()
        Component.onCompleted: { ready = true; sync() }
        add: Transition {
            enabled: bar.settled
            NumberAnimation { property: "scale"; from: 0.6; to: 1; duration: cluster.iconDuration; easing.type: Easing.OutCubic }
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: cluster.iconDuration; easing.type: Easing.OutCubic }
        }
        remove: Transition {
            NumberAnimation { property: "scale"; to: 0.6; duration: cluster.iconDuration; easing.type: Easing.OutCubic }
            NumberAnimation { property: "opacity"; to: 0; duration: cluster.iconDuration; easing.type: Easing.OutCubic }
        }
        displaced: Transition {
            NumberAnimation { property: "x"; duration: cluster.iconDuration; easing.type: Easing.OutCubic }
        }
    }

    // Counts, icons and the bar's width follow the lists with one curve: a
    // lightly damped spring, or a short ease-out with reduce motion.
    readonly property int listMs: KelvoMotion.reduceMotion ? KelvoMotion.controlMs : KelvoMotion.spring(0.32, 0.82)
    readonly property var listCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : KelvoMotion.springCurve(0.32, 0.82)
    // Opening and closing a segment's pop-over turns its chevron and fills it
    // with a spring of its own, reduce motion or not.
    readonly property int openMs: KelvoMotion.spring(0.28, 0.86)
    readonly property var openCurve: KelvoMotion.springCurve(0.28, 0.86)

    implicitWidth: row.implicitWidth + 6
    implicitHeight: row.implicitHeight + 6
    width: implicitWidth
    Behavior on width {
        enabled: bar.settled
        NumberAnimation { duration: bar.listMs; easing.type: Easing.Bezier; easing.bezierCurve: bar.listCurve }
    }
    radius: height / 2
    color: "white"
    border.width: 1
    border.color: Qt.rgba(0, 0, 0, 0.075)

    component Segment: Button {
        id: segment
        function accessiblePressAction() { KelvoAccessibility.press(segment) }
        property string title
        property int count
        property string countText
        property string accessibleName
        property bool isOpen: false
        property Component icons
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        // Return opens the segment's pop-over as Space and a click do.
        Keys.onReturnPressed: segment.clicked()
        Keys.onEnterPressed: segment.clicked()
        implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
        implicitHeight: 34
        topPadding: 0
        bottomPadding: 0
        leftPadding: count >= 1 ? 10 : 14
        rightPadding: 14
        scale: pressed && !KelvoMotion.reduceMotion ? 0.97 : 1
        Behavior on scale { NumberAnimation { duration: KelvoMotion.controlMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
        Accessible.name: accessibleName
        Accessible.description: bar.accessibleHint
        // The hover's fill under the press's and the open pop-over's, each
        // on its own curve.
        background: Rectangle {
            radius: height / 2
            color: segment.hovered ? KelvoUI.productShell : Qt.rgba(KelvoUI.productShell.r, KelvoUI.productShell.g, KelvoUI.productShell.b, 0)
            Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
            Rectangle {
                objectName: "pressFill"
                anchors.fill: parent
                radius: height / 2
                color: KelvoUI.productSelected
                opacity: segment.pressed ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: KelvoMotion.controlMs; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
            }
            Rectangle {
                objectName: "openFill"
                anchors.fill: parent
                radius: height / 2
                color: KelvoUI.productSelected
                opacity: segment.isOpen ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: bar.openMs; easing.type: Easing.Bezier; easing.bezierCurve: bar.openCurve } }
            }
            Rectangle {  // keyboard focus ring
                anchors.fill: parent
                radius: height / 2
                color: "transparent"
                border.width: 2
                border.color: KelvoUI.logoBlue
                visible: segment.visualFocus
            }
        }
        contentItem: Row {
            spacing: 8
            move: Transition {
                enabled: bar.settled
                NumberAnimation { property: "x"; duration: bar.listMs; easing.type: Easing.Bezier; easing.bezierCurve: bar.listCurve }
            }
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                visible: segment.count >= 1
                active: visible
                sourceComponent: segment.icons
            }
            KelvoText {
                decorative: true
                text: segment.title
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: KelvoUI.productDefault
                anchors.verticalCenter: parent.verticalCenter
            }
            KelvoNumericText {
                objectName: "countText"
                text: segment.countText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: segment.count >= 1 ? KelvoUI.productStrong : KelvoUI.productSubtle
                duration: bar.settled ? bar.listMs : 0
                bezierCurve: bar.listCurve
                // Reduce motion changes the curve alone: the count still counts up.
                risesWithReduceMotion: true
                // The segment's name says the count, as its title beside it.
                Accessible.ignored: true
                anchors.verticalCenter: parent.verticalCenter
            }
            KelvoLineIcon {
                objectName: "chevron"
                symbolName: "chevron.down"
                size: 9
                color: KelvoUI.productSubtle
                anchors.verticalCenter: parent.verticalCenter
                rotation: segment.isOpen ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: bar.openMs; easing.type: Easing.Bezier; easing.bezierCurve: bar.openCurve } }
                Accessible.ignored: true
            }
        }
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 0
        move: Transition {
            enabled: bar.settled
            NumberAnimation { property: "x"; duration: bar.listMs; easing.type: Easing.Bezier; easing.bezierCurve: bar.listCurve }
        }
        Segment {
            id: apps
            objectName: "appsSegment"
            title: bar.appsTitle
            count: bar.appsCount
            countText: bar.appsCountText
            accessibleName: bar.appsAccessibleName
            isOpen: bar.appsOpen
            onClicked: bar.appsClicked()
            icons: IconCluster {
                spacing: -5
                iconSize: 18
                keys: bar.appIconIDs
                sources: bar.appIconSources
                delegate: Item {
                    id: appSlot
                    required property string source
                    objectName: "appIcon"
                    width: 18; height: 18
                    Accessible.ignored: true
                    Rectangle {
                        anchors.fill: parent
                        visible: appIcon.status !== Image.Ready
                        radius: width * 0.24
                        color: KelvoUI.productSelected
                    }
                    Image {
                        id: appIcon
                        anchors.fill: parent
                        sourceSize: Qt.size(36, 36)
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        source: appSlot.source
                    }
                }
            }
        }
        Item {
            width: 7; height: 18
            anchors.verticalCenter: parent.verticalCenter
            Rectangle { x: 3; width: 1; height: 18; color: Qt.rgba(0, 0, 0, 0.075) }
        }
        Segment {
            id: websites
            objectName: "websitesSegment"
            title: bar.websitesTitle
            count: bar.websitesCount
            countText: bar.websitesCountText
            accessibleName: bar.websitesAccessibleName
            isOpen: bar.websitesOpen
            onClicked: bar.websitesClicked()
            icons: IconCluster {
                spacing: -3
                iconSize: 15
                keys: bar.websiteIconDomains
                delegate: Suggestions.WebsiteFaviconBadge {
                    required property string key
                    objectName: "websiteIcon"
                    domain: key
                    size: 15
                    Accessible.ignored: true
                }
            }
        }
    }
}
