import QtQuick
import Kelvo.Kit
import Kelvo.Home
import Kelvo.Tour

// No preset yet: the program's icon greyed, two lines and "Create a preset".
Item {
    id: empty

    property string keyboardFocusKey
    signal createPreset()
    // The keys reached the button while another target was named.
    signal focusTargetRequested(string target)

    implicitWidth: 400
    implicitHeight: column.implicitHeight + 96

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: 48
        spacing: 18

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            opacity: 0.62
            HomeGreyAppIcon {
                objectName: "emptyStateIcon"
                anchors.fill: parent
                cornerRadius: 18
                contrast: 0.82
            }
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 7
            KelvoText {
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                text: "No focus presets"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: 25
                font.weight: Font.DemiBold
                color: KelvoUI.productStrong
            }
            KelvoText {
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                text: "Create a preset to start a focus session."
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: 15
                font.weight: Font.Medium
                color: KelvoUI.productDefault
            }
        }

        KelvoPrimaryButton {
            id: create
            objectName: "createEmptyPreset"
            TourTarget.id: "createPreset"
            TourTarget.action: function() { empty.createPreset() }
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Create a preset"
            font.pixelSize: 16
            font.weight: Font.DemiBold
            // Only the screen's focus target gives it the keys.
            focusPolicy: Qt.NoFocus
            onClicked: empty.createPreset()
            contentItem: Item {
                implicitWidth: Math.max(210, label.implicitWidth)
                implicitHeight: Math.max(28, label.implicitHeight)
                Row {
                    id: label
                    anchors.centerIn: parent
                    spacing: 8
                    KelvoLineIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbolName: "plus"
                        size: 14
                        color: "white"
                    }
                    KelvoText {
                        decorative: true
                        anchors.verticalCenter: parent.verticalCenter
                        text: create.text
                        textFormat: Text.PlainText
                        font: create.font
                        color: "white"
                    }
                }
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: -3
                radius: 12
                color: "transparent"
                border.width: 2
                border.color: KelvoUI.logoBlue
                visible: createFocus.ringShown
                KelvoKeyboardFocus {
                    id: createFocus
                    control: create
                    key: "createEmptyPreset"
                    isTarget: empty.keyboardFocusKey === "createEmptyPreset"
                    onWanted: target => empty.focusTargetRequested(target)
                }
            }
        }
    }
}
