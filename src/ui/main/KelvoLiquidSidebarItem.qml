import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Tour

// One row of the sidebar: icon tile, title and an optional badge.
Item {
    id: row

    property string title
    property string systemImage
    property bool isSelected: false
    property bool isEnabled: true
    property string badgeText: ""
    property string tourTarget: ""
    TourTarget.id: tourTarget
    property var action: null
    // A row that shows a page (not one that only acts, as "Share feedback").
    property bool isPage: true
    readonly property bool isHovered: isEnabled && pointer.hovered
    readonly property string tooltip: isEnabled ? title : title + " coming soon"

    implicitHeight: 48
    height: 48
    opacity: isEnabled ? 1 : 0.46

    Accessible.role: Accessible.Button
    Accessible.name: title
    // The row of the page shown is the selected one: a screen reader tells
    // which page is current (the sidebar says the page a press brings).
    Accessible.selectable: isEnabled && isPage
    Accessible.selected: isEnabled && isPage && isSelected
    // The badge ("Soon") is read with the row; the row of the page shown says
    // so, as a screen reader speaks no selected state of a button.
    Accessible.description: badgeText !== "" ? badgeText : isEnabled && isPage && isSelected ? "Current page" : ""
    // A row that is not enabled stays enabled itself, for its tooltip: the
    // disabled button a screen reader meets is `unavailable` below.
    Accessible.ignored: !isEnabled
    function accessiblePressAction() { row.activate() }
    T.AbstractButton {
        objectName: "unavailable"
        anchors.fill: parent
        enabled: false
        focusPolicy: Qt.NoFocus
        background: null
        Accessible.role: Accessible.Button
        Accessible.name: row.title
        Accessible.description: row.badgeText
        Accessible.ignored: row.isEnabled
    }

    // The keys reach the row through the sidebar (F6, then the arrows or
    // Tab), never through the page's Tab ring; Space and Return press it.
    activeFocusOnTab: false
    Keys.onSpacePressed: row.activate()
    Keys.onReturnPressed: row.activate()
    Keys.onEnterPressed: row.activate()
    // Tab walks the sidebar while a row has the keys, not the page's ring.
    Keys.onShortcutOverride: (event) => {
        event.accepted = (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
                         && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
    }

    // `enabled` is false under a disabled ancestor too (the shell under the sign-in card).
    function activate() {
        if (enabled && isEnabled && action) action()
    }

    KelvoSystemFont { id: fonts }

    KelvoHover {
        id: pointer
        cursorShape: row.isEnabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        enabled: row.isEnabled
        onTapped: row.activate()
    }
    ToolTip.visible: pointer.hovered
    ToolTip.delay: 800
    ToolTip.text: tooltip

    // The hover's fill under the selection's, each with its own spring
    // (response 0.16 s and 0.18 s), kept with reduced motion: the row's own
    // springs, not a button style's.
    Rectangle {
        objectName: "hoverFill"
        anchors.fill: parent
        radius: 8
        color: KelvoReferenceSidebarPalette.hover
        opacity: row.isHovered ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: KelvoMotion.spring(0.16); easing.type: Easing.OutCubic } }
    }
    Rectangle {
        objectName: "selectionFill"
        anchors.fill: parent
        radius: 8
        color: KelvoReferenceSidebarPalette.selected
        opacity: row.isEnabled && row.isSelected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: KelvoMotion.spring(0.18); easing.type: Easing.OutCubic } }
    }

    Row {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 13
        anchors.rightMargin: 13
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Item {
            id: tile
            objectName: "tile"
            width: 30
            height: 30
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                id: tileShape
                anchors.fill: parent
                radius: 9
                visible: false
                // Drawn by the shadow under the gradient, so it is the gradient's ground.
                color: "white"
            }
            KelvoDropShadow {
                anchors.fill: tileShape
                source: tileShape
                transparentBorder: true
                verticalOffset: 2
                radius: 3
                samples: 7
                color: row.isSelected ? Qt.rgba(0x2F / 255, 0x7C / 255, 0xF6 / 255, 0.2) : Qt.rgba(0, 0, 0, 0.12)
            }
            // From the top-leading to the bottom-trailing corner.
            KelvoDiagonalGradient {
                anchors.fill: parent
                radius: 9
                startColor: row.isSelected ? "white" : Qt.rgba(1, 1, 1, 0.98)
                endColor: row.isSelected ? Qt.rgba(0x2F / 255, 0x7C / 255, 0xF6 / 255, 0.18) : Qt.rgba(0, 0, 0, 0.055)
            }
            Rectangle {
                anchors.fill: parent
                radius: 9
                color: "transparent"
                border.width: 0.8
                border.color: Qt.rgba(1, 1, 1, 0.92)
            }
            Rectangle {
                anchors.fill: parent
                radius: 9
                color: "transparent"
                border.width: 0.6
                border.color: Qt.rgba(0, 0, 0, 0.08)
            }
            KelvoLineIcon {
                anchors.centerIn: parent
                symbolName: row.systemImage
                size: 18
                weight: KelvoIconWeight.Duotone
                color: row.isSelected ? KelvoReferenceSidebarPalette.iconAccent
                     : row.isEnabled ? KelvoReferenceSidebarPalette.text : KelvoReferenceSidebarPalette.mutedText
            }
        }

        KelvoText {
            decorative: true
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - tile.width - parent.spacing - (badge.visible ? badge.width + parent.spacing : 0)
            text: row.title
            textFormat: Text.PlainText
            color: row.isEnabled ? KelvoReferenceSidebarPalette.text : KelvoReferenceSidebarPalette.mutedText
            font.pointSize: fonts.pointSize(17.5)
            font.weight: row.isSelected ? Font.Medium : Font.Normal
            fontSizeMode: Text.HorizontalFit
            minimumPointSize: fonts.pointSize(17.5 * 0.9)
            maximumLineCount: 1
            elide: Text.ElideRight
        }

        Rectangle {
            id: badge
            visible: row.badgeText.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: badgeLabel.implicitWidth + 12
            height: badgeLabel.implicitHeight + 4
            radius: height / 2
            color: KelvoReferenceSidebarPalette.hover
            KelvoText {
                id: badgeLabel
                Accessible.ignored: true
                anchors.centerIn: parent
                text: row.badgeText
                textFormat: Text.PlainText
                color: KelvoReferenceSidebarPalette.mutedText
                font.pointSize: fonts.pointSize(12)
                font.weight: Font.Medium
            }
        }
    }

    KelvoFocusRing {
        objectName: "sidebarFocusRing"
        anchors.margins: -2
        cornerRadius: 10
        shown: row.activeFocus
    }
}
