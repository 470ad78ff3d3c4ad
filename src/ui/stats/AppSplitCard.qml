import QtQuick
import Kelvo.Kit

// Application usage of the range: the largest applications with their share
// and time, the rest folded into "Other", and a footer; or an empty state.
KelvoCard {
    KelvoSystemFont { id: fonts }
    id: card

    property string title
    property string rangeTitle
    property var items: []
    // What the items are of (the range): a new scope replaces every row.
    property var scope
    property var viewModel: null
    property string footerText
    property string emptyTitle
    property string emptySubtitle

    isHoverable: false
    cornerRadius: 12
    padding: 16

    KelvoRowsModel {
        id: itemRows
        objectName: "appRows"
        scope: card.scope
        rows: card.items
    }

    Column {
        width: parent.width
        spacing: 16

        Item {
            width: parent.width
            height: Math.max(titleText.implicitHeight, pill.height + Math.max(0, titleText.baselineOffset - pillText.baselineOffset - 2))

            KelvoText {
                id: titleText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: Text.PlainText
                text: card.title
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: KelvoUI.productStrong
            }
            // The pill shares the title's first baseline.
            Rectangle {
                id: pill
                objectName: "rangePill"
                x: parent.width - width
                y: titleText.baselineOffset - (2 + pillText.baselineOffset)
                width: pillText.implicitWidth + 14
                height: pillText.implicitHeight + 4
                radius: height / 2
                color: KelvoUI.productSelected
                KelvoText {
                    id: pillText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    x: 7
                    y: 2
                    textFormat: Text.PlainText
                    text: card.rangeTitle
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: KelvoUI.productSubtle
                }
            }
        }

        Column {
            width: parent.width
            spacing: 12
            visible: card.items.length > 0
            Repeater {
                model: itemRows
                delegate: AppBreakdownRow {
                    required property int index
                    required property var row
                    width: parent.width
                    item: row
                    viewModel: card.viewModel
                    rank: index
                }
            }
        }

        KelvoText {
            objectName: "appsFooter"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: card.items.length > 0
            textFormat: Text.PlainText
            text: card.footerText
            font.pointSize: fonts.pointSize(12.5)
            font.weight: Font.Medium
            color: KelvoUI.productSubtle
        }

        AppAnalyticsEmptyState {
            objectName: "appsEmptyState"
            visible: card.items.length === 0
            width: parent.width
            title: card.emptyTitle
            subtitle: card.emptySubtitle
        }
    }
}
