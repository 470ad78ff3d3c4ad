import QtQuick
import Kelvo.Kit
import Kelvo.Presets

// "How long?": the length of a session the status menu or a shortcut asked
// for, over the kit's duration chooser. Begin hands over whole seconds.
Item {
    KelvoSystemFont { id: fonts }
    id: dialog

    property string subtitle
    property alias selectedSeconds: chooser.selectedSeconds
    signal cancel()
    signal begin(int seconds)
    // The control that takes the keys as the dialog opens.
    function initialFocusControl() { return chooser.chosenControl() }

    width: 420
    // 12 above the content and 28 below it.
    height: column.implicitHeight + 40
    // One element for the card; a screen reader says "dialog" after the name, from the role.
    Accessible.role: Accessible.Dialog
    Accessible.name: "Session duration"

    KelvoShadow {
        objectName: "durationShadow"
        anchors.fill: parent
        cornerRadius: 16
        blurRadius: 18
        offsetY: 10
        strength: 0.1
    }
    // The card's surface: the raised fill, the glass over it, the hairline edge.
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: KelvoUI.productPanelRaised
    }
    KelvoNativeGlassBackground {
        objectName: "durationGlass"
        anchors.fill: parent
        cornerRadius: 16
        // The desktop's control background (white here) at a tenth.
        tintColor: Qt.rgba(1, 1, 1, 0.1)
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: KelvoUI.productLightBorder
    }

    Column {
        id: column
        x: 28
        y: 12
        width: parent.width - 56
        spacing: 0

        KelvoModalCloseControl {
            id: close
            objectName: "durationClose"
            x: -16
            onClicked: dialog.cancel()
            KelvoFocusRing { shown: close.activeFocus; cornerRadius: close.width / 2 + 3 }
        }
        Item { width: 1; height: 10 }
        KelvoText {
            text: "How long?"
            font.pixelSize: 22
            font.weight: Font.DemiBold
            font.letterSpacing: -0.3
            color: KelvoUI.productStrong
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: subtitleText.visible ? 6 : 0 }
        KelvoText {
            id: subtitleText
            objectName: "durationSubtitle"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: column.width
            visible: dialog.subtitle.length > 0
            text: dialog.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pointSize: fonts.pointSize(13.5)
            color: KelvoUI.productDefault
        }
        Item { width: 1; height: 24 }
        DurationChooser {
            id: chooser
            width: column.width
            size: DurationChooserModel.Modal
        }
        Item { width: 1; height: 24 }
        KelvoModalPrimaryButton {
            id: start
            objectName: "durationBegin"
            width: column.width
            height: 40
            Accessible.name: "Start Focus"
            onClicked: {
                chooser.isEditingMinutes = false
                dialog.begin(Math.max(0, chooser.selectedSeconds))
            }
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 7
                    KelvoLineIcon { anchors.verticalCenter: parent.verticalCenter; symbolName: "play.fill"; size: 10.5; color: "white" }
                    KelvoText {
                        decorative: true
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Start Focus"
                        // Its own font: the button style's pixel size would win over a point size.
                        font.family: start.font.family
                        font.pointSize: fonts.pointSize(13.5)
                        font.weight: start.font.weight
                        color: "white"
                    }
                }
            }
            KelvoFocusRing { shown: start.activeFocus; cornerRadius: start.height / 2 + 3 }
            Shortcut {
                sequences: ["Return", "Enter"]
                // Not while the dialog fades out after a start.
                enabled: dialog.visible && dialog.enabled && !chooser.isEditingMinutes
                onActivated: start.clicked()
            }
        }
    }
}
