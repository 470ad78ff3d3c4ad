import QtQuick
import QtQuick.Controls
import Kelvo.Kit
import Kelvo.Presets
import Kelvo.Tour

// The scrolling home page: the owner's content on top (its launcher, editor
// or running session), then the "Saved presets" section with one row per
// named preset, and the confirmation before a preset is deleted. Every rule
// is the list model's; the owner keeps the selection and the keyboard focus
// and hears of changes through the model's signals.
Item {
    id: page

    required property PresetsTabModel list
    default property alias topContent: top.data

    Connections {
        target: page.list
        function onScrollRequested(identifier, centred, durationMs) { page.scrollTo(identifier, centred, durationMs) }
    }
    Component.onCompleted: list.appear()

    function targetItem(identifier) {
        if (identifier === "home-top") return pageColumn
        if (identifier === "preset-library") return section
        if (identifier === "tour-savedPresets") return header
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAtIndex(i)
            if (row && row.preset.id === identifier) return row
        }
        return null
    }
    // The "Use" name of the selected row, once it is offered again; empty with none selected.
    function selectedUseName() {
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAtIndex(i)
            if (row && row.card.isSelected) return row.card.useName
        }
        return ""
    }
    function scrollTo(identifier, centred, durationMs) {
        const item = targetItem(identifier)
        if (!item) return
        const y = item.mapToItem(pageColumn, 0, 0).y + (identifier === "home-top" ? 0 : 24)
        let target = centred ? y + item.height / 2 - flick.height / 2 : y
        target = Math.max(0, Math.min(target, flick.contentHeight - flick.height))
        scroll.duration = KelvoMotion.reduceMotion ? 0 : durationMs
        scroll.to = target
        scroll.restart()
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: pageColumn.height + 48
        boundsBehavior: Flickable.StopAtBounds
        NumberAnimation on contentY { id: scroll; running: false; easing.type: Easing.OutCubic }

        Column {
            id: pageColumn
            objectName: "home-top"
            y: 24
            x: Math.max(28, (flick.width - width) / 2)
            width: Math.min(1200, flick.width - 56)
            spacing: 0

            // At least the page's height while a session runs or the empty state is centred.
            Item {
                width: parent.width
                height: Math.max(top.childrenRect.height, page.list.minimumTopContentHeight(page.height))
                Item {
                    id: top
                    width: parent.width
                    height: childrenRect.height
                    y: page.list.centersTopContent ? (parent.height - height) / 2 : 0
                }
            }

            Item { width: 1; height: 24; visible: section.visible }

            Column {
                id: section
                objectName: "preset-library"
                visible: page.list.hasPresets
                width: parent.width
                spacing: 14

                Item {
                    id: header
                    objectName: "tour-savedPresets"
                    TourTarget.id: "savedPresets"
                    width: parent.width
                    height: newPreset.implicitHeight
                    KelvoAnnouncer { id: createdSaid; objectName: "newPresetAnnouncer" }
                    KelvoText {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Saved presets"
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                        color: KelvoUI.productStrong
                    }
                    KelvoSecondaryButton {
                        id: newPreset
                        objectName: "newPresetButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        focusPolicy: Qt.NoFocus
                        leftPadding: 14 + 12 + 7
                        text: "New preset"
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        onClicked: {
                            const left = page.selectedUseName()
                            page.list.createPreset()
                            // While a session runs the new preset waits under it and the
                            // keys stay here: what changed is the row it took the
                            // selection from, offered to use again.
                            if (left !== "" && !page.list.sessionIsIdle)
                                Qt.callLater(() => { if (newPreset.activeFocus) createdSaid.say(left) })
                        }
                        KelvoLineIcon {
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            symbolName: "plus"
                            size: 12
                        }
                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: -2
                            radius: 10
                            color: "transparent"
                            visible: createFocus.ringShown
                            KelvoKeyboardFocus {
                                id: createFocus
                                control: newPreset
                                isTarget: page.list.keyboardFocusTarget === "savedPresetCreate"
                            }
                            border.width: 2
                            border.color: KelvoUI.logoBlue
                        }
                    }
                }

                KelvoText {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    textFormat: Text.PlainText
                    objectName: "deletionFailure"
                    visible: page.list.deletionFailureMessage.length > 0
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: page.list.deletionFailureMessage
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: KelvoUI.r600
                }

                Item {
                    width: parent.width
                    height: card.height
                    KelvoShadow {
                        objectName: "presetListShadow"
                        width: parent.width
                        height: card.height
                        cornerRadius: 20
                        blurRadius: 12
                        offsetY: 3
                        strength: 0.035
                    }
                    Rectangle {
                        id: card
                        objectName: "presetListCard"
                        width: parent.width
                        height: rows.height
                        radius: 20
                        color: "white"
                        ListView {
                            id: rows
                            objectName: "presetRows"
                            width: parent.width
                            height: contentHeight
                            interactive: false
                            model: page.list.rows
                            // The list's spring, or a short ease-out with reduce motion.
                            readonly property int rowMs: KelvoMotion.reduceMotion ? 120 : KelvoMotion.spring(0.24)
                            readonly property int rowEasing: KelvoMotion.reduceMotion ? Easing.Bezier : Easing.OutCubic
                            readonly property real hiddenScale: KelvoMotion.reduceMotion ? 1 : 0.985
                            // Rows come and go with a slight scale from their top edge and a fade.
                            add: Transition {
                                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: rows.rowMs; easing.type: rows.rowEasing; easing.bezierCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : [] }
                                NumberAnimation { property: "scale"; from: rows.hiddenScale; to: 1; duration: rows.rowMs; easing.type: rows.rowEasing; easing.bezierCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : [] }
                            }
                            remove: Transition {
                                NumberAnimation { property: "opacity"; to: 0; duration: rows.rowMs; easing.type: rows.rowEasing; easing.bezierCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : [] }
                                NumberAnimation { property: "scale"; to: rows.hiddenScale; duration: rows.rowMs; easing.type: rows.rowEasing; easing.bezierCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : [] }
                            }
                            displaced: Transition {
                                NumberAnimation { property: "y"; duration: rows.rowMs; easing.type: rows.rowEasing; easing.bezierCurve: KelvoMotion.reduceMotion ? KelvoMotion.easeOutCurve : [] }
                            }
                            delegate: Column {
                                required property var row
                                required property int index
                                readonly property var preset: row
                                width: rows.width
                                transformOrigin: Item.Top
                                readonly property Item card: gridCard
                                PresetGridCard {
                                    id: gridCard
                                    objectName: "presetRow"
                                    width: parent.width
                                    roundsTop: index === 0
                                    roundsBottom: index === rows.count - 1
                                    preset: row
                                    keyboardFocusTarget: page.list.keyboardFocusTarget
                                    canDelete: page.list.canDeletePresets
                                    onSelect: page.list.select(row.id)
                                    onDeleteRequested: page.list.requestDelete(row.id)
                                }
                                Rectangle {
                                    visible: index < rows.count - 1
                                    x: 16
                                    width: parent.width - 32
                                    height: 1
                                    color: KelvoUI.productLightBorder
                                }
                            }
                        }
                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: 0.5
                            radius: 20
                            color: "transparent"
                            border.width: 1
                            border.color: Qt.rgba(0, 0, 0, 0.075)
                        }
                    }
                }
            }
        }
    }

    // The confirmation before deleting, loaded by URL when it is asked for:
    // most launches never show it, so they compile none of it.
    Loader {
        objectName: "deleteConfirmation"
        anchors.fill: parent
        active: page.list.isDeleteConfirmationShown
        Component.onCompleted: setSource(Qt.resolvedUrl("PresetDeleteConfirmation.qml"), { list: page.list })
    }
}
