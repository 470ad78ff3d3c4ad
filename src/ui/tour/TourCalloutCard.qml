import QtQuick
import Kelvo.Kit

// One step of the tour: title, message, close, progress pills, Back, Next or Done.
Rectangle {
    id: card

    property string title: ""
    property string message: ""
    property int index: 0
    property int total: 1
    property bool isLast: false
    property bool canGoBack: false
    // The title as a heading; else as one of the card's texts, which a screen
    // reader reads with the card as the keys come into it (it skips headings).
    property bool titleIsHeading: true
    signal nextClicked()
    // The keys to Next, as a card that comes up for the keys gives them.
    function focusNext() { nextButton.forceActiveFocus(Qt.TabFocusReason) }
    // One of its buttons holds the keys, also in a window in the back (they
    // come to it as the window comes forward).
    function holdsKeys() { return nextButton.focus || closeButton.focus || backButton.focus }
    signal backClicked()
    signal closeClicked()

    width: 320
    implicitHeight: column.implicitHeight + 32
    radius: 16
    color: "white"
    border.color: KelvoUI.productLightBorder
    border.width: 1

    Accessible.role: Accessible.Dialog
    Accessible.name: "Product tour"

    KelvoShadow {
        objectName: "tourCardShadow"
        z: -1
        anchors.fill: parent
        cornerRadius: card.radius
        blurRadius: 24
        offsetY: 8
        strength: 0.2
    }

    // The card's surface takes clicks, so they never reach the dimmed layer.
    MouseArea { anchors.fill: parent }

    Column {
        id: column
        x: 16
        y: 16
        width: 288
        spacing: 0

        Item {
            width: parent.width
            height: Math.max(titleText.implicitHeight + 3, 25)
            KelvoText {
                id: titleText
                y: 3
                width: 258
                text: card.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                font.weight: Font.DemiBold
                lineHeightMode: Text.FixedHeight
                lineHeight: Math.ceil(fontInfo.pixelSize * 1.2) + 1
                color: KelvoUI.productStrong
                Accessible.role: card.titleIsHeading ? Accessible.Heading : Accessible.StaticText
                Accessible.name: text
            }
            TourButton {
                id: closeButton
                objectName: "tourClose"
                kind: "close"
                accessibleName: "Close tour"
                help: "Close tour"
                x: parent.width - 22
                y: -3
                onClicked: card.closeClicked()
            }
        }

        KelvoText {
            topPadding: 6
            width: parent.width
            text: card.message
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(fontInfo.pixelSize * 1.2) + 3
            color: KelvoUI.productDefault
        }

        Item {
            width: parent.width
            height: 16 + 27
            Row {
                id: pills
                y: 16 + (27 - height) / 2
                spacing: 4
                Accessible.role: Accessible.StaticText
                Accessible.name: "Step " + (card.index + 1) + " of " + card.total
                Repeater {
                    model: card.total
                    Rectangle {
                        required property int index
                        width: index === card.index ? 16 : 6
                        height: 4
                        radius: 2
                        color: index === card.index ? KelvoUI.productStrong
                                                    : Qt.rgba(KelvoUI.productSubtle.r, KelvoUI.productSubtle.g, KelvoUI.productSubtle.b, 0.32)
                    }
                }
            }
            Row {
                anchors.right: parent.right
                y: 16 + (27 - height) / 2
                spacing: 6
                TourButton {
                    id: backButton
                    visible: card.canGoBack
                    kind: "quiet"
                    text: "Back"
                    onClicked: card.backClicked()
                }
                TourButton {
                    id: nextButton
                    objectName: "tourNext"
                    kind: "primary"
                    text: card.isLast ? "Done" : "Next"
                    showsArrow: !card.isLast
                    onClicked: card.nextClicked()
                }
            }
        }
    }
}
