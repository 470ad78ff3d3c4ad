import QtQuick
import Kelvo.Kit

// Above the launcher while the stored presets could not be read.
Rectangle {
    KelvoSystemFont { id: fonts }
    id: banner

    property string keyboardFocusKey
    signal resetSafely()
    // The keys reached the button while another target was named.
    signal focusTargetRequested(string target)

    implicitHeight: row.implicitHeight + 28
    radius: 14
    color: KelvoUI.productPanelRaised

    Row {
        id: row
        x: 14
        y: 14
        width: banner.width - 28
        spacing: 12

        KelvoLineIcon {
            symbolName: "exclamationmark.triangle"
            size: 16
            color: "#FF9500"
        }
        Column {
            id: texts
            spacing: 3
            width: row.width - 16 - reset.width - 3 * row.spacing - 8
            KelvoText {
                width: parent.width
                text: "Preset storage needs recovery"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: KelvoUI.productStrong
                wrapMode: Text.Wrap
            }
            KelvoText {
                width: parent.width
                text: "Kelvo preserved the unreadable data and disabled preset changes to avoid overwriting it."
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pointSize: fonts.pointSize(12.5)
                font.weight: Font.Medium
                color: KelvoUI.productDefault
                wrapMode: Text.Wrap
            }
        }
        // At least 8 points between the texts and the button.
        Item { width: 8; height: 1 }
        KelvoSecondaryButton {
            id: reset
            objectName: "resetPresetStorage"
            text: "Reset safely"
            // Only the screen's focus target gives it the keys.
            focusPolicy: Qt.NoFocus
            onClicked: banner.resetSafely()
            Rectangle {
                anchors.fill: parent
                anchors.margins: -3
                radius: 10
                color: "transparent"
                border.width: 2
                border.color: KelvoUI.logoBlue
                visible: resetFocus.ringShown
                KelvoKeyboardFocus {
                    id: resetFocus
                    control: reset
                    key: "resetPresetStorage"
                    isTarget: banner.keyboardFocusKey === "resetPresetStorage"
                    onWanted: target => banner.focusTargetRequested(target)
                }
            }
        }
    }
}
