import QtQuick
import Kelvo.Settings

// A page whose content is not here yet: its title only.
Column {
    property string title
    SettingsPanelHeader { title: parent.title }
}
