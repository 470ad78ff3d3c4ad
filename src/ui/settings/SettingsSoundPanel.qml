import QtQuick
import Kelvo.Kit
import Kelvo.Main
import Kelvo.Settings

// Sound: the two alert switches and the background sounds of the menu.
Column {
    KelvoSystemFont { id: fonts }
    id: page
    required property SettingsViewModel model
    spacing: 0

    SettingsPanelHeader { title: "Sound" }
    SettingsSectionLabel { text: "Alerts" }
    SettingsGroupCard {
        SettingsToggleRow {
            icon: "bell"
            label: "Session complete notification"
            subtitle: "Notify you when the timer ends."
            showsDivider: true
            isOn: page.model.sessionCompleteNotificationEnabled
            onToggledByUser: function(value) { page.model.handleSessionCompleteNotificationToggle(value) }
        }
        SettingsToggleRow {
            icon: "speaker.wave.2"
            label: "Interface sounds"
            subtitle: "Play subtle sounds for timer actions."
            isOn: page.model.soundEnabled
            onToggledByUser: function(value) { page.model.setSoundEnabledByUser(value) }
        }
    }
    SettingsSectionLabel { text: "Background sounds" }
    SettingsGroupCard {
        Item {
            width: parent.width
            height: intro.implicitHeight + 12 + 14
            KelvoText {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                id: intro
                x: 18
                y: 14
                width: parent.width - 36
                text: KelvoWording.adapt("Choose which sounds appear in the menu bar. Hiding the sound that is playing stops it.")
                textFormat: Text.PlainText
                font.pointSize: fonts.pointSize(13.5)
                font.weight: Font.Medium
                color: KelvoUI.productDefault
                wrapMode: Text.WordWrap
            }
        }
        // One row per catalogue sound, kept while the values change, so a
        // switch flipped far down the list stays where the user sees it.
        Repeater {
            id: soundRows
            model: page.model.backgroundSounds.length
            delegate: SettingsRow {
                id: soundRow
                required property int index
                property alias toggle: soundToggle
                readonly property var sound: page.model.backgroundSounds[index]
                label: sound.title
                subtitle: sound.subtitle
                showsDivider: sound.showsDivider
                KelvoSettingsToggle {
                    id: soundToggle
                    objectName: "soundToggle_" + soundRow.sound.id
                    isOn: soundRow.sound.isOn
                    Accessible.name: soundRow.sound.title
                    onToggledByUser: function(value) { page.model.setBackgroundSoundEnabled(soundRow.sound.id, value) }
                }
            }
        }
        SettingsRow {
            visible: page.model.hasSoundLoadFailure
            height: visible ? implicitHeight : 0
            label: page.model.soundLoadFailureTitle
            subtitle: page.model.soundLoadFailureMessage
            // A retry that works takes the row away; keys its button held stay
            // in the list, on its last switch.
            onVisibleChanged: {
                if (visible || !retryButton.activeFocus || soundRows.count === 0) return
                const last = soundRows.itemAt(soundRows.count - 1)
                if (last) last.toggle.forceActiveFocus(Qt.TabFocusReason)
            }
            KelvoGlassButton {
                id: retryButton
                objectName: "soundRetryButton"
                text: "Try Again"
                onClicked: page.model.retryFailedSound()
            }
        }
    }
}
