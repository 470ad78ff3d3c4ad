import QtQuick
import QtQuick.Controls
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Settings

// Access: the system permissions and the browsers' Automation consent.
Column {
    KelvoSystemFont { id: fonts }
    id: page
    PermissionStatuses { id: statuses }
    required property SettingsViewModel model
    spacing: 0

    SettingsPanelHeader { title: "Access" }
    KelvoText {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        width: parent.width
        bottomPadding: 16
        text: "Turn on only the access used by the focus features you want."
        textFormat: Text.PlainText
        font.pointSize: fonts.pointSize(13.5)
        font.weight: Font.Medium
        color: KelvoUI.productDefault
        wrapMode: Text.WordWrap
    }
    SettingsSectionLabel { text: "System" }
    SettingsGroupCard {
        PermissionRow {
            objectName: "notificationsRow"
            name: "Notifications"
            subtitle: page.model.notificationAccessSubtitle
            status: page.model.notificationPermissionStatus
            statusWord: page.model.permissionWord(page.model.notificationPermissionStatus)
            actionTitle: page.model.notificationSystemActionTitle
            showsCapsule: page.model.showsPermissionCapsule(status, actionTitle)
            showsDivider: true
            onAction: page.model.handleNotificationSystemAction()
        }
        PermissionRow {
            objectName: "accessibilityRow"
            name: "Accessibility"
            subtitle: page.model.accessibilitySubtitle
            // Where no setting can grant it, the row says it is unavailable and why.
            status: page.model.accessibilityGranted ? statuses.granted
                    : page.model.accessibilityActionTitle.length > 0 ? statuses.needsAccess : statuses.notInstalled
            statusWord: page.model.permissionWord(status)
            actionTitle: page.model.accessibilityActionTitle
            showsCapsule: page.model.showsPermissionCapsule(status, actionTitle)
            onAction: page.model.requestAccessibility()
        }
    }
    SettingsSectionLabel { text: "Browsers" }
    KelvoText {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        width: parent.width - 4
        x: 2
        bottomPadding: 12
        text: KelvoWording.adapt("Automation is needed only in browsers where a preset blocks websites.")
        textFormat: Text.PlainText
        font.pointSize: fonts.pointSize(13.5)
        font.weight: Font.Medium
        color: KelvoUI.productDefault
        wrapMode: Text.WordWrap
    }
    SettingsGroupCard {
        visible: page.model.browserRows.length > 0
        height: visible ? implicitHeight : 0
        // Repeated by count: a row's new state is drawn in the same row, so the
        // button a key pressed keeps the keys.
        Repeater {
            model: page.model.browserRows.length
            delegate: BrowserPermissionRow {
                required property int index
                entry: page.model.browserRows[index] || ({})
                onAction: page.model.handleBrowserAccessAction(entry.bundleID)
                onOpenExtensionsPage: page.model.openExtensionsPage(entry.bundleID)
            }
        }
    }
    SettingsGroupCard {
        visible: page.model.unsupportedBrowserRows.length > 0
        height: visible ? implicitHeight : 0
        Repeater {
            model: page.model.unsupportedBrowserRows
            delegate: SettingsRow {
                required property var modelData
                appIconSource: modelData.iconSource
                label: modelData.name
                subtitle: modelData.subtitle
                showsDivider: modelData.showsDivider
                StatusBadge { text: "Unsupported" }
            }
        }
    }
    SettingsGroupCard {
        visible: page.model.browserStatusCard !== 0
        height: visible ? implicitHeight : 0
        SettingsRow {
            id: statusRow
            // 1: checking, 2: no browser (the view-model's BrowserStatusCard).
            readonly property bool checking: page.model.browserStatusCard === 1
            label: checking ? "Checking installed browsers\u2026" : "No supported browser found"
            subtitle: checking ? KelvoWording.adapt("Kelvo is reading local app and Automation status.")
                               : KelvoWording.adapt("Website blocking works with Safari and installed Chromium browsers.")
            BusyIndicator {
                visible: statusRow.checking
                running: visible
                width: 18
                height: 18
            }
        }
    }
}
