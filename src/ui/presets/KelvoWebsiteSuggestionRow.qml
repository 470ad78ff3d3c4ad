import QtQuick
import Kelvo.Kit
import Kelvo.Presets
import Kelvo.Main
import Kelvo.Suggestions as Suggestions

// One suggested website: its badge, title, domain and where it was seen,
// with a mark when it is collected or already blocked. A click runs `toggle`;
// everything but the hover comes from the caller.
Rectangle {
    id: row
    KelvoSystemFont { id: fonts }

    required property var site   // {title, domain, showsDomain, sourceLabel, isSelected, isAlreadyAdded, isHighlighted}
    readonly property bool isSelected: site.isSelected
    readonly property bool isAlreadyAdded: site.isAlreadyAdded
    readonly property bool isHighlighted: site.isHighlighted
    // The highlighted row that also has the keys. The accent border marks the
    // highlight wherever the keys are: Return in the empty field adds that row.
    readonly property bool hasKeys: isHighlighted && activeFocus
    readonly property bool hasSource: site.sourceLabel !== undefined && site.sourceLabel !== null
    readonly property color accent: KelvoUI.logoBlue

    signal toggle()

    implicitHeight: content.implicitHeight + 22
    radius: 12
    clip: true
    color: isHighlighted ? KelvoUI.productPanel
         : isSelected ? Qt.rgba(accent.r, accent.g, accent.b, 0.105)
         : hover.containsMouse ? KelvoUI.productPanel : Qt.rgba(1, 1, 1, 0.72)
    border.width: isSelected ? 1.5 : 1
    // The accent at 0.48 as it shows on the white list, opaque like the
    // resting border it takes the place of.
    border.color: isHighlighted ? Qt.tint("white", Qt.rgba(accent.r, accent.g, accent.b, 0.48))
                : isSelected ? Qt.rgba(accent.r, accent.g, accent.b, 0.38) : KelvoUI.productLightBorder
    enabled: !isAlreadyAdded

    Accessible.role: Accessible.Button
    // The domain once where it is the title too, as the row shows it.
    Accessible.name: site.title + (site.showsDomain ? ", " + site.domain : "") + (hasSource ? ", from " + site.sourceLabel : "")
    // The state and then the hint: a button has no value of its own to read here.
    readonly property string accessibleValue: isAlreadyAdded ? "Already added" : isSelected ? "Selected" : "Not selected"
    readonly property string accessibleHint: isAlreadyAdded ? "This website is already included" : "Add this website"
    Accessible.description: accessibleValue + ". " + accessibleHint
    Accessible.selected: isAlreadyAdded || isSelected
    function accessiblePressAction() { if (!isAlreadyAdded) row.toggle() }

    Row {
        id: content
        x: 12
        y: 11
        width: row.width - 24
        spacing: 10

        Item {
            width: 25; height: 25
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                anchors.fill: parent
                visible: row.hasSource
                radius: 6
                color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.105)
                KelvoLineIcon { anchors.centerIn: parent; symbolName: "globe"; size: 13 }
                Accessible.ignored: true
            }
            Loader {
                active: !row.hasSource
                anchors.fill: parent
                sourceComponent: Suggestions.WebsiteFaviconBadge { domain: row.site.domain; size: 25 }
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 25 - 10 - mark.width - 10
            spacing: 1
            KelvoText {
                decorative: true
                width: parent.width
                text: row.site.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: KelvoUI.productStrong
            }
            KelvoText {
                decorative: true
                width: parent.width
                visible: row.site.showsDomain
                text: row.site.domain
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pointSize: fonts.pointSize(13.5)
                font.weight: Font.Medium
                color: KelvoUI.productDefault
            }
            KelvoText {
                decorative: true
                width: parent.width
                visible: row.hasSource
                text: row.hasSource ? row.site.sourceLabel : ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pointSize: fonts.pointSize(11.5)
                font.weight: Font.Medium
                color: KelvoUI.productSubtle
            }
        }
        Item {
            id: mark
            anchors.verticalCenter: parent.verticalCenter
            width: row.isAlreadyAdded ? added.implicitWidth : row.isSelected ? 14 : 0
            height: 14
            KelvoText {
                decorative: true
                id: added
                objectName: "addedMark"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.isAlreadyAdded
                text: "Added"
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: KelvoUI.productSubtle
            }
            KelvoLineIcon {
                anchors.centerIn: parent
                visible: !row.isAlreadyAdded && row.isSelected
                symbolName: "checkmark"
                size: 14
                color: row.accent
            }
        }
    }
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.toggle()
    }
}
