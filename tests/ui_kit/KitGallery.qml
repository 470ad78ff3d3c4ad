import QtQuick
import Kelvo.Kit

// Every component of the design kit in its states, for the gallery test and
// for looking at. Not one of the program's windows.
Rectangle {
    id: gallery
    width: 1180
    height: 900
    color: "#F7F8FA"

    property int primaryClicks: 0
    property int inactiveClicks: 0
    property int closeClicks: 0
    property int popoverDismissals: 0
    property int chosenSeconds: 1500

    component Caption: Text {
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: KelvoUI.productSubtle
    }

    Row {
        x: 24
        y: 24
        spacing: 32

        // Left column: palette, icons, buttons, cards.
        Column {
            width: 560
            spacing: 18

            Caption { text: "PALETTE" }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: ["productSubtle", "productDefault", "productStrong", "productSelected", "productShell",
                            "productPanel", "productPanelRaised", "productLightBorder", "gr50", "gr600", "y50",
                            "y600", "r50", "r600", "logoBlue", "logoDeepBlue", "logoCloud"]
                    Column {
                        required property string modelData
                        spacing: 3
                        Rectangle {
                            width: 58
                            height: 30
                            radius: 6
                            color: KelvoUI[modelData]
                            border.width: 1
                            border.color: "#D0D4DA"
                        }
                        Text {
                            width: 58
                            text: modelData
                            textFormat: Text.PlainText
                            font.pixelSize: 8
                            elide: Text.ElideRight
                            color: KelvoUI.productDefault
                        }
                    }
                }
            }

            Caption { text: "LINE ICONS: REGULAR, BOLD, FILL, DUOTONE" }
            Grid {
                columns: 10
                spacing: 10
                Repeater {
                    model: ["house", "person.fill", "gearshape", "gearshape.fill", "exclamationmark.triangle",
                            "xmark.circle.fill", "shield.fill", "timer", "globe", "no-such-icon"]
                    Column {
                        required property string modelData
                        spacing: 4
                        KelvoLineIcon { symbolName: modelData; size: 20; weight: KelvoIconWeight.Regular }
                        KelvoLineIcon { symbolName: modelData; size: 20; weight: KelvoIconWeight.Bold }
                        KelvoLineIcon { symbolName: modelData; size: 20; weight: KelvoIconWeight.Fill; color: KelvoUI.logoBlue }
                        KelvoLineIcon { symbolName: modelData; size: 20; weight: KelvoIconWeight.Duotone; color: KelvoUI.gr600 }
                    }
                }
            }

            Caption { text: "BUTTONS" }
            Row {
                spacing: 10
                KelvoPrimaryButton {
                    objectName: "primary"
                    text: "Start focus"
                    onClicked: gallery.primaryClicks++
                }
                KelvoPrimaryButton {
                    objectName: "primaryInactive"
                    text: "Looks inactive"
                    looksInactive: true
                    onClicked: gallery.inactiveClicks++
                }
                KelvoPrimaryButton { text: "Disabled"; enabled: false }
                KelvoSecondaryButton { objectName: "secondary"; text: "Cancel" }
                KelvoSecondaryButton { text: "Disabled"; enabled: false }
            }
            Row {
                spacing: 14
                KelvoModalPrimaryButton { text: "Start Session" }
                KelvoModalPrimaryButton { text: "Start Session"; enabled: false }
                KelvoModalCloseControl {
                    objectName: "close"
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: gallery.closeClicks++
                }
            }

            Caption { text: "CARDS (THE RIGHT ONE LIFTS UNDER THE POINTER)" }
            Row {
                spacing: 16
                KelvoCard {
                    objectName: "plainCard"
                    width: 260
                    cornerRadius: 12
                    Column {
                        spacing: 4
                        Text { text: "Card"; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; color: KelvoUI.productStrong }
                        Text { text: "Not hoverable"; textFormat: Text.PlainText; font.pixelSize: 12; color: KelvoUI.productDefault }
                    }
                }
                KelvoCard {
                    objectName: "hoverCard"
                    width: 260
                    cornerRadius: 12
                    isHoverable: true
                    Column {
                        spacing: 4
                        Text { text: "Hoverable card"; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; color: KelvoUI.productStrong }
                        Text { text: "Lifts one point with a shadow"; textFormat: Text.PlainText; font.pixelSize: 12; color: KelvoUI.productDefault }
                    }
                }
            }

            Caption { text: "GLASS BACKDROP" }
            Item {
                width: 540
                height: 120
                Rectangle {
                    id: colourful
                    anchors.fill: parent
                    radius: 12
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "#7DD3FC" }
                        GradientStop { position: 0.5; color: "#C4B5FD" }
                        GradientStop { position: 1; color: "#FDA4AF" }
                    }
                    Text { x: 20; y: 14; text: "Behind the glass"; textFormat: Text.PlainText; font.pixelSize: 28; font.weight: Font.Bold; color: "#1E293B" }
                }
                KelvoNativeGlassBackground {
                    x: 160
                    y: 24
                    width: 300
                    height: 80
                    cornerRadius: 16
                    blurSource: colourful
                }
            }

            Caption { text: "FLOW LAYOUT" }
            RiviraFlowLayout {
                width: 360
                spacing: 8
                rowSpacing: 8
                Repeater {
                    model: ["Safari", "Mail", "Messages", "example.com", "news.example.org", "Slack", "Music", "Photos"]
                    Rectangle {
                        required property string modelData
                        implicitWidth: chipText.implicitWidth + 20
                        implicitHeight: 26
                        radius: 13
                        color: KelvoUI.productShell
                        border.width: 1
                        border.color: KelvoUI.productLightBorder
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: parent.modelData
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: KelvoUI.productStrong
                        }
                    }
                }
            }
        }

        // Right column: duration popover and the clock.
        Column {
            width: 540
            spacing: 18

            Caption { text: "DURATION POPOVER" }
            Rectangle {
                width: popover.width
                height: popover.height
                radius: 12
                color: "white"
                border.width: 1
                border.color: KelvoUI.productLightBorder
                DurationPopover {
                    id: popover
                    objectName: "popover"
                    width: 300
                    height: implicitHeight
                    selectedSeconds: gallery.chosenSeconds
                    onSelectedSecondsChanged: gallery.chosenSeconds = selectedSeconds
                    onDismissed: gallery.popoverDismissals++
                }
            }

            Caption { text: "DURATION CHOOSER, MODAL SIZE, NO LIMIT" }
            Rectangle {
                width: 380
                height: modalChooser.implicitHeight + 32
                radius: 12
                color: "white"
                border.width: 1
                border.color: KelvoUI.productLightBorder
                DurationChooser {
                    id: modalChooser
                    objectName: "modalChooser"
                    x: 16
                    y: 16
                    width: 348
                    size: DurationChooserModel.Modal
                    selectedSeconds: 0
                }
            }

            Caption { text: "FLIP-DISC CLOCK: RUNNING, PAUSED" }
            FlipDiscClockView {
                objectName: "clock"
                width: 420
                height: 110
                text: "25:00"
            }
            FlipDiscClockView {
                objectName: "pausedClock"
                width: 420
                height: 110
                text: "25:00"
                isPaused: true
            }
            FlipDiscClockView {
                width: 420
                height: 60
                text: "1:05:09"
            }
        }
    }
}
