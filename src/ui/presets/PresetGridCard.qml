import QtQuick
import QtQuick.Controls
import Kelvo.Kit
import Kelvo.Presets
import Kelvo.Main

// One saved preset in the home page's list: name and counts, its apps and
// system apps, "Use" (or "Selected") and a delete button. It changes nothing
// itself: `select` and `deleteRequested` go to the list.
Item {
    id: row
    KelvoSystemFont { id: fonts }

    required property var preset   // {id, name, summary, appRulesSummary, systemAppsSummary, isSelected}
    property string keyboardFocusTarget
    property bool canDelete: true
    // The first and last rows follow the list card's rounded corners.
    property bool roundsTop: false
    property bool roundsBottom: false
    readonly property bool isSelected: preset.isSelected
    // What the "Use" button is read as.
    readonly property string useName: "Use " + preset.name
    readonly property color accent: KelvoUI.logoBlue
    property color tint: isSelected ? Qt.rgba(accent.r, accent.g, accent.b, 0.105 * 0.44)
                                 : hover.containsMouse ? Qt.rgba(KelvoUI.productShell.r, KelvoUI.productShell.g,
                                                                 KelvoUI.productShell.b, 0.72)
                                 : "transparent"
    readonly property real cornerRadius: 20
    // Hover and selection both fade the tint in and out.
    Behavior on tint { ColorAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }

    signal select()
    signal deleteRequested()

    implicitHeight: Math.max(70, content.implicitHeight + 26)

    // The tint in three bands, so that no part of it is drawn twice.
    Item {
        width: parent.width
        height: row.roundsTop ? row.cornerRadius : 0
        clip: true
        Rectangle { width: parent.width; height: row.cornerRadius * 2; radius: row.cornerRadius; color: row.tint }
    }
    Rectangle {
        y: row.roundsTop ? row.cornerRadius : 0
        width: parent.width
        height: parent.height - y - (row.roundsBottom ? row.cornerRadius : 0)
        color: row.tint
    }
    Item {
        y: parent.height - height
        width: parent.width
        height: row.roundsBottom ? row.cornerRadius : 0
        clip: true
        Rectangle {
            y: -row.cornerRadius
            width: parent.width; height: row.cornerRadius * 2; radius: row.cornerRadius; color: row.tint
        }
    }

    // The chosen one says so with its shown "Selected", the others with
    // their "Use" button: the state is not said again as a description.
    Accessible.role: Accessible.ListItem
    Accessible.name: preset.name
    Accessible.selectable: true
    Accessible.selected: isSelected
    Accessible.onPressAction: if (!row.isSelected) row.select()

    // Clicks anywhere on the row select it; the buttons above take their own.
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (!row.isSelected) row.select()
    }

    Row {
        id: content
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: row.width - 32
        spacing: 14

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(140, Math.min(Math.max(nameText.implicitWidth, summaryText.implicitWidth), 260))
            spacing: 3
            KelvoText {
                id: nameText
                // The row is named by it.
                decorative: true
                width: parent.width
                text: row.preset.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: KelvoUI.productStrong
            }
            KelvoText {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: Text.PlainText
                id: summaryText
                width: parent.width
                text: row.preset.summary
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: fonts.pointSize(13.5)
                font.weight: Font.Medium
                color: KelvoUI.productSubtle
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - content.children[0].width - 82 - 28 - 3 * 14
            spacing: 3
            KelvoText {
                objectName: "appRulesSummary"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: row.preset.appRulesSummary
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14
                font.weight: Font.Medium
                color: KelvoUI.productDefault
            }
            KelvoText {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: Text.PlainText
                width: parent.width
                text: row.preset.systemAppsSummary
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: fonts.pointSize(12.5)
                font.weight: Font.Medium
                color: KelvoUI.productSubtle
            }
        }
        Item {
            width: 82
            height: 32
            anchors.verticalCenter: parent.verticalCenter
            Row {
                objectName: "selectedMark"
                visible: row.isSelected
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                KelvoLineIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbolName: "checkmark.circle"
                    size: 13
                    color: row.accent
                }
                KelvoText {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: "Selected"
                    font.pointSize: fonts.pointSize(13.5)
                    font.weight: Font.DemiBold
                    color: row.accent
                }
            }
            KelvoSecondaryButton {
                id: useButton
                objectName: "useButton"
                visible: !row.isSelected
                anchors.verticalCenter: parent.verticalCenter
                text: "Use"
                // The row's own action, named for the preset it selects.
                Accessible.name: row.useName
                focusPolicy: Qt.NoFocus
                contentItem: KelvoText {
                    decorative: true
                    text: useButton.text
                    textFormat: Text.PlainText
                    // Its own font: the button style's pixel size would win over a
                    // point size, and Qt.font() takes whole point sizes.
                    font.family: useButton.font.family
                    font.pointSize: fonts.pointSize(13.5)
                    font.weight: Font.DemiBold
                    color: useButton.enabled ? KelvoUI.productDefault : KelvoUI.productSubtle
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                onClicked: row.select()
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -2
                    radius: 10
                    color: "transparent"
                    visible: useFocus.ringShown
                    KelvoKeyboardFocus {
                        id: useFocus
                        control: useButton
                        isTarget: row.keyboardFocusTarget === "presetUse:" + row.preset.id
                    }
                    border.width: 2
                    border.color: row.accent
                }
            }
        }
        Item {
            id: deleteButton
            objectName: "deleteButton"
            width: 28
            height: 28
            anchors.verticalCenter: parent.verticalCenter
            enabled: row.canDelete
            opacity: enabled ? 1 : 0.4
            // The press shrinks it, unless motion is reduced.
            scale: deletePress.pressed && !KelvoMotion.reduceMotion ? 0.9 : 1
            Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
            Accessible.role: Accessible.Button
            Accessible.name: "Delete " + row.preset.name
            function accessiblePressAction() { row.deleteRequested() }
            // Space and Return press it when it has the keyboard.
            Keys.onSpacePressed: if (enabled) row.deleteRequested()
            Keys.onReturnPressed: if (enabled) row.deleteRequested()
            Keys.onEnterPressed: if (enabled) row.deleteRequested()
            KelvoKeyboardFocus {
                id: deleteFocus
                isTarget: row.keyboardFocusTarget === "presetDelete:" + row.preset.id
            }
            ToolTip.visible: deletePress.containsMouse
            ToolTip.text: "Delete preset"
            ToolTip.delay: 600
            Rectangle {
                objectName: "deleteHoverFill"
                anchors.fill: parent
                radius: 14
                color: Qt.rgba(KelvoUI.r600.r, KelvoUI.r600.g, KelvoUI.r600.b, deletePress.containsMouse ? 0.075 : 0)
                border.width: deleteFocus.ringShown ? 2 : 0
                border.color: row.accent
                Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: KelvoMotion.easeOutCurve } }
            }
            KelvoLineIcon {
                anchors.centerIn: parent
                symbolName: "trash"
                size: 13
                color: KelvoUI.productSubtle
            }
            MouseArea {
                id: deletePress
                anchors.fill: parent
                // Its circle takes the pointer, its hover fill and its
                // tooltip; the square's corners belong to the row.
                containmentMask: KelvoRoundedHitMask { target: deletePress; radius: 14 }
                hoverEnabled: true
                onClicked: row.deleteRequested()
            }
        }
    }
}
