import QtQuick
import Kelvo.Kit

// The content of the duration popover: a title over the chooser. Return closes
// it (`dismissed`), except while minutes are typed, where Return ends the typing.
FocusScope {
    id: popover

    property alias selectedSeconds: chooser.selectedSeconds
    readonly property bool isEditingMinutes: chooser.isEditingMinutes
    signal dismissed()
    function takeKeys() { chooser.takeKeys() }

    implicitWidth: 300
    implicitHeight: column.implicitHeight + 32

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: popover.visible && !chooser.isEditingMinutes
        onActivated: popover.dismissed()
    }

    Column {
        id: column
        x: 16
        y: 16
        width: popover.width - 32
        spacing: 12

        KelvoText {
            text: "Duration"
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: KelvoUI.productStrong
            // The pop-up is named by it.
            decorative: true
        }
        DurationChooser {
            id: chooser
            width: parent.width
            size: DurationChooserModel.Popover
        }
    }
}
