import QtQuick

// A settings row whose control is the settings switch.
SettingsRow {
    id: row
    property bool isOn: false
    signal toggledByUser(bool value)

    KelvoSettingsToggle {
        isOn: row.isOn
        Accessible.name: row.label
        onToggledByUser: function(value) { row.toggledByUser(value) }
    }
}
