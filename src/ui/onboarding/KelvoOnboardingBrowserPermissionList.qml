import QtQuick
import QtQuick.Controls
import Kelvo.Onboarding
import Kelvo.Kit
import Kelvo.Main

// The browsers of the permissions step: supported ones with their state and
// the one action that moves them on, then the unsupported ones, and a row
// standing for whatever does not fit.
Column {
    id: list
    // {name, bundleID, monogram, state, message, extensionFolder, opensExtensionsPage, iconSource} per supported browser.
    property var rows: []
    // {name, bundleID, requirement} per unsupported browser.
    property var unsupportedBrowsers: []
    property int maxVisibleRows: 4
    signal action(int index, int state)
    signal openExtensionsPage(int index)

    readonly property var layout: KelvoOnboardingLayout.browserListLayout(rows.length, unsupportedBrowsers.length,
                                                                          maxVisibleRows)
    spacing: 6

    // The row states, as the flow numbers them.
    readonly property int stateAllow: 0
    readonly property int stateWorking: 1
    readonly property int stateAllowed: 2
    readonly property int stateRetry: 3
    readonly property int stateInstructions: 4
    readonly property int stateUnavailable: 5

    function buttonTitle(state) {
        switch (state) {
        case stateAllow: return "Allow"
        case stateWorking: return "Allowing\u2026"
        case stateInstructions: return "Copy page address"
        default: return "Try again"
        }
    }

    component RowShell: Rectangle {
        id: shell
        property string title
        property string subtitle
        // Lines under the subtitle (a row's folder and its actions).
        property alias details: detailsSlot.data
        default property alias trailing: trailingSlot.data
        property alias glyph: glyphSlot.data
        width: list.width
        height: Math.max(48, texts.implicitHeight + 18)
        radius: 14
        color: Qt.rgba(1, 1, 1, 0.045)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.045)
        Item {
            id: glyphSlot
            x: 16
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            id: texts
            KelvoSystemFont { id: fonts }
            x: 16 + 20 + 10
            width: shell.width - x - 16 - trailingSlot.width - 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            KelvoText {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: shell.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: KelvoOnboardingPalette.primaryText
                opacity: 0.84
            }
            // Whole: the sentence says what to do next and must not be cut.
            KelvoText {
                objectName: "rowSubtitle"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: shell.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: fonts.pointSize(11.5)
                color: KelvoOnboardingPalette.secondaryText
                opacity: 0.78
            }
            Column {
                id: detailsSlot
                width: parent.width
                spacing: 4
            }
        }
        Item {
            id: trailingSlot
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }

    // A small text button inside a row: Tab reaches it, Space presses it;
    // Return stays the step's default button's.
    component LinkAction: Rectangle {
        id: link
        property alias text: linkLabel.text
        property string accessibleName: text
        signal activated()
        width: linkLabel.implicitWidth + 16
        height: 22
        radius: 11
        color: Qt.rgba(1, 1, 1, linkArea.pressed ? 0.2 : 0.12)
        activeFocusOnTab: visible
        Keys.onSpacePressed: link.activated()
        Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Space }
        Accessible.role: Accessible.Button
        Accessible.name: accessibleName
        // "Copy" becoming "Copied" is heard where the keys are.
        onAccessibleNameChanged: Qt.callLater(() => KelvoAccessibility.sayAgain(link))
        function accessiblePressAction() { link.activated() }
        KelvoText {
            decorative: true
            id: linkLabel
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, 0.9)
        }
        MouseArea {
            id: linkArea
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: link.activated()
        }
        Rectangle {
            objectName: "keyboardFocusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: link.radius + 3
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(1, 1, 1, 0.7)
            visible: link.activeFocus
        }
    }

    component Pill: Rectangle {
        property alias text: label.text
        property alias textColor: label.color
        width: label.implicitWidth + 18
        height: 24
        radius: 12
        // Read as a status, never as a button.
        KelvoText {
            id: label
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            anchors.centerIn: parent
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
    }

    Repeater {
        model: list.layout.visibleRows
        delegate: RowShell {
            id: supported
            required property int index
            readonly property var row: list.rows[index]
            objectName: "browserRow_" + row.bundleID
            title: row.name
            subtitle: row.message
            details: [
                Rectangle {
                    objectName: "extensionFolder"
                    visible: (supported.row.extensionFolder || "") !== ""
                    width: parent.width
                    height: folderLine.height + 8
                    radius: 6
                    color: Qt.rgba(1, 1, 1, 0.06)
                    TextEdit {
                        id: folderField
                        objectName: "extensionFolderField"
                        x: 6
                        y: 4
                        width: parent.width - 12 - copyLink.width - 8
                        text: supported.row.extensionFolder || ""
                        readOnly: true
                        selectByMouse: true
                        selectByKeyboard: true
                        wrapMode: TextEdit.WrapAnywhere
                        textFormat: TextEdit.PlainText
                        font.family: "monospace"
                        font.pixelSize: 11
                        color: KelvoOnboardingPalette.primaryText
                        selectionColor: Qt.rgba(1, 1, 1, 0.3)
                        Accessible.name: "Extension folder"
                    }
                    Item { id: folderLine; height: folderField.contentHeight; width: 1 }
                    LinkAction {
                        id: copyLink
                        objectName: "copyExtensionFolder"
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        text: copied ? "Copied" : "Copy"
                        property bool copied: false
                        // "Copied" is heard once pressed, as it is shown.
                        accessibleName: (copied ? "Copied the folder of " : "Copy the folder of ")
                                        + supported.row.name + "'s extension"
                        onActivated: {
                            folderField.selectAll()
                            folderField.copy()
                            folderField.deselect()
                            copied = true
                        }
                    }
                },
                // The browser cannot be sent to its extensions page: the address goes to the clipboard.
                LinkAction {
                    objectName: "openExtensionsPage"
                    visible: supported.row.opensExtensionsPage === true && supported.row.state !== list.stateInstructions
                    text: "Copy extensions page address"
                    accessibleName: "Copy the extensions page address of " + supported.row.name
                    onActivated: list.openExtensionsPage(supported.index)
                },
                KelvoText {
                    KelvoSystemFont { id: noteFonts }
                    id: extensionsPageNote
                    objectName: "extensionsPageNote"
                    visible: text !== ""
                    width: parent.width
                    text: supported.row.extensionsPageNote || ""
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    // What to do with the copied address, told as it appears (once its name
                    // and visibility have followed the text).
                    function announce() { if (visible) KelvoAccessibility.announce(extensionsPageNote) }
                    onTextChanged: Qt.callLater(extensionsPageNote.announce)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: noteFonts.pointSize(11.5)
                    color: KelvoOnboardingPalette.primaryText
                    opacity: 0.84
                }
            ]
            // The browser's own icon; its monogram on a faint tile while there is none.
            glyph: Item {
                width: 20
                height: 20
                Image {
                    id: browserIcon
                    objectName: "browserIcon"
                    anchors.fill: parent
                    source: supported.row.iconSource || ""
                    sourceSize: Qt.size(40, 40)
                    visible: status === Image.Ready
                    smooth: true
                    mipmap: true
                    Accessible.ignored: true
                }
                Rectangle {
                    objectName: "browserMonogramTile"
                    anchors.fill: parent
                    visible: !browserIcon.visible
                    radius: width * 0.3
                    color: Qt.rgba(1, 1, 1, 0.1)
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.1)
                    Accessible.ignored: true
                    KelvoSystemFont { id: fonts }
                    KelvoText {
                        objectName: "browserMonogram"
                        Accessible.ignored: true
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: supported.row.monogram || "?"
                        font.pointSize: fonts.pointSize(parent.width * 0.41)
                        font.weight: Font.DemiBold
                        color: Qt.rgba(1, 1, 1, 0.7)
                    }
                }
            }
            Pill {
                visible: supported.row.state === list.stateAllowed
                text: "Allowed"
                textColor: Qt.rgba(199 / 255, 239 / 255, 208 / 255, 0.94)
                color: Qt.rgba(143 / 255, 207 / 255, 160 / 255, 0.18)
            }
            Rectangle {
                id: rowButton
                objectName: "browserActionButton"
                readonly property bool working: supported.row.state === list.stateWorking
                visible: supported.row.state !== list.stateAllowed
                // Waiting on the browser: a screen reader reads it as a disabled button.
                enabled: !working
                // Reached with Tab; Space presses it. Return stays the
                // step's default button's, whatever has the keys.
                activeFocusOnTab: visible && !working
                Keys.onSpacePressed: if (!working) list.action(supported.index, supported.row.state)
                Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Space }
                Rectangle {
                    objectName: "keyboardFocusRing"
                    anchors.fill: parent
                    anchors.margins: -3
                    radius: 16
                    color: "transparent"
                    border.width: 2
                    border.color: Qt.rgba(1, 1, 1, 0.7)
                    visible: rowButton.activeFocus
                }
                width: buttonRow.implicitWidth + 24
                height: 26
                radius: 13
                color: Qt.rgba(1, 1, 1, working ? 0.08 : (area.pressed ? 0.2 : 0.16))
                Accessible.role: Accessible.Button
                // Every row has one: the browser's name tells them apart.
                Accessible.name: buttonLabel.text + " " + supported.row.name
                function accessiblePressAction() { if (!working) list.action(supported.index, supported.row.state) }
                Row {
                    id: buttonRow
                    anchors.centerIn: parent
                    spacing: 6
                    BusyIndicator {
                        visible: parent.parent.working
                        running: visible
                        width: 12
                        height: 12
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    KelvoText {
                        decorative: true
                        textFormat: Text.PlainText
                        id: buttonLabel
                        text: list.buttonTitle(supported.row.state)
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Qt.rgba(1, 1, 1, parent.parent.working ? 0.58 : 0.92)
                    }
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    enabled: !parent.working
                    cursorShape: Qt.PointingHandCursor
                    onClicked: list.action(supported.index, supported.row.state)
                }
            }
        }
    }

    Repeater {
        model: list.layout.visibleUnsupported
        delegate: RowShell {
            required property int index
            readonly property var browser: list.unsupportedBrowsers[index]
            title: browser.name
            subtitle: browser.requirement
            glyph: KelvoLineIcon { symbolName: "globe"; size: 13; frameWidth: 20; color: Qt.rgba(1, 1, 1, 0.4) }
            Pill {
                text: "Unsupported"
                textColor: Qt.rgba(1, 1, 1, 0.62)
                color: Qt.rgba(1, 1, 1, 0.08)
            }
        }
    }

    RowShell {
        objectName: "moreBrowsersRow"
        visible: list.layout.hiddenCount >= 1
        title: list.layout.moreTitle
        subtitle: "Allow them later in Settings \u203A Access."
        glyph: KelvoLineIcon { symbolName: "ellipsis"; size: 13; frameWidth: 20; color: Qt.rgba(1, 1, 1, 0.4) }
    }
}
