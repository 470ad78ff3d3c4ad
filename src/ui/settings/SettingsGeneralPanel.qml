import QtQuick
import Kelvo.Kit
import Kelvo.Settings

// General: open at login, analytics, updates, the product tour.
Column {
    id: page
    required property SettingsViewModel model
    spacing: 0

    SettingsPanelHeader { title: "General" }
    SettingsGroupCard {
        SettingsToggleRow {
            objectName: "openAtLoginRow"
            icon: "power"
            label: "Open Kelvo at login"
            subtitle: KelvoWording.adapt("Keep the menu bar timer ready after you sign in.")
            errorMessage: page.model.launchAtLoginErrorMessage
            showsDivider: true
            isOn: page.model.launchAtLoginEnabled
            onToggledByUser: function(value) { page.model.updateLaunchAtLogin(value) }
        }
        SettingsToggleRow {
            icon: "chart.bar"
            label: "Share product analytics"
            subtitle: page.model.analyticsSubtitle
            showsDivider: true
            isOn: page.model.analyticsEnabled
            onToggledByUser: function(value) { page.model.setAnalyticsEnabledByUser(value) }
        }
        SettingsToggleRow {
            visible: page.model.showsAutomaticUpdates
            height: visible ? implicitHeight : 0
            icon: "arrow.triangle.2.circlepath"
            label: "Automatic updates"
            subtitle: page.model.installedVersionLabel
            showsDivider: true
            isOn: page.model.autoCheckUpdates
            onToggledByUser: function(value) { page.model.setAutoCheckUpdatesByUser(value) }
        }
        SettingsRow {
            icon: "sparkles"
            label: "Check for updates"
            subtitle: page.model.updateCheckSubtitle
            showsDivider: true
            KelvoGlassButton {
                text: page.model.updateCheckButtonTitle
                onClicked: page.model.checkForUpdates()
            }
        }
        SettingsRow {
            icon: "compass"
            label: "Product tour"
            subtitle: "A one-minute walk through presets, sessions and schedules."
            KelvoGlassButton {
                text: "Show the tour again"
                onClicked: page.model.showTourAgain()
            }
        }
    }
}
